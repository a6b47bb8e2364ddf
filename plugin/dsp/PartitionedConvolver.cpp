#include "plugin/dsp/PartitionedConvolver.h"
#include "plugin/dsp/ProcessorFeatures.h"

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

/** A spectrum as the transform gives it (interleaved) to its split form; the padding stays zero. */
inline void split (const fftwf_complex* bins, float* slot, int n) noexcept
{
    for (int b = 0; b < n; ++b)
    {
        slot[b] = bins[b][0];
        slot[spectra::rowLength + b] = bins[b][1];
    }
}

inline void interleave (const float* slot, fftwf_complex* bins, int n) noexcept
{
    for (int b = 0; b < n; ++b)
    {
        bins[b][0] = slot[b];
        bins[b][1] = slot[spectra::rowLength + b];
    }
}

/** The widest sum of older partitions this processor runs, chosen once as the library loads so
    the audio thread never waits on a first-use guard. */
const spectra::Sum sumOlder = processorHasAvx() && spectra::avxKernel() != nullptr
                                  ? spectra::avxKernel()
                                  : static_cast<spectra::Sum> (&spectra::sumInLanes<spectra::Lanes4>);

/** acc = x * h (+ acc when accumulating), bin by bin. The two loops do the same arithmetic per bin;
    apart, and with nothing aliased, the compiler runs several bins in each instruction. */
inline void multiply (fftwf_complex* __restrict acc, const fftwf_complex* __restrict x, const fftwf_complex* __restrict h,
                      int n, bool accumulate) noexcept
{
    if (accumulate)
    {
        for (int b = 0; b < n; ++b)
        {
            const auto re = x[b][0] * h[b][0] - x[b][1] * h[b][1];
            const auto im = x[b][0] * h[b][1] + x[b][1] * h[b][0];
            acc[b][0] = acc[b][0] + re;
            acc[b][1] = acc[b][1] + im;
        }
    }
    else
    {
        for (int b = 0; b < n; ++b)
        {
            acc[b][0] = x[b][0] * h[b][0] - x[b][1] * h[b][1];
            acc[b][1] = x[b][0] * h[b][1] + x[b][1] * h[b][0];
        }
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
    olderSpectra.assign ((size_t) maxPartitions, {});
    const auto splitLength = (size_t) (maxPartitions * spectra::slotLength);
    staging.assign ((size_t) std::max (1, maxKernelLength), 0.0f);

    for (auto& k : kernels)
    {
        k.spectra.reset (allocateBins ((size_t) (maxPartitions * binStride)));
        k.split.reset (allocateFloats (splitLength));
        k.partitions = 0;
    }

    for (auto& ch : channelState)
    {
        ch.frame.reset (allocateFloats (fftSize));
        ch.spectrum.reset (allocateBins (binStride));
        ch.history.reset (allocateFloats (splitLength));

        for (auto& o : ch.older)
            o.reset (allocateFloats (fftSize));
    }

    spectrum.reset (allocateBins (binStride));
    spectrumRight.reset (allocateBins (binStride));
    splitSums.reset (allocateFloats (2 * spectra::slotLength));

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
        std::memset (ch.spectrum.get(), 0, sizeof (fftwf_complex) * (size_t) binStride);
        std::fill (ch.history.get(), ch.history.get() + maxPartitions * spectra::slotLength, 0.0f);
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
        auto* bins = kernel.spectra.get() + p * binStride;
        fftwf_execute_dft_r2c (forward, scratch, bins);
        split (bins, kernel.split.get() + p * spectra::slotLength, numBins);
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
        sumOlderPartitions (next);
}

const float* PartitionedConvolver::historyAt (const Channel& ch, int age) const noexcept
{
    auto slot = head - age;

    if (slot < 0)
        slot += maxPartitions;

    return ch.history.get() + slot * spectra::slotLength;
}

void PartitionedConvolver::sumOlderPartitions (int kernelIndex) noexcept
{
    if (! sumOlderSpectra (kernelIndex))
    {
        for (auto& ch : channelState)
            std::fill (ch.older[(size_t) kernelIndex].get(), ch.older[(size_t) kernelIndex].get() + fftSize, 0.0f);

        return;
    }

    fftwf_execute_dft_c2r (inverse, spectrum.get(), channelState[0].older[(size_t) kernelIndex].get());
    fftwf_execute_dft_c2r (inverse, spectrumRight.get(), channelState[1].older[(size_t) kernelIndex].get());
}

bool PartitionedConvolver::sumOlderSpectra (int kernelIndex) noexcept
{
    const auto& kernel = kernels[(size_t) kernelIndex];

    if (kernel.partitions < 2)
        return false;

    for (int p = 1; p < kernel.partitions; ++p)
        olderSpectra[(size_t) (p - 1)] = { historyAt (channelState[0], p), historyAt (channelState[1], p),
                                           kernel.split.get() + p * spectra::slotLength };

    auto* sumLeft = splitSums.get();
    auto* sumRight = sumLeft + spectra::slotLength;
    sumOlder (olderSpectra.data(), kernel.partitions - 1, sumLeft, sumRight);
    interleave (sumLeft, spectrum.get(), numBins);
    interleave (sumRight, spectrumRight.get(), numBins);

    return true;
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

    if (position == 0 && num == partitionSize && ! fading)
    {
        convolveWholePartition (channels, numChannels, offset);
        return;
    }

    if (! olderValid)
    {
        sumOlderPartitions (current);

        if (fading)
            sumOlderPartitions (next);

        olderValid = true;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channelState[(size_t) c];
        auto* data = channels[c] + offset;
        auto* frame = ch.frame.get();
        auto* x = ch.spectrum.get();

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
            const auto along = std::min (1.0f, (float) (fadePosition + i + 1) / (float) fadeLength);
            const auto g = along * along * (3.0f - 2.0f * along);
            data[i] = y[i] * (1.0f - g) + yNext[i] * g;
        }
    }

    if (fading)
    {
        fadePosition = std::min (fadeLength, fadePosition + num);

        if (fadePosition >= fadeLength)
            current = next;
    }

    advance (num);
}

void PartitionedConvolver::convolveWholePartition (float* const* channels, int numChannels, int offset) noexcept
{
    // The head's product and the older partitions' sum share one inverse transform, where a call
    // that brings the partition in pieces transforms them apart: the same sum, rounded once less.
    const auto hasOlder = sumOlderSpectra (current);

    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channelState[(size_t) c];
        auto* data = channels[c] + offset;
        auto* frame = ch.frame.get();
        auto* x = ch.spectrum.get();
        auto* sum = c == 0 ? spectrum.get() : spectrumRight.get();
        auto* y = output[0].get();

        std::copy (data, data + partitionSize, frame + partitionSize);
        fftwf_execute_dft_r2c (forward, frame, x);
        multiply (sum, x, kernels[(size_t) current].spectra.get(), numBins, hasOlder);
        fftwf_execute_dft_c2r (inverse, sum, y);
        std::copy (y + partitionSize, y + fftSize, data);
    }

    advance (partitionSize);
}

void PartitionedConvolver::advance (int num) noexcept
{
    position += num;

    if (position == partitionSize)
    {
        // The partition is whole: its spectrum joins the older ones.
        for (auto& ch : channelState)
        {
            split (ch.spectrum.get(), ch.history.get() + head * spectra::slotLength, numBins);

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
