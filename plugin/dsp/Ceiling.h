#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace lumbra
{
/** The output ceiling: a limiter with no look-ahead, so it adds no latency in either crossover mode.

    Its gain drops at once to whatever keeps the peak at the ceiling and recovers with a slow
    release, linked across the channels so the image does not move. The peak it reads includes
    estimates of the peaks between samples (see peakUpTo). Below the ceiling it multiplies by
    exactly 1, bit for bit. The ceiling sits 1 dB under full scale, the room left for what the estimate misses, so a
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
    /** The last eight samples of a channel, oldest first. */
    using Past = std::array<float, 8>;

    /** The largest magnitude the channel reaches near x: the sample itself, the crest of the
        parabola through the last two samples and x (an estimate of the peak just before x, which
        misses some of a bright signal's), and the peaks between two samples four samples back,
        found by an eight-tap interpolation at the quarter points, as true-peak meters do. That
        one is late for its own samples, but the gain it asks for holds through the release, so a
        bright signal's later peaks between samples are met. Moves the history on. */
    static float peakUpTo (Past& past, float x) noexcept
    {
        static constexpr float quarter[8] { -0.018198f, 0.055564f, -0.151813f, 0.898315f, 0.283266f, -0.091086f, 0.032896f, -0.008943f };
        static constexpr float half[8] { -0.018417f, 0.060915f, -0.165531f, 0.623033f, 0.623033f, -0.165531f, 0.060915f, -0.018417f };

        std::copy (past.begin() + 1, past.end(), past.begin());
        past[7] = x;

        const auto a = past[5], b = past[6];
        const auto slope = 0.5f * (x - a), curve = 0.5f * (a - 2.0f * b + x);
        auto peak = juce::jmax (std::abs (b), std::abs (x));

        if (curve != 0.0f)
        {
            const auto t = -slope / (2.0f * curve);

            if (t > 0.0f && t < 1.0f)
                peak = juce::jmax (peak, std::abs (b + t * (slope + t * curve)));
        }

        float atQuarter = 0.0f, atHalf = 0.0f, atThreeQuarters = 0.0f;

        for (int k = 0; k < 8; ++k)
        {
            atQuarter += quarter[k] * past[(size_t) k];
            atHalf += half[k] * past[(size_t) k];
            atThreeQuarters += quarter[7 - k] * past[(size_t) k];
        }

        return juce::jmax (peak, juce::jmax (std::abs (atQuarter), std::abs (atHalf), std::abs (atThreeQuarters)));
    }

    float gain = 1.0f, release = 0.0f;
    std::array<Past, 2> history {};
};
} // namespace lumbra
