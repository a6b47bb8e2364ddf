#pragma once

#include "plugin/dsp/Filters.h"

namespace lumbra
{
/** Punch lengthens the attack from 1 ms (0 %) to 40 ms (100 %), letting transients through. */
inline float attackSeconds (float punch) { return 0.001f + 0.01f * (0.039f * punch); }

/** The compressor's time constants for one block, as per-sample smoothing coefficients. */
struct CompressorTimes
{
    float aPower = 0, aSlow = 0, aRelease = 0, aReleaseLong = 0, aAttack = 0;

    static CompressorTimes make (float rate, float punch)
    {
        return { smoothingCoefficient (0.005f, rate), smoothingCoefficient (0.3f, rate),
                 smoothingCoefficient (0.06f, rate), smoothingCoefficient (0.45f, rate),
                 smoothingCoefficient (attackSeconds (punch), rate) };
    }
};

/** 4:1 gain computer with a 6 dB soft knee centred on the threshold; result in dB, 0 or below. */
inline float compressorTargetDb (float levelDb, float thrDb)
{
    const auto over = levelDb - thrDb;

    if (over > 3.0f)
        return -0.75f * over;

    if (over > -3.0f)
        return -0.75f * (over + 3.0f) * (over + 3.0f) / 12.0f;

    return 0.0f;
}

/** What the detector reads for silence: its power floor, in dB. A stream starts here, as if silence
    had played for ever before it, so a host's silent pre-roll changes nothing that follows. */
inline float silenceLevelDb() { return 10.0f * std::log10 (0.0f + 1e-12f); }

/** Linked detector fed with the louder channel's low-band power: updates the smoothed power and
    the slow level, and returns the fast level in dB. */
inline float detectLevelDb (float power, float& lowPower, float& slowLevelDb, const CompressorTimes& t)
{
    lowPower = lowPower + (power - lowPower) * (1.0f - t.aPower);
    const auto levelDb = 10.0f * std::log10 (lowPower + 1e-12f);
    slowLevelDb = slowLevelDb + (levelDb - slowLevelDb) * (1.0f - t.aSlow);
    return levelDb;
}

/** Moves the gain towards its target. While the bass stays above the threshold on average the
    release is slow, so sustained notes do not pump; only the attack depends on punch. */
inline void moveGainDb (float& grDb, float targetDb, float slowLevelDb, float thrDb, const CompressorTimes& t)
{
    auto c = slowLevelDb > thrDb ? t.aReleaseLong : t.aRelease;

    if (grDb > targetDb)
        c = t.aAttack;

    grDb = grDb + (targetDb - grDb) * (1.0f - c);
}

/** The detector's power recursion, one sample a step: the louder channel's power into `power`,
    the smoothed power with the floor of detectLevelDb into `smoothed`. */
struct PowerSmoothing
{
    const float* lowL;
    const float* lowR;
    float* power;
    float* smoothed;
    float p, keep;

    void step (int i) noexcept
    {
        power[i] = juce::jmax (lowL[i] * lowL[i], lowR[i] * lowR[i]);
        p = p + (power[i] - p) * keep;
        smoothed[i] = p + 1e-12f;
    }
};

/** Smoothed powers to levels in dB, in place. Unlike the recursions around them, the logarithms
    do not wait on each other, so in a pass of their own they overlap. */
inline void powersToDb (float* values, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        values[i] = 10.0f * std::log10 (values[i]);
}

/** The gain computer and its ballistics, one sample a step: a level in dB replaced in place by the
    gain reduction in dB. A bypassed control section aims at 0 dB. Each step gives exactly what
    compressorTargetDb and moveGainDb give, written as choices between values computed anyway
    rather than as branches: where the level sits on the knee, or whether the gain attacks or
    releases, changes from sample to sample in ways no branch predictor follows. */
struct GainMovement
{
    float* levelToGrDb;
    float slow, gr, thrDb;
    bool controlOn;
    float keepSlow, stepAttack, stepRelease, stepReleaseLong;

    void step (int i) noexcept
    {
        const auto levelDb = levelToGrDb[i];
        slow = slow + (levelDb - slow) * keepSlow;

        const auto over = levelDb - thrDb;
        const auto above = -0.75f * over;
        const auto knee = -0.75f * (over + 3.0f) * (over + 3.0f) / 12.0f;
        const auto computed = over > 3.0f ? above : (over > -3.0f ? knee : 0.0f);
        const auto targetDb = controlOn ? computed : 0.0f;

        const auto stepSize = gr > targetDb ? stepAttack : (slow > thrDb ? stepReleaseLong : stepRelease);
        gr = gr + (targetDb - gr) * stepSize;
        levelToGrDb[i] = gr;
    }
};

/** The detector, the gain computer and the ballistics over a block: the louder channel's power of
    each sample into `power` and the gain reduction in dB into `grDb`; the smoothed power, the slow
    level and the gain carry on from block to block. Every value is the one detectLevelDb,
    compressorTargetDb and moveGainDb give sample by sample.

    Both recursions wait on themselves from sample to sample, so they run in stretches, the power's
    of one stretch in the same loop as the gain's of the stretch before: the two chains then
    overlap instead of one waiting for the other. The logarithms between them run in a pass of
    their own per stretch. */
inline void detectAndMoveGains (const float* lowL, const float* lowR, float* power, float* grDb, float& lowPower,
                                float& slowLevelDb, float& gainDb, float thrDb, bool controlOn, const CompressorTimes& t,
                                int numSamples) noexcept
{
    constexpr int stretch = 64;
    PowerSmoothing powers { lowL, lowR, power, grDb, lowPower, 1.0f - t.aPower };
    GainMovement gains { grDb, slowLevelDb, gainDb, thrDb, controlOn, 1.0f - t.aSlow, 1.0f - t.aAttack, 1.0f - t.aRelease,
                         1.0f - t.aReleaseLong };

    auto gainsFrom = 0; // start of the stretch whose levels are ready

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto num = std::min (stretch, numSamples - start);

        if (start == 0)
        {
            for (int i = 0; i < num; ++i)
                powers.step (i);
        }
        else
        {
            // This stretch's powers beside the last one's gains; that one is whole, this one may be shorter.
            for (int i = 0; i < num; ++i)
            {
                powers.step (start + i);
                gains.step (gainsFrom + i);
            }

            for (int i = num; i < stretch; ++i)
                gains.step (gainsFrom + i);

            gainsFrom = start;
        }

        powersToDb (grDb + start, num);
    }

    for (int i = gainsFrom; i < numSamples; ++i)
        gains.step (i);

    lowPower = powers.p;
    slowLevelDb = gains.slow;
    gainDb = gains.gr;
}

} // namespace lumbra
