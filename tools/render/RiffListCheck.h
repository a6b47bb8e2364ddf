#pragma once

#include <string>

namespace lumbra
{
/** True when a WAV file (RIFF or RF64) holds a LIST chunk, or an INFO chunk on its own, with an
    entry whose size is larger than the whole file. No real file has one, and libsndfile's reader, which trusts such a size while it
    logs the entry, never returns from opening the file. Reads only chunk headers, a bounded number
    of them, so it costs nothing on a file of any length; any other file gives false. */
bool hasImpossibleListEntry (const std::string& path);
} // namespace lumbra
