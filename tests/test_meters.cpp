// Meters and published values: history ticks, gain-reduction hold and fall, enhancer peak.

#include "Harness.h"

#include <gtest/gtest.h>

namespace
{
juce::MidiBuffer midi;

void processSilence (LumbraProcessor& p, int numSamples, int blockSize)
{
    juce::AudioBuffer<float> block (2, blockSize);

    for (int done = 0; done < numSamples; done += blockSize)
    {
        block.setSize (2, juce::jmin (blockSize, numSamples - done), false, false, true);
        block.clear();
        p.processBlock (block, midi);
    }
}
} // namespace

TEST (Meters, TickLengthIsTwentyMilliseconds)
{
    struct Case { double rate; int tick; };
    const Case cases[] { { 44100.0, 882 }, { 48000.0, 960 }, { 96000.0, 1920 }, { 22050.0, 441 } };

    for (const auto& c : cases)
    {
        LumbraProcessor p;
        p.prepareToPlay (c.rate, 100);

        // One sample short of a tick writes nothing; the next sample completes it.
        processSilence (p, c.tick - 1, 100);
        EXPECT_EQ (p.historyIndex.load(), 0) << c.rate;
        EXPECT_EQ (p.tickCount, c.tick - 1);
        processSilence (p, 1, 1);
        EXPECT_EQ (p.historyIndex.load(), 1) << c.rate;
        EXPECT_EQ (p.tickCount, 0);
    }
}

TEST (Meters, SilenceReadsMinus120AndTheIndexWraps)
{
    LumbraProcessor p;
    p.prepareToPlay (48000.0, 480);
    processSilence (p, 960 * 199, 480);
    EXPECT_EQ (p.historyIndex.load(), 199);

    processSilence (p, 960, 480);
    EXPECT_EQ (p.historyIndex.load(), 0);

    for (int k = 0; k < LumbraProcessor::historySize; ++k)
    {
        EXPECT_FLOAT_EQ (p.levelInHistory[(size_t) k].load(), -120.0f) << k;
        EXPECT_FLOAT_EQ (p.levelOutHistory[(size_t) k].load(), -120.0f) << k;
        EXPECT_EQ (p.grHistory[(size_t) k].load(), 0.0f) << k;
    }
}

TEST (Meters, HistoryHoldsTheTickMaximaOfLevelAndGainReduction)
{
    LumbraProcessor p;
    // A DC level into the "Zero Latency" low band, compressed and raised by the low gain.
    harness::set (p, { { "phase", 1 }, { "thr", -12.0f }, { "lowgain", 6.0f } });
    p.prepareToPlay (48000.0, 480);
    const auto in = signals::makeSignal (2, 48000 * 3, [] (int, int) { return 0.5f; });
    harness::process (p, in, 480);

    const auto newest = (size_t) ((p.historyIndex.load() + 199) % 200);
    const auto grDb = -p.grDb;
    EXPECT_NEAR (p.levelInHistory[newest].load(), -6.02f, 0.01f);
    EXPECT_NEAR (p.grHistory[newest].load(), grDb, 0.01f);
    EXPECT_NEAR (p.levelOutHistory[newest].load(), -6.02f - grDb + 6.0f, 0.02f);
    EXPECT_NEAR (p.grNow.load(), grDb, 0.01f);
}

TEST (Meters, GainReductionHoldsForOneAndAHalfSecondsThenFallsAtSixDbPerSecond)
{
    LumbraProcessor p;
    p.prepareToPlay (48000.0, 480);

    // One block with 6 dB of reduction, then none.
    p.publishMeters (480, 6.0f, 0.0f, false);
    EXPECT_EQ (p.grNow.load(), 6.0f);
    EXPECT_EQ (p.grHold.load(), 6.0f);

    int samples = 0;
    auto runFor = [&] (double seconds)
    {
        for (const auto end = samples + (int) (seconds * 48000.0); samples < end; samples += 480)
            p.publishMeters (480, 0.0f, 0.0f, false);

        return p.grHold.load();
    };

    EXPECT_EQ (runFor (1.49), 6.0f);                 // still held
    EXPECT_NEAR (runFor (0.01), 5.94f, 1e-4f);       // 1.5 s gone: the first block of fall
    EXPECT_NEAR (runFor (0.5), 2.94f, 1e-4f);        // half a second: 3 dB lower
    EXPECT_NEAR (runFor (0.49), 0.0f, 1e-4f);        // 0 one second after the hold
    EXPECT_EQ (runFor (0.1), 0.0f);                  // and no lower than the current reduction
    EXPECT_EQ (p.grNow.load(), 0.0f);
}

