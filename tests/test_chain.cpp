// The block chain as a whole: the two crossovers, solo, bypass, output gain and channel handling.

#include "Harness.h"
#include "plugin/dsp/Crossover.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> noise (int channels, int n, int seed = 1)
{
    juce::Random random (seed);
    return harness::makeSignal (channels, n, [&] (int, int) { return 0.5f * (random.nextFloat() * 2.0f - 1.0f); });
}

juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& in, int delay)
{
    juce::AudioBuffer<float> out (in.getNumChannels(), in.getNumSamples());
    out.clear();

    for (int c = 0; c < in.getNumChannels(); ++c)
        out.copyFrom (c, delay, in, c, 0, in.getNumSamples() - delay);

    return out;
}
} // namespace

TEST (Chain, LinearBandsSumToTheDelayedInput)
{
    struct Case { double rate; int block; float below; };
    const Case cases[] { { 48000.0, 512, 90.0f }, { 44100.0, 100, 30.0f }, { 96000.0, 256, 300.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        LumbraProcessor p;
        harness::allSectionsBypassed (p);
        harness::set (p, "below", c.below);
        p.prepareToPlay (c.rate, c.block);

        const auto in = noise (2, 20000);
        const auto out = harness::process (p, in, c.block);
        EXPECT_LT (harness::maxAbsDifference (out, delayed (in, p.firLatency)), 1e-6f);
    }
}

TEST (Chain, ZeroLatencyBandsSumToAnAllPass)
{
    // The summed bands' magnitude response, one sine at a time after the filters settle. The
    // framework designs the sections in single precision, which near 30 Hz at 48 kHz leaves a
    // few hundredths of a dB; elsewhere the sum is flat within 0.01 dB.
    struct Case { float below; double toleranceDb; };
    const Case cases[] { { 30.0f, 0.05 }, { 90.0f, 0.01 }, { 300.0f, 0.01 } };

    for (const auto [below, toleranceDb] : cases)
    {
        LumbraProcessor p;
        harness::allSectionsBypassed (p);
        harness::set (p, { { "phase", 1 }, { "below", below } });
        p.prepareToPlay (48000.0, 512);

        for (double f : { 20.0, 45.0, 90.0, 150.0, 300.0, 1000.0, 5000.0 })
        {
            SCOPED_TRACE (juce::String (f) + " Hz, crossover at " + juce::String (below));
            const auto out = harness::process (p, harness::sine (2, 48000, f, 48000.0), 512);
            const auto gainDb = 20.0 * std::log10 (harness::amplitudeAt (out, 0, f, 48000.0, 24000, 24000) / 0.5);
            EXPECT_NEAR (gainDb, 0.0, toleranceDb);
        }
    }
}

TEST (Chain, ZeroLatencyLowBandIsAFourthOrderLowPass)
{
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "solo", 1 }, { "ctlbyp", 1 }, { "enhbyp", 1 }, { "resbyp", 1 } });
    p.prepareToPlay (48000.0, 512);

    struct Case { double f, gainDb, tolerance; };
    const Case cases[] { { 20.0, 0.0, 0.1 }, { 90.0, -6.02, 0.05 }, { 900.0, -80.0, 1.0 } };

    for (const auto& c : cases)
    {
        const auto out = harness::process (p, harness::sine (2, 48000, c.f, 48000.0), 512);
        const auto gainDb = 20.0 * std::log10 (harness::amplitudeAt (out, 1, c.f, 48000.0, 24000, 24000) / 0.5);
        EXPECT_NEAR (gainDb, c.gainDb, c.tolerance) << c.f << " Hz";
    }
}

TEST (Chain, SoloWithEverySectionBypassedIsExactlyTheLowBand)
{
    const auto in = noise (2, 12000, 7);

    // "Linear": the low band is the convolver's output, which the processor leaves in lowBuffer.
    {
        LumbraProcessor solo, probe;
        harness::allSectionsBypassed (solo);
        harness::allSectionsBypassed (probe);
        harness::set (solo, "solo", 1);
        solo.prepareToPlay (48000.0, 512);
        probe.prepareToPlay (48000.0, 512);

        const auto low = harness::process (solo, in, 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        for (int pos = 0; pos + 512 <= in.getNumSamples(); pos += 512)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, in, c, pos, 512);

            probe.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (low.getSample (c, pos + i), probe.lowBuffer.getSample (c, i)) << pos + i;
        }
    }

    // "Zero Latency": the low band is the two cascaded low-pass sections.
    {
        LumbraProcessor solo;
        harness::allSectionsBypassed (solo);
        harness::set (solo, { { "solo", 1 }, { "phase", 1 } });
        solo.prepareToPlay (48000.0, 512);
        const auto low = harness::process (solo, in, 512);

        lumbra::FilterPair low1, low2, high1, high2;
        lumbra::designIirCrossover (low1, low2, high1, high2, 90.0f, 48000.0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
            {
                const auto bands = lumbra::splitIir (low1[(size_t) c], low2[(size_t) c], high1[(size_t) c],
                                                     high2[(size_t) c], in.getSample (c, i));
                ASSERT_EQ (low.getSample (c, i), bands.low) << c << ", " << i;
            }
    }
}

