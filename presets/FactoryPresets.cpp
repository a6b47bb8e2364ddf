#include "presets/FactoryPresets.h"

namespace lumbra
{
namespace
{
// Choice indices, as the parameters list their choices.
constexpr float bypassed = 1.0f;
constexpr float flat = 0.0f, tight = 1.0f;
constexpr float zeroLatency = 1.0f;
constexpr float on = 1.0f;

std::vector<FactoryPreset> makePresets()
{
    return {
        { "Tight Kick",
          "Kick drum: a shorter, tighter kick. The click stays, the boom dies away sooner (its decay to "
          "-20 dB about a quarter shorter) and the rumble under 25 Hz drops.",
          { { "below", 110.0f }, { "thr", -26.0f }, { "punch", 85.0f }, { "resamt", 0.0f },
            { "resfreq", 30.0f }, { "resmode", tight }, { "out", 2.7f }, { "ceiling", on } } },

        { "808 Sub",
          "Long sub-bass notes: loud and quiet notes come out at a more even level, and added harmonics "
          "make the sub audible on speakers that cannot play it.",
          { { "below", 75.0f }, { "thr", -13.0f }, { "punch", 10.0f }, { "lowgain", 2.0f },
            { "enhance", 80.0f }, { "enhfreq", 50.0f }, { "resamt", 2.0f }, { "resfreq", 45.0f },
            { "resmode", flat }, { "out", 0.5f }, { "ceiling", on } } },

        { "Bass Guitar",
          "DI or amp bass: evens out uneven picking on the low strings and adds a little growl above "
          "150 Hz.",
          { { "below", 140.0f }, { "thr", -18.0f }, { "punch", 20.0f }, { "lowgain", 1.0f },
            { "enhance", 40.0f }, { "enhfreq", 90.0f }, { "out", 1.3f }, { "ceiling", on } } },

        { "Synth Bass",
          "Saw and square bass lines: every note sits at the same weight below 180 Hz, with a gentle "
          "lift at 70 Hz.",
          { { "below", 180.0f }, { "thr", -19.0f }, { "punch", 40.0f }, { "lowgain", 1.5f },
            { "enhance", 30.0f }, { "enhfreq", 110.0f }, { "resamt", 2.5f }, { "resfreq", 70.0f },
            { "resmode", flat }, { "out", 0.8f }, { "ceiling", on } } },

        { "Whole Mix Glue",
          "Mix bus: a steady 1 to 3 dB of control on the low end below 90 Hz with slow attacks; the "
          "tone is left as it was.",
          { { "below", 90.0f }, { "thr", -13.5f }, { "punch", 70.0f }, { "resbyp", bypassed },
            { "out", 1.0f }, { "ceiling", on } } },

        { "Live Zero Latency",
          "Live sound and tracking: no added latency, light control of the low notes and a touch of "
          "harmonics.",
          { { "phase", zeroLatency }, { "below", 100.0f }, { "thr", -18.0f }, { "punch", 60.0f },
            { "lowgain", 1.0f }, { "enhance", 15.0f }, { "enhfreq", 80.0f }, { "ceiling", on } } },

        { "Small Speaker Lift",
          "Makes the bass read on laptops and phones: its harmonics take over from the sub, which is "
          "turned down and cut below 60 Hz, so a small speaker plays it far louder at the same loudness.",
          { { "below", 100.0f }, { "thr", -10.0f }, { "punch", 50.0f }, { "lowgain", -12.0f },
            { "enhance", 100.0f }, { "enhfreq", 55.0f }, { "resamt", 0.0f }, { "resfreq", 60.0f },
            { "resmode", tight }, { "out", 7.1f }, { "ceiling", on } } },

        { "Dub Weight",
          "Heavy reggae and dub bass: the weight moves down, more low band and a round bump at 60 Hz "
          "against less of everything above, at the same loudness.",
          { { "below", 120.0f }, { "thr", -14.0f }, { "punch", 35.0f }, { "lowgain", 4.0f },
            { "resamt", 4.0f }, { "resfreq", 60.0f }, { "resmode", flat }, { "out", -4.7f }, { "ceiling", on } } },

        { "Low Band Solo",
          "For setting the split: only the low band, uncompressed and without harmonics, so you hear "
          "exactly what lies below 120 Hz.",
          { { "below", 120.0f }, { "solo", 1.0f }, { "ctlbyp", bypassed }, { "enhbyp", bypassed },
            { "resbyp", bypassed }, { "ceiling", on } } },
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
