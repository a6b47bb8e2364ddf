#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace lumbra
{
using Filter = juce::dsp::IIR::Filter<float>;
using FilterPair = std::array<Filter, 2>; // left, right
using CoefficientsPtr = juce::dsp::IIR::Coefficients<float>::Ptr;

/** Runs a filter over a block in place. The framework's block loop does each sample's arithmetic
    exactly as processSample does, with the state kept in registers (the build turns off its
    zeroing of tiny states at block ends, so the block size changes nothing). */
inline void runFilter (Filter& filter, float* data, int numSamples) noexcept
{
    float* channels[] { data };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

/** Frequency knobs move in 1 Hz steps; half a hertz of slack keeps automation noise from
    redesigning filters (and the kernel) on every block. */
inline bool movedBeyondHalfHertz (float now, float designed) { return std::abs (now - designed) > 0.5f; }

/** Fraction of the previous value a one-pole smoother keeps per sample for a time constant. */
inline float smoothingCoefficient (float seconds, float rate) { return std::exp (-1.0f / (seconds * rate)); }

/** The framework's conversion with its -100 dB floor, so a fully closed gain is exactly 0. 0 dB,
    the compressor at rest, is exactly 1 without the power function. */
inline float dbToGain (float db) { return db == 0.0f ? 1.0f : juce::Decibels::decibelsToGain (db); }
} // namespace lumbra
