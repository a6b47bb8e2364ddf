#include "plugin/LumbraEditor.h"

#include "plugin/LumbraEditorDescription.h"
#include "plugin/LumbraStrip.h"

#include "mv/Palette.h"
#include "mv/ScaledEditor.h"

LumbraEditor::LumbraEditor (LumbraProcessor& p, std::unique_ptr<mv::Editor> generic)
    : AudioProcessorEditor (p),
      editor (std::move (generic)),
      screen (p)
{
    addAndMakeVisible (*editor);
    addAndMakeVisible (screen);
    setSize (editor->getWidth(), editor->getHeight() + screenHeight);
}

LumbraEditor::~LumbraEditor() = default;

void LumbraEditor::paint (juce::Graphics& g)
{
    g.fillAll (mv::kBg);
}

void LumbraEditor::resized()
{
    screen.setBounds (0, 0, getWidth(), screenHeight);
    editor->setBounds (0, screenHeight, editor->getWidth(), editor->getHeight()); // moved, never stretched
}

std::unique_ptr<mv::Editor> LumbraEditor::makeGenericEditor (LumbraProcessor& p)
{
    auto generic = std::make_unique<mv::Editor> (p, p.apvts, lumbraEditorDescription(), "Lumbra", "MV",
                                                 [&p] { return p.grNow.load(); },
                                                 18.0f, std::function<juce::String()>(), 0, 0);

    // The same accents mark the enhancer, the threshold and the resonance on the screen.
    generic->setControlColour ("enhance", mv::kViolet);
    generic->setControlColour ("enhfreq", mv::kViolet);
    generic->setControlColour ("thr", mv::kOrange);
    generic->setControlColour ("resamt", mv::kCyan);
    generic->setControlColour ("resfreq", mv::kCyan);

    generic->meterTickStep = 3.0f;
    generic->holdSource = [&p] { return p.grHold.load(); };

    // The framework's latency is a plain int the audio thread writes when "Phase" changes.
    generic->latencySource = [&p] { return p.latencyNow.load(); };
    generic->headerLatency = generic->currentLatency();
    return generic;
}

juce::AudioProcessorEditor* LumbraProcessor::createEditor()
{
    auto* window = new mv::ScaledEditor (*this, new LumbraEditor (*this, LumbraEditor::makeGenericEditor (*this)));
    window->setStripRow (std::make_unique<LumbraStrip> (session));
    return window;
}
