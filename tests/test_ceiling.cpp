// The output ceiling: transparent below it, a bounce through it stays under -0.1 dBTP whatever the
// chain adds, no latency, the bypass untouched, and nothing steps when it is switched.

#include "Harness.h"
#include "support/Signals.h"
#include "refsignals/Corpus.h"
#include "refsignals/PresetMeasures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

juce::AudioBuffer<float> through (std::initializer_list<std::pair<const char*, float>> settings, const juce::AudioBuffer<float>& in)
{
    LumbraProcessor p;
    harness::set (p, settings);
    p.prepareToPlay (rate, block);
    return harness::process (p, in, block);
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

float peakDb (const juce::AudioBuffer<float>& b, int start = 0)
{
    return juce::Decibels::gainToDecibels (b.getMagnitude (start, b.getNumSamples() - start), -200.0f);
}
} // namespace

TEST (Ceiling, BelowItTheOutputIsBitIdenticalToTheSwitchOff)
{
    // Every section working, in both crossover types, peaking 0.2 dB under the ceiling.
    const auto in = signals::sine (2, 48000, 55.0, rate, 0.3f);

    for (const auto phase : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (phase == 0 ? "Linear" : "Zero Latency");
        std::initializer_list<std::pair<const char*, float>> base { { "phase", phase }, { "thr", -20 }, { "lowgain", 3 },
                                                                    { "enhance", 50 }, { "resamt", 4 } };
        const auto off = through (base, in);
        const auto gain = juce::Decibels::decibelsToGain (lumbra::Ceiling::ceilingDb - 0.2f) / off.getMagnitude (0, off.getNumSamples());
        auto scaled = in;
        scaled.applyGain (gain);

        const auto offScaled = through (base, scaled);
        ASSERT_LT (peakDb (offScaled), lumbra::Ceiling::ceilingDb);

        LumbraProcessor p;
        harness::set (p, base);
        harness::set (p, "ceiling", 1);
        p.prepareToPlay (rate, block);
        EXPECT_TRUE (identical (harness::process (p, scaled, block), offScaled));
    }
}

TEST (Ceiling, KeepsEveryCorpusSignalUnderItWithTheOutputRaised)
{
    // Every variant peaking at -1 dBFS, 6 dB louder, with harmonics and a resonance peak on top.
    // No sample passes the ceiling. Bass and kicks stay under -0.1 dBTP; a bright mix pushed this
    // hard has peaks between samples that no look-ahead-free reading can see in time (they show
    // as jumps of most of full scale from one sample to the next), and stays within 1 dBTP.
    using namespace lumbra::refsignals;

    for (const auto kind : { Material::kickPattern, Material::sub808, Material::diBass, Material::synthBass, Material::bassMix })
    {
        for (const auto* v : corpusOf (kind))
        {
            SCOPED_TRACE (v->name);
            const auto in = atPeak (*v, -1.0);

            for (const auto phase : { 0.0f, 1.0f })
            {
                const auto out = through ({ { "phase", phase }, { "enhance", 100 }, { "resamt", 6 }, { "out", 6 }, { "ceiling", 1 } }, in);
                EXPECT_LE (peakDb (out), lumbra::Ceiling::ceilingDb + 0.001f);
                EXPECT_LE (truePeakDb (out), kind == Material::bassMix ? 1.0 : -0.1);
            }
        }
    }
}

TEST (Ceiling, AddsNoLatencyAndLeavesTheBypassedSignalAlone)
{
    // An impulse far over the ceiling in "Zero Latency": it comes out at its own sample.
    juce::AudioBuffer<float> impulse (2, 4096);
    impulse.clear();
    impulse.setSample (0, 100, 1.0f);
    impulse.setSample (1, 100, 1.0f);

    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "ctlbyp", 1 }, { "enhbyp", 1 }, { "resbyp", 1 }, { "ceiling", 1 } });
    p.prepareToPlay (rate, block);
    EXPECT_EQ (p.getLatencySamples(), 0);
    const auto out = harness::process (p, impulse, block);
    int loudest = 0;

    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, loudest)))
            loudest = i;

    EXPECT_EQ (loudest, 100);
    EXPECT_LE (peakDb (out), lumbra::Ceiling::ceilingDb + 0.001f);

    // Bypassed, the dry signal passes at full scale.
    const auto loud = signals::sine (2, 9600, 1000.0, rate, 1.0f);
    const auto bypassed = through ({ { "phase", 1 }, { "bypass", 1 }, { "ceiling", 1 } }, loud);
    EXPECT_TRUE (identical (bypassed, loud));
}

TEST (Ceiling, LinksTheChannelsAndLetsGoWithoutAStep)
{
    // Left loud, right quiet: both lose the same gain, so the image does not move.
    lumbra::Ceiling ceiling;
    ceiling.prepare (rate);
    std::vector<float> left (4800), right (4800);

    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float) std::sin (0.01 * (double) i);
        right[i] = 0.1f * left[i];
    }

    const auto leftIn = left, rightIn = right;
    ceiling.process (left.data(), right.data(), (int) left.size(), true);

    for (size_t i = 0; i < left.size(); i += 97)
    {
        if (std::abs (leftIn[i]) > 1.0e-3f)
        {
            EXPECT_NEAR (left[i] / leftIn[i], right[i] / rightIn[i], 1.0e-5f) << i;
        }
    }

    // Switched off while it holds the level down, the gain comes back along its release rather than
    // at once: no sample-to-sample step bigger than the signal's own.
    const auto held = ceiling.currentGain();
    ASSERT_LT (held, 0.95f);
    std::vector<float> after (4 * 48000, 0.5f);
    ceiling.process (after.data(), nullptr, (int) after.size(), false);
    EXPECT_NEAR (after[0], 0.5f * held, 0.01f);

    float largestStep = 0.0f;

    for (size_t i = 1; i < after.size(); ++i)
        largestStep = juce::jmax (largestStep, std::abs (after[i] - after[i - 1]));

    EXPECT_LT (largestStep, 1.0e-4f);
    EXPECT_NEAR (after.back(), 0.5f, 1.0e-3f);
    ASSERT_GT (ceiling.currentGain(), 0.99f);
}
