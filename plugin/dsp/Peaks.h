#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

// Running maxima taken four samples at a time. A maximum rounds nothing, so lanes that each keep
// the largest of their own samples, folded at the end, give exactly what a sample-by-sample loop
// of juce::jmax gives (a NaN is passed over either way); that loop waits on every comparison
// before it can make the next.

namespace lumbra::peaks
{
using Lanes = float __attribute__ ((vector_size (16)));

inline Lanes load (const float* p) noexcept
{
    Lanes v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

/** juce::jmax in every lane. */
inline Lanes larger (Lanes a, Lanes b) noexcept { return a < b ? b : a; }

/** std::abs in every lane: the sign bit cleared. */
inline Lanes magnitude (Lanes v) noexcept
{
    using Bits = std::int32_t __attribute__ ((vector_size (16)));
    return (Lanes) ((Bits) v & std::numeric_limits<std::int32_t>::max());
}

/** The largest of start and of value (i) for i in [0, n): fourValues (i) gives the values of i to
    i + 3 in lanes, oneValue (i) the value of i alone. */
template <typename FourValues, typename OneValue>
float largest (float start, int n, FourValues fourValues, OneValue oneValue) noexcept
{
    auto lanes = Lanes { start, start, start, start };
    int i = 0;

    for (; i + 4 <= n; i += 4)
        lanes = larger (lanes, fourValues (i));

    auto result = start;

    for (int k = 0; k < 4; ++k)
        result = juce::jmax (result, lanes[k]);

    for (; i < n; ++i)
        result = juce::jmax (result, oneValue (i));

    return result;
}
} // namespace lumbra::peaks
