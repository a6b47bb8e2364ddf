// mv::Look: the colours it gives the standard controls and the four drawings it owns, checked on
// rendered images.

#include "MvTestSupport.h"

using namespace mvtest;

namespace
{
juce::Image drawButton (mv::Look& look, juce::TextButton& b, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    const auto colour = b.findColour (b.getToggleState() ? juce::TextButton::buttonOnColourId
                                                         : juce::TextButton::buttonColourId);
    look.drawButtonBackground (g, b, colour, highlighted, down);
    return image;
}

struct ButtonFixture
{
    ButtonFixture (bool flat, int w = 100, int h = 30)
    {
        button.setLookAndFeel (&look);
        button.setSize (w, h);

        if (flat)
            button.getProperties().set ("mvFlat", false); // only the key's presence counts
    }

    ~ButtonFixture() { button.setLookAndFeel (nullptr); }

    mv::Look look;
    juce::TextButton button { "Go" };
};
} // namespace

namespace
{
/** The WCAG contrast ratio of two colours, 1 (alike) to 21 (black on white). */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 v)
        {
            const auto s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };

    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

/** The contrast of the area's pixel that stands out most from `face`: for text, its glyphs' cores. */
double strongestContrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour face)
{
    double strongest = 1.0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            strongest = juce::jmax (strongest, contrast (image.getPixelAt (x, y), face));

    return strongest;
}

/** A component as the editor shows it: drawn with the look over the colour behind it. */
juce::Image drawnOver (juce::Colour behind, juce::Component& c, mv::Look& look)
{
    c.setLookAndFeel (&look);
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);

    {
        juce::Graphics g (image);
        g.fillAll (behind);
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f), 0, 0);
    }

    c.setLookAndFeel (nullptr);
    return image;
}

/** Two rows of an open menu of the look, the second one under the mouse. */
juce::Image drawnMenu (mv::Look& look)
{
    juce::Image image (juce::Image::ARGB, 200, 60, true);
    juce::Graphics g (image);
    look.drawPopupMenuBackground (g, 200, 60);
    look.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, false, false, false, "Tight", {}, nullptr, nullptr);
    look.drawPopupMenuItem (g, { 0, 30, 200, 30 }, false, true, true, false, false, "Flat", {}, nullptr, nullptr);
    return image;
}
} // namespace

TEST (MvLook, TextIsReadableOnEveryFaceItIsDrawnOn)
{
    // Every text the look colours stands out from what it is drawn on by at least the 7:1 the
    // WCAG asks of small text: the face is sampled beside the text, the text at its glyphs' cores.
    assertTypefaceFound();
    mv::Look look;

    juce::Label label ("label", "Threshold");
    label.setSize (100, 24);

    juce::ComboBox box;
    box.addItem ("Zero Latency", 1);
    box.setSelectedId (1);
    box.setSize (120, 26);

    juce::TextButton off ("Solo Low"), on ("Solo Low");
    on.setToggleState (true, juce::dontSendNotification);

    for (auto* b : { &off, &on })
        b->setSize (100, 28);

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    knob.setRange (-60.0, 0.0);
    knob.setValue (-24.0);
    knob.setSize (100, 120);

    struct Case
    {
        const char* name;
        juce::Image image;
        juce::Point<int> face;      // a pixel of what the text is drawn on
        juce::Rectangle<int> text;  // where the text is
    };

    const auto menu = drawnMenu (look);
    const auto knobImage = drawnOver (mv::kPanel, knob, look);
    const auto valueBox = knob.getChildComponent (0)->getBounds();

    const Case cases[] {
        { "a label on the window", drawnOver (mv::kBg, label, look), { 98, 2 }, { 0, 0, 100, 24 } },
        { "a combo box's choice", drawnOver (mv::kBg, box, look), { 3, 13 }, { 3, 3, 95, 20 } },
        { "a button's text, off", drawnOver (mv::kPanel, off, look), { 6, 14 }, { 15, 4, 70, 20 } },
        { "a button's text, on", drawnOver (mv::kPanel, on, look), { 6, 14 }, { 15, 4, 70, 20 } },
        { "a menu row", menu, { 195, 15 }, { 0, 0, 150, 30 } },
        { "the menu row under the mouse", menu, { 195, 45 }, { 0, 30, 150, 30 } },
        { "a knob's value", knobImage, valueBox.getTopLeft().translated (1, 1), valueBox },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto face = c.image.getPixelAt (c.face.x, c.face.y);
        EXPECT_GE (strongestContrast (c.image, c.text, face), 7.0);
    }
}

