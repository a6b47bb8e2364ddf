#include "LongTermSpectrum.h"

namespace lumbra
{
namespace
{
    constexpr double lowestHz = 20.0;
    constexpr double highestHz = 20000.0;
    constexpr double pointsPerOctave = 24.0;

    // A sine spreads over the Hann window's main lobe; a band of three bins holds all but about
    // two hundredths of its power wherever it lies, so narrow bands still read its level.
    constexpr double minimumBandBins = 3.0;

    // The shortest signal that still gets a curve of its own.
    constexpr int shortestFrame = 64;
} // namespace

int LongTermSpectrum::frameSizeFor (double sampleRate) noexcept
{
    const auto wanted = std::ceil (16384.0 * juce::jlimit (1.0, 1.0e7, sampleRate) / 48000.0);
    return juce::jlimit (256, 1 << 20, juce::nextPowerOfTwo ((int) wanted));
}

std::vector<float> LongTermSpectrum::hann (int length)
{
    std::vector<float> w ((size_t) length);

    for (int i = 0; i < length; ++i)
        w[(size_t) i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / length));

    return w;
}

LongTermSpectrum::LongTermSpectrum (double rate, int numChannels)
    : sampleRate (rate),
      size (frameSizeFor (rate)),
      fft (juce::roundToInt (std::log2 (size))),
      window (hann (size)),
      frames ((size_t) juce::jmax (1, numChannels), std::vector<float> ((size_t) size)),
      work ((size_t) (2 * size)),
      powerSum ((size_t) (size / 2 + 1))
{
}

void LongTermSpectrum::add (const float* const* channels, int num) noexcept
{
    const auto hop = size / 2;

    for (int done = 0; done < num;)
    {
        const auto n = juce::jmin (num - done, size - fill);

        for (size_t c = 0; c < frames.size(); ++c)
            std::copy (channels[c] + done, channels[c] + done + n, frames[c].begin() + fill);

        fill += n;
        done += n;

        if (fill == size)
        {
            for (auto& frame : frames)
            {
                addFrame (frame.data(), size, window, powerSum);
                std::copy (frame.begin() + hop, frame.end(), frame.begin());
            }

            ++framesTaken;
            fill = size - hop;
        }
    }
}

void LongTermSpectrum::addFrame (const float* frame, int length, const std::vector<float>& w, std::vector<double>& sum) const noexcept
{
    for (int i = 0; i < length; ++i)
        work[(size_t) i] = frame[i] * w[(size_t) i];

    std::fill (work.begin() + length, work.end(), 0.0f);
    fft.performRealOnlyForwardTransform (work.data(), true);

    for (size_t k = 0; k < sum.size(); ++k)
    {
        const auto re = (double) work[2 * k];
        const auto im = (double) work[2 * k + 1];
        sum[k] += re * re + im * im;
    }
}

juce::Range<double> LongTermSpectrum::bandInBins (double hz, double binHz, double minBins) noexcept
{
    const auto halfBand = std::pow (2.0, 0.5 / pointsPerOctave);
    auto lo = hz / halfBand / binHz;
    auto hi = hz * halfBand / binHz;

    if (hi - lo < minBins)
    {
        const auto centre = hz / binHz;
        lo = centre - 0.5 * minBins;
        hi = centre + 0.5 * minBins;
    }

    return { lo, hi };
}

SpectrumCurve LongTermSpectrum::curve() const
{
    // A signal shorter than one frame: what there is, as one frame with a window of its length.
    auto sum = powerSum;
    auto frameCount = framesTaken;
    auto length = size;
    auto usedWindow = window;

    if (framesTaken == 0 && fill >= shortestFrame)
    {
        length = fill;
        usedWindow = hann (length);

        for (auto& frame : frames)
            addFrame (frame.data(), length, usedWindow, sum);

        frameCount = 1;
    }

    double windowPower = 0.0;

    for (auto w : usedWindow)
        windowPower += (double) w * w;

    // One-sided bin power scaled so that the bins of a sine of amplitude A add up to A squared:
    // a full-scale sine reads 0 dB. A window shorter than the frame widens the main lobe.
    const auto scale = frameCount > 0 ? 4.0 / ((double) size * windowPower * (double) frameCount * (double) frames.size()) : 0.0;
    const auto minBins = minimumBandBins * (double) size / (double) length;
    const auto binHz = sampleRate / size;
    const auto lastBin = (int) sum.size() - 1;
    const auto top = juce::jmin (highestHz, 0.5 * sampleRate);

    SpectrumCurve curve;

    for (int j = 0;; ++j)
    {
        const auto hz = lowestHz * std::pow (2.0, j / pointsPerOctave);

        if (hz > top * (1.0 + 1.0e-9))
            break;

        const auto band = bandInBins (hz, binHz, minBins);
        double power = 0.0;

        // Each bin stands for the frequencies within half a bin of it; it counts as far as the band covers them.
        for (auto k = juce::jmax (0, (int) std::floor (band.getStart() + 0.5)); k <= juce::jmin (lastBin, (int) std::ceil (band.getEnd() - 0.5)); ++k)
        {
            const auto overlap = juce::jmin (band.getEnd(), k + 0.5) - juce::jmax (band.getStart(), k - 0.5);

            if (overlap > 0.0)
                power += overlap * sum[(size_t) k];
        }

        power *= scale;
        curve.hz.push_back ((float) hz);
        curve.db.push_back (power > 0.0 ? juce::jmax (SpectrumCurve::minimumDb, (float) (10.0 * std::log10 (power))) : SpectrumCurve::minimumDb);
    }

    return curve;
}
} // namespace lumbra
