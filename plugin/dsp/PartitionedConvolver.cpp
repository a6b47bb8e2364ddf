#include "plugin/dsp/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace lumbra
{
namespace
{
// Spectra are stored one partition after another; a stride of whole cache lines keeps every one
// of them as aligned as the arrays the plans were made for, which FFTW's new-array calls require.
constexpr int binStride = 520;

// FFTW's planner is not thread-safe, and several instances may be prepared at once on host threads.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

// Plans alive in this module, counted under plannerLock.
int livePlans = 0;

/** Destroys a plan under plannerLock. With FFTW linked privately into this module, the last plan
    to go also frees the planner's own tables: a host unloads the plug-in after its last instance,
    and memory still held then would be lost to the host's process for good. A shared FFTW may
    have other users in the process, so its planner is left alone. */
void destroyPlan (fftwf_plan& plan)
{
    if (plan == nullptr)
        return;

    fftwf_destroy_plan (plan);
    plan = nullptr;

   #if LUMBRA_PRIVATE_FFTW
    if (--livePlans == 0)
        fftwf_cleanup();
   #else
    --livePlans;
   #endif
}

fftwf_plan countPlan (fftwf_plan plan)
{
    if (plan != nullptr)
        ++livePlans;

    return plan;
}

float* allocateFloats (size_t n)
{
    auto* p = fftwf_alloc_real (n);
    std::fill (p, p + n, 0.0f);
    return p;
}

fftwf_complex* allocateBins (size_t n)
{
    auto* p = fftwf_alloc_complex (n);
    std::memset (p, 0, n * sizeof (fftwf_complex));
    return p;
}

/** acc = x * h (+ acc when accumulating), bin by bin. */
inline void multiply (fftwf_complex* acc, const fftwf_complex* x, const fftwf_complex* h, int n, bool accumulate) noexcept
{
    for (int b = 0; b < n; ++b)
    {
        const auto re = x[b][0] * h[b][0] - x[b][1] * h[b][1];
        const auto im = x[b][0] * h[b][1] + x[b][1] * h[b][0];
        acc[b][0] = accumulate ? acc[b][0] + re : re;
        acc[b][1] = accumulate ? acc[b][1] + im : im;
    }
}
} // namespace

PartitionedConvolver::PartitionedConvolver() = default;

PartitionedConvolver::~PartitionedConvolver()
{
    const std::lock_guard<std::mutex> guard (plannerLock());
    destroyPlan (forward);
    destroyPlan (inverse);
}

void PartitionedConvolver::prepare (int maxKernelLength, int fadeLengthSamples)
{
    maxPartitions = std::max (1, (maxKernelLength + partitionSize - 1) / partitionSize);
    staging.assign ((size_t) std::max (1, maxKernelLength), 0.0f);

    for (auto& k : kernels)
    {
        k.spectra.reset (allocateBins ((size_t) (maxPartitions * binStride)));
        k.partitions = 0;
    }

    for (auto& ch : channelState)
    {
        ch.frame.reset (allocateFloats (fftSize));
        ch.history.reset (allocateBins ((size_t) (maxPartitions * binStride)));

        for (auto& o : ch.older)
            o.reset (allocateFloats (fftSize));
    }

    spectrum.reset (allocateBins (binStride));

    for (auto& o : output)
        o.reset (allocateFloats (fftSize));

    {
        const std::lock_guard<std::mutex> guard (plannerLock());

        // The new plans are made before the old ones go, so the planner's tables stay in between.
        auto* newForward = countPlan (fftwf_plan_dft_r2c_1d (fftSize, output[0].get(), spectrum.get(), FFTW_ESTIMATE | FFTW_PRESERVE_INPUT));
        auto* newInverse = countPlan (fftwf_plan_dft_c2r_1d (fftSize, spectrum.get(), output[0].get(), FFTW_ESTIMATE));
        destroyPlan (forward);
        destroyPlan (inverse);

        // Estimated plans are the same on every run, so the rounding, and the output, is too.
        forward = newForward;
        inverse = newInverse;
    }

    fadeLength = std::max (1, fadeLengthSamples);
    fadePosition = fadeLength;
    current = 0;

    // A unit impulse until the first kernel arrives.
    staging[0] = 1.0f;
    transformKernel (kernels[0], 1);
    staging[0] = 0.0f;

    reset();
}

void PartitionedConvolver::reset() noexcept
{
    if (isFading())
        current = 1 - current;

    fadePosition = fadeLength;

    for (auto& ch : channelState)
    {
        std::fill (ch.frame.get(), ch.frame.get() + fftSize, 0.0f);
        std::memset (ch.history.get(), 0, sizeof (fftwf_complex) * (size_t) (maxPartitions * binStride));
    }

    position = 0;
    head = 0;
    olderValid = false;
    untouched = true;
}

void PartitionedConvolver::transformKernel (Kernel& kernel, int length) noexcept
{
    length = std::clamp (length, 1, (int) staging.size());
    kernel.partitions = (length + partitionSize - 1) / partitionSize;

    // The inverse transform is unnormalised: the kernel carries the 1 / fftSize, a power of two,
    // so the scaling itself rounds nothing.
    constexpr float scale = 1.0f / (float) fftSize;
    auto* scratch = output[1].get();

    for (int p = 0; p < kernel.partitions; ++p)
    {
        const auto start = p * partitionSize;
        const auto num = std::min (partitionSize, length - start);

        for (int i = 0; i < num; ++i)
            scratch[i] = staging[(size_t) (start + i)] * scale;

        std::fill (scratch + num, scratch + fftSize, 0.0f);
        fftwf_execute_dft_r2c (forward, scratch, kernel.spectra.get() + p * binStride);
    }
}

void PartitionedConvolver::loadKernel (int length) noexcept
{
    if (! isPrepared())
        return;

    if (isFading())
        current = 1 - current;

    const auto next = 1 - current;
    transformKernel (kernels[(size_t) next], length);

    if (untouched)
    {
        current = next;
        fadePosition = fadeLength;
        return;
    }

    fadePosition = 0;

    if (olderValid)
        for (auto& ch : channelState)
            sumOlderPartitions (ch, next);
}

const fftwf_complex* PartitionedConvolver::historyAt (const Channel& ch, int age) const noexcept
{
    auto slot = head - age;

    if (slot < 0)
        slot += maxPartitions;

    return ch.history.get() + slot * binStride;
}

void PartitionedConvolver::sumOlderPartitions (Channel& ch, int kernelIndex) noexcept
{
    const auto& kernel = kernels[(size_t) kernelIndex];
    auto* out = ch.older[(size_t) kernelIndex].get();

    if (kernel.partitions < 2)
    {
        std::fill (out, out + fftSize, 0.0f);
        return;
    }

    for (int p = 1; p < kernel.partitions; ++p)
        multiply (spectrum.get(), historyAt (ch, p), kernel.spectra.get() + p * binStride, numBins, p > 1);

    fftwf_execute_dft_c2r (inverse, spectrum.get(), out);
}

void PartitionedConvolver::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! isPrepared())
        return;

    numChannels = std::clamp (numChannels, 0, maxChannels);
    untouched = false;

    for (int done = 0; done < numSamples;)
    {
        const auto num = std::min (numSamples - done, partitionSize - position);
        convolvePiece (channels, numChannels, done, num);
        done += num;
    }
}