TEST (Chain, BypassOutputsTheTimeAlignedInput)
{
    struct Case { int phase; int delay; };
    const Case cases[] { { 0, 2047 }, { 1, 0 } };

    for (const auto& c : cases)
    {
        LumbraProcessor p;
        // Every section working hard, so a leak of the processed signal would show.
        harness::set (p, { { "bypass", 1 }, { "phase", (float) c.phase }, { "thr", -40.0f }, { "lowgain", 12.0f },
                           { "enhance", 100.0f }, { "resamt", 12.0f }, { "out", 12.0f } });
        p.prepareToPlay (48000.0, 512);

        const auto in = noise (2, 10000, 3);
        const auto out = harness::process (p, in, 512);
        EXPECT_EQ (harness::maxAbsDifference (out, delayed (in, c.delay)), 0.0f) << "phase " << c.phase;
        EXPECT_EQ (p.getLatencySamples(), c.delay);
    }
}

TEST (Chain, OutputGainScalesTheResult)
{
    LumbraProcessor p;
    harness::allSectionsBypassed (p);
    harness::set (p, { { "phase", 1 }, { "out", -12.0f } });
    p.prepareToPlay (48000.0, 512);

    const auto out = harness::process (p, harness::sine (2, 48000, 1000.0, 48000.0), 512);
    EXPECT_NEAR (harness::amplitudeAt (out, 0, 1000.0, 48000.0, 24000, 24000), 0.5 * std::pow (10.0, -12.0 / 20.0), 1e-3);
}

TEST (Chain, MonoIsProcessedLikeTheLeftOfAStereoPair)
{
    for (int phase : { 0, 1 })
    {
        LumbraProcessor mono, stereo;

        for (auto* p : { &mono, &stereo })
            harness::set (*p, { { "phase", (float) phase }, { "thr", -30.0f }, { "enhance", 80.0f }, { "resamt", 6.0f } });

        mono.prepareToPlay (48000.0, 256);
        stereo.prepareToPlay (48000.0, 256);

        const auto left = noise (1, 8000, 11);
        juce::AudioBuffer<float> both (2, 8000);
        both.copyFrom (0, 0, left, 0, 0, 8000);
        both.copyFrom (1, 0, left, 0, 0, 8000);

        const auto outMono = harness::process (mono, left, 256);
        const auto outStereo = harness::process (stereo, both, 256);

        ASSERT_EQ (outMono.getNumChannels(), 1);
        EXPECT_EQ (harness::maxAbsDifference (outMono, outStereo), 0.0f) << "phase " << phase;
        EXPECT_EQ (mono.grDb, stereo.grDb);
        EXPECT_EQ (mono.enhanceNow.load(), stereo.enhanceNow.load());
    }
}

TEST (Chain, ClearsChannelsBeyondTheSecond)
{
    LumbraProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto in = noise (4, 256, 5);
    const auto twoChannels = [&]
    {
        LumbraProcessor q;
        q.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> b (2, 256);
        b.copyFrom (0, 0, in, 0, 0, 256);
        b.copyFrom (1, 0, in, 1, 0, 256);
        return harness::process (q, b, 256);
    }();

    const auto out = harness::process (p, in, 256);

    for (int c : { 2, 3 })
        EXPECT_EQ (out.getMagnitude (c, 0, 256), 0.0f) << "channel " << c;

    EXPECT_EQ (harness::maxAbsDifference (out, twoChannels), 0.0f); // the first two as a stereo pair
}

TEST (Chain, ZeroLengthBlockTouchesNothing)
{
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "thr", -30.0f }, { "below", 150.0f } });
    p.prepareToPlay (48000.0, 256);
    harness::process (p, noise (2, 1000, 9), 256);

    const auto before = std::make_tuple (p.grDb, p.lowPower, p.slowLevelDb, p.tickCount, p.historyIndex.load(),
                                         p.grNow.load(), p.grHold.load(), p.grHoldCount, p.phaseModeNow, p.xoverCutoff);
    harness::set (p, { { "phase", 0 }, { "below", 60.0f } }); // a change the empty block must not act on

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    p.processBlock (noChannels, midi);

    const auto after = std::make_tuple (p.grDb, p.lowPower, p.slowLevelDb, p.tickCount, p.historyIndex.load(),
                                        p.grNow.load(), p.grHold.load(), p.grHoldCount, p.phaseModeNow, p.xoverCutoff);
    EXPECT_EQ (before, after);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.firCutoff, 150.0f) ;
}

TEST (Chain, LatencyFollowsThePhaseModeAtTheNextBlock)
{
    LumbraProcessor p;
    p.prepareToPlay (96000.0, 128);
    EXPECT_EQ (p.getLatencySamples(), 4095);

    harness::set (p, "phase", 1);
    EXPECT_EQ (p.getLatencySamples(), 4095);
    harness::process (p, noise (2, 128), 128);
    EXPECT_EQ (p.getLatencySamples(), 0);

    harness::set (p, "phase", 0);
    harness::process (p, noise (2, 128), 128);
    EXPECT_EQ (p.getLatencySamples(), 4095);
}
