#pragma once

#include <string>

namespace lumbra
{
/** True when these bytes are strict UTF-8 that the framework's text keeps exactly, so that a name
    made of them reaches the same file when it goes back to the file system. Any name that comes
    from outside (typed, read from a link, resolved by the system) is checked before it is used. */
bool keepsBytes (const std::string& bytes);

/** Bytes as they can be shown: valid UTF-8 as it is, other bytes as \xNN. */
std::string printableBytes (const std::string& bytes);
} // namespace lumbra
