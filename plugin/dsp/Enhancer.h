#pragma once

#include "plugin/dsp/Filters.h"

namespace lumbra
{
/** One channel's enhancer filters, in signal order, borrowed from the processor. */
struct EnhancerChannel
{
    Filter& band;
    Filter& low1;
    Filter& low2;
    Filter& high1;
    Filter& high2;
    Filter& top1;
    Filter& top2;
    float& env;
};

/** What the enhancer needs of the block's parameters. */
struct EnhancerSettings
{
    float amount = 0;      // 0 to 1; 0 means the enhancer does not run
    float aEnvAttack = 0;  // 4 ms
    float aEnvRelease = 0; // 60 ms

    static EnhancerSettings make (float rate, bool enhanceOn, float enhancePercent)
    {
        return { enhanceOn ? 0.01f * enhancePercent : 0.0f, smoothingCoefficient (0.004f, rate),
                 smoothingCoefficient (0.06f, rate) };
    }
};

/** Designs one channel's filters around the fundamental region f; the top low-pass stays below
    the Nyquist frequency at low sample rates. */
void designEnhancerChannel (EnhancerChannel, float f, double sampleRate);

/** Chebyshev polynomials T2 and T3 scaled by the envelope: a normalised sine cos(theta) becomes
    0.75 cos(2 theta) + 0.35 cos(3 theta), harmonics without the fundamental. */
inline float chebyshevShape (float v, float envelope) noexcept
{
    return envelope * (0.75f * (2.0f * v * v - 1.0f) + 0.35f * (4.0f * v * v * v - 3.0f * v));
}

/** The envelope follower and wave shaper on one sample of the band-limited signal u: updates the
    envelope and returns the harmonics before the output filters. */
inline float shapeSample (float u, float& env, const EnhancerSettings& s) noexcept
{
    const auto a = std::abs (u);
    const auto k = a > env ? s.aEnvAttack : s.aEnvRelease;
    env = env + (a - env) * (1.0f - k);

    // Normalising by the envelope keeps the harmonic mix independent of the playing level.
    const auto v = juce::jlimit (-1.0f, 1.0f, u / (env + 1e-6f));
    return chebyshevShape (v, env);
}

/** One sample of one channel: the harmonics generated from the dry sample d, scaled by the amount. */
inline float enhanceSample (EnhancerChannel ch, float d, const EnhancerSettings& s) noexcept
{
    const auto u = ch.low2.processSample (ch.low1.processSample (ch.band.processSample (d)));
    const auto shaped = shapeSample (u, ch.env, s);
    const auto t = ch.top2.processSample (ch.top1.processSample (ch.high2.processSample (ch.high1.processSample (shaped))));
    return t * s.amount * 0.7f;
}

/** Both channels over a block: the harmonics generated from the dry signals, written to eL and
    eR, each sample through the same arithmetic as enhanceSample, in one pass: each channel's
    cascades run in the lanes of a register, one section a sample behind the one before it; with
    AVX both channels share one eight-lane register. The output is the same either way. `amounts`, when given, replaces the settings' amount
    sample by sample (the amount gliding). Returns the largest magnitude written. */
enum class EnhancerLanes
{
    widest, // eight lanes where the processor has AVX, four otherwise
    four    // four lanes everywhere (tests compare the two)
};

float enhanceStereo (EnhancerChannel left, EnhancerChannel right, const float* dryL, const float* dryR,
                     float* eL, float* eR, int numSamples, const EnhancerSettings&,
                     const float* amounts = nullptr, EnhancerLanes = EnhancerLanes::widest) noexcept;
} // namespace lumbra