TEST (MvLook, ControlsStandOutFromThePanelAndAValueFromItsTrack)
{
    // Faces sit on the panel colour; what marks a control (a combo box's outline and arrow, the
    // menu row under the mouse, a knob's track) stands out from it, the arrow and a knob's value
    // by the 3:1 the WCAG asks of controls, and the value far more than the track behind it.
    mv::Look look;

    juce::ComboBox box;
    box.setSize (120, 26);
    const auto combo = drawnOver (mv::kBg, box, look);
    EXPECT_EQ (combo.getPixelAt (60, 13), mv::kPanel);
    EXPECT_GE (strongestContrast (combo, { 10, 0, 80, 1 }, mv::kPanel), 1.5) << "outline";
    EXPECT_GE (strongestContrast (combo, { 100, 8, 20, 10 }, mv::kPanel), 3.0) << "arrow";

    const auto menu = drawnMenu (look);
    EXPECT_EQ (menu.getPixelAt (195, 15), mv::kPanel);
    EXPECT_GE (contrast (menu.getPixelAt (195, 45), mv::kPanel), 1.5) << "row under the mouse";

    // Area 100 x 100 on the panel: the arcs have radius 41 around (50, 50); 12 o'clock is (50, 9).
    juce::Slider slider;
    const auto arcAtTop = [&] (float proportion)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        g.fillAll (mv::kPanel);
        look.drawRotarySlider (g, 0, 0, 100, 100, proportion, -2.4f, 2.4f, slider);
        return contrast (image.getPixelAt (50, 9), mv::kPanel);
    };

    const auto track = arcAtTop (0.0f), value = arcAtTop (1.0f);
    EXPECT_GE (track, 1.5);
    EXPECT_GE (value, 3.0);
    EXPECT_GT (value, 3.0 * track);
}

TEST (MvLook, FlatFaceIsUniformAndRaisedFaceIsAGradient)
{
    ButtonFixture flat (true), raised (false);
    const auto flatImage = drawButton (flat.look, flat.button, false, false);
    const auto raisedImage = drawButton (raised.look, raised.button, false, false);

    EXPECT_EQ (flatImage.getPixelAt (50, 5), mv::kPanel);
    EXPECT_EQ (flatImage.getPixelAt (50, 24), mv::kPanel);
    EXPECT_GT (raisedImage.getPixelAt (50, 5).getBrightness(), raisedImage.getPixelAt (50, 24).getBrightness() + 0.03f);

    // Flat: hover and press brighten the face a little.
    const auto hovered = drawButton (flat.look, flat.button, true, false).getPixelAt (50, 15);
    const auto pressed = drawButton (flat.look, flat.button, true, true).getPixelAt (50, 15);
    EXPECT_GT (hovered.getBrightness(), mv::kPanel.getBrightness());
    EXPECT_GT (pressed.getBrightness(), hovered.getBrightness());
}

TEST (MvLook, DisabledButtonsHalveTheirFillAlpha)
{
    for (auto flat : { true, false })
    {
        SCOPED_TRACE (flat ? "flat" : "raised");
        ButtonFixture f (flat);
        EXPECT_EQ (drawButton (f.look, f.button, false, false).getPixelAt (50, 15).getAlpha(), 255);
        f.button.setEnabled (false);

        // The raised face lies over its own shadow (black at alpha 0.38).
        const auto expected = flat ? 0.5 : 1.0 - 0.5 * (1.0 - 0.38);
        EXPECT_NEAR (drawButton (f.look, f.button, false, false).getPixelAt (50, 15).getAlpha(), 255 * expected, 2.0);
    }
}

