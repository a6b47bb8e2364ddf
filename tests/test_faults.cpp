// Situations a host can create that the straightforward processing would get wrong: a block
// longer than announced, audio right after prepareToPlay, and a non-finite input sample.

#include "Harness.h"
#include "plugin/dsp/CrossoverKernel.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> noise (int channels, int n, int seed)
{
    juce::Random random (seed);
    return harness::makeSignal (channels, n, [&] (int, int) { return 0.5f * (random.nextFloat() * 2.0f - 1.0f); });
}

/** Processes with a block size that changes from block to block, cycling through sizes. */
juce::AudioBuffer<float> processInSizes (LumbraProcessor& p, const juce::AudioBuffer<float>& in, std::vector<int> sizes)
{
    juce::AudioBuffer<float> out (in);
    juce::MidiBuffer midi;
    size_t k = 0;

    for (int pos = 0; pos < in.getNumSamples();)
    {
        const auto num = juce::jmin (sizes[k++ % sizes.size()], in.getNumSamples() - pos);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), pos, num);
        p.processBlock (block, midi);
        pos += num;
    }

    return out;
}
} // namespace

TEST (Faults, BlocksLongerThanPreparedGiveTheSameOutput)
{
    // Hosts do send longer blocks than announced. The result must be the same as with blocks of
    // the announced size, in "Linear" mode where the convolver is involved.
    struct Case { int prepared; std::vector<int> sizes; };
    const Case cases[] { { 64, { 1024 } }, { 64, { 64, 700, 3, 129 } }, { 512, { 4096, 512, 1500 } }, { 1, { 37 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("prepared " + juce::String (c.prepared));
        const auto in = noise (2, 48000, 21);

        LumbraProcessor reference, p;

        for (auto* q : { &reference, &p })
        {
            harness::set (*q, { { "thr", -20.0f }, { "enhance", 60.0f }, { "solo", 1 } });
            q->prepareToPlay (48000.0, c.prepared);
        }

        const auto expected = harness::process (reference, in, c.prepared);
        const auto out = processInSizes (p, in, c.sizes);

        EXPECT_TRUE (harness::allFinite (out));
        EXPECT_LT (harness::maxAbsDifference (out, expected), 1e-6f);
    }
}

TEST (Faults, FirstBlocksAfterPrepareUseTheDesignedKernel)
{
    // The low band of the first 100 ms equals the input convolved with the designed kernel,
    // computed here directly, for every prepare (not only the first).
    const auto kernel = lumbra::makeCrossoverKernel (120.0f, 48000.0, 4095);
    const auto* taps = kernel.taps.getReadPointer (0);

    LumbraProcessor p;
    harness::allSectionsBypassed (p);
    harness::set (p, { { "solo", 1 }, { "below", 120.0f } });

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("prepare " + juce::String (round + 1));
        const auto in = noise (2, 4800, 31 + round);
        p.prepareToPlay (48000.0, 256);
        const auto out = harness::process (p, in, 256);
        float worst = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4800; ++i)
            {
                double expected = 0.0;

                for (int k = 0; k <= i && k < 4095; ++k)
                    expected += (double) taps[k] * in.getSample (c, i - k);

                worst = juce::jmax (worst, (float) std::abs (expected - out.getSample (c, i)));
            }

        EXPECT_LT (worst, 1e-5f);
    }
}

TEST (Faults, TwoOfflineRendersOfTheSameInputAreIdentical)
{
    const auto in = noise (2, 48000, 41);
    juce::AudioBuffer<float> first;

    for (int run = 0; run < 4; ++run)
    {
        LumbraProcessor p;
        harness::set (p, { { "thr", -24.0f }, { "enhance", 100.0f }, { "resamt", 6.0f }, { "lowgain", 3.0f } });
        p.setNonRealtime (true);
        p.prepareToPlay (48000.0, 512);
        const auto out = harness::process (p, in, 512);

        if (run == 0)
            first = out;
        else
            EXPECT_EQ (harness::maxAbsDifference (out, first), 0.0f) << "run " << run;
    }
}

TEST (Faults, NonFiniteAndAbsurdlyLargeInputIsTreatedAsSilence)
{
    struct Case { const char* name; float bad; int phase; };
    // Finite samples far beyond any audio are treated the same way: squared in the detector or
    // summed in the convolver they would overflow to infinity and poison every state for good.
    const Case cases[] { { "NaN, Linear", std::numeric_limits<float>::quiet_NaN(), 0 },
                         { "NaN, Zero Latency", std::numeric_limits<float>::quiet_NaN(), 1 },
                         { "+Inf, Linear", std::numeric_limits<float>::infinity(), 0 },
                         { "-Inf, Zero Latency", -std::numeric_limits<float>::infinity(), 1 },
                         { "largest float, Linear", std::numeric_limits<float>::max(), 0 },
                         { "-largest float, Zero Latency", -std::numeric_limits<float>::max(), 1 },
                         { "1e20, Linear", 1e20f, 0 },
                         { "1e20, Zero Latency", 1e20f, 1 },
                         { "1e7, Linear", 1e7f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto blockSize = 256;
        const auto in = harness::sine (2, 48000 * 3, 60.0, 48000.0, 0.5f);
        auto poisoned = in;
        poisoned.setSample (0, 1000, c.bad);
        poisoned.setSample (1, 1001, c.bad);

        LumbraProcessor clean, p;

        for (auto* q : { &clean, &p })
        {
            harness::set (*q, { { "phase", (float) c.phase }, { "thr", -12.0f }, { "enhance", 100.0f }, { "resamt", 6.0f } });
            q->prepareToPlay (48000.0, blockSize);
        }

        const auto out = harness::process (p, poisoned, blockSize);
        const auto expected = harness::process (clean, in, blockSize);

        // Finite at once in "Zero Latency"; in "Linear" the whole output stays finite too, as the
        // bad sample never reaches the convolver or the delay line.
        EXPECT_TRUE (harness::allFinite (out));
        EXPECT_TRUE (std::isfinite (p.grDb));
        EXPECT_TRUE (std::isfinite (p.lowPower));
        EXPECT_TRUE (std::isfinite (p.enhEnv[0]) && std::isfinite (p.enhEnv[1]));

        // The compressor still works: after a few seconds it behaves as if nothing had happened.
        EXPECT_NEAR (p.grDb, clean.grDb, 0.01f);
        EXPECT_LT (harness::maxAbsDifference (out, expected, 48000 * 2), 1e-3f);
    }
}

TEST (Faults, BlockBeforeAnyPrepareLeavesTheAudioUntouched)
{
    // Hosts prepare before they process; one that does not must not make the plug-in read
    // delay lines and buffers that do not exist yet.
    for (const float phase : { 0.0f, 1.0f })
    {
        LumbraProcessor p;
        harness::set (p, "phase", phase);
        auto buffer = harness::makeSignal (2, 256, [] (int c, int i) { return 0.3f * std::sin (0.05f * (float) (i + 7 * c)); });
        const auto input = buffer;
        juce::MidiBuffer midi;

        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << phase;
    }
}
