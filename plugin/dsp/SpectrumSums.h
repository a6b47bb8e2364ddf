#pragma once

// The convolver's sum over its older partitions, on spectra held split: a spectrum's real parts
// in one row, its imaginary parts in the next, so a register holds the same part of several bins
// and a complex product needs no shuffling. The sum is included by the convolver (four lanes) and
// by a file built for AVX (eight lanes): everything here is plain data or has internal linkage
// and calls nothing, so no AVX instruction can reach a processor without AVX through it.

namespace lumbra::spectra
{
/** Row length of a split spectrum: the 513 bins of a 1024-point transform, padded with zeros to a
    whole number of cache lines. */
constexpr int rowLength = 528;
constexpr int slotLength = 2 * rowLength;

/** Where one older partition's split spectra lie: both channels' input and the kernel's. */
struct Older
{
    const float* left = nullptr;
    const float* right = nullptr;
    const float* kernel = nullptr;
};

/** sum = x0 h0 + x1 h1 + ... over `count` (at least one) partitions, per channel and bin, with
    each complex product taken as (xr hr - xi hi, xr hi + xi hr) and added in partition order. */
using Sum = void (*) (const Older* older, int count, float* sumLeft, float* sumRight) noexcept;

/** The eight-lane sum, or null in a build for a processor family without AVX (in the AVX file). */
Sum avxKernel() noexcept;

using Lanes4 = float __attribute__ ((vector_size (16)));
using Lanes8 = float __attribute__ ((vector_size (32)));

namespace
{
template <typename V>
void sumInLanes (const Older* older, int count, float* sumLeft, float* sumRight) noexcept
{
    // One register of bins a step: the four sums, the six operands and the products then fit in
    // the sixteen registers, where two a step spill to the stack and take twice as long.
    constexpr int lanes = (int) (sizeof (V) / sizeof (float)), registers = 1, step = registers * lanes;
    static_assert (rowLength % step == 0);

    const auto load = [] (const float* p) noexcept
    {
        V v;
        __builtin_memcpy (&v, p, sizeof (v));
        return v;
    };

    for (int b = 0; b < rowLength; b += step)
    {
        // Real and imaginary sums of each channel, `registers` registers of bins apiece.
        V lr[registers], li[registers], rr[registers], ri[registers];

        for (int p = 0; p < count; ++p)
        {
            const auto& o = older[p];

            for (int r = 0; r < registers; ++r)
            {
                const auto i = b + r * lanes;
                const auto hr = load (o.kernel + i), hi = load (o.kernel + rowLength + i);
                const auto xr = load (o.left + i), xi = load (o.left + rowLength + i);
                const auto yr = load (o.right + i), yi = load (o.right + rowLength + i);
                const V leftRe = xr * hr - xi * hi, leftIm = xr * hi + xi * hr;
                const V rightRe = yr * hr - yi * hi, rightIm = yr * hi + yi * hr;

                // The first partition's products start the sums: nothing is added to them.
                lr[r] = p == 0 ? leftRe : lr[r] + leftRe;
                li[r] = p == 0 ? leftIm : li[r] + leftIm;
                rr[r] = p == 0 ? rightRe : rr[r] + rightRe;
                ri[r] = p == 0 ? rightIm : ri[r] + rightIm;
            }
        }

        for (int r = 0; r < registers; ++r)
        {
            const auto i = b + r * lanes;
            __builtin_memcpy (sumLeft + i, &lr[r], sizeof (V));
            __builtin_memcpy (sumLeft + rowLength + i, &li[r], sizeof (V));
            __builtin_memcpy (sumRight + i, &rr[r], sizeof (V));
            __builtin_memcpy (sumRight + rowLength + i, &ri[r], sizeof (V));
        }
    }
}
} // namespace
} // namespace lumbra::spectra
