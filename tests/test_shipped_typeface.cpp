// The typeface travels inside the binaries: the window and the renderer's pictures draw the same
// words on a machine with no fonts as on one with them, and a face that cannot draw is noticed.

#include "mv/Fonts.h"
#include "mv/Typeface.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using testing_support::RenderRun;

namespace
{
/** What the framework makes of a typeface where it finds no font file: a face that lays out no
    glyph at all. */
struct NoGlyphs final : public juce::CustomTypeface
{
    float getStringWidth (const juce::String&) override { return 0.0f; }
    void getGlyphPositions (const juce::String&, juce::Array<int>&, juce::Array<float>& xOffsets) override { xOffsets.add (0.0f); }
};
} // namespace

TEST (ShippedTypeface, DrawsBothWeightsAndABrokenFaceIsNoticed)
{
    struct Case
    {
        const char* what;
        juce::Font font;
        bool draws;
    };

    const Case cases[] {
        { "regular", mv::font (12.0f), true },
        { "bold", mv::font (12.0f, juce::Font::bold), true },
        { "a face with no glyphs", juce::Font (juce::Typeface::Ptr (new NoGlyphs())), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (mv::canDrawText (c.font), c.draws);
    }

    EXPECT_EQ (mv::font (12.0f).getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ (mv::font (12.0f, juce::Font::bold).getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (mv::font (13.5f, juce::Font::bold).getHeight(), 13.5f);
}

TEST (ShippedTypeface, TheFrameworksOwnWidgetsWriteInIt)
{
    mv::useShippedTypeface();
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), mv::shippedTypeface (false));

    // Asking again changes nothing, and a default look made anew gets it too.
    mv::useShippedTypeface();
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font()), mv::shippedTypeface (false));
}

namespace
{
class RenderWithoutFonts : public testing_support::RenderFolderTest
{
protected:
    RenderRun renderIn (const juce::StringArray& environment, const juce::StringArray& args)
    {
        juce::StringArray command { "env" };
        command.addArray (environment);
        command.add (LUMBRA_RENDER_PATH);
        command.addArray (args);
        return testing_support::runCommand (command);
    }
};

/** Pixels of the title's cyan in the picture's top rows, where the plot writes its title. */
int titleInk (const juce::Image& plot)
{
    int ink = 0;

    for (int y = 0; y < juce::jmin (40, plot.getHeight()); ++y)
        for (int x = 0; x < plot.getWidth(); ++x)
            if (const auto c = plot.getPixelAt (x, y); c.getGreen() > 170 && c.getBlue() > 150 && c.getRed() < 110)
                ++ink;

    return ink;
}
} // namespace

TEST_F (RenderWithoutFonts, PicturesAreTheSameWithAndWithoutFontsOnTheMachine)
{
    // The framework finds fonts through JUCE_FONT_PATH when it is set, through fontconfig's
    // configuration otherwise; both point at nothing here.
    const auto noFonts = file ("no-fonts");
    ASSERT_TRUE (noFonts.createDirectory());
    const auto fontsConf = file ("fonts.conf");
    ASSERT_TRUE (fontsConf.replaceWithText ("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n"));

    struct Case
    {
        const char* what;
        juce::StringArray environment;
    };

    const Case cases[] {
        { "the machine's fonts", {} },
        { "no fonts at all", { "JUCE_FONT_PATH=" + noFonts.getFullPathName(), "FONTCONFIG_FILE=" + fontsConf.getFullPathName() } },
    };

    const auto input = makeInput();
    juce::MemoryBlock plots[2], windows[2];

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);

        // Each picture in a run of its own: one must not lend the other its typeface.
        const auto plot = file ("plot.png"), window = file ("window.png");
        const auto plotted = renderIn (c.environment, { input.getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--plot", plot.getFullPathName() });
        ASSERT_EQ (plotted.exitCode, 0) << plotted.output;
        EXPECT_FALSE (plotted.output.contains ("warning")) << plotted.output;
        EXPECT_GT (titleInk (juce::ImageFileFormat::loadFrom (plot)), 300);
        ASSERT_TRUE (plot.loadFileAsData (plots[i]));

        const auto shot = renderIn (c.environment, { input.getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--snapshot", window.getFullPathName() });
        ASSERT_EQ (shot.exitCode, 0) << shot.output;
        EXPECT_FALSE (shot.output.contains ("warning")) << shot.output;
        ASSERT_TRUE (window.loadFileAsData (windows[i]));
    }

    EXPECT_TRUE (plots[0] == plots[1]) << "the plot depends on the machine's fonts";
    EXPECT_TRUE (windows[0] == windows[1]) << "the window depends on the machine's fonts";
}
