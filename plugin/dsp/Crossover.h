#pragma once

#include "plugin/dsp/Filters.h"

namespace lumbra
{
struct Bands
{
    float low = 0, high = 0;
};

/** Designs the "Zero Latency" crossover of both channels: two cascaded Butterworth sections per
    band (fourth-order Linkwitz-Riley), one coefficient object per channel and band. */
void designIirCrossover (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                         float cutoffHz, double sampleRate);

/** One channel of the "Zero Latency" split; low and high sum to an all-pass of the input. */
inline Bands splitIir (Filter& low1, Filter& low2, Filter& high1, Filter& high2, float x) noexcept
{
    return { low2.processSample (low1.processSample (x)), high2.processSample (high1.processSample (x)) };
}

/** The dry signal delayed to line up with the linear-phase low band: writes x at the shared write
    position and returns the input of `latency` samples ago. */
inline float delayDry (std::vector<float>& line, int write, int latency, float x) noexcept
{
    const auto length = (int) line.size();
    auto read = write - latency;

    if (read < 0)
        read += length;

    line[(size_t) write] = x;
    return line[(size_t) read];
}
} // namespace lumbra
