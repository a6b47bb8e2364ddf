/*
 * Builds the full parameter set, with ranges, steps, defaults and units, that the processor's
 * constructor hands to its value tree. Two local helpers append floats and choices in call order.
 * The IDs tie the code together: the constructor looks up each raw value by the same string, and a
 * restore drops stored entries whose ID is unknown.
 */
#include "plugin/LumbraProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout LumbraProcessor::layout()
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    auto unit = [] (const char* label)
    {
        return juce::AudioParameterFloatAttributes().withLabel (label);
    };

    const juce::StringArray activeBypass { "Active", "Bypass" };

    Layout params;

    // A skew of 0.5 gives low values more of the travel: halfway through 30 to 300 Hz is 30 + 270
    // * 0.5^2 = 97.5, which the 1 Hz step rounds to 98.
    auto addFloat = [&] (const char* id, const char* name, float start, float end, float step,
                         float skew, float def, const char* label)
    {
        params.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> (start, end, step, skew),
                                                                 def, unit (label)));
    };

    // The default is index 0, so the first string is the starting state. Sessions store the index,
    // so reordering the strings changes what a saved one means.
    auto addChoice = [&] (const char* id, const char* name, const juce::StringArray& choices)
    {
        params.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, 0));
    };

    addChoice ("bypass", "Bypass", activeBypass);
    addChoice ("ctlbyp", "Control (bypass)", activeBypass);
    addFloat ("thr", "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, 0.0f, "dB");
    addFloat ("below", "Compress Below", 30.0f, 300.0f, 1.0f, 0.5f, 90.0f, "Hz");
    addFloat ("lowgain", "Low Gain", -12.0f, 24.0f, 0.1f, 1.0f, 0.0f, "dB");
    addFloat ("punch", "Punch", 0.0f, 100.0f, 1.0f, 1.0f, 60.0f, "%");
    addChoice ("enhbyp", "Enhance (bypass)", activeBypass);
    addFloat ("enhance", "Enhance", 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, "%");
    addFloat ("enhfreq", "Enhance Freq", 30.0f, 300.0f, 1.0f, 0.5f, 80.0f, "Hz");
    addChoice ("resbyp", "Resonance (bypass)", activeBypass);
    addFloat ("resamt", "Resonance", 0.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB");
    addFloat ("resfreq", "Resonance Freq", 20.0f, 200.0f, 1.0f, 0.5f, 55.0f, "Hz");
    addChoice ("resmode", "Resonance Mode", { "Flat", "Tight" });
    // Index 0 makes the processor report the kernel's latency, index 1 reports none.
    addChoice ("phase", "Phase", { "Linear", "Zero Latency" });
    addChoice ("solo", "Solo Low", { "Off", "Solo Low" });
    addFloat ("out", "Output", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB");

    // Added after the first sixteen, so every host's index of those stays as it was; off by
    // default, so a session saved before it plays as it did.
    addChoice ("ceiling", "Ceiling", { "Off", "On" });

    return params;
}
