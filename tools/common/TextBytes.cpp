#include "TextBytes.h"

#include "plugin/StrictUtf8.h"

#include <juce_core/juce_core.h>

#include <climits>

namespace lumbra
{
bool keepsBytes (const std::string& bytes)
{
    // A zero byte would end the name early.
    return bytes.find ('\0') == std::string::npos && isStrictUtf8 (bytes.data(), bytes.size())
           && juce::String::fromUTF8 (bytes.data(), (int) bytes.size()).toStdString() == bytes;
}

std::string printableBytes (const std::string& bytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string shown;

    for (size_t i = 0; i < bytes.size();)
    {
        const auto lead = (unsigned char) bytes[i];
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x06 ? 2 : (lead >> 4) == 0x0e ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        const auto character = length > 0 && i + length <= bytes.size() ? bytes.substr (i, length) : std::string();

        if (character.size() > 1 && keepsBytes (character))
        {
            shown += character;
            i += length;
            continue;
        }

        if (lead >= 0x20 && lead < 0x7f)
            shown += (char) lead;
        else
            shown += std::string ("\\x") + hex[lead >> 4] + hex[lead & 0x0f];

        ++i;
    }

    return shown;
}
} // namespace lumbra
