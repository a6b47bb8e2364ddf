#pragma once

#include "plugin/dsp/SpectrumSums.h"

#include <fftw3.h>

#include <array>
#include <memory>
#include <vector>

namespace lumbra
{
/** The "Linear" crossover's convolver: uniformly partitioned FFT convolution on FFTW with no added
    latency. The first partition acts on the samples of the current call at once; the older ones
    are summed and transformed back once per partition, so the bulk of the output is the same
    whatever the block sizes, and only the head partition's small share is computed per call.

    Everything is allocated in prepare. A new kernel is written into kernelStorage and taken up by
    loadKernel on the calling thread, at that point in the audio: right away while nothing has
    been processed since prepare, otherwise through a fixed-length cross-fade from the previous
    kernel. Nothing runs in the background, so a given stream of blocks and kernel changes always
    gives the same output, in real time or offline. */
class PartitionedConvolver
{
public:
    /** Partition length: the head block whose 512 taps act within the same call. */
    static constexpr int partitionSize = 512;
    static constexpr int maxChannels = 2;

    PartitionedConvolver();
    ~PartitionedConvolver();

    /** Allocates for kernels of up to maxKernelLength taps and makes the FFT plans; clears the
        history and starts from a unit impulse. Not for the audio thread. */
    void prepare (int maxKernelLength, int fadeLengthSamples);

    /** Where the next kernel's taps go before loadKernel; room for the prepared maximum length. */
    float* kernelStorage() noexcept { return staging.data(); }
    int maxKernelLength() const noexcept { return (int) staging.size(); }

    /** Takes up the first `length` taps of kernelStorage. Allocates nothing. A load during a
        cross-fade completes that fade at once; callers wait for isFading to clear to avoid that. */
    void loadKernel (int length) noexcept;

    bool isFading() const noexcept { return fadeLength > 0 && fadePosition < fadeLength; }
    bool isPrepared() const noexcept { return forward != nullptr; }

    /** Convolves numChannels (1 or 2) channels of numSamples in place, any number of samples. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Forgets the input history; the kernel stays. */
    void reset() noexcept;

private:
    struct FftwFree
    {
        void operator() (void* p) const noexcept { fftwf_free (p); }
    };

    using Floats = std::unique_ptr<float[], FftwFree>;
    using Bins = std::unique_ptr<fftwf_complex[], FftwFree>;

    /** A kernel in the frequency domain, one spectrum per partition: as the transform gives
        them, and split (real parts, then imaginary) for summing the older partitions. */
    struct Kernel
    {
        Bins spectra;
        Floats split;
        int partitions = 0;
    };

    struct Channel
    {
        Floats frame;                     // previous and current partition of input
        Bins spectrum;                    // the current partition's spectrum so far
        Floats history;                   // split spectra of whole partitions, a ring of maxPartitions
        std::array<Floats, 2> older;      // per kernel: the older partitions' output for this partition
    };

    void transformKernel (Kernel&, int length) noexcept;
    /** The older partitions' output of the current partition for both channels, in `older`. */
    void sumOlderPartitions (int kernelIndex) noexcept;
    /** Their spectra summed into spectrum (left) and spectrumRight; false when there are none. */
    bool sumOlderSpectra (int kernelIndex) noexcept;
    /** A whole partition in one call, with no cross-fade running. */
    void convolveWholePartition (float* const* channels, int numChannels, int offset) noexcept;
    /** Moves on by num samples, to the next partition where this one ends. */
    void advance (int num) noexcept;
    const float* historyAt (const Channel&, int age) const noexcept;
    void convolvePiece (float* const* channels, int numChannels, int offset, int numSamples) noexcept;

    static constexpr int fftSize = 2 * partitionSize;
    static constexpr int numBins = partitionSize + 1;

    fftwf_plan forward = nullptr, inverse = nullptr;
    std::vector<float> staging;
    std::array<Kernel, 2> kernels;        // [current], [next] while fading
    int current = 0;
    int maxPartitions = 0;

    std::array<Channel, maxChannels> channelState;
    Bins spectrum, spectrumRight;         // scratch: an output spectrum (and the right channel's)
    Floats splitSums;                     // scratch: the older partitions' split sums, left then right
    std::vector<spectra::Older> olderSpectra; // scratch, one per older partition
    std::array<Floats, 2> output;         // scratch: time-domain output per kernel

    int position = 0;                     // samples of the current partition already seen
    int head = 0;                         // ring slot of the current partition's frame
    bool olderValid = false;
    bool untouched = true;                // nothing processed since prepare or reset

    int fadeLength = 0;
    int fadePosition = 0;
};
} // namespace lumbra
