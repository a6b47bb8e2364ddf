#pragma once

// The level of one frequency in a signal, as the amplitude of a sine: how the tests read a response.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace spectrum
{
/** The amplitude of the component at hz in one channel over the num samples from start: a DFT of
    that one bin over exactly that window. */
inline double amplitudeOver (const juce::AudioBuffer<float>& b, int channel, double hz, double rate, int start, int num)
{
    double re = 0.0, im = 0.0;

    for (int i = 0; i < num; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * hz * (start + i) / rate;
        re += b.getSample (channel, start + i) * std::cos (phase);
        im += b.getSample (channel, start + i) * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / num;
}

/** The samples of the whole periods of hz that fit into num (all num when one period is longer):
    over such a window a steady sine at hz, or at any multiple of it, leaks nothing into another's
    bin. */
inline int wholePeriodsWithin (int num, double hz, double rate)
{
    const auto period = rate / hz;
    return period < num ? (int) std::lround (std::floor (num / period) * period) : num;
}

/** amplitudeOver the whole periods of hz that fit into the num samples from start. */
inline double amplitudeOverWholePeriods (const juce::AudioBuffer<float>& b, int channel, double hz, double rate, int start,
                                         int num)
{
    return amplitudeOver (b, channel, hz, rate, start, wholePeriodsWithin (num, hz, rate));
}
} // namespace spectrum
