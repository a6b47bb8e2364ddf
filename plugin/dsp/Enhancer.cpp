#include "plugin/dsp/Enhancer.h"

#include "plugin/dsp/DesignPrecision.h"

#include "plugin/dsp/EnhancerWide.h"
#include "plugin/dsp/Peaks.h"
#include "plugin/dsp/ProcessorFeatures.h"

namespace lumbra
{
void designEnhancerChannel (EnhancerChannel ch, float f, double sampleRate)
{
    using juce::dsp::IIR::ArrayCoefficients;

    const auto fd = (double) f;
    const auto top = juce::jmin (4.0 * fd, 0.45 * sampleRate);

    setDesigns ({ ch.band }, sampleRate, fd, [f, sampleRate] (auto zero)
    {
        using T = decltype (zero);
        return ArrayCoefficients<T>::makeBandPass (sampleRate, (T) f, (T) 0.8);
    });

    setDesigns ({ ch.low1, ch.low2 }, sampleRate, 1.3 * fd, [f, sampleRate] (auto zero)
    {
        using T = decltype (zero);
        return ArrayCoefficients<T>::makeLowPass (sampleRate, (T) 1.3 * (T) f, (T) 0.7071);
    });

    setDesigns ({ ch.high1, ch.high2 }, sampleRate, 1.6 * fd, [f, sampleRate] (auto zero)
    {
        using T = decltype (zero);
        return ArrayCoefficients<T>::makeHighPass (sampleRate, (T) 1.6 * (T) f, (T) 0.7071);
    });

    setDesigns ({ ch.top1, ch.top2 }, sampleRate, top, [f, sampleRate] (auto zero)
    {
        using T = decltype (zero);
        const auto rate = (T) sampleRate;
        return ArrayCoefficients<T>::makeLowPass (sampleRate, juce::jmin ((T) 4 * (T) f, (T) 0.45 * rate), (T) 0.7071);
    });
}

namespace
{
using Vec = SectionLanes::Vec;
using Mask = SectionLanes::Mask;

Vec select (Mask m, Vec a, Vec b) noexcept { return (Vec) (((Mask) a & m) | ((Mask) b & ~m)); }

/** shapeSample on the lanes of a register at once (here the two channels), operation for operation:
    the same bits in every lane. */
struct LaneShaper
{
    explicit LaneShaper (const EnhancerSettings& s) noexcept
        : keepAttack (1.0f - s.aEnvAttack), keepRelease (1.0f - s.aEnvRelease) {}

    Vec operator() (Vec u, Vec& env) const noexcept
    {
        const auto a = (Vec) ((Mask) u & 0x7fffffff);
        env = env + (a - env) * select (a > env, Vec {} + keepAttack, Vec {} + keepRelease);

        auto v = u / (env + 1e-6f);
        v = select (v < -1.0f, Vec {} - 1.0f, select (1.0f < v, Vec {} + 1.0f, v));
        return env * (0.75f * (2.0f * v * v - 1.0f) + 0.35f * (4.0f * v * v * v - 3.0f * v));
    }

