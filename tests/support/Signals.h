#pragma once

// The signals the tests play: one maker of each kind, every level given by the caller.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

namespace signals
{
/** n samples per channel from a function of (channel, sample index). */
inline juce::AudioBuffer<float> makeSignal (int channels, int n, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, n);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, f (c, i));

    return b;
}

/** A sine of peak `amplitude` at hz, starting at `phase` radians, alike on every channel. */
inline juce::AudioBuffer<float> sine (int channels, int n, double hz, double rate, float amplitude, double phase = 0.0)
{
    return makeSignal (channels, n, [=] (int, int i)
                       { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate + phase); });
}

/** Sines at every frequency given, each of peak `amplitudeEach`, alike on every channel. */
inline juce::AudioBuffer<float> sines (int channels, int n, const std::vector<double>& freqs, double rate, float amplitudeEach)
{
    return makeSignal (channels, n, [&] (int, int i)
    {
        auto sum = 0.0;

        for (auto f : freqs)
            sum += std::sin (juce::MathConstants<double>::twoPi * f * i / rate);

        return amplitudeEach * (float) sum;
    });
}

/** White noise spread evenly over -amplitude to +amplitude: a new channel takes up the sequence
    of juce::Random (seed) where the one before left it, so a seed always gives the same signal. */
inline juce::AudioBuffer<float> noise (int channels, int n, float amplitude, int seed)
{
    juce::Random random (seed);
    return makeSignal (channels, n, [&] (int, int) { return amplitude * (random.nextFloat() * 2.0f - 1.0f); });
}

/** The signal `samples` later, silence before it, cut to its own length. */
inline juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& in, int samples)
{
    juce::AudioBuffer<float> out (in.getNumChannels(), in.getNumSamples());
    out.clear();

    for (int c = 0; c < in.getNumChannels(); ++c)
        out.copyFrom (c, samples, in, c, 0, in.getNumSamples() - samples);

    return out;
}
} // namespace signals
