// The low-band compressor: gain computer, detector and ballistics, alone and in the processor.

#include "Harness.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (Compressor, GainComputerIsFourToOneWithASixDbSoftKnee)
{
    struct Case { float levelDb, thrDb, targetDb; };
    const Case cases[] {
        { -14.0f, -12.0f, -0.0625f },   // 2 dB below: inside the knee
        { -15.0f, -12.0f, 0.0f },       // 3 dB below: knee starts
        { -40.0f, -12.0f, 0.0f },
        { 0.0f, -12.0f, -9.0f },        // 12 dB above: 4:1
        { -12.0f, -12.0f, -0.5625f },   // on the threshold: 0.75 * 9 / 12
        { -9.0f, -12.0f, -2.25f },      // top of the knee meets the straight line
        { -8.0f, -12.0f, -3.0f },
        { -6.02f, -12.0f, -4.485f },
        { -30.0f, -60.0f, -22.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (lumbra::compressorTargetDb (c.levelDb, c.thrDb), c.targetDb, 1e-5f)
            << c.levelDb << " dB against " << c.thrDb;
}

TEST (Compressor, AttackFollowsPunch)
{
    struct Case { float punch, seconds; };
    const Case cases[] { { 0.0f, 0.001f }, { 60.0f, 0.0244f }, { 100.0f, 0.040f } };

    for (const auto& c : cases)
        EXPECT_NEAR (lumbra::attackSeconds (c.punch), c.seconds, 1e-6f);

    const auto t = lumbra::CompressorTimes::make (48000.0f, 0.0f);
    EXPECT_NEAR (t.aAttack, std::exp (-1.0 / 48.0), 1e-6);
    EXPECT_NEAR (t.aPower, std::exp (-1.0 / 240.0), 1e-6);
    EXPECT_NEAR (t.aSlow, std::exp (-1.0 / 14400.0), 1e-6);
    EXPECT_NEAR (t.aRelease, std::exp (-1.0 / 2880.0), 1e-6);
    EXPECT_NEAR (t.aReleaseLong, std::exp (-1.0 / 21600.0), 1e-6);
}

TEST (Compressor, SettlesOnTheTargetForASteadyLevel)
{
    // 12 dB above the threshold, steady: the gain settles at -9 dB.
    const auto t = lumbra::CompressorTimes::make (48000.0f, 60.0f);
    float lowPower = 0.0f, slow = 0.0f, gr = 0.0f;
    const auto power = std::pow (10.0f, 0.0f / 10.0f); // 0 dB

    for (int i = 0; i < 48000 * 3; ++i)
    {
        const auto level = lumbra::detectLevelDb (power, lowPower, slow, t);
        lumbra::moveGainDb (gr, lumbra::compressorTargetDb (level, -12.0f), slow, -12.0f, t);
    }

    EXPECT_NEAR (gr, -9.0f, 1e-3f);
}

TEST (Compressor, ReleaseIsSlowWhileTheBassStaysAboveTheThreshold)
{
    const auto t = lumbra::CompressorTimes::make (48000.0f, 60.0f);

    struct Case { float slowLevelDb, keep; };
    const Case cases[] { { -6.0f, t.aReleaseLong }, { -12.0f, t.aRelease }, { -20.0f, t.aRelease } };

    for (const auto& c : cases)
    {
        float gr = -6.0f; // releasing towards 0
        lumbra::moveGainDb (gr, 0.0f, c.slowLevelDb, -12.0f, t);
        EXPECT_FLOAT_EQ (gr, -6.0f + 6.0f * (1.0f - c.keep));
    }

    float gr = -1.0f; // more reduction needed: attack, whatever the slow level
    lumbra::moveGainDb (gr, -5.0f, -6.0f, -12.0f, t);
    EXPECT_FLOAT_EQ (gr, -1.0f - 4.0f * (1.0f - t.aAttack));
}

namespace
{
/** A DC input passes entirely into the low band; returns the processor after 3 s of it. */
juce::AudioBuffer<float> processDc (LumbraProcessor& p, float level, int phase)
{
    harness::set (p, { { "thr", -12.0f }, { "enhbyp", 1 }, { "resbyp", 1 }, { "phase", (float) phase } });
    p.prepareToPlay (48000.0, 512);
    const auto in = signals::makeSignal (2, 48000 * 3, [=] (int, int) { return level; });
    return harness::process (p, in, 512);
}
} // namespace

TEST (Compressor, DcOfHalfSettlesAtMinus4Point48DbInBothModes)
{
    for (int phase : { 0, 1 })
    {
        SCOPED_TRACE (phase == 0 ? "Linear" : "Zero Latency");
        LumbraProcessor p;
        harness::set (p, "solo", 1); // the output is then the compressed low band alone
        const auto out = processDc (p, 0.5f, phase);

        EXPECT_NEAR (p.grDb, -4.485f, 0.01f);
        EXPECT_NEAR (out.getSample (0, out.getNumSamples() - 1), 0.298f, 0.001f);
        EXPECT_NEAR (out.getSample (1, out.getNumSamples() - 1), 0.298f, 0.001f);
        EXPECT_NEAR (p.grNow.load(), 4.485f, 0.01f);
    }
}

TEST (Compressor, LowGainScalesTheCompressedLowBand)
{
    LumbraProcessor p;
    harness::set (p, { { "solo", 1 }, { "lowgain", 6.0f } });
    const auto out = processDc (p, 0.5f, 1);
    EXPECT_NEAR (out.getSample (0, out.getNumSamples() - 1), 0.298f * std::pow (10.0f, 6.0f / 20.0f), 0.002f);
}

TEST (Compressor, ControlBypassRemovesCompressionAndLowGainButKeepsTheRest)
{
    LumbraProcessor p;
    harness::set (p, { { "solo", 1 }, { "ctlbyp", 1 }, { "lowgain", 12.0f }, { "out", -6.0f } });
    const auto out = processDc (p, 0.5f, 1);

    EXPECT_EQ (p.grDb, 0.0f);
    EXPECT_EQ (p.grNow.load(), 0.0f);
    // Unity low band, still soloed and still through the output gain.
    EXPECT_NEAR (out.getSample (0, out.getNumSamples() - 1), 0.5f * std::pow (10.0f, -6.0f / 20.0f), 1e-4f);
}

TEST (Compressor, DetectorIsLinkedToTheLouderChannel)
{
    LumbraProcessor p;
    harness::set (p, { { "thr", -12.0f }, { "phase", 1 }, { "solo", 1 }, { "enhbyp", 1 }, { "resbyp", 1 } });
    p.prepareToPlay (48000.0, 512);
    const auto in = signals::makeSignal (2, 48000 * 3, [] (int c, int) { return c == 0 ? 0.05f : 0.5f; });
    const auto out = harness::process (p, in, 512);
    const auto last = out.getNumSamples() - 1;

    // Both channels get the gain of the loud right channel.
    EXPECT_NEAR (out.getSample (1, last), 0.298f, 0.001f);
    EXPECT_NEAR (out.getSample (0, last), 0.0298f, 0.0001f);
}

TEST (Compressor, BlockPassesGiveThePerSampleFunctionsBits)
{
    // The detector and gain in passes over a block against detectLevelDb, compressorTargetDb and
    // moveGainDb sample by sample: a level that crosses the knee and the slow level's threshold
    // back and forth, in blocks of several sizes, the control section on and bypassed.
    constexpr int n = 24000;
    std::vector<float> left (n), right (n);

    for (int i = 0; i < n; ++i)
    {
        const auto envelope = 0.05f + 0.5f * (0.5f + 0.5f * std::sin (0.0007f * (float) i));
        left[(size_t) i] = envelope * std::sin (0.013f * (float) i);
        right[(size_t) i] = 0.7f * envelope * std::sin (0.011f * (float) i);
    }

    for (const auto controlOn : { true, false })
        for (const auto block : { 1, 37, 63, 64, 65, 128, 200, 512, 4096 }) // around and across the stretches
        {
            SCOPED_TRACE (juce::String (controlOn ? "on" : "bypassed") + ", blocks of " + juce::String (block));
            const auto t = lumbra::CompressorTimes::make (48000.0f, 30.0f);
            constexpr float thr = -14.0f;

            float lowPower = 0.0f, slow = 0.0f, gr = 0.0f;
            std::vector<float> expected, powers;

            for (int i = 0; i < n; ++i)
            {
                const auto power = juce::jmax (left[(size_t) i] * left[(size_t) i], right[(size_t) i] * right[(size_t) i]);
                powers.push_back (power);
                const auto level = lumbra::detectLevelDb (power, lowPower, slow, t);
                lumbra::moveGainDb (gr, controlOn ? lumbra::compressorTargetDb (level, thr) : 0.0f, slow, thr, t);
                expected.push_back (gr);
            }

            float blockPower = 0.0f, blockSlow = 0.0f, blockGr = 0.0f;
            std::vector<float> power (n), result (n);

            for (int pos = 0; pos < n; pos += block)
            {
                const auto num = juce::jmin (block, n - pos);
                lumbra::detectAndMoveGains (left.data() + pos, right.data() + pos, power.data() + pos, result.data() + pos,
                                            blockPower, blockSlow, blockGr, thr, controlOn, t, num);
            }

            EXPECT_EQ (std::memcmp (result.data(), expected.data(), sizeof (float) * (size_t) n), 0);
            EXPECT_EQ (std::memcmp (power.data(), powers.data(), sizeof (float) * (size_t) n), 0);
            EXPECT_EQ (blockSlow, slow);
            EXPECT_EQ (blockPower, lowPower);

            // The test means something: the gain moved through attack and release.
            if (controlOn)
            {
                EXPECT_LT (*std::min_element (expected.begin(), expected.end()), -3.0f);
            }
        }
}

TEST (Compressor, AStreamStartsWhereSilenceLeavesItSoAPreRollChangesNothing)
{
    // A host may run silence through the plug-in before a bounce (Ardour does before an export),
    // another may not: the bass that follows must come out the same either way. Loud 55 Hz bursts
    // far over the threshold, with every section working; the pre-roll is whole blocks and whole
    // partitions of the "Linear" convolver, so only the stream's starting state can differ.
    constexpr double rate = 48000.0;
    constexpr int block = 256, preRoll = 18 * block;
    const auto bursts = signals::makeSignal (2, 96000, [] (int, int i)
    {
        const auto t = i / rate;
        const auto on = std::fmod (t, 0.5) < 0.3 ? 0.5 : 0.05;
        return (float) (on * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t));
    });

    juce::AudioBuffer<float> withPreRoll (2, preRoll + bursts.getNumSamples());
    withPreRoll.clear();

    for (int c = 0; c < 2; ++c)
        withPreRoll.copyFrom (c, preRoll, bursts, c, 0, bursts.getNumSamples());

    for (const auto phase : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (phase == 0 ? "Linear" : "Zero Latency");
        auto run = [&] (const juce::AudioBuffer<float>& in)
        {
            LumbraProcessor p;
            harness::set (p, { { "phase", phase }, { "thr", -24 }, { "punch", 30 }, { "lowgain", 3 }, { "enhance", 40 }, { "resamt", 4 } });
            p.prepareToPlay (rate, block);
            return harness::process (p, in, block);
        };

        const auto direct = run (bursts);
        const auto preRolled = run (withPreRoll);
        float worst = 0.0f;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < bursts.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (direct.getSample (c, i) - preRolled.getSample (c, preRoll + i)));

        EXPECT_LE (worst, 1.0e-6f);
    }
}
