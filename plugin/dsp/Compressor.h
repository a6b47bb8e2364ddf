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

/** Linked detector fed with the louder channel's low-band power: updates the smoothed power and
    the slow level, and returns the fast level in dB. */
inline float detectLevelDb (float power, float& lowPower, float& slowLevelDb, const CompressorTimes& t)
{
    lowPower = lowPower + (power - lowPower) * (1.0f - t.aPower);
    const auto levelDb = 10.0f * std::log10 (lowPower + 1e-12f);
    slowLevelDb = slowLevelDb + (levelDb - slowLevelDb) * (1.0f - t.aSlow);
    return levelDb;
}

/** The detector's first pass over a block: each sample's power (the louder channel's) into
    `power`, and the smoothed power with the floor of detectLevelDb into `smoothed`. */
inline void smoothPowers (const float* lowL, const float* lowR, float* power, float* smoothed, float& lowPower,
                          const CompressorTimes& t, int numSamples) noexcept
{
    auto p = lowPower;

    for (int i = 0; i < numSamples; ++i)
    {
        power[i] = juce::jmax (lowL[i] * lowL[i], lowR[i] * lowR[i]);
        p = p + (power[i] - p) * (1.0f - t.aPower);
        smoothed[i] = p + 1e-12f;
    }

    lowPower = p;
}

/** Smoothed powers to levels in dB, in place. Unlike the recursions around them, the logarithms
    do not wait on each other, so in a pass of their own they overlap. */
inline void powersToDb (float* values, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        values[i] = 10.0f * std::log10 (values[i]);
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

/** The gain computer and its ballistics over a block of levels in dB, replaced in place by the gain
    reduction in dB; the slow level and the gain carry on from block to block. A bypassed control
    section aims at 0 dB. Each sample gives exactly what compressorTargetDb and moveGainDb give,
    written as choices between values computed anyway rather than as branches: where the level
    sits on the knee, or whether the gain attacks or releases, changes from sample to sample in
    ways no branch predictor follows. */
inline void moveGains (float* levelToGrDb, float& slowLevelDb, float& grDb, float thrDb, bool controlOn,
                       const CompressorTimes& t, int numSamples) noexcept
{
    auto slow = slowLevelDb, gr = grDb;
    const auto keepSlow = 1.0f - t.aSlow;
    const auto stepAttack = 1.0f - t.aAttack, stepRelease = 1.0f - t.aRelease, stepReleaseLong = 1.0f - t.aReleaseLong;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto levelDb = levelToGrDb[i];
        slow = slow + (levelDb - slow) * keepSlow;

        const auto over = levelDb - thrDb;
        const auto above = -0.75f * over;
        const auto knee = -0.75f * (over + 3.0f) * (over + 3.0f) / 12.0f;
        const auto computed = over > 3.0f ? above : (over > -3.0f ? knee : 0.0f);
        const auto targetDb = controlOn ? computed : 0.0f;

        const auto step = gr > targetDb ? stepAttack : (slow > thrDb ? stepReleaseLong : stepRelease);
        gr = gr + (targetDb - gr) * step;
        levelToGrDb[i] = gr;
    }

    slowLevelDb = slow;
    grDb = gr;
}
} // namespace lumbra
