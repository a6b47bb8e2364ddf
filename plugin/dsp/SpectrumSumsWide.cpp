// The older partitions' sum in eight-lane registers, built for AVX (and without fused
// multiply-adds, like the rest). The convolver calls it only where the processor has AVX.

#include "plugin/dsp/SpectrumSums.h"

namespace lumbra::spectra
{
#if defined(__AVX__)
Sum avxKernel() noexcept { return &sumInLanes<Lanes8>; }
#else
Sum avxKernel() noexcept { return nullptr; }
#endif
} // namespace lumbra::spectra