TEST (MvLook, PressedRaisedButtonLosesItsShadowAndTurnsItsGradient)
{
    ButtonFixture f (false);
    const auto up = drawButton (f.look, f.button, false, false);
    const auto down = drawButton (f.look, f.button, false, true);

    // The bottom pixel row: the black shadow when up; the lowered face's cyan outline when pressed.
    EXPECT_GT (up.getPixelAt (50, 29).getAlpha(), 20);
    EXPECT_LT (up.getPixelAt (50, 29).getGreen(), 10);
    EXPECT_GT (down.getPixelAt (50, 29).getGreen(), 150);
    EXPECT_LT (down.getPixelAt (50, 5).getBrightness(), down.getPixelAt (50, 24).getBrightness());

    // Toggled on (same face colour): no cyan outline, a brighter top highlight.
    f.button.setToggleState (true, juce::dontSendNotification);
    f.button.setColour (juce::TextButton::buttonOnColourId, mv::kPanel);
    const auto on = drawButton (f.look, f.button, false, false);
    const auto cyanness = [] (juce::Colour c) { return (int) c.getGreen() - (int) c.getRed(); };
    EXPECT_GT (cyanness (up.getPixelAt (0, 15)), cyanness (on.getPixelAt (0, 15)) + 15);
    EXPECT_GT (on.getPixelAt (50, 1).getBrightness(), up.getPixelAt (50, 1).getBrightness() + 0.02f);
}

TEST (MvLook, PowerGlyphSizeAndPlace)
{
    struct Case { int h; float d, cx, cy, textLeft; };
    const Case cases[] { { 20, 10.0f, 14.0f, 10.5f, 22.0f }, { 23, 13.0f, 15.5f, 12.0f, 25.0f },
                         { 40, 13.0f, 15.5f, 20.5f, 25.0f } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.h);
        const auto glyph = mv::Look::powerGlyph (c.h);
        EXPECT_FLOAT_EQ (glyph.diameter, c.d);
        EXPECT_FLOAT_EQ (glyph.centre.x, c.cx);
        EXPECT_FLOAT_EQ (glyph.centre.y, c.cy);
        EXPECT_FLOAT_EQ (glyph.textLeft, c.textLeft);
    }
}

TEST (MvLook, PowerButtonDrawsItsGlyphAndText)
{
    assertTypefaceFound();

    for (auto h : { 20, 24 })
    {
        SCOPED_TRACE (h);
        mv::Look look;
        juce::TextButton b ("BYPASS");
        b.setLookAndFeel (&look);
        b.setSize (98, h);
        b.getProperties().set ("mvPower", false);
        b.getProperties().set ("mvFlat", true);
        b.setColour (juce::TextButton::buttonOnColourId, mv::kBlue);
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);

        juce::Image image (juce::Image::ARGB, 98, h, true);
        {
            juce::Graphics g (image);
            look.drawButtonText (g, b, false, false);
        }

        const auto glyph = mv::Look::powerGlyph (h);
        const auto ring = boundsOfColour (image, { 0, 0, (int) glyph.textLeft - 1, h }, mv::kCyan, 60);
        EXPECT_NEAR (ring.toFloat().getCentreX(), glyph.centre.x, 1.0f);
        EXPECT_NEAR ((float) ring.getWidth(), glyph.diameter + 1.6f, 1.5f);
        EXPECT_NEAR ((float) ring.getBottom(), glyph.centre.y + glyph.diameter / 2.0f + 0.8f, 1.0f);
        EXPECT_NEAR ((float) ring.getY(), glyph.centre.y - glyph.diameter / 2.0f - 1.5f - 0.8f, 1.0f); // the stem

        const auto text = boundsOfColour (image, image.getBounds(), mv::kCream, 60);
        EXPECT_GE (text.getX(), (int) glyph.textLeft);
        EXPECT_LE (text.getRight(), 98 - 5);
        EXPECT_GT (text.getWidth(), 20);

        // Switched on: glyph and text turn white.
        b.setToggleState (true, juce::dontSendNotification);
        image.clear (image.getBounds());
        {
            juce::Graphics g (image);
            look.drawButtonText (g, b, false, false);
        }
        EXPECT_EQ (countNear (image, image.getBounds(), mv::kCyan, 60), 0);
        EXPECT_GT (countNear (image, { 0, 0, (int) glyph.textLeft - 1, h }, juce::Colours::white, 60), 5);
        b.setLookAndFeel (nullptr);
    }
}