TEST (Meters, NewPeakRestartsTheHold)
{
    LumbraProcessor p;
    p.prepareToPlay (44100.0, 441);
    p.publishMeters (441, 3.0f, 0.0f, false);
    EXPECT_EQ (p.grHoldCount, 66150);
    p.publishMeters (441, 2.0f, 0.0f, false);
    EXPECT_EQ (p.grHoldCount, 66150 - 441);
    EXPECT_EQ (p.grHold.load(), 3.0f);
    p.publishMeters (441, 3.0f, 0.0f, false);
    EXPECT_EQ (p.grHoldCount, 66150);
}

TEST (Meters, BypassPublishesTheInputLevelAndNoReduction)
{
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "thr", -30.0f }, { "enhance", 100.0f }, { "bypass", 1 } });
    p.prepareToPlay (48000.0, 480);
    harness::process (p, signals::sine (2, 48000 * 4, 60.0, 48000.0, 0.5f), 480);

    // The compressor kept working underneath...
    EXPECT_LT (p.grDb, -5.0f);
    // ...but nothing of it is shown.
    EXPECT_EQ (p.grNow.load(), 0.0f);
    EXPECT_EQ (p.grHold.load(), 0.0f);
    EXPECT_EQ (p.enhanceNow.load(), 0.0f);

    for (size_t k = 0; k < 200; ++k)
    {
        EXPECT_EQ (p.grHistory[k].load(), 0.0f) << k;
        EXPECT_EQ (p.levelOutHistory[k].load(), p.levelInHistory[k].load()) << k;
        EXPECT_GT (p.levelInHistory[k].load(), -20.0f) << k;
    }
}

TEST (Meters, PrepareKeepsThePublishedValues)
{
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "thr", -30.0f } });
    p.prepareToPlay (48000.0, 480);
    harness::process (p, signals::sine (2, 48000, 60.0, 48000.0, 0.5f), 480);

    const auto index = p.historyIndex.load();
    const auto gr = p.grNow.load();
    const auto history = p.levelInHistory.values();
    p.prepareToPlay (44100.0, 256);

    EXPECT_EQ (p.historyIndex.load(), index);
    EXPECT_EQ (p.grNow.load(), gr);
    EXPECT_EQ (p.levelInHistory.values(), history);
    EXPECT_EQ (p.grDb, 0.0f); // the compressor itself starts again
}

