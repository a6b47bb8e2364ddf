#pragma once

#include <juce_graphics/juce_graphics.h>

// The window and the pictures draw their text in a typeface that ships inside the binary, so they
// look the same on every machine, also on one with no fonts installed at all (a headless render
// machine, a minimal container).
namespace mv
{
/** The shipped typeface, regular or bold. */
juce::Typeface::Ptr shippedTypeface (bool bold);

/** Makes the shipped regular typeface the framework's default sans-serif face in this process, so
    text the framework's own widgets draw (buttons, labels, menus, tooltips) uses it too. Cheap when
    already done; call it before anything is drawn, from one thread at a time or the message thread. */
void useShippedTypeface();

/** False when text in this font would come out as nothing: no glyph of a plain sentence has any
    ink, as happens when a typeface cannot be loaded. */
bool canDrawText (const juce::Font& font);
} // namespace mv
