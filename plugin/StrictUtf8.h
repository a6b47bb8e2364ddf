#pragma once

#include <cstddef>

/** True when `size` bytes are UTF-8 as the standard has it: no stray or missing continuation byte,
    no sequence cut off by the end, no overlong form, no surrogate, nothing beyond U+10FFFF. A zero
    byte counts as an ordinary character.

    The framework's UTF-8 decoding trusts its input: a lead byte makes it step over as many bytes as
    the lead announces, whatever they are, so text that is not UTF-8 is read as other characters, or
    read past its end. Bytes from outside (a saved state, a file's metadata, a name on disk) are
    checked here before they become text. */
inline bool isStrictUtf8 (const char* bytes, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* end = p + size;
    auto within = [] (unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; };

    while (p < end)
    {
        const auto c = *p++;
        int following = 0;
        unsigned char low = 0x80, high = 0xbf; // the range of the byte after the lead

        if (c < 0x80)
            continue;

        if (within (c, 0xc2, 0xdf))
            following = 1;
        else if (within (c, 0xe0, 0xef))
        {
            following = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (within (c, 0xf0, 0xf4))
        {
            following = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (end - p < following)
            return false;

        for (int i = 0; i < following; ++i, ++p)
            if (! within (*p, i == 0 ? low : 0x80, i == 0 ? high : 0xbf))
                return false;
    }

    return true;
}