void PartitionedConvolver::convolvePiece (float* const* channels, int numChannels, int offset, int num) noexcept
{
    const auto fading = isFading();
    const auto next = 1 - current;

    if (! olderValid)
    {
        for (auto& ch : channelState)
        {
            sumOlderPartitions (ch, current);

            if (fading)
                sumOlderPartitions (ch, next);
        }

        olderValid = true;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channelState[(size_t) c];
        auto* data = channels[c] + offset;
        auto* frame = ch.frame.get();
        auto* x = ch.history.get() + head * binStride;

        // The current partition so far, zeros after it: the head block's part of the output
        // is exact for every sample already seen.
        std::copy (data, data + num, frame + partitionSize + position);
        fftwf_execute_dft_r2c (forward, frame, x);

        for (const auto k : { current, next })
        {
            if (k == next && ! fading)
                break;

            auto* y = output[(size_t) (k == current ? 0 : 1)].get();
            multiply (spectrum.get(), x, kernels[(size_t) k].spectra.get(), numBins, false);
            fftwf_execute_dft_c2r (inverse, spectrum.get(), y);

            const auto* older = ch.older[(size_t) k].get();

            for (int i = partitionSize + position; i < partitionSize + position + num; ++i)
                y[i] += older[i];
        }

        const auto* y = output[0].get() + partitionSize + position;

        if (! fading)
        {
            std::copy (y, y + num, data);
            continue;
        }

        // Cross-fade from the old kernel's output to the new one's along a smoothstep: no corner
        // at either end, so the change of cutoff makes no click of its own.
        const auto* yNext = output[1].get() + partitionSize + position;

        for (int i = 0; i < num; ++i)
        {
            const auto x = std::min (1.0f, (float) (fadePosition + i + 1) / (float) fadeLength);
            const auto g = x * x * (3.0f - 2.0f * x);
            data[i] = y[i] * (1.0f - g) + yNext[i] * g;
        }
    }

    if (fading)
    {
        fadePosition = std::min (fadeLength, fadePosition + num);

        if (fadePosition >= fadeLength)
            current = next;
    }

    position += num;

    if (position == partitionSize)
    {
        for (auto& ch : channelState)
        {
            auto* frame = ch.frame.get();
            std::copy (frame + partitionSize, frame + fftSize, frame);
            std::fill (frame + partitionSize, frame + fftSize, 0.0f);
        }

        head = (head + 1) % maxPartitions;
        position = 0;
        olderValid = false;
    }
}
} // namespace lumbra
