#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

namespace lumbra
{
/** The output ceiling: a limiter with no look-ahead, so it adds no latency in either crossover mode.

    Its gain drops at once to whatever keeps the peak at the ceiling and recovers with a slow
    release, linked across the channels so the image does not move. The peak it reads is the
    larger of the sample and the crest of a parabola through the last three samples, a causal
    estimate of the peak between samples. Below the ceiling it multiplies by exactly 1, bit for
    bit. The ceiling sits 1 dB under full scale, the room left for what the estimate misses, so a
    bounce through it stays under -0.1 dBTP. Switched off it only lets its gain recover, so nothing
    steps when it goes. */
class Ceiling
{
public:
    static constexpr float ceilingDb = -1.0f;
    static constexpr double releaseSeconds = 0.15;

    void prepare (double sampleRate) noexcept
    {
        release = (float) std::exp (-1.0 / (releaseSeconds * sampleRate));
        reset();
    }

    void reset() noexcept
    {
        gain = 1.0f;
        history = {};
    }

    /** Nothing to do: off, and fully recovered. */
    bool isIdle (bool on) const noexcept { return ! on && gain == 1.0f; }

    /** Limits the channels (one or two) in place; with `on` false the gain only recovers. */
    void process (float* left, float* right, int numSamples, bool on) noexcept
    {
        const auto limit = on ? std::pow (10.0f, ceilingDb / 20.0f) : 1.0e30f;

        for (int i = 0; i < numSamples; ++i)
        {
            auto peak = peakUpTo (history[0], left[i]);

            if (right != nullptr)
                peak = juce::jmax (peak, peakUpTo (history[1], right[i]));

            const auto recovered = 1.0f - (1.0f - gain) * release;
            gain = peak * recovered > limit ? limit / peak : recovered;

            if (gain != 1.0f)
            {
                left[i] *= gain;

                if (right != nullptr)
                    right[i] *= gain;
            }
        }
    }

    float currentGain() const noexcept { return gain; }

private:
    /** The two samples before the present one, of a channel. */
    struct Past
    {
        float older = 0.0f, last = 0.0f;
    };

    /** The largest magnitude between the last sample and x on the parabola through the last two
        samples and x; moves the history on. */
    static float peakUpTo (Past& past, float x) noexcept
    {
        const auto a = past.older, b = past.last;
        past.older = b;
        past.last = x;

        const auto slope = 0.5f * (x - a), curve = 0.5f * (a - 2.0f * b + x);
        auto peak = juce::jmax (std::abs (b), std::abs (x));

        if (curve != 0.0f)
        {
            const auto t = -slope / (2.0f * curve);

            if (t > 0.0f && t < 1.0f)
                peak = juce::jmax (peak, std::abs (b + t * (slope + t * curve)));
        }

        return peak;
    }

    float gain = 1.0f, release = 0.0f;
    std::array<Past, 2> history {};
};
} // namespace lumbra
