// Situations a host can create that the straightforward processing would get wrong: a block
// longer than announced, audio right after prepareToPlay, and a non-finite input sample.

#include "Harness.h"
#include "support/Signals.h"
#include "plugin/dsp/CrossoverKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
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
        const auto in = signals::noise (2, 48000, 0.5f, 21);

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
        const auto in = signals::noise (2, 4800, 0.5f, 31 + round);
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

TEST (Faults, NonFiniteAndAbsurdlyLargeInputIsTreatedAsSilence)
{
    // A NaN, an infinity or a finite sample beyond +120 dBFS (1e6) is silenced at the input, so
    // the output is bit for bit the output of the same input with zeros in those places, from the
    // bad sample on and for as long as the compressor, the filters and the convolver remember it.
    // Squared in the detector or summed in the convolver, a sample that large would overflow to
    // infinity and poison every state for good.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const auto largest = std::numeric_limits<float>::max();
    const auto justBeyond = std::nextafter (LumbraProcessor::maxInputMagnitude, inf);

    struct Case { const char* name; float bad; int phase; bool bypassed; };
    const Case cases[] { { "NaN, Linear", nan, 0, false },
                         { "NaN, Zero Latency", nan, 1, false },
                         { "+Inf, Linear", inf, 0, false },
                         { "-Inf, Zero Latency", -inf, 1, false },
                         { "largest float, Linear", largest, 0, false },
                         { "-largest float, Zero Latency", -largest, 1, false },
                         { "1e20, Linear", 1e20f, 0, false },
                         { "1e20, Zero Latency", 1e20f, 1, false },
                         { "1e7, Linear", 1e7f, 0, false },
                         { "just beyond 1e6, Linear", justBeyond, 0, false },
                         { "just beyond -1e6, Zero Latency", -justBeyond, 1, false },
                         { "NaN, bypassed, Linear", nan, 0, true },
                         { "+Inf, bypassed, Zero Latency", inf, 1, true } };

    constexpr int blockSize = 256;
    const auto in = signals::sine (2, 48000 * 3, 60.0, 48000.0, 0.5f);

    // Single samples inside a block, the first and last sample of a block, and a run across a
    // block boundary on both channels at once.
    const std::pair<int, int> badAt[] { { 0, 1000 }, { 1, 1001 }, { 0, 40 * blockSize }, { 1, 41 * blockSize - 1 },
                                        { 0, 60000 }, { 0, 60001 }, { 1, 60000 }, { 0, 60100 } };

    auto poison = [&] (float value)
    {
        auto b = in;

        for (const auto& [ch, i] : badAt)
            b.setSample (ch, i, value);

        for (int i = 70 * blockSize - 3; i < 70 * blockSize + 3; ++i)
            for (int ch = 0; ch < 2; ++ch)
                b.setSample (ch, i, value);

        return b;
    };

    const auto zeroed = poison (0.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumbraProcessor clean, p;

        for (auto* q : { &clean, &p })
        {
            harness::set (*q, { { "phase", (float) c.phase }, { "thr", -12.0f }, { "enhance", 100.0f }, { "resamt", 6.0f },
                                { "bypass", c.bypassed ? 1.0f : 0.0f } });
            q->prepareToPlay (48000.0, blockSize);
        }

        const auto out = harness::process (p, poison (c.bad), blockSize);
        const auto expected = harness::process (clean, zeroed, blockSize);

        ASSERT_TRUE (harness::allFinite (out));
        EXPECT_EQ (harness::maxAbsDifference (out, expected), 0.0f);
        EXPECT_EQ (p.grDb, clean.grDb);
        EXPECT_EQ (p.lowPower, clean.lowPower);
        EXPECT_EQ (p.enhEnv, clean.enhEnv);
    }
}

TEST (Faults, InputOfExactly1e6IsStillAudio)
{
    // The limit itself is kept: 1e6 is far beyond full scale but finite, so it is processed, and
    // the output differs from the output with a zero there.
    for (const int phase : { 0, 1 })
    {
        SCOPED_TRACE ("phase " + juce::String (phase));
        const auto in = signals::sine (2, 48000, 60.0, 48000.0, 0.5f);
        auto loud = in, zeroed = in;
        loud.setSample (0, 1000, LumbraProcessor::maxInputMagnitude);
        zeroed.setSample (0, 1000, 0.0f);

        LumbraProcessor a, b;

        for (auto* q : { &a, &b })
        {
            harness::set (*q, "phase", (float) phase);
            q->prepareToPlay (48000.0, 256);
        }

        const auto outLoud = harness::process (a, loud, 256);
        const auto outZeroed = harness::process (b, zeroed, 256);

        EXPECT_TRUE (harness::allFinite (outLoud));
        EXPECT_GT (harness::maxAbsDifference (outLoud, outZeroed), 1000.0f);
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
        auto buffer = signals::makeSignal (2, 256, [] (int c, int i) { return 0.3f * std::sin (0.05f * (float) (i + 7 * c)); });
        const auto input = buffer;
        juce::MidiBuffer midi;

        p.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i)) << phase;
    }
}
