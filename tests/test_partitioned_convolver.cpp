// The "Linear" crossover's convolver against a direct convolution, for kernels around the partition
// length and for calls of any size, with no added latency.

#include "plugin/dsp/CrossoverKernel.h"
#include "plugin/dsp/PartitionedConvolver.h"
#include "support/Signals.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
/** White noise within +-0.5. */
std::vector<float> randomSignal (int n, int seed)
{
    const auto noise = signals::noise (1, n, 0.5f, seed);
    return { noise.getReadPointer (0), noise.getReadPointer (0) + n };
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

TEST (PartitionedConvolver, WholePartitionCallsStayWithin1e6OfCallsInPieces)
{
    // A call that brings a whole partition sums the head's product and the older partitions'
    // before one inverse transform; calls in pieces transform them apart. The crossover's own
    // kernels at 48 and 96 kHz, noise over a 50 Hz sine, a kernel change part way (its cross-fade
    // runs in pieces either way).
    struct Case { double rate; int wholeCalls; };
    const Case cases[] { { 48000.0, 512 }, { 96000.0, 512 }, { 96000.0, 2048 } };
    constexpr int n = 40000, change = 16384;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, calls of " + juce::String (c.wholeCalls));
        const auto length = lumbra::crossoverKernelLength (c.rate);
        auto left = randomSignal (n, 4), right = randomSignal (n, 5);

        for (int i = 0; i < n; ++i)
        {
            const auto bass = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 50.0 * i / c.rate);
            left[(size_t) i] += bass;
            right[(size_t) i] -= bass;
        }

        const auto run = [&] (int callSize)
        {
            lumbra::PartitionedConvolver conv;
            conv.prepare (length, 2400);
            lumbra::writeCrossoverKernel (120.0f, c.rate, conv.kernelStorage(), length);
            conv.loadKernel (length);
            std::vector<float> out[2] { left, right };

            for (int pos = 0; pos < n;)
            {
                if (pos == change)
                {
                    lumbra::writeCrossoverKernel (60.0f, c.rate, conv.kernelStorage(), length);
                    conv.loadKernel (length);
                }

                const auto num = juce::jmin (callSize, n - pos, pos < change ? change - pos : n);
                float* channels[] { out[0].data() + pos, out[1].data() + pos };
                conv.process (channels, 2, num);
                pos += num;
            }

            return std::make_pair (out[0], out[1]);
        };

        const auto whole = run (c.wholeCalls), pieces = run (37);
        double worst = 0.0, level = 0.0;

        for (int i = 0; i < n; ++i)
        {
            worst = juce::jmax (worst, (double) std::abs (whole.first[(size_t) i] - pieces.first[(size_t) i]),
                                (double) std::abs (whole.second[(size_t) i] - pieces.second[(size_t) i]));
            level = juce::jmax (level, (double) std::abs (pieces.first[(size_t) i]));
        }

        EXPECT_GT (level, 0.4); // the sine is there to compare
        EXPECT_LT (worst, 1e-6);
    }
}

TEST (PartitionedConvolver, OlderPartitionSumsInEveryLaneWidthGiveTheProductsBits)
{
    // The older partitions' sum, four and eight lanes wide, against each bin's complex product
    // added in partition order: bit for bit, over every bin and the padding after the last.
    namespace sp = lumbra::spectra;
    constexpr int maxCount = 15;
    const auto random = [] (int seed)
    {
        auto v = randomSignal (maxCount * sp::slotLength, seed);

        for (int p = 0; p < maxCount; ++p) // the padding of each row stays zero, as the convolver keeps it
            for (auto* row : { v.data() + p * sp::slotLength, v.data() + p * sp::slotLength + sp::rowLength })
                std::fill (row + 513, row + sp::rowLength, 0.0f);

        return v;
    };

    const auto left = random (11), right = random (12), kernel = random (13);
    std::vector<std::pair<const char*, sp::Sum>> widths { { "four lanes", &sp::sumInLanes<sp::Lanes4> } };

   #if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx"))
    {
        ASSERT_NE (sp::avxKernel(), nullptr) << "an x86-64 build has the eight-lane sum";
        widths.emplace_back ("eight lanes", sp::avxKernel());
    }
   #endif

    for (const auto count : { 1, 2, 7, maxCount })
    {
        std::vector<sp::Older> older;

        for (int p = 0; p < count; ++p)
            older.push_back ({ left.data() + p * sp::slotLength, right.data() + p * sp::slotLength,
                               kernel.data() + p * sp::slotLength });

        std::vector<float> expected (2 * sp::slotLength);

        for (int c = 0; c < 2; ++c)
        {
            for (int b = 0; b < sp::rowLength; ++b)
            {
                float re = 0.0f, im = 0.0f;

                for (int p = 0; p < count; ++p)
                {
                    const auto* x = c == 0 ? older[(size_t) p].left : older[(size_t) p].right;
                    const auto* h = older[(size_t) p].kernel;
                    const auto pr = x[b] * h[b] - x[sp::rowLength + b] * h[sp::rowLength + b];
                    const auto pi = x[b] * h[sp::rowLength + b] + x[sp::rowLength + b] * h[b];
                    re = p == 0 ? pr : re + pr;
                    im = p == 0 ? pi : im + pi;
                }

                expected[(size_t) (c * sp::slotLength + b)] = re;
                expected[(size_t) (c * sp::slotLength + sp::rowLength + b)] = im;
            }
        }

        for (const auto& [name, sum] : widths)
        {
            SCOPED_TRACE (juce::String (name) + ", " + juce::String (count) + " partitions");
            std::vector<float> got (2 * sp::slotLength, -1.0f);
            sum (older.data(), count, got.data(), got.data() + sp::slotLength);
            EXPECT_EQ (std::memcmp (got.data(), expected.data(), got.size() * sizeof (float)), 0);
            EXPECT_NE (expected[5], 0.0f); // real sums to compare
        }
    }
}
