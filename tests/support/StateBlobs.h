#pragma once

// Saved states made byte by byte, for tests that hand the plug-in what no instance of ours wrote.

#include <juce_core/juce_core.h>

#include <string>

namespace testing_support
{
/** The framework's binary wrapping of a state ("VC2!", the text's length, the text, a zero byte)
    around raw text, which need not be UTF-8. */
inline juce::MemoryBlock wrappedState (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline std::string repeated (const std::string& piece, int times)
{
    std::string text;
    text.reserve (piece.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}
} // namespace testing_support
