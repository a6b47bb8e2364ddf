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
          "Kick drum: the rumble under 25 Hz drops and the loudest hits are held down a little, at the "
          "same loudness at any level. For a shorter boom on a loud kick, lower Threshold towards -26 dB "
          "and raise Output by about 2.5 dB.",
          { { "below", 110.0f }, { "thr", -13.0f }, { "punch", 85.0f }, { "resamt", 0.0f },
            { "resfreq", 30.0f }, { "resmode", tight }, { "out", 0.2f }, { "ceiling", on } } },

        { "808 Sub",
          "Long sub-bass notes: a light lift at 45 Hz and some harmonics, and the loudest notes of a hot "
          "808 come down a little, at the same loudness at any level.",
          { { "below", 75.0f }, { "thr", -4.0f }, { "punch", 10.0f }, { "lowgain", 1.0f },
            { "enhance", 60.0f }, { "enhfreq", 50.0f }, { "resamt", 1.5f }, { "resfreq", 45.0f },
            { "resmode", flat }, { "out", -1.7f }, { "ceiling", on } } },

        { "Bass Guitar",
          "DI or amp bass: a little more low band and harmonics from 90 Hz, and the hardest picks of a hot "
          "DI are held down a little, at the same loudness at any level.",
          { { "below", 140.0f }, { "thr", -8.0f }, { "punch", 20.0f }, { "lowgain", 1.0f },
            { "enhance", 60.0f }, { "enhfreq", 90.0f }, { "out", -0.3f }, { "ceiling", on } } },

        { "Synth Bass",
          "Saw and square bass lines: a gentle lift around 70 Hz and a light hold on the loudest notes "
          "below 180 Hz, at the same loudness at any level.",
          { { "below", 180.0f }, { "thr", -6.0f }, { "punch", 40.0f },
            { "enhance", 30.0f }, { "enhfreq", 110.0f }, { "resamt", 1.5f }, { "resfreq", 70.0f },
            { "resmode", flat }, { "ceiling", on } } },

        { "Whole Mix Glue",
          "Mix bus: up to 4 dB of slow control on the low end below 90 Hz of a master near full scale, "
          "none on quieter mixes; the tone is left as it was.",
          { { "below", 90.0f }, { "thr", -13.5f }, { "punch", 70.0f }, { "resbyp", bypassed },
            { "out", 0.9f }, { "ceiling", on } } },

        { "Live Zero Latency",
          "Live sound and tracking: no added latency, a little more low band, a touch of harmonics and "
          "a light hold on the loudest low notes.",
          { { "phase", zeroLatency }, { "below", 100.0f }, { "thr", -7.0f }, { "punch", 60.0f },
            { "lowgain", 1.0f }, { "enhance", 15.0f }, { "enhfreq", 80.0f }, { "out", 0.1f }, { "ceiling", on } } },

        { "Small Speaker Lift",
          "Makes the bass read on laptops and phones: its harmonics take over from the sub, which is "
          "turned down and cut below 60 Hz, so a small speaker plays it far louder at the same loudness.",
          { { "below", 100.0f }, { "thr", -10.0f }, { "punch", 50.0f }, { "lowgain", -12.0f },
            { "enhance", 100.0f }, { "enhfreq", 55.0f }, { "resamt", 0.0f }, { "resfreq", 60.0f },
            { "resmode", tight }, { "out", 6.8f }, { "ceiling", on } } },

        { "Dub Weight",
          "Heavy reggae and dub bass: the weight moves down, a round bump at 60 Hz against a little "
          "less of everything above, at the same loudness.",
          { { "below", 120.0f }, { "thr", -8.0f }, { "punch", 35.0f }, { "lowgain", 1.0f },
            { "resamt", 2.0f }, { "resfreq", 60.0f }, { "resmode", flat }, { "out", -1.2f }, { "ceiling", on } } },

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
