// Match: the processed output brought to the bypassed signal's loudness, slowly, and nothing at all
// while it is off.

#include "Harness.h"
#include "refsignals/PresetMeasures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace lumbra::refsignals;

namespace
{
constexpr int blockSize = 512;

/** The reference signal played `times` over, scaled to peak at peakDb. */
juce::AudioBuffer<float> looped (Material material, int times, double peakDb)
{
    const auto one = make (material);
    const auto n = one.getNumSamples();
    juce::AudioBuffer<float> out (2, n * times);

    for (int k = 0; k < times; ++k)
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, k * n, one, c, 0, n);

    const auto peak = out.getMagnitude (0, out.getNumSamples());
    out.applyGain ((float) (std::pow (10.0, peakDb / 20.0) / peak));
    return out;
}

struct Played
{
    juce::AudioBuffer<float> out; // lined up with the input
    std::vector<float> trimDb;    // the published trim after each block
};

/** Plays the signal through a processor that loaded the preset, with extra settings on top; Match
    is switched on at matchFrom and off at matchUntil (seconds; negative: never). */
Played play (const char* presetName, const juce::AudioBuffer<float>& in, const Settings& extra, double matchFrom,
             double matchUntil = 1.0e9)
{
    LumbraProcessor p;
    const auto state = lumbra::factoryPresetState (*lumbra::findFactoryPreset (presetName));
    p.setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [id, value] : extra)
        harness::set (p, id.toRawUTF8(), value);

    p.prepareToPlay (sampleRate, blockSize);

    const auto n = in.getNumSamples();
    const auto tail = 8192;
    juce::AudioBuffer<float> work (2, n + tail);
    work.clear();

    for (int c = 0; c < 2; ++c)
        work.copyFrom (c, 0, in, c, 0, n);

    Played played;
    juce::MidiBuffer midi;

    for (int pos = 0; pos < work.getNumSamples(); pos += blockSize)
    {
        const auto t = pos / sampleRate;
        p.session.setMatch (matchFrom >= 0 && t >= matchFrom && t < matchUntil);

        const auto num = juce::jmin (blockSize, work.getNumSamples() - pos);
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, pos, num);
        p.processBlock (block, midi);
        played.trimDb.push_back (p.session.matchTrimDb());
    }

    const auto latency = p.getLatencySamples();
    played.out.setSize (2, n);

    for (int c = 0; c < 2; ++c)
        played.out.copyFrom (c, 0, work, c, latency, n);

    return played;
}

juce::AudioBuffer<float> slice (const juce::AudioBuffer<float>& b, double from, double to)
{
    const auto start = (int) (from * sampleRate), end = juce::jmin (b.getNumSamples(), (int) (to * sampleRate));
    juce::AudioBuffer<float> s (2, end - start);

    for (int c = 0; c < 2; ++c)
        s.copyFrom (c, 0, b, c, start, end - start);

    return s;
}

/** The largest loudness difference between output and input over 3 s windows from `from` on. */
double worstDifferenceLu (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, double from)
{
    const auto length = in.getNumSamples() / sampleRate;
    double worst = 0;

    for (auto t = from; t + 3.0 <= length + 1.0e-9; t += 0.5)
        worst = std::max (worst, std::abs (integratedLufs (slice (out, t, t + 3.0)) - integratedLufs (slice (in, t, t + 3.0))));

    return worst;
}
} // namespace

