#include "presets/FactoryPresets.h"

namespace lumbra
{
namespace
{
// Choice indices, as the parameters list their choices.
constexpr float bypassed = 1.0f;
constexpr float flat = 0.0f, tight = 1.0f;
constexpr float zeroLatency = 1.0f;

std::vector<FactoryPreset> makePresets()
{
    return {
        { "Tight Kick",
          "Kick drum: holds the body of the kick in place and lets the click through; a tight high-pass "
          "at 50 Hz clears the rumble under it.",
          { { "below", 110.0f }, { "thr", -20.0f }, { "punch", 85.0f }, { "lowgain", 1.5f },
            { "resamt", 3.0f }, { "resfreq", 50.0f }, { "resmode", tight } } },

        { "808 Sub",
          "Long sub-bass notes: an even level from note to note, and harmonics around 50 Hz so the sub "
          "still carries on small speakers.",
          { { "below", 75.0f }, { "thr", -18.0f }, { "punch", 25.0f }, { "lowgain", 2.0f },
            { "enhance", 40.0f }, { "enhfreq", 50.0f }, { "resamt", 2.0f }, { "resfreq", 45.0f },
            { "resmode", flat } } },

        { "Bass Guitar",
          "DI or amp bass: steadies the low strings and adds a little growl from the harmonics.",
          { { "below", 140.0f }, { "thr", -22.0f }, { "punch", 55.0f }, { "lowgain", 1.0f },
            { "enhance", 25.0f }, { "enhfreq", 90.0f } } },

        { "Synth Bass",
          "Saw and square bass lines: a firm low end up to 180 Hz, with a gentle lift at 70 Hz.",
          { { "below", 180.0f }, { "thr", -16.0f }, { "punch", 40.0f }, { "enhance", 30.0f },
            { "enhfreq", 110.0f }, { "resamt", 2.5f }, { "resfreq", 70.0f }, { "resmode", flat } } },

        { "Whole Mix Glue",
          "Mix bus: a few dB of control below 90 Hz with slow attacks, and the rumble under 25 Hz cut.",
          { { "below", 90.0f }, { "thr", -12.0f }, { "punch", 70.0f }, { "resamt", 0.0f },
            { "resfreq", 25.0f }, { "resmode", tight } } },

        { "Live Zero Latency",
          "Live sound and tracking: the zero-latency crossover, moderate control and a touch of harmonics.",
          { { "phase", zeroLatency }, { "below", 100.0f }, { "thr", -18.0f }, { "punch", 60.0f },
            { "lowgain", 1.0f }, { "enhance", 15.0f }, { "enhfreq", 80.0f } } },

        { "Small Speaker Lift",
          "Makes the bass read on laptops and phones: strong harmonics of the 65 Hz region, less real "
          "sub, the lowest rumble cut.",
          { { "below", 100.0f }, { "thr", -20.0f }, { "punch", 50.0f }, { "lowgain", -2.0f },
            { "enhance", 70.0f }, { "enhfreq", 65.0f }, { "resamt", 1.0f }, { "resfreq", 35.0f },
            { "resmode", tight } } },

        { "Dub Weight",
          "Heavy reggae and dub bass: more low band, a round bump at 60 Hz, the output trimmed to match.",
          { { "below", 120.0f }, { "thr", -14.0f }, { "punch", 35.0f }, { "lowgain", 4.0f },
            { "resamt", 4.0f }, { "resfreq", 60.0f }, { "resmode", flat }, { "out", -2.0f } } },

        { "Low Band Solo",
          "For setting the split: only the low band, uncompressed and without harmonics, so you hear "
          "exactly what lies below 120 Hz.",
          { { "below", 120.0f }, { "solo", 1.0f }, { "ctlbyp", bypassed }, { "enhbyp", bypassed },
            { "resbyp", bypassed } } },
    };
}
} // namespace

const std::vector<FactoryPreset>& factoryPresets()
{
    static const auto presets = makePresets();
    return presets;
}

const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets())
        if (preset.name.equalsIgnoreCase (name))
            return &preset;

    return nullptr;
}

juce::String factoryPresetSlug (const FactoryPreset& preset)
{
    juce::String slug;

    for (auto c : preset.name.toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
            slug << juce::String::charToString (c);
        else if (slug.isNotEmpty() && ! slug.endsWithChar ('-'))
            slug << "-";
    }

    return slug.trimCharactersAtEnd ("-");
}
} // namespace lumbra
