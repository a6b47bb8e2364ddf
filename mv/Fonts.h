#pragma once

#include "mv/Typeface.h"

#include <juce_graphics/juce_graphics.h>

// The one place where the editor code adapts to JUCE 7.0.5, which lacks juce::FontOptions (JUCE 8.0.0)
// and GlyphArrangement::getStringBounds (JUCE 8.0.2). Everything that makes a font or measures a text
// goes through these two helpers.
namespace mv
{
/** A font of this height and style (juce::Font::plain or juce::Font::bold), in the typeface shipped
    with the product. */
inline juce::Font font (float height, int style = juce::Font::plain)
{
    return juce::Font (shippedTypeface ((style & juce::Font::bold) != 0)).withHeight (height);
}

/** The width of the text's glyph bounding box in this font, not its advance width. */
inline float glyphWidth (const juce::String& text, const juce::Font& f)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace mv
