#include "mv/Typeface.h"

#include "LumbraFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace mv
{
juce::Typeface::Ptr shippedTypeface (bool bold)
{
    static const auto regularFace = juce::Typeface::createSystemTypefaceFor (LumbraFonts::DejaVuSans_ttf,
                                                                             (size_t) LumbraFonts::DejaVuSans_ttfSize);
    static const auto boldFace = juce::Typeface::createSystemTypefaceFor (LumbraFonts::DejaVuSansBold_ttf,
                                                                          (size_t) LumbraFonts::DejaVuSansBold_ttfSize);
    return bold ? boldFace : regularFace;
}

void useShippedTypeface()
{
    static std::mutex installing;
    const std::lock_guard<std::mutex> lock (installing);

    // The framework's default look can be made anew (it goes with the last window of a plug-in and
    // comes back with the next), so it is asked each time which face it has.
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto regular = shippedTypeface (false);

    if (look.getTypefaceForFont (juce::Font()) != regular)
        look.setDefaultSansSerifTypeface (regular);
}

bool canDrawText (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "Lumbra 0123456789 dB Hz %", 0.0f, 0.0f);
    return ! glyphs.getBoundingBox (0, -1, true).isEmpty();
}
} // namespace mv
