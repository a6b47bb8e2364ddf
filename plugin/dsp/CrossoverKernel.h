#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumbra
{
/** Linear-phase low-pass for the "Linear" crossover: a Blackman-windowed ideal low-pass of an odd
    length, symmetric about its centre so the low band is delayed by exactly (length - 1) / 2.
    Writes `length` taps, normalised to unity gain at 0 Hz, and returns the sum of the windowed
    taps before normalisation. Allocates nothing, so it may run on the audio thread. */
double writeCrossoverKernel (float cutoffHz, double sampleRate, float* taps, int length) noexcept;

/** The kernel's length at a sample rate: 4095 taps up to 60 kHz, 8191 up to 96 kHz. Above that
    the kernel keeps the time span it has at 96 kHz (about 85 ms, 2^n - 1 taps), so the low band
    still splits off at -6 dB at 30 Hz: 8191 taps at 192 kHz would leave it at -4.5 dB there. */
int crossoverKernelLength (double sampleRate) noexcept;

struct CrossoverKernel
{
    juce::AudioBuffer<float> taps; // one channel, normalised to unity gain at 0 Hz
    double rawSum = 0.0;           // sum of the windowed taps before normalisation
};

/** The same kernel in a buffer of its own. */
CrossoverKernel makeCrossoverKernel (float cutoffHz, double sampleRate, int length);
} // namespace lumbra
