// The enhancer's pass in eight-lane registers. This file is built for AVX (and without fused
// multiply-adds, like the rest), so it includes nothing and calls no inline function it could
// share with other files: no AVX instruction can reach a processor without AVX through it.

#include "plugin/dsp/EnhancerWide.h"

#if defined(__AVX__)

namespace lumbra::wide
{
namespace
{
using V8 = float __attribute__ ((vector_size (32)));
using M8 = int __attribute__ ((vector_size (32)));

V8 load (const float* p) noexcept
{
    V8 v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

void store (float* p, V8 v) noexcept { __builtin_memcpy (p, &v, sizeof (v)); }

/** Section::processSample in every lane, the states of the inactive lanes kept. */
struct Lanes
{
    explicit Lanes (const Sections& s) noexcept
        : b0 (load (s.b0)), b1 (load (s.b1)), b2 (load (s.b2)), a1 (load (s.a1)), a2 (load (s.a2)), z1 (load (s.z1)), z2 (load (s.z2)) {}

    void save (Sections& s) const noexcept
    {
        store (s.z1, z1);
        store (s.z2, z2);
    }

    V8 step (V8 x) noexcept
    {
        const auto y = x * b0 + z1;
        z1 = x * b1 - y * a1 + z2;
        z2 = x * b2 - y * a2;
        return y;
    }

    V8 step (V8 x, M8 active) noexcept
    {
        const auto y = x * b0 + z1;
        const auto n1 = x * b1 - y * a1 + z2;
        const auto n2 = x * b2 - y * a2;
        z1 = active ? n1 : z1;
        z2 = active ? n2 : z2;
        return y;
    }

    V8 b0, b1, b2, a1, a2, z1, z2;
};

/** The first cascade's next input: the new samples in lanes 0 and 4, each section's output of
    the step before moved on a lane. */
V8 feedPre (V8 y, float left, float right) noexcept
{
    return __builtin_shufflevector (y, V8 { left, 0, 0, 0, right, 0, 0, 0 }, 8, 0, 1, 2, 12, 4, 5, 6);
}

/** The second cascade's next input: the shaped samples (lanes 2 and 6 of `shaped`) in lanes 0 and 4. */
V8 feedPost (V8 y, V8 shaped) noexcept { return __builtin_shufflevector (y, shaped, 10, 0, 1, 2, 14, 4, 5, 6); }

/** shapeSample in every lane; the envelope moves only in the lanes of `valid`. */
V8 shape (V8 u, V8& env, M8 valid, float keepAttack, float keepRelease) noexcept
{
    const auto a = (V8) ((M8) u & 0x7fffffff);
    const auto keep = a > env ? V8 {} + keepAttack : V8 {} + keepRelease;
    const auto moved = env + (a - env) * keep;
    env = valid ? moved : env;

    auto v = u / (moved + 1e-6f);
    v = v < -1.0f ? V8 {} - 1.0f : (1.0f < v ? V8 {} + 1.0f : v);
    return moved * (0.75f * (2.0f * v * v - 1.0f) + 0.35f * (4.0f * v * v * v - 3.0f * v));
}

void pass (Enhancer& e, const float* dryL, const float* dryR, float* eL, float* eR, int numSamples) noexcept
{
    Lanes pre (e.pre), post (e.post);
    constexpr int skew = 5;
    const M8 preDelays { 0, 1, 2, 3, 0, 1, 2, 3 }, postDelays { 2, 3, 4, 5, 2, 3, 4, 5 }, shaperLanes { 0, 0, -1, 0, 0, 0, -1, 0 };
    V8 yPre {}, yPost {};
    V8 env { 0, 0, e.env[0], 0, 0, 0, e.env[1], 0 };

    const auto edgeStep = [&] (int t) noexcept
    {
        const auto inside = t < numSamples;
        const M8 prePosition = t - preDelays, postPosition = t - postDelays;
        const M8 preActive = (prePosition >= 0) & (prePosition < numSamples);
        const M8 postActive = (postPosition >= 0) & (postPosition < numSamples);
        yPre = pre.step (feedPre (yPre, inside ? dryL[t] : 0.0f, inside ? dryR[t] : 0.0f), preActive);

        // The shaper works on the sample two steps back, where there is one.
        const auto shaping = t >= 2 && t - 2 < numSamples;
        const auto shaped = shape (yPre, env, shaping ? shaperLanes : M8 {}, e.keepAttack, e.keepRelease);
        yPost = post.step (feedPost (yPost, shaped), postActive);

        if (t >= skew && t - skew < numSamples)
        {
            eL[t - skew] = yPost[3];
            eR[t - skew] = yPost[7];
        }
    };

    int t = 0;

    for (; t < skew && t < numSamples; ++t)
        edgeStep (t);

    for (; t < numSamples; ++t)
    {
        yPre = pre.step (feedPre (yPre, dryL[t], dryR[t]));
        const auto shaped = shape (yPre, env, shaperLanes, e.keepAttack, e.keepRelease);
        yPost = post.step (feedPost (yPost, shaped));
        eL[t - skew] = yPost[3];
        eR[t - skew] = yPost[7];
    }

    for (; t < numSamples + skew; ++t)
        edgeStep (t);

    pre.save (e.pre);
    post.save (e.post);
    e.env[0] = env[2];
    e.env[1] = env[6];
}
} // namespace

Pass avxKernel() noexcept { return pass; }
} // namespace lumbra::wide

#else

namespace lumbra::wide
{
Pass avxKernel() noexcept { return nullptr; }
} // namespace lumbra::wide

#endif
