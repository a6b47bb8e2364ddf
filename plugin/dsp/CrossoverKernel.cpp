#include "plugin/dsp/CrossoverKernel.h"

#include <cmath>

namespace lumbra
{
double writeCrossoverKernel (float cutoffHz, double sampleRate, float* taps, int length) noexcept
{
    using juce::MathConstants;

    const auto centre = length / 2;
    const auto w = 2.0 * (double) cutoffHz / sampleRate;
    auto rawSum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const auto d = (double) (i - centre);
        const auto ideal = i == centre ? w : std::sin (MathConstants<double>::pi * w * d) / (MathConstants<double>::pi * d);
        const auto phase = MathConstants<double>::twoPi * (double) i / (double) (length - 1);
        const auto window = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);

        taps[i] = (float) (ideal * window);
        rawSum += (double) taps[i];
    }

    // Normalising by the sum of the stored taps makes the low band pass DC at exactly unity.
    for (int i = 0; i < length; ++i)
        taps[i] = (float) ((double) taps[i] / rawSum);

    return rawSum;
}

int crossoverKernelLength (double sampleRate) noexcept
{
    if (sampleRate <= 60000.0)
        return 4095;

    auto length = 8192;

    while (length < 8192.0 * sampleRate / 96000.0)
        length *= 2;

    return length - 1;
}

CrossoverKernel makeCrossoverKernel (float cutoffHz, double sampleRate, int length)
{
    CrossoverKernel kernel;
    kernel.taps.setSize (1, length);
    kernel.rawSum = writeCrossoverKernel (cutoffHz, sampleRate, kernel.taps.getWritePointer (0), length);
    return kernel;
}
} // namespace lumbra
