#include "plugin/dsp/FftwAllocator.h"

#if JUCE_DSP_USE_STATIC_FFTW

#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// FFTW wants 32-byte alignment for its vector code; a 64-byte header keeps that and holds the size.
constexpr std::size_t alignment = 64;
constexpr std::size_t header = 64;

std::size_t sizeClass (std::size_t n)
{
    std::size_t size = 64;

    while (size < n)
        size *= 2;

    return size;
}

/** Buffers freed on one thread, ready for that thread's next transform. Only its own thread
    touches it, so no lock is needed; what is still cached when the thread ends is released. */
struct ThreadCache
{
    std::array<void*, 16> blocks {};
    std::array<std::size_t, 16> sizes {};
    int count = 0;
    bool ended = false; // FFTW may still free a buffer while the thread winds down

    ~ThreadCache()
    {
        for (int i = 0; i < count; ++i)
            std::free (blocks[(std::size_t) i]);

        count = 0;
        ended = true;
    }

    void* take (std::size_t size) noexcept
    {
        if (ended)
            return nullptr;

        for (int i = 0; i < count; ++i)
        {
            if (sizes[(std::size_t) i] == size)
            {
                auto* block = blocks[(std::size_t) i];
                --count;

                for (int j = i; j < count; ++j)
                {
                    blocks[(std::size_t) j] = blocks[(std::size_t) j + 1];
                    sizes[(std::size_t) j] = sizes[(std::size_t) j + 1];
                }

                return block;
            }
        }

        return nullptr;
    }

    /** Keeps a freed buffer. When full, the oldest kept buffer makes room: planning frees many
        small buffers, and they must not crowd out the few the transforms reuse on every call. */
    bool keep (void* block, std::size_t size) noexcept
    {
        if (ended)
            return false;

        if (count == (int) blocks.size())
        {
            std::free (blocks[0]);

            for (std::size_t i = 1; i < blocks.size(); ++i)
            {
                blocks[i - 1] = blocks[i];
                sizes[i - 1] = sizes[i];
            }

            --count;
        }

        blocks[(std::size_t) count] = block;
        sizes[(std::size_t) count] = size;
        ++count;
        return true;
    }
};

thread_local ThreadCache cache;
} // namespace

extern "C"
{
void* fftwf_kernel_malloc (std::size_t n)
{
    const auto size = sizeClass (n);
    auto* block = cache.take (size);

    if (block == nullptr)
        block = std::aligned_alloc (alignment, header + size);

    if (block == nullptr)
        return nullptr;

    *static_cast<std::size_t*> (block) = size;
    return static_cast<char*> (block) + header;
}

void fftwf_kernel_free (void* p)
{
    if (p == nullptr)
        return;

    auto* block = static_cast<char*> (p) - header;

    if (! cache.keep (block, *reinterpret_cast<std::size_t*> (block)))
        std::free (block);
}
}

namespace lumbra::dsp
{
bool usesRecyclingFftwAllocator() noexcept { return true; }
} // namespace lumbra::dsp

#else

namespace lumbra::dsp
{
bool usesRecyclingFftwAllocator() noexcept { return false; }
} // namespace lumbra::dsp

#endif