TEST (MvLook, ComboArrowDimsWhenDisabled)
{
    mv::Look look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setSize (92, 26);

    auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 92, 26, true);
        juce::Graphics g (image);
        look.drawComboBox (g, 92, 26, false, 0, 0, 92, 26, box);
        return image;
    };

    // The chevron's strongest pixel: how far the arrow stands out from the face.
    auto arrowContrast = [] (const juce::Image& image)
    {
        int best = 0;

        for (int y = 9; y < 18; ++y)
            for (int x = 70; x < 84; ++x)
                best = juce::jmax (best, colourDistance (image.getPixelAt (x, y), mv::kPanel));

        return best;
    };

    const auto enabled = draw();
    box.setEnabled (false);
    const auto disabled = draw();

    const auto full = colourDistance (mv::kCyan, mv::kPanel);
    EXPECT_NEAR (arrowContrast (enabled) / (double) full, 0.9, 0.08);
    EXPECT_NEAR (arrowContrast (disabled) / (double) full, 0.2, 0.06);
    EXPECT_EQ (enabled.getPixelAt (30, 13), mv::kPanel);
    EXPECT_EQ (disabled.getPixelAt (30, 13), mv::kPanel);
    EXPECT_EQ (enabled.getPixelAt (30, 0), disabled.getPixelAt (30, 0)); // the outline stays
    box.setLookAndFeel (nullptr);
}

TEST (MvLook, KnobValueArcUsesOnlyTheSlidersOwnColour)
{
    mv::Look look;
    juce::Component parent;
    juce::Slider slider;
    parent.addAndMakeVisible (slider);

    // Area 100 x 100: the arcs have radius 41 around (50, 50); 12 o'clock is (50, 9).
    auto arcPixel = [&] (float proportion)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 100, 100, proportion, -2.4f, 2.4f, slider);
        return image.getPixelAt (50, 9);
    };

    EXPECT_TRUE (near (arcPixel (0.0f), juce::Colour (0xff464a54), 6));
    EXPECT_TRUE (near (arcPixel (1.0f), mv::kCyan, 6));

    parent.setColour (juce::Slider::rotarySliderFillColourId, mv::kViolet);
    EXPECT_TRUE (near (arcPixel (1.0f), mv::kCyan, 6));

    slider.setColour (juce::Slider::rotarySliderFillColourId, mv::kOrange);
    EXPECT_TRUE (near (arcPixel (1.0f), mv::kOrange, 6));
    EXPECT_TRUE (near (arcPixel (0.45f), juce::Colour (0xff464a54), 6));
}

TEST (MvLook, KnobPointerFollowsTheValue)
{
    mv::Look look;
    juce::Slider slider;

    auto pointerBox = [&] (float proportion)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, 100, 100, proportion, -2.4f, 2.4f, slider);
        return boundsOfColour (image, { 20, 20, 60, 60 }, mv::kCream, 40);
    };

    // Half-way points straight up: the pointer runs from 3 px inside the face towards the centre.
    const auto up = pointerBox (0.5f);
    const auto bodyR = (88.0f - 22.0f) / 2.0f;
    const auto faceR = bodyR - juce::jmax (0.11f * bodyR, 2.0f);
    EXPECT_NEAR (up.toFloat().getCentreX(), 50.0f, 1.0f);
    EXPECT_NEAR ((float) up.getY(), 50.0f + 3.0f - faceR, 1.0f);
    EXPECT_NEAR ((float) up.getHeight(), faceR / 2.0f, 1.5f);

    EXPECT_LT (pointerBox (0.0f).getCentreX(), 50);
    EXPECT_GT (pointerBox (1.0f).getCentreX(), 50);

    // Too small for a body: only arcs, nothing drawn with negative sizes.
    juce::Image tiny (juce::Image::ARGB, 30, 30, true);
    juce::Graphics g (tiny);
    look.drawRotarySlider (g, 0, 0, 30, 30, 0.5f, -2.4f, 2.4f, slider);
    EXPECT_EQ (countNear (tiny, tiny.getBounds(), mv::kCream, 40), 0);
}
