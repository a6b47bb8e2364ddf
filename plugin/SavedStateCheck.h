#pragma once

#include <juce_core/juce_core.h>

/** What a saved state may be before it is parsed. A state comes from outside (a project, a preset
    someone sent, a file) and the framework's XML reader trusts its input: it reads text that is not
    UTF-8 past its end, nests one call per element until the stack runs out, and expands entities
    a document type declares into themselves. So everything far beyond what the plug-in writes is
    refused first. The plug-in's own state is 610 to 840 bytes (20 tags, two deep, ASCII); with A and
    B differing, up to about 1.7 KB (38 tags, three deep). */
struct SavedStateLimits
{
    static constexpr int maxBytes = 64 * 1024;  // the whole blob, header included
    static constexpr int maxTags = 256;         // also bounds the nesting, hence the parser's stack
};

/** Why these bytes cannot be restored, in a user's words ("is 1258291 bytes; ..."), or an empty
    string when they may be handed to the framework's reader. Only looks at the bytes, so it runs in
    time proportional to the size it accepts; a blob that is not the framework's binary wrapping
    at all passes, as the reader then ignores it. */
juce::String checkSavedState (const void* data, int sizeInBytes);
