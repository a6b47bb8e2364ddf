#include "RiffListCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace lumbra
{
namespace
{
    struct Close
    {
        void operator() (std::FILE* f) const noexcept { std::fclose (f); }
    };

    std::uint32_t littleEndian32 (const unsigned char* p)
    {
        return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
    }

    /** The chunk header (four letters, a little-endian size) at `offset`, if the file has one there. */
    bool readHeader (std::FILE* file, std::uint64_t offset, char (&id)[4], std::uint64_t& size)
    {
        unsigned char bytes[8];

        if (std::fseek (file, (long) offset, SEEK_SET) != 0 || std::fread (bytes, 1, sizeof (bytes), file) != sizeof (bytes))
            return false;

        std::memcpy (id, bytes, 4);
        size = littleEndian32 (bytes + 4);
        return true;
    }

    // Enough for any real file's chunks; a crafted file with more costs no more than this.
    constexpr int mostHeaders = 4096;
} // namespace

bool hasImpossibleListEntry (const std::string& path)
{
    std::unique_ptr<std::FILE, Close> file (std::fopen (path.c_str(), "rb"));

    if (file == nullptr || std::fseek (file.get(), 0, SEEK_END) != 0)
        return false;

    const auto length = (std::uint64_t) std::ftell (file.get());
    char id[4];
    std::uint64_t size = 0;
    char form[4];

    if (! readHeader (file.get(), 0, id, size) || (std::memcmp (id, "RIFF", 4) != 0 && std::memcmp (id, "RF64", 4) != 0)
        || std::fread (form, 1, 4, file.get()) != 4 || std::memcmp (form, "WAVE", 4) != 0)
        return false;

    int headers = 0;

    for (std::uint64_t at = 12; at + 8 <= length && headers < mostHeaders; ++headers)
    {
        if (! readHeader (file.get(), at, id, size))
            break;

        const auto isList = std::memcmp (id, "LIST", 4) == 0;

        // libsndfile reads an INFO chunk standing on its own as it reads a LIST of that type.
        if (isList || std::memcmp (id, "INFO", 4) == 0)
        {
            // The entries follow a list's four-letter type (an INFO chunk's header), up to the
            // chunk's end or the file's.
            const auto end = std::min (at + 8 + size, length);

            for (auto entry = at + (isList ? 12 : 8); entry + 8 <= end && headers < mostHeaders; ++headers)
            {
                std::uint64_t entrySize = 0;

                if (! readHeader (file.get(), entry, id, entrySize))
                    break;

                if (entrySize > length)
                    return true;

                entry += 8 + entrySize + (entrySize & 1);
            }
        }

        // A chunk that claims more than the file holds ends the walk: libsndfile copes with those.
        if (size > length)
            break;

        at += 8 + size + (size & 1);
    }

    return false;
}
} // namespace lumbra
