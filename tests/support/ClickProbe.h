#pragma once

// How loud a change clicks: the output through an 8th-order Butterworth high-pass at 2 kHz, over
// the 0.3 s after the change, for a probe whose own content stays far below 2 kHz (a 55 Hz sine).

#include "Levels.h"
#include "Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace click_probe
{
constexpr double rate = 48000.0;
constexpr int changeAt = 96000; // 2 s
constexpr int window = 14400;   // 0.3 s

/** Four bilinear high-pass sections with the Butterworth pole pairs' Q, in double precision. */
struct HighPass
{
    struct Section
    {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;

        double process (double x)
        {
            const auto y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    std::vector<Section> sections;

    HighPass()
    {
        const auto w = juce::MathConstants<double>::twoPi * 2000.0 / rate;

        for (int k = 0; k < 4; ++k)
        {
            const auto q = 1.0 / (2.0 * std::cos (juce::MathConstants<double>::pi * (2 * k + 1) / 16.0));
            const auto alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
            sections.push_back ({ (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0,
                                  (1.0 - alpha) / a0 });
        }
    }

    double process (double x)
    {
        for (auto& s : sections)
            x = s.process (x);

        return x;
    }
};

/** The loudest sample above 2 kHz in [from, from + window), either channel, in dBFS; the filter
    runs from the start, so its own start has long died away. */
inline double clickDb (const juce::AudioBuffer<float>& out, int from)
{
    double peak = 1e-12;

    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        HighPass filter;

        for (int i = 0; i < std::min (out.getNumSamples(), from + window); ++i)
        {
            const auto y = filter.process (out.getSample (c, i));

            if (i >= from)
                peak = std::max (peak, std::abs (y));
        }
    }

    return levels::toDb (peak);
}

/** The probe: a 55 Hz sine at -6 dBFS, stereo, long enough for the change and its window. */
inline juce::AudioBuffer<float> sine (int length = changeAt + window + 4096)
{
    return signals::sine (2, length, 55.0, rate, 0.5f);
}
} // namespace click_probe