TEST (Meters, ARateChangeKeepsTheCountersAndAShorterTickEndsAtTheNextSample)
{
    // prepareToPlay leaves the tick and hold counters alone (the enhancer's envelope, which is
    // audio, starts again from silence); a tick that is already longer than the new rate's tick
    // length ends at the next sample, not 200 ticks later.
    struct Case { double from, to; int before; int samplesToNextTick; };
    const Case cases[] {
        { 48000.0, 44100.0, 900, 1 },  // 900 counted, 882 now enough: the next sample writes
        { 48000.0, 44100.0, 881, 1 },  // 882nd sample completes the shorter tick exactly
        { 44100.0, 96000.0, 881, 1039 }, // a longer tick simply continues: 1920 - 881
    };

    for (const auto& c : cases)
    {
        LumbraProcessor p;
        harness::set (p, { { "phase", 1 }, { "thr", -30.0f }, { "enhance", 100.0f } });
        p.prepareToPlay (c.from, 128);
        harness::process (p, signals::sine (2, c.before, 60.0, c.from, 0.5f), 128);
        ASSERT_EQ (p.tickCount, c.before);
        ASSERT_EQ (p.historyIndex.load(), 0);

        const auto holdValue = p.grHoldValue;
        const auto holdCount = p.grHoldCount;
        const auto env = p.enhEnv;
        const auto tickIn = p.tickInDb;
        EXPECT_GT (holdValue, 0.0f);
        EXPECT_GT (env[0], 0.0f);

        p.prepareToPlay (c.to, 128);
        EXPECT_EQ (p.tickCount, c.before) << c.to;
        EXPECT_EQ (p.tickInDb, tickIn) << c.to;
        EXPECT_EQ (p.grHoldValue, holdValue) << c.to;
        EXPECT_EQ (p.grHoldCount, holdCount) << c.to;
        EXPECT_EQ (p.enhEnv, (std::array<float, 2> {})) << c.to;

        if (c.samplesToNextTick > 1)
        {
            harness::process (p, signals::sine (2, c.samplesToNextTick - 1, 60.0, c.to, 0.5f), 128);
            EXPECT_EQ (p.historyIndex.load(), 0) << c.to;
        }

        harness::process (p, signals::sine (2, 1, 60.0, c.to, 0.5f), 1);
        EXPECT_EQ (p.historyIndex.load(), 1) << c.to;
        EXPECT_EQ (p.tickCount, 0) << c.to;
        EXPECT_GE (p.levelInHistory[0].load(), tickIn) << c.to; // the maxima from before the change carried over
    }
}

TEST (Meters, ABlockCutIntoPiecesPublishesItsLargestReductionAndEnhancerPeak)
{
    // A moving resonance frequency cuts every block into pieces of 8 samples (the filter is designed
    // anew for each). The resonance acts after the compressor and the enhancer, so both run
    // exactly as in a block of one piece; what they publish must be the whole block's largest value,
    // not the last piece's. A loud bass burst at the block's start, silence after it, makes the
    // block's end quieter than its start.
    constexpr int block = 1024; // shorter than a glide (30 ms), so all of it runs in pieces
    const auto burst = [] (int, int i) { return i % block < 256 ? 0.9f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * i / 48000.0) : 0.0f; };
    const auto in = signals::makeSignal (2, block * 12, burst);

    struct Case
    {
        const char* what;
        bool moving;
        int blockSize;
    };

    // One sample a block is the reference: each published value is then that sample's own.
    const Case cases[] { { "one sample a block", false, 1 }, { "one piece a block", false, block }, { "pieces: resonance gliding", true, block } };
    float expectedGr = 0.0f, expectedEnhance = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LumbraProcessor p;
        harness::set (p, { { "phase", 1 }, { "thr", -30.0f }, { "punch", 100.0f }, { "enhance", 100.0f }, { "resamt", 6.0f }, { "resfreq", 40.0f } });
        p.prepareToPlay (48000.0, block);

        float blockGr = 0.0f, blockEnhance = 0.0f, endGr = 0.0f;
        juce::AudioBuffer<float> buffer (in);
        juce::MidiBuffer none;

        for (int b = 0; b < 12; ++b)
        {
            const bool last = b == 11;

            // Every block of the moving case starts a new glide, so every block runs in pieces.
            if (c.moving)
                harness::set (p, "resfreq", b % 2 == 0 ? 120.0f : 40.0f);

            for (int pos = 0; pos < block; pos += c.blockSize)
            {
                juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, b * block + pos, c.blockSize);
                p.processBlock (part, none);

                if (last)
                {
                    blockGr = juce::jmax (blockGr, p.grNow.load());
                    blockEnhance = juce::jmax (blockEnhance, p.enhanceNow.load());
                    endGr = p.grNow.load();
                }
            }
        }

        if (c.blockSize == 1)
        {
            // The fixture shows the fault: the block's end holds clearly less than its peak.
            ASSERT_GT (blockGr, endGr + 0.25f);
            ASSERT_GT (blockEnhance, 0.01f);
            expectedGr = blockGr;
            expectedEnhance = blockEnhance;
            continue;
        }

        EXPECT_NEAR (blockGr, expectedGr, 1e-4f);
        EXPECT_NEAR (blockEnhance, expectedEnhance, 1e-5f);
    }
}
