// lumbra-editor-shot: renders MV Lumbra's control grid (the generic editor built from the product's
// layout description) into a PNG, headless, so the editor can be reviewed without a host or display;
// with --window, the whole window as a host shows it, or only its top strip.

#include "../snapshot/Snapshot.h"

#include "mv/Editor.h"
#include "mv/Fonts.h"
#include "mv/Palette.h"
#include "mv/ScaledEditor.h"
#include "plugin/LumbraEditorDescription.h"
#include "plugin/LumbraProcessor.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
void printUsage()
{
    std::cout << "usage: lumbra-editor-shot -o FILE.png [--gr DB] [--hold DB] [--latency SAMPLES]\n"
                 "                          [--rate HZ] [--scale S] [--set ID=VALUE]...\n"
                 "                          [--window PERCENT [--strip]]\n"
                 "  --gr       gain reduction shown on the built-in meter (dB, default 0)\n"
                 "  --hold     held gain reduction marked on the meter (dB, default: --gr)\n"
                 "  --latency  processor latency in samples shown in the header (default 0)\n"
                 "  --rate     sample rate for the latency readout (default 48000)\n"
                 "  --scale    image scale (default 1)\n"
                 "  --set      sets a parameter to a real value before rendering, e.g. --set ctlbyp=1\n"
                 "  --layout   another layout description over the same parameters, entries separated\n"
                 "             by ';', e.g. \"#Group;[thr>ctlbyp;solo];*Reset:thr,below\"\n"
                 "  --window   the whole plug-in window instead, at a window size: 75, 85, 100, 125, 150 or 200\n"
                 "  --strip    with --window, only the window's top strip\n";
}

