#include "plugin/SavedStateCheck.h"

#include "plugin/StrictUtf8.h"

#include <cstring>

namespace
{
// "VC2!", the framework's mark on a binary-wrapped XML state, and its header's size.
constexpr juce::uint32 xmlMagic = 0x21324356;
constexpr int headerBytes = 8;
} // namespace

juce::String checkSavedState (const void* data, int sizeInBytes)
{
    if (sizeInBytes > SavedStateLimits::maxBytes)
        return "is " + juce::String (sizeInBytes) + " bytes, more than any state of this plug-in (at most "
               + juce::String (SavedStateLimits::maxBytes / 1024) + " KiB)";

    if (data == nullptr && sizeInBytes > 0)
        return "is missing";

    if (sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != xmlMagic)
        return {};

    // The text the framework's reader takes: as long as the header says, within the bytes given.
    const auto stored = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (stored <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + headerBytes;
    const auto length = (size_t) juce::jmin (sizeInBytes - headerBytes, stored);

    if (! isStrictUtf8 (text, length))
        return "holds text that is not UTF-8";

    int tags = 0;

    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '<')
            continue;

        // Document types, comments and sections of raw text: none is ever saved, and a document
        // type's entities are where the reader recurses without end.
        if (i + 1 < length && text[i + 1] == '!')
            return "holds a declaration (<!...), which no state of this plug-in has";

        // A processing instruction is only ever the XML declaration that opens a state. Anywhere
        // else the reader skips it, finds text, steps back before it and skips it again, for ever.
        if (i + 1 < length && text[i + 1] == '?' && tags > 0)
            return "holds a processing instruction (<?...) after its start, which no state of this plug-in has";

        if (++tags > SavedStateLimits::maxTags)
            return "holds more than " + juce::String (SavedStateLimits::maxTags) + " tags, more than any state of this plug-in";
    }

    return {};
}
