#pragma once

// Drives the processor as a host would, without one: parameters in real units, prepared buffers,
// whole signals processed block by block. The signals themselves come from support/Signals.h.

#include "plugin/LumbraProcessor.h"
#include "support/Signals.h"

#include <cmath>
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

/** The signal maker under its older name here, for the tests that still call it so. */
using signals::makeSignal;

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
} // namespace harness
