#pragma once

// The enhancer's one pass in eight-lane registers, for x86-64 processors with AVX: a channel's
// four sections in each half of a register, so one instruction works on both channels. Plain
// data only here: the pass lives in a file of its own built for AVX, which shares no code with
// the rest, and is called only where the processor has AVX.

namespace lumbra::wide
{
/** Eight sections' coefficients and states: the left channel's in lanes 0 to 3, the right's in 4
    to 7; an unused lane is all zeros. */
struct Sections
{
    float b0[8], b1[8], b2[8], a1[8], a2[8], z1[8], z2[8];
};

/** Everything the pass reads and carries on: the band-pass and low-pass cascade (pre), the
    high-pass and top cascade (post), the two envelopes and the shaper's step sizes. */
struct Enhancer
{
    Sections pre, post;
    float env[2];
    float keepAttack, keepRelease;
};

using Pass = void (*) (Enhancer&, const float* dryL, const float* dryR, float* eL, float* eR, int numSamples) noexcept;

/** The AVX pass, or null in a build for a processor family without it (defined in the AVX file). */
Pass avxKernel() noexcept;

/** The AVX pass where this processor runs it, otherwise null. */
Pass avxPass() noexcept;
} // namespace lumbra::wide