    float keepAttack, keepRelease; // 1 - the smoothing coefficient: how much of a step is taken
};

/** The whole enhancer in one pass: per channel, the band-pass and low-pass cascade in the lanes of
    one register, the shaper, and the high-pass and top cascade in another. Each cascade's sections
    run a sample apart, the shaper on the sample leaving the first cascade, and the second cascade
    takes it in the same step; so at step t the first cascade works on samples t to t - 2, the
    second on t - 2 to t - 5, and the recursions of all of them overlap. */
void enhanceInLanes (EnhancerChannel l, EnhancerChannel r, const float* dryL, const float* dryR, float* eL, float* eR,
                     int numSamples, const EnhancerSettings& s) noexcept
{
    SectionLanes preL ({ &l.band, &l.low1, &l.low2, nullptr }), preR ({ &r.band, &r.low1, &r.low2, nullptr });
    SectionLanes postL ({ &l.high1, &l.high2, &l.top1, &l.top2 }), postR ({ &r.high1, &r.high2, &r.top1, &r.top2 });
    const LaneShaper shape (s);

    constexpr int shaped = 2, skew = 5;        // the step's sample at the shaper and at the output
    const Mask preDelays { 0, 1, 2, 3 }, postDelays { 2, 3, 4, 5 };
    Vec yPreL {}, yPreR {}, yPostL {}, yPostR {};
    Vec env { l.env, r.env, 0.0f, 0.0f };

    const auto feed = [] (Vec y, float x) noexcept { return __builtin_shufflevector (y, Vec { x, 0.0f, 0.0f, 0.0f }, 4, 0, 1, 2); };

    const auto edgeStep = [&] (int t)
    {
        const auto inside = t < numSamples;
        const Mask prePosition = t - preDelays, postPosition = t - postDelays;
        const Mask preActive = (prePosition >= 0) & (prePosition < numSamples);
        const Mask postActive = (postPosition >= 0) & (postPosition < numSamples);
        yPreL = preL.step (feed (yPreL, inside ? dryL[t] : 0.0f), preActive);
        yPreR = preR.step (feed (yPreR, inside ? dryR[t] : 0.0f), preActive);

        auto h = Vec {};

        if (t >= shaped && t - shaped < numSamples)
            h = shape (Vec { yPreL[shaped], yPreR[shaped], 0.0f, 0.0f }, env);

        yPostL = postL.step (feed (yPostL, h[0]), postActive);
        yPostR = postR.step (feed (yPostR, h[1]), postActive);

        if (t >= skew && t - skew < numSamples)
        {
            eL[t - skew] = yPostL[3];
            eR[t - skew] = yPostR[3];
        }
    };

    int t = 0;

    for (; t < juce::jmin (skew, numSamples); ++t)
        edgeStep (t);

    for (; t < numSamples; ++t)
    {
        yPreL = preL.step (feed (yPreL, dryL[t]));
        yPreR = preR.step (feed (yPreR, dryR[t]));
        const auto h = shape (Vec { yPreL[shaped], yPreR[shaped], 0.0f, 0.0f }, env);
        yPostL = postL.step (feed (yPostL, h[0]));
        yPostR = postR.step (feed (yPostR, h[1]));
        eL[t - skew] = yPostL[3];
        eR[t - skew] = yPostR[3];
    }

    for (; t < numSamples + skew; ++t)
        edgeStep (t);

    l.env = env[0];
    r.env = env[1];
}
/** The eight-lane pass: the channels' sections packed left into lanes 0 to 3, right into 4 to 7,
    and their states handed back after it. */
void enhanceInWideLanes (wide::Pass pass, EnhancerChannel l, EnhancerChannel r, const float* dryL, const float* dryR,
                         float* eL, float* eR, int numSamples, const EnhancerSettings& s) noexcept
{
    wide::Enhancer e {};

    const auto pack = [] (wide::Sections& lanes, std::array<Section*, 8> sections)
    {
        for (size_t k = 0; k < sections.size(); ++k)
        {
            if (sections[k] == nullptr)
                continue;

            const auto* c = sections[k]->coefficients->getRawCoefficients();
            const auto state = sections[k]->singleState();
            lanes.b0[k] = c[0];
            lanes.b1[k] = c[1];
            lanes.b2[k] = c[2];
            lanes.a1[k] = c[3];
            lanes.a2[k] = c[4];
            lanes.z1[k] = state[0];
            lanes.z2[k] = state[1];
        }
    };

    const auto unpack = [] (const wide::Sections& lanes, std::array<Section*, 8> sections)
    {
        for (size_t k = 0; k < sections.size(); ++k)
            if (sections[k] != nullptr)
                sections[k]->setSingleState ({ lanes.z1[k], lanes.z2[k] });
    };

    const std::array<Section*, 8> pre { &l.band, &l.low1, &l.low2, nullptr, &r.band, &r.low1, &r.low2, nullptr };
    const std::array<Section*, 8> post { &l.high1, &l.high2, &l.top1, &l.top2, &r.high1, &r.high2, &r.top1, &r.top2 };
    pack (e.pre, pre);
    pack (e.post, post);
    e.env[0] = l.env;
    e.env[1] = r.env;
    e.keepAttack = 1.0f - s.aEnvAttack;
    e.keepRelease = 1.0f - s.aEnvRelease;

    pass (e, dryL, dryR, eL, eR, numSamples);

    unpack (e.pre, pre);
    unpack (e.post, post);
    l.env = e.env[0];
    r.env = e.env[1];
}

/** One stage of the enhancer on both channels: the two sections together in one register where
    the stage runs in double precision, otherwise each on its own. Either way the stage hands on
    single-precision samples, as between sections run one by one. */
struct StagePair
{
    StagePair (Section& left, Section& right) noexcept
        : precise (left.isDoublePrecision()), l (left), r (right), pair ({ precise ? &left : nullptr, precise ? &right : nullptr })
    {
    }

