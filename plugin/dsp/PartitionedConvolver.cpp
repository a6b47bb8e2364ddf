#include "plugin/dsp/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>
#include <limits>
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
    spectrumRight.reset (allocateBins (binStride));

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
        sumOlderPartitions (next);
}

const fftwf_complex* PartitionedConvolver::historyAt (const Channel& ch, int age) const noexcept
{
    auto slot = head - age;

    if (slot < 0)
        slot += maxPartitions;

    return ch.history.get() + slot * binStride;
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

    // Bins in the outer loop, partitions inside: each partition's kernel spectrum is read once for
    // both channels, and the sums of four bins a channel stay in registers (two bins to one).
    // Each bin's products and sums are those of multiply, in the same order, so the result is too.
    using Vec = float __attribute__ ((vector_size (16)));
    using Bits = std::int32_t __attribute__ ((vector_size (16)));
    constexpr int registers = 2, binsPerStep = 2 * registers;
    const Bits negateReal { std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::min(), 0 };

    // (xr hr - xi hi, xi hr + xr hi) for two bins: the real parts' second product negated and
    // added, as exact as subtracting it.
    const auto product = [&negateReal] (Vec x, Vec h) noexcept
    {
        const auto direct = x * __builtin_shufflevector (h, h, 0, 0, 2, 2);
        const auto crossed = __builtin_shufflevector (x, x, 1, 0, 3, 2) * __builtin_shufflevector (h, h, 1, 1, 3, 3);
        return direct + (Vec) ((Bits) crossed ^ negateReal);
    };

    const auto load = [] (const fftwf_complex* bins, int r) noexcept
    {
        Vec v;
        std::memcpy (&v, reinterpret_cast<const float*> (bins) + 4 * r, sizeof (Vec));
        return v;
    };

    for (int p = 1; p < kernel.partitions; ++p)
        olderSpectra[(size_t) p] = { historyAt (channelState[0], p), historyAt (channelState[1], p),
                                     kernel.spectra.get() + p * binStride };

    auto* sumL = spectrum.get();
    auto* sumR = spectrumRight.get();
    int b = 0;

    for (; b + binsPerStep <= numBins; b += binsPerStep)
    {
        Vec left[registers], right[registers];
        const auto& first = olderSpectra[1];

        for (int r = 0; r < registers; ++r)
        {
            const auto h = load (first.kernel + b, r);
            left[r] = product (load (first.left + b, r), h);
            right[r] = product (load (first.right + b, r), h);
        }

        for (int p = 2; p < kernel.partitions; ++p)
        {
            const auto& spectra = olderSpectra[(size_t) p];

            for (int r = 0; r < registers; ++r)
            {
                const auto h = load (spectra.kernel + b, r);
                left[r] = left[r] + product (load (spectra.left + b, r), h);
                right[r] = right[r] + product (load (spectra.right + b, r), h);
            }
        }

        std::memcpy (sumL + b, left, sizeof (left));
        std::memcpy (sumR + b, right, sizeof (right));
    }

    for (int p = 1; p < kernel.partitions; ++p)
    {
        const auto& spectra = olderSpectra[(size_t) p];
        multiply (sumL + b, spectra.left + b, spectra.kernel + b, numBins - b, p > 1);
        multiply (sumR + b, spectra.right + b, spectra.kernel + b, numBins - b, p > 1);
    }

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
        auto* x = ch.history.get() + head * binStride;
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
