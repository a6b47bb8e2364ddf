#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace lumbra::fuzz
{
/** A file that lives only in memory, for code that takes a path: each input is written into it and
    its /proc/self/fd path handed over, so a run of millions of inputs writes nothing to disk. */
class MemoryFile
{
public:
    MemoryFile();
    ~MemoryFile();

    /** Replaces the contents with these bytes and returns a path that opens them. */
    juce::File hold (const std::uint8_t* data, std::size_t size);

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (MemoryFile)
};
} // namespace lumbra::fuzz
