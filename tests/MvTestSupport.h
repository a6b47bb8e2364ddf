#pragma once

// Shared fixtures for the editor framework tests: a small processor with parameters of every kind
// the layout grammar distinguishes, synthetic mouse events, a repaint recorder and pixel helpers.

#include "mv/Editor.h"
#include "mv/Fonts.h"
#include "mv/Palette.h"
#include "plugin/LumbraEditorDescription.h"
#include "plugin/LumbraProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mvtest
{
/** Components keep their alpha as a byte. */
constexpr float alphaStep = 0.5f / 255.0f;

/** A processor whose tree holds floats "a" to "d", choices of 1 to 4 entries and link switches. */
class TestProcessor final : public juce::AudioProcessor
{
public:
    TestProcessor() : apvts (*this, nullptr, "Test", makeLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout params;

        for (auto id : { "a", "b", "c", "d" })
            params.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                                     juce::String ("Knob ") + id,
                                                                     juce::NormalisableRange<float> (0.0f, 10.0f, 0.1f),
                                                                     2.0f));

        auto choice = [&params] (const char* id, const char* name, juce::StringArray choices)
        {
            params.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0));
        };

        choice ("two", "Two", { "Off", "On" });
        choice ("tri", "Tri", { "Off", "A", "B" });
        choice ("xyz", "Xyz", { "X", "Y", "Z" });
        choice ("one", "One", { "Only" });
        choice ("four", "Four", { "W", "X", "Y", "Z" });
        choice ("link", "Link", { "Active", "Bypass" });
        choice ("linkoff", "Link Off", { "On", "Off" });
        params.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "flink", 1 }, "Float Link",
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        return params;
    }

    const juce::String getName() const override { return "Test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};

inline std::unique_ptr<mv::Editor> makeEditor (juce::AudioProcessor& p, juce::AudioProcessorValueTreeState& tree,
                                               juce::StringArray layout, std::function<float()> source = [] { return 0.0f; },
                                               float range = 18.0f)
{
    return std::make_unique<mv::Editor> (p, tree, std::move (layout), "Title", "MV", std::move (source), range,
                                         std::function<juce::String()>(), 0, 0);
}

inline std::unique_ptr<mv::Editor> makeProductEditor (LumbraProcessor& p, std::function<float()> source = {})
{
    if (source == nullptr)
        source = [&p] { return p.grNow.load(); };

    return makeEditor (p, p.apvts, lumbraEditorDescription(), std::move (source), 18.0f);
}

/** Sets a parameter to a real (denormalised) value as a host would. */
inline void setReal (juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    auto* param = tree.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline float getReal (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* param = tree.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, p.toFloat(), now, 1, false };
}

/** Records begin/set/end per parameter as a host sees them. */
struct GestureLog final : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~GestureLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    std::string idOf (int index) const
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        return param->getParameterID().toStdString();
    }

    void parameterValueChanged (int index, float) override { events.push_back ("set " + idOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.push_back ((starting ? "begin " : "end ") + idOf (index));
    }

    juce::AudioProcessor& processor;
    std::vector<std::string> events;
};

/** Stands in for the editor's cached image to see every repaint request it receives. */
struct RepaintLog final : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++whole; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return false; }
    void releaseResources() override {}

    void clear() { whole = 0; areas.clear(); }

    int count (juce::Rectangle<int> area) const
    {
        return (int) std::count (areas.begin(), areas.end(), area);
    }

    int whole = 0;
    std::vector<juce::Rectangle<int>> areas;
};

/** Installs a RepaintLog on a component (which owns it) and makes the component visible. */
inline RepaintLog& watchRepaints (juce::Component& c)
{
    auto* log = new RepaintLog();
    c.setVisible (true);
    c.setCachedComponentImage (log);
    log->clear(); // installing it asks for a full repaint
    return *log;
}

inline juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
           + std::abs (a.getBlue() - b.getBlue());
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
{
    return colourDistance (a, b) <= tolerance;
}

/** True when any pixel of the area differs from the colour by more than the tolerance. */
inline bool anyPixelOff (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), colour, tolerance))
                return true;

    return false;
}

/** Number of pixels of the area close to the colour. */
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;

    return n;
}

/** Bounding box of the pixels of the area close to the colour; empty when there are none. */
inline juce::Rectangle<int> boundsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                                            int tolerance = 12)
{
    juce::Rectangle<int> box;
    bool found = false;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
            {
                const juce::Rectangle<int> px (x, y, 1, 1);
                box = found ? box.getUnion (px) : px;
                found = true;
            }

    return box;
}

/** Headless text needs a real typeface; without one JUCE silently draws and measures nothing. */
inline void assertTypefaceFound()
{
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().isEmpty()) << "no font installed (fonts-dejavu-core)";
    ASSERT_GT (mv::glyphWidth ("Lumbra", mv::font (22.0f, juce::Font::bold)), 10.0f);
}
} // namespace mvtest
