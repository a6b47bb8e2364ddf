#pragma once

// Drives the processor as a host would, without one: parameters in real units, prepared buffers,
// whole signals processed block by block.

#include "plugin/LumbraProcessor.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

namespace harness
{
/** Sets a parameter to a value in real units (dB, Hz, %) or to a choice index. */
inline void set (LumbraProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

inline void set (LumbraProcessor& p, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        set (p, id, value);
}

/** Every section off and nothing but the crossover left: the output is low + high. */
inline void allSectionsBypassed (LumbraProcessor& p)
{
    set (p, { { "ctlbyp", 1 }, { "enhbyp", 1 }, { "resbyp", 1 } });
}

/** A signal of n samples per channel from a function of (channel, sample index). */
inline juce::AudioBuffer<float> makeSignal (int channels, int n, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, n);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, f (c, i));

    return b;
}

inline juce::AudioBuffer<float> sine (int channels, int n, double freq, double rate, float amp = 0.5f)
{
    return makeSignal (channels, n, [=] (int, int i)
                       { return amp * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate); });
}

/** Processes a copy of the signal in blocks of blockSize, as a host does; returns the output. */
inline juce::AudioBuffer<float> process (LumbraProcessor& p, const juce::AudioBuffer<float>& in, int blockSize)
{
    juce::AudioBuffer<float> out (in);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < in.getNumSamples(); pos += blockSize)
    {
        const auto num = juce::jmin (blockSize, in.getNumSamples() - pos);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), pos, num);
        p.processBlock (block, midi);
    }

    return out;
}

inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0)
{
    float worst = 0.0f;

    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = start; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst;
}

inline bool allFinite (const juce::AudioBuffer<float>& b, int start = 0, int end = -1)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < (end < 0 ? b.getNumSamples() : end); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

/** Magnitude of the component at freq over samples from start on, as the amplitude of a sine
    (a single-bin DFT). The window is shortened to a whole number of periods, at most num samples,
    so other components leak as little as possible. */
inline double amplitudeAt (const juce::AudioBuffer<float>& b, int channel, double freq, double rate, int start, int num)
{
    const auto period = rate / freq;

    if (period < num)
        num = (int) std::lround (std::floor (num / period) * period);

    double re = 0.0, im = 0.0;

    for (int i = 0; i < num; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * freq * (start + i) / rate;
        re += b.getSample (channel, start + i) * std::cos (phase);
        im += b.getSample (channel, start + i) * std::sin (phase);
    }

    return 2.0 * std::sqrt (re * re + im * im) / num;
}
} // namespace harness
