#include "ReferenceSignals.h"

#include "Generators.h"

namespace lumbra::refsignals
{
namespace
{
const std::vector<SubNote>& subNotes()
{
    // The held 50 Hz note (the fourth) has no decay; the others fall slowly, as 808 notes do. Each
    // note's release ends before the next begins.
    static const std::vector<SubNote> notes {
        { { 0.1, 0.97, 49.0 }, 0.95, 49.0, 0.0, 0.0, 1.5 },
        { { 1.1, 0.97, 73.4 }, 0.50, 55.0, 0.0, 0.08, 1.5 },
        { { 2.1, 0.87, 41.2 }, 0.75, 49.0, 0.6, 0.2, 1.5 },
        { { 3.0, 1.57, 50.0 }, 0.50, 50.0, 0.0, 0.0, 0.0 },
        { { 4.6, 0.97, 61.7 }, 0.65, 46.2, 0.0, 0.97, 1.5 },
    };
    return notes;
}

Made makeReference (Material material)
{
    switch (material)
    {
        case Material::kickPattern: return makeKicks ({});
        case Material::sub808:      return makeSubLine ({ subNotes(), 1.2, 5.8, std::nullopt });

        case Material::diBass:
        {
            // Sixteen eighths at 110 bpm, fingered on the E and A strings with a few octave jumps.
            PluckedBassSpec spec;
            spec.line = { 28, 28, 40, 28, 31, 33, 33, 35, 26, 26, 38, 26, 31, 33, 35, 38 };
            return makePluckedBass (spec);
        }

        case Material::synthBass:
        {
            // Two bars of sixteenths at 120 bpm: the first on a saw, the second on a square.
            SynthBassSpec spec;
            spec.line = {
                { 28, 2 }, { 28, 1 }, { 40, 1 }, { -1, 1 }, { 28, 1 }, { 31, 2 }, { 33, 2 }, { 33, 1 }, { 45, 1 }, { -1, 1 }, { 31, 1 }, { 28, 2 },
                { 26, 2 }, { 26, 1 }, { 38, 1 }, { -1, 1 }, { 26, 1 }, { 29, 2 }, { 31, 2 }, { 31, 1 }, { 43, 1 }, { -1, 1 }, { 33, 1 }, { 35, 2 },
            };
            return makeSynthBass (spec);
        }

        case Material::bassMix: return makeMix ({});
    }

    return {};
}
} // namespace

//==============================================================================
std::uint64_t Prng::next() noexcept
{
    auto z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double Prng::bipolar() noexcept
{
    return (double) (next() >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

double Prng::between (double low, double high) noexcept
{
    return low + (high - low) * 0.5 * (bipolar() + 1.0);
}

const std::vector<ReferenceSignal>& referenceSignals()
{
    static const std::vector<ReferenceSignal> signals {
        { Material::kickPattern, "kick-pattern", "six kicks 0.8 s apart over a faint rumble under 25 Hz, peak -3 dBFS" },
        { Material::sub808, "808-notes", "five long sub notes with glides and uneven levels, one held 50 Hz note at -6 dBFS" },
        { Material::diBass, "di-bass", "a plucked DI bass line in eighths at 110 bpm, uneven picking, peak -6 dBFS" },
        { Material::synthBass, "synth-bass", "a saw then a square bass line in sixteenths through a swept low-pass, peak -6 dBFS" },
        { Material::bassMix, "bass-mix", "kick, snare, hats, bass, pads and rumble at 120 bpm, peak -1 dBFS" },
    };
    return signals;
}

const ReferenceSignal& describe (Material material)
{
    for (const auto& s : referenceSignals())
        if (s.material == material)
            return s;

    jassertfalse;
    return referenceSignals().front();
}

juce::AudioBuffer<float> make (Material material)
{
    return makeReference (material).audio;
}

std::vector<Event> events (Material material)
{
    return makeReference (material).events;
}

Event held50HzNote()
{
    return subNotes()[3].event;
}
} // namespace lumbra::refsignals
