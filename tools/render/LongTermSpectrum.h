#pragma once

#include "Analysis.h"

#include <juce_dsp/juce_dsp.h>

namespace lumbra
{
/** Welch's long-term average spectrum of one signal: Hann-windowed frames overlapping by half,
    their power averaged over frames and channels, then read on 1/24-octave points (see
    SpectrumCurve). The frame is 16384 samples at 48 kHz and as long in time at other rates (the
    next power of two), about 3 Hz per bin. A signal shorter than one frame is taken as one shorter
    frame. Allocates in its constructor only, until curve(). */
class LongTermSpectrum
{
public:
    LongTermSpectrum (double sampleRate, int numChannels);

    /** Finite samples only. */
    void add (const float* const* channels, int num) noexcept;

    /** The curve so far; also takes in a signal shorter than one frame. */
    SpectrumCurve curve() const;

    int frameSize() const noexcept { return size; }

    static int frameSizeFor (double sampleRate) noexcept;

    /** The band of the point at hz, in bins, widened to at least minBins. */
    static juce::Range<double> bandInBins (double hz, double binHz, double minBins) noexcept;

private:
    /** Adds the power of the first `length` samples of one channel's frame, windowed by window. */
    void addFrame (const float* frame, int length, const std::vector<float>& window, std::vector<double>& sum) const noexcept;

    static std::vector<float> hann (int length);

    double sampleRate;
    int size;
    juce::dsp::FFT fft;
    std::vector<float> window;
    std::vector<std::vector<float>> frames; // per channel: the latest samples, up to one frame
    mutable std::vector<float> work;
    std::vector<double> powerSum; // per bin, summed over frames and channels
    int fill = 0;
    juce::int64 framesTaken = 0;
};
} // namespace lumbra