TEST (LoudnessMatch, WithinOneLuOfTheBypassedSignalAfterFiveSeconds)
{
    struct Case
    {
        const char* preset;
        Material material;
        double peakDb;
        Settings extra;
    };

    const Case cases[] {
        { "808 Sub", Material::sub808, -1.0, {} },
        { "Whole Mix Glue", Material::bassMix, -1.0, {} },
        { "Small Speaker Lift", Material::kickPattern, -1.0, {} },
        { "Small Speaker Lift", Material::bassMix, -20.0, {} },
        { "Dub Weight", Material::diBass, -10.0, { { "out", 8.0f } } },
        { "Tight Kick", Material::synthBass, -1.0, { { "lowgain", -10.0f } } },
        { "Bass Guitar", Material::diBass, -20.0, { { "lowgain", 12.0f }, { "enhance", 100.0f } } },
    };

    int farApartWithout = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " on " + describe (c.material).name + " at " + juce::String (c.peakDb) + " dBFS");
        const auto in = looped (c.material, 3, c.peakDb);

        const auto with = worstDifferenceLu (in, play (c.preset, in, c.extra, 0.0).out, 5.0);
        const auto without = worstDifferenceLu (in, play (c.preset, in, c.extra, -1.0).out, 5.0);
        EXPECT_LE (with, 1.0);

        if (without > 2.0)
            ++farApartWithout;

        std::printf ("Match, %s on %s at %.0f dBFS: worst %.2f LU apart, %.2f LU without Match\n", c.preset,
                     describe (c.material).name, c.peakDb, with, without);
    }

    // The cases are ones where the loudness differs without Match.
    EXPECT_GE (farApartWithout, 4);
}

TEST (LoudnessMatch, TheTrimFollowsTheMaterialAtMostOneDbPerSecond)
{
    // Quiet, then 26 dB louder into a hard compressor: the difference Match measures changes.
    auto in = looped (Material::diBass, 4, -1.0);
    in.applyGain (0, in.getNumSamples() / 2, 0.05f);

    const auto played = play ("Bass Guitar", in, { { "thr", -30.0f }, { "lowgain", 6.0f } }, 0.0);
    const auto blockSeconds = blockSize / sampleRate;
    const auto half = (size_t) (in.getNumSamples() / 2 / blockSize);

    // The first estimate is taken up quickly once; from then on at most 1 dB per second.
    size_t settled = 0;

    for (size_t k = 1; k < half && settled == 0; ++k)
        if (std::abs (played.trimDb[k] - played.trimDb[k - 1]) < 1.0e-6f && played.trimDb[k] != 0.0f)
            settled = k;

    ASSERT_GT (settled, 0u);
    EXPECT_LT (settled * blockSeconds, 2.0);

    double fastest = 0;

    for (size_t k = settled + 1; k < played.trimDb.size(); ++k)
        fastest = std::max (fastest, std::abs ((double) played.trimDb[k] - played.trimDb[k - 1]) / blockSeconds);

    EXPECT_LE (fastest, 1.0 + 1.0e-3);
    EXPECT_GT (fastest, 0.9); // it did have to follow

    const auto moved = std::abs (played.trimDb.back() - played.trimDb[half]);
    EXPECT_GT (moved, 2.0f);
}

TEST (LoudnessMatch, OffChangesNotOneBit)
{
    const auto in = looped (Material::bassMix, 2, -1.0);
    const auto never = play ("Dub Weight", in, { { "out", 6.0f } }, -1.0);
    EXPECT_TRUE (std::all_of (never.trimDb.begin(), never.trimDb.end(), [] (float t) { return t == 0.0f; }));

    // On for four seconds, then off: once the trim is back at 0 dB, every sample is as if Match had
    // never been on.
    const auto once = play ("Dub Weight", in, { { "out", 6.0f } }, 0.0, 4.0);
    const auto lastOn = (size_t) (4.0 * sampleRate / blockSize);
    ASSERT_LT (once.trimDb[lastOn], -3.0f);

    size_t back = lastOn;

    while (back < once.trimDb.size() && once.trimDb[back] != 0.0f)
        ++back;

    ASSERT_LT (back, once.trimDb.size());
    EXPECT_LT ((back - lastOn) * blockSize / sampleRate, 0.5); // let go of quickly

    const auto from = (int) ((back + 1) * blockSize);
    const auto n = in.getNumSamples() - from;
    ASSERT_GT (n, 0);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (once.out.getReadPointer (c, from), never.out.getReadPointer (c, from), sizeof (float) * (size_t) n), 0);
}

TEST (LoudnessMatch, BypassedTheOutputIsTheInputUntrimmed)
{
    const auto in = looped (Material::kickPattern, 2, -1.0);
    const auto played = play ("Small Speaker Lift", in, { { "bypass", 1.0f } }, 0.0);

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (played.out.getReadPointer (c), in.getReadPointer (c), sizeof (float) * (size_t) in.getNumSamples()), 0);
}
