// The seventeen host parameters: order, names, ranges, defaults and texts as a host sees them.

#include "plugin/LumbraProcessor.h"

#include <gtest/gtest.h>

namespace
{
// One expected row for a host parameter. The range fields hold plain units such as dB or Hz, not
// normalised values, and step and skew are compared with the parameter's own NormalisableRange.
// For a choice, the default is an index into choices; the other rows leave that list empty.
struct ParamCase
{
    const char* id;
    const char* name;
    bool isChoice;
    float start, end, step, skew, defaultValue;
    const char* label;
    const char* defaultText; // value text plus label, as a generic editor shows it
    std::vector<const char*> choices;
};

// Row order is part of the check: row i is compared with the processor's parameter i, so moving,
// adding or removing a parameter means changing this table to match. A two-way choice spans 0 to 1
// in steps of 1, as its value is the index of the chosen text.
const std::vector<ParamCase> kTable {
    { "bypass", "Bypass", true, 0, 1, 1, 1, 0, "", "Active", { "Active", "Bypass" } },
    { "ctlbyp", "Control (bypass)", true, 0, 1, 1, 1, 0, "", "Active", { "Active", "Bypass" } },
    { "thr", "Threshold", false, -60, 0, 0.1f, 1, 0, "dB", "0.0 dB", {} },
    { "below", "Compress Below", false, 30, 300, 1, 0.5f, 90, "Hz", "90 Hz", {} },
    { "lowgain", "Low Gain", false, -12, 24, 0.1f, 1, 0, "dB", "0.0 dB", {} },
    { "punch", "Punch", false, 0, 100, 1, 1, 60, "%", "60 %", {} },
    { "enhbyp", "Enhance (bypass)", true, 0, 1, 1, 1, 0, "", "Active", { "Active", "Bypass" } },
    { "enhance", "Enhance", false, 0, 100, 1, 1, 0, "%", "0 %", {} },
    { "enhfreq", "Enhance Freq", false, 30, 300, 1, 0.5f, 80, "Hz", "80 Hz", {} },
    { "resbyp", "Resonance (bypass)", true, 0, 1, 1, 1, 0, "", "Active", { "Active", "Bypass" } },
    { "resamt", "Resonance", false, 0, 12, 0.1f, 1, 0, "dB", "0.0 dB", {} },
    { "resfreq", "Resonance Freq", false, 20, 200, 1, 0.5f, 55, "Hz", "55 Hz", {} },
    { "resmode", "Resonance Mode", true, 0, 1, 1, 1, 0, "", "Flat", { "Flat", "Tight" } },
    { "phase", "Phase", true, 0, 1, 1, 1, 0, "", "Linear", { "Linear", "Zero Latency" } },
    { "solo", "Solo Low", true, 0, 1, 1, 1, 0, "", "Off", { "Off", "Solo Low" } },
    { "out", "Output", false, -12, 12, 0.1f, 1, 0, "dB", "0.0 dB", {} },
    { "ceiling", "Ceiling", true, 0, 1, 1, 1, 0, "", "Off", { "Off", "On" } },
};

// Joins value and unit with a space, giving "90 Hz" from "90" and "Hz". An empty label is left out
// so that a choice reads "Active" without a trailing space.
juce::String textWithLabel (juce::RangedAudioParameter& p)
{
    const auto text = p.getCurrentValueAsText();
    return p.getLabel().isEmpty() ? text : text + " " + p.getLabel();
}
} // namespace

TEST (Parameters, TableInHostOrder)
{
    LumbraProcessor processor;
    const auto& params = processor.getParameters();
    // A wrong count ends the test here, before rows are paired with parameters by index.
    ASSERT_EQ (params.size(), (int) kTable.size());

    for (size_t i = 0; i < kTable.size(); ++i)
    {
        const auto& expected = kTable[i];
        SCOPED_TRACE (expected.id);

        // The processor lists its parameters by base class; ID, range and conversions need the
        // ranged type, so a failed cast stops the test before p is used.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), expected.name);
        EXPECT_EQ (p->getLabel(), expected.label);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start);
        EXPECT_FLOAT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        EXPECT_FLOAT_EQ (range.skew, expected.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // The raw value is in plain units: 90 for "below", not its normalised position of about
        // 0.471. No parameter has been set on this new processor, so this is the default.
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (expected.id)->load(), expected.defaultValue);
        EXPECT_EQ (textWithLabel (*p), expected.defaultText);

        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
        // Checked in both directions: a row marked as a choice must be one, and a numeric row must
        // not be.
        EXPECT_EQ (choice != nullptr, expected.isChoice);

        if (choice != nullptr)
        {
            ASSERT_EQ (choice->choices.size(), (int) expected.choices.size());

            for (int c = 0; c < choice->choices.size(); ++c)
            {
                EXPECT_EQ (choice->choices[c], expected.choices[(size_t) c]);
                // a choice reads its own text back
                EXPECT_FLOAT_EQ (p->getValueForText (expected.choices[(size_t) c]), p->convertTo0to1 ((float) c));
            }
        }
    }
}

TEST (Parameters, ValueTextsUseTheStepsDecimalPlaces)
{
    LumbraProcessor processor;

    // Steps of 0.1 show one decimal even for whole numbers ("24.0"), steps of 1 show none ("120").
    // The texts carry no unit.
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] { { "thr", -12.3f, "-12.3" }, { "lowgain", 24.0f, "24.0" }, { "out", -0.5f, "-0.5" },
                         { "below", 120.0f, "120" }, { "punch", 100.0f, "100" }, { "resfreq", 200.0f, "200" },
                         { "resamt", 6.0f, "6.0" } };

    for (const auto& c : cases)
    {
        auto* p = processor.apvts.getParameter (c.id);
        // getText expects a normalised value, hence the conversion first.
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 100), c.text) << c.id;
        // typed text is read as a plain number
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (c.text)), c.value, 1e-4f) << c.id;
    }
}

TEST (Parameters, ValuesSnapToTheirStep)
{
    LumbraProcessor processor;

    // Sets a value as a host would, through the normalised range, and returns the plain value the
    // processor then reads.
    auto set = [&] (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        return processor.apvts.getRawParameterValue (id)->load();
    };

    // Steps count from the range's start: -12.34 lies 476.6 steps above -60, which rounds to 477
    // and gives -12.3.
    EXPECT_NEAR (set ("thr", -12.34f), -12.3f, 1e-4f);
    EXPECT_FLOAT_EQ (set ("below", 89.6f), 90.0f);
    EXPECT_FLOAT_EQ (set ("out", 40.0f), 12.0f); // clamped to the range
}

TEST (Parameters, FrequencySkewGivesLowFrequenciesMoreTravel)
{
    LumbraProcessor processor;
    auto* below = processor.apvts.getParameter ("below");

    // The default of 90 Hz lies 60 Hz into the 270 Hz range, a proportion of 0.222; the skew of
    // 0.5 takes its square root, about 0.471. Without skew it would sit at 0.222.
    EXPECT_NEAR (below->getValue(), std::pow (60.0 / 270.0, 0.5), 1e-6);
    EXPECT_NEAR (below->getValue(), 0.471, 0.001);
}

TEST (Parameters, NormalisedOneOnPhaseSelectsZeroLatency)
{
    LumbraProcessor processor;
    auto* phase = processor.apvts.getParameter ("phase");

    // With two choices, normalised 1 is also index 1, the last entry.
    phase->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("phase")->load(), 1.0f);
    EXPECT_EQ (phase->getCurrentValueAsText(), "Zero Latency");
}
