#pragma once

#include "plugin/dsp/Filters.h"

namespace lumbra
{
/** Designs the "Zero Latency" crossover of both channels: two cascaded Butterworth sections per
    band (fourth-order Linkwitz-Riley), written into the filters' own coefficient sets. Low and
    high sum to an all-pass of the input. */
void designIirCrossover (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                         float cutoffHz, double sampleRate);

struct Bands
{
    float low = 0, high = 0;
};

/** The "Zero Latency" split of both channels over a block: the input in low (left, right) is
    replaced by the low band and the high band written to high. Each channel's four sections run
    in the lanes of one register, the second of each band a sample behind the first, with exactly
    the arithmetic of splitIir. */
void splitIirBlock (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                    float* lowL, float* lowR, float* highL, float* highR, int numSamples) noexcept;

/** One sample of one channel of the "Zero Latency" split. */
inline Bands splitIir (Filter& low1, Filter& low2, Filter& high1, Filter& high2, float x) noexcept
{
    return { low2.processSample (low1.processSample (x)), high2.processSample (high1.processSample (x)) };
}

/** The dry signal delayed to line up with the linear-phase low band: writes each input sample at
    the line's write position (starting at `write`, advancing by one) and reads the input of
    `latency` samples before it. Any number of samples; the caller advances its write position. */
inline void delayDryBlock (std::vector<float>& line, int write, int latency, const float* x, float* dry, int numSamples) noexcept
{
    const auto length = (int) line.size();
    auto read = write - latency;

    if (read < 0)
        read += length;

    // In runs that reach neither end of the line, each a plain copy in and out. A run is shorter
    // than the line less the latency, so no sample it reads is one it has just overwritten.
    for (int done = 0; done < numSamples;)
    {
        const auto num = juce::jmin (numSamples - done, length - write, length - read, length - latency);
        std::copy (x + done, x + done + num, line.data() + write);
        std::copy (line.data() + read, line.data() + read + num, dry + done);
        done += num;
        write = (write + num) % length;
        read = (read + num) % length;
    }
}

/** Only writes the dry line, from `write` on, while the other crossover runs. */
inline void writeDryLine (std::vector<float>& line, int write, const float* x, int numSamples) noexcept
{
    const auto length = (int) line.size();

    for (int done = 0; done < numSamples;)
    {
        const auto num = juce::jmin (numSamples - done, length - write);
        std::copy (x + done, x + done + num, line.data() + write);
        done += num;
        write = (write + num) % length;
    }
}
} // namespace lumbra
