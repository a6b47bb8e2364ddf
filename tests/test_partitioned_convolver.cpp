// The "Linear" crossover's convolver against a direct convolution, for kernels around the partition
// length and for calls of any size, with no added latency.

#include "plugin/dsp/PartitionedConvolver.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<float> randomSignal (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);

    for (auto& x : v)
        x = random.nextFloat() - 0.5f;

    return v;
}

double direct (const std::vector<float>& x, const std::vector<float>& h, int i)
{
    double sum = 0.0;

    for (int k = 0; k < (int) h.size() && k <= i; ++k)
        sum += (double) h[(size_t) k] * x[(size_t) (i - k)];

    return sum;
}
} // namespace

TEST (PartitionedConvolver, MatchesDirectConvolutionForAnyKernelLengthAndCallSize)
{
    struct Case { int kernelLength; int callSize; };
    const Case cases[] { { 1, 1 }, { 511, 37 }, { 512, 512 }, { 513, 100 }, { 1700, 2000 }, { 4095, 333 }, { 4095, 1 } };
    constexpr int n = 6000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("kernel " + juce::String (c.kernelLength) + ", calls of " + juce::String (c.callSize));
        const auto h = randomSignal (c.kernelLength, 1 + c.kernelLength);
        const auto left = randomSignal (n, 2), right = randomSignal (n, 3);

        lumbra::PartitionedConvolver conv;
        conv.prepare (4095, 64);
        std::copy (h.begin(), h.end(), conv.kernelStorage());
        conv.loadKernel (c.kernelLength);

        auto outL = left, outR = right;

        for (int pos = 0; pos < n; pos += c.callSize)
        {
            float* channels[] { outL.data() + pos, outR.data() + pos };
            conv.process (channels, 2, juce::jmin (c.callSize, n - pos));
        }

        double worst = 0.0;

        for (int i = 0; i < n; ++i)
        {
            worst = juce::jmax (worst, std::abs (outL[(size_t) i] - direct (left, h, i)));
            worst = juce::jmax (worst, std::abs (outR[(size_t) i] - direct (right, h, i)));
        }

        EXPECT_LT (worst, 2e-5 * std::sqrt ((double) c.kernelLength));
    }
}

TEST (PartitionedConvolver, StartsAsAUnitImpulseAndResetForgetsTheHistory)
{
    lumbra::PartitionedConvolver conv;
    conv.prepare (4095, 64);

    auto x = randomSignal (1000, 4);
    auto y = x;
    float* channels[] { y.data() };
    conv.process (channels, 1, 1000);

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i], 1e-6f) << i;

    // A kernel that delays by 600 samples: after reset, the old input must not come out again.
    std::fill (conv.kernelStorage(), conv.kernelStorage() + 601, 0.0f);
    conv.kernelStorage()[600] = 1.0f;
    conv.reset();
    conv.loadKernel (601);
    EXPECT_FALSE (conv.isFading()); // nothing processed since the reset: taken at once

    std::vector<float> silence (600, 0.0f);
    float* silent[] { silence.data() };
    conv.process (silent, 1, 600);

    for (const auto v : silence)
        ASSERT_NEAR (v, 0.0f, 1e-6f);
}