    SectionPair::Vec operator() (SectionPair::Vec x) noexcept
    {
        if (precise)
            return SectionPair::handOn (pair.step (x));

        return SectionPair::Vec { (double) l.processSample ((float) x[0]), (double) r.processSample ((float) x[1]) };
    }

    bool precise;
    Section& l;
    Section& r;
    SectionPair pair;
};

/** The enhancer where some of its sections run in double precision (all of them at every rate
    above 48 kHz): each stage on both channels at once, and the stages a sample apart. At step t the
    band-pass works on sample t, the first low-pass on t - 1, and so on to the top's last section on
    t - 7, so the eight recursions of a step do not wait on each other. Each stage takes the sample
    its predecessor made a step before, so every sample gets exactly the arithmetic of
    enhanceSample. At the ends of a block a stage without a sample keeps its state. */
void enhanceInPairs (EnhancerChannel l, EnhancerChannel r, const float* dryL, const float* dryR, float* eL, float* eR,
                     int numSamples, const EnhancerSettings& s) noexcept
{
    using Pair = SectionPair::Vec;
    StagePair band (l.band, r.band), low1 (l.low1, r.low1), low2 (l.low2, r.low2);
    StagePair high1 (l.high1, r.high1), high2 (l.high2, r.high2), top1 (l.top1, r.top1), top2 (l.top2, r.top2);

    // Each stage's latest output, which the next stage takes at the following step.
    Pair yBand {}, yLow1 {}, yLow2 {}, shaped {}, yHigh1 {}, yHigh2 {}, yTop1 {};
    constexpr int skew = 7; // the step's sample at the output

    // From the last stage to the first, so that each reads what its predecessor made a step before.
    const auto step = [&] (int t, auto has) noexcept
    {
        if (has (7))
        {
            const auto y = top2 (yTop1);
            eL[t - skew] = (float) y[0];
            eR[t - skew] = (float) y[1];
        }

        if (has (6)) yTop1 = top1 (yHigh2);
        if (has (5)) yHigh2 = high2 (yHigh1);
        if (has (4)) yHigh1 = high1 (shaped);
        if (has (3)) shaped = Pair { shapeSample ((float) yLow2[0], l.env, s), shapeSample ((float) yLow2[1], r.env, s) };
        if (has (2)) yLow2 = low2 (yLow1);
        if (has (1)) yLow1 = low1 (yBand);
        if (has (0)) yBand = band (Pair { dryL[t], dryR[t] });
    };

    const auto edgeStep = [&] (int t) noexcept
    {
        step (t, [t, numSamples] (int stage) { return t - stage >= 0 && t - stage < numSamples; });
    };

    int t = 0;

    for (; t < juce::jmin (skew, numSamples); ++t)
        edgeStep (t);

    for (; t < numSamples; ++t)
        step (t, [] (int) { return true; });

    for (; t < numSamples + skew; ++t)
        edgeStep (t);
}

/** Chosen once as the library loads, so the audio thread never waits on a first-use guard. */
const wide::Pass avxPassHere = processorHasAvx() ? wide::avxKernel() : nullptr;
} // namespace

wide::Pass wide::avxPass() noexcept { return avxPassHere; }

float enhanceStereo (EnhancerChannel l, EnhancerChannel r, const float* dryL, const float* dryR, float* eL, float* eR,
                     int numSamples, const EnhancerSettings& s, const float* amounts, EnhancerLanes lanes) noexcept
{
    const auto precise = countDoublePrecision ({ l.band, l.low1, l.low2, l.high1, l.high2, l.top1, l.top2 })
                       + countDoublePrecision ({ r.band, r.low1, r.low2, r.high1, r.high2, r.top1, r.top2 });

    if (precise != 0)
    {
        enhanceInPairs (l, r, dryL, dryR, eL, eR, numSamples, s);
    }
    else if (const auto pass = wide::avxPass(); pass != nullptr && lanes == EnhancerLanes::widest)
    {
        enhanceInWideLanes (pass, l, r, dryL, dryR, eL, eR, numSamples, s);
    }
    else
    {
        enhanceInLanes (l, r, dryL, dryR, eL, eR, numSamples, s);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto amount = amounts != nullptr ? amounts[i] : s.amount;
        eL[i] = eL[i] * amount * 0.7f;
        eR[i] = eR[i] * amount * 0.7f;
    }

    return peaks::largest (
        0.0f, numSamples,
        [=] (int i) { return peaks::larger (peaks::magnitude (peaks::load (eL + i)), peaks::magnitude (peaks::load (eR + i))); },
        [=] (int i) { return juce::jmax (std::abs (eL[i]), std::abs (eR[i])); });
}
} // namespace lumbra
