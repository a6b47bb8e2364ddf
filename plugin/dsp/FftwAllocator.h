#pragma once

namespace lumbra::dsp
{
/** FFTW allocates scratch buffers inside some of its transforms, that is on every convolver call on
    the audio thread. With FFTW linked in, the plug-in supplies FFTW's allocator itself: freed buffers
    are kept per thread and handed out again, so after the first block a thread's transforms reuse
    their buffers instead of calling the system allocator. Calling this (it does nothing else) keeps
    the replacement linked ahead of FFTW's own; returns true when it is in use. */
bool usesRecyclingFftwAllocator() noexcept;
} // namespace lumbra::dsp