// The character check comes before the conversion because getFloatValue returns 0 for text that is
// not a number, and a caller could not tell that from a real 0. On refusal result is left alone,
// so the caller's default survives.
bool parseFloat (const juce::String& text, float& result)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;

    result = trimmed.getFloatValue();
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Components, timers and the message loop below need this object alive. Declared first, it is
    // destroyed last when main returns, after the processor and any editor.
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::File output;
    // A negative hold means that none was given, so the gain reduction is marked instead; a
    // windowPercent of 0 means that the grid alone is drawn.
    float gr = 0.0f, hold = -1.0f, latency = 0.0f, rate = 48000.0f, scale = 1.0f, windowPercent = 0.0f;
    bool stripOnly = false;
    juce::StringPairArray settings;
    auto layout = lumbraEditorDescription();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto hasValue = i + 1 < argc;
        const juce::String value = hasValue ? juce::String (argv[i + 1]) : juce::String();

        // Takes the fetched value for a numeric option and steps past it, so the loop does not
        // read it as an option. A missing or refused value ends the program with 2.
        auto number = [&] (float& target)
        {
            if (! hasValue || ! parseFloat (value, target))
            {
                std::cerr << "lumbra-editor-shot: " << arg << " needs a number\n";
                std::exit (2);
            }

            ++i;
        };

        if (arg == "-h" || arg == "--help")
        {
            printUsage();
            return 0;
        }

        if ((arg == "-o" || arg == "--output") && hasValue)
        {
            output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            ++i;
        }
        else if (arg == "--gr")      number (gr);
        else if (arg == "--hold")    number (hold);
        else if (arg == "--latency") number (latency);
        else if (arg == "--rate")    number (rate);
        else if (arg == "--scale")   number (scale);
        else if (arg == "--window")  number (windowPercent);
        else if (arg == "--strip")   stripOnly = true;
        else if (arg == "--layout" && hasValue)
        {
            // Each piece between semicolons becomes one entry; the empty quote set leaves
            // quotation marks without special meaning. The list replaces the product's layout
            // whole.
            layout = juce::StringArray::fromTokens (value, ";", "");
            ++i;
        }
        else if (arg == "--set" && hasValue && value.containsChar ('='))
        {
            // Split at the first '=' only: ctlbyp=1 gives the ID ctlbyp and the text 1. Setting
            // the same ID again replaces the earlier value. The text is parsed later, once the
            // processor is there to look the ID up.
            settings.set (value.upToFirstOccurrenceOf ("=", false, false), value.fromFirstOccurrenceOf ("=", false, false));
            ++i;
        }
        else
        {
            std::cerr << "lumbra-editor-shot: unexpected argument " << arg << "\n";
            printUsage();
            return 2;
        }
    }

    // Only the window's own sizes: the number a window-size file holding it would select.
    const auto percent = juce::roundToInt (windowPercent);
    const auto windowScale = mv::scaleFromText (juce::String (percent));
    // Rounding must not let a fraction through: 100.4 rounds to 100 but is no whole percent, so it
    // is refused. For 125 the scale has to come back as 1.25, since 1.25 x 100 = 125.
    const auto wholePercent = juce::approximatelyEqual (windowPercent, (float) percent);
    const auto isWindowSize = wholePercent && percent == juce::roundToInt (windowScale * 100.0f);
    const auto wantsWindow = ! juce::approximatelyEqual (windowPercent, 0.0f);

    if (output == juce::File() || scale <= 0.0f || (wantsWindow && ! isWindowSize) || (stripOnly && ! wantsWindow))
    {
        printUsage();
        return 2;
    }

    mv::useShippedTypeface();

    // Both weights are tried before anything is built; without usable glyphs the run would
    // otherwise end with 0 and a picture lacking its text.
    if (! mv::canDrawText (mv::font (12.0f)) || ! mv::canDrawText (mv::font (12.0f, juce::Font::bold)))
    {
        std::cerr << "lumbra-editor-shot: the shipped typeface cannot draw text; the picture would have none\n";
        return 1;
    }

    LumbraProcessor processor;
    // Rate and latency are in place before an editor is built, so it can show them from the start.
    processor.setRateAndBufferSizeDetails (rate, 512);
    processor.setLatencySamples (juce::roundToInt (latency));

    for (auto& key : settings.getAllKeys())
    {
        auto* param = processor.apvts.getParameter (key);
        float real = 0.0f;

        if (param == nullptr || ! parseFloat (settings[key], real))
        {
            std::cerr << "lumbra-editor-shot: cannot set " << key << "=" << settings[key] << "\n";
            return 2;
        }

        // The setter takes a position from 0 to 1, so the real value goes through the parameter's
        // own range: in a linear range from 20 to 120, 70 becomes 0.5.
        param->setValueNotifyingHost (param->convertTo0to1 (real));
    }

    processor.grNow.store (gr);
    // With --gr 6 and no --hold both figures are 6; --hold 0 is a value of its own and marks 0.
    processor.grHold.store (hold < 0.0f ? gr : hold);

    if (wantsWindow)
    {
        std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditor());
        auto* scaled = dynamic_cast<mv::ScaledEditor*> (window.get());

        if (scaled == nullptr)
        {
            std::cerr << "lumbra-editor-shot: the plug-in's window is not the scaled window\n";
            return 1;
        }

        scaled->scale = windowScale;
        scaled->apply();

        // Let the window's timers and the strip's messages catch up with the settings.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        // The area is in the component's own coordinates at the chosen window size; the snapshot
        // then multiplies it by --scale. The strip takes the full width and the height that
        // belongs to the same window scale.
        const auto area = stripOnly ? juce::Rectangle<int> (0, 0, scaled->getWidth(), mv::ScaledEditor::stripHeightAt (windowScale))
                                    : scaled->getLocalBounds();

        if (! lumbra::writePng (scaled->createComponentSnapshot (area, true, scale), output))
        {
            std::cerr << "lumbra-editor-shot: cannot write " << output.getFullPathName() << "\n";
            return 1;
        }

        std::cout << "wrote " << output.getFullPathName() << " (" << area.getWidth() << " x " << area.getHeight() << ")\n";
        return 0;
    }

    {
        // The meter lambdas hold the processor by reference, which works because the editor's
        // block ends before the processor does. Unlike the window branch, this one uses the layout
        // given by --layout.
        mv::Editor editor (processor, processor.apvts, layout, "Lumbra", "MV",
                           [&processor] { return processor.grNow.load(); }, 18.0f, {}, 0, 0);

        // The product's accents and meter dressing, as its window shows them.
        editor.setControlColour ("enhance", mv::kViolet);
        editor.setControlColour ("enhfreq", mv::kViolet);
        editor.setControlColour ("thr", mv::kOrange);
        editor.setControlColour ("resamt", mv::kCyan);
        editor.setControlColour ("resfreq", mv::kCyan);
        editor.meterTickStep = 3.0f;
        editor.holdSource = [&processor] { return processor.grHold.load(); };

        // This branch runs no message loop, so one timer tick is made by hand to let the editor
        // refresh what it updates on its timer. It has to follow the settings above, holdSource
        // included.
        editor.timerCallback();
        editor.stopTimer();

        if (! lumbra::writePng (lumbra::renderComponent (editor, scale), output))
        {
            std::cerr << "lumbra-editor-shot: cannot write " << output.getFullPathName() << "\n";
            return 1;
        }

        std::cout << "wrote " << output.getFullPathName() << " (" << editor.getWidth() << " x "
                  << editor.getHeight() << ")\n";
    }

    return 0;
}
