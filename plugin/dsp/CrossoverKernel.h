#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumbra
{
/** Linear-phase low-pass for the "Linear" crossover: a Blackman-windowed ideal low-pass of an odd
    length, symmetric about its centre so the low band is delayed by exactly (length - 1) / 2.
    Writes `length` taps, normalised to unity gain at 0 Hz, and returns the sum of the windowed
    taps before normalisation. Allocates nothing, so it may run on the audio thread. */
double writeCrossoverKernel (float cutoffHz, double sampleRate, float* taps, int length) noexcept;

struct CrossoverKernel
{
    juce::AudioBuffer<float> taps; // one channel, normalised to unity gain at 0 Hz
    double rawSum = 0.0;           // sum of the windowed taps before normalisation
};

/** The same kernel in a buffer of its own. */
CrossoverKernel makeCrossoverKernel (float cutoffHz, double sampleRate, int length);
} // namespace lumbra
