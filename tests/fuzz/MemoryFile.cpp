#include "MemoryFile.h"

#include "FuzzTarget.h"

#include <sys/mman.h>
#include <unistd.h>

namespace lumbra::fuzz
{
MemoryFile::MemoryFile() : fd (::memfd_create ("lumbra-fuzz-input", MFD_CLOEXEC))
{
    require (fd >= 0, "the system gives us a file in memory (memfd_create)");
}

MemoryFile::~MemoryFile()
{
    ::close (fd);
}

juce::File MemoryFile::hold (const std::uint8_t* data, std::size_t size)
{
    require (::ftruncate (fd, 0) == 0, "the file in memory can be emptied");

    for (std::size_t done = 0; done < size;)
    {
        const auto n = ::pwrite (fd, data + done, size - done, (off_t) done);
        require (n > 0, "the input can be written into the file in memory");
        done += (std::size_t) n;
    }

    // Opening this path opens the file afresh, at its start, as a reader opening a user's file would.
    return juce::File ("/proc/self/fd/" + juce::String (fd));
}
} // namespace lumbra::fuzz
