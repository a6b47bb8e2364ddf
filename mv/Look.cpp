/*
 * Draws knobs, buttons and combo boxes as vector shapes and picks the size of the combo text. The
 * constructor fills in default colours, and most paint methods ask the component for its colours,
 * so one set on a single widget wins over these defaults. Nothing is kept between paints: the
 * geometry is worked out afresh from the component's size. positionComboBoxText places the label
 * and asks getComboBoxFont for its font; both take the rectangle from comboLabelBounds, which has
 * to agree with the chevron that drawComboBox draws.
 */
#include "mv/Look.h"

#include "mv/Palette.h"
#include "mv/Typeface.h"

#include <cmath>

namespace mv
{
namespace
{
juce::PathStrokeType cappedStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians, clockwise from twelve o'clock. The final true starts a new sub-path at
// the arc's first point; without it the empty path would gain a line from the origin.
juce::Path arc (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

// Half-way values go to the even neighbour, as the clip of the raised button's highlight needs.
int roundHalfEven (float v)
{
    // nearbyint follows the current rounding mode, ties-to-even by default: 0.5 gives 0, while 1.5
    // and 2.5 both give 2.
    return (int) std::nearbyint (v);
}
} // namespace

Look::Look()
{
    // The widgets the framework draws with its default face write in ours.
    useShippedTypeface();

    setColour (juce::Slider::textBoxTextColourId, kCream);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, kCream);
    setColour (juce::ComboBox::backgroundColourId, kPanel);
    setColour (juce::ComboBox::textColourId, kCream);
    // The raised button face looks up this id for its outline as well, so a change here also shows
    // on buttons.
    setColour (juce::ComboBox::outlineColourId, kCyan.withAlpha (0.5f));
    setColour (juce::ComboBox::arrowColourId, kCyan);
    setColour (juce::PopupMenu::backgroundColourId, kPanel);
    setColour (juce::PopupMenu::textColourId, kCream);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kCyan.withAlpha (0.3f));
    setColour (juce::TextButton::buttonColourId, kPanel);
    setColour (juce::TextButton::buttonOnColourId, kCyan);
    setColour (juce::TextButton::textColourOffId, kCream);
    setColour (juce::TextButton::textColourOnId, kBg);
    setColour (juce::ComboBox::buttonColourId, kPanel);
}

Look::~Look() = default;

// Paints from back to front: shadow, track, value arc, body, face, bevel, pointer. For an 80 x 80
// slider the inset area is 68 wide, so bodyR is 23 and arcR 31; the 5 px arc then covers radii
// 28.5 to 33.5, just inside the area and clear of the body.
void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f);
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX();
    const auto cy = area.getCentreY();
    const auto bodyR = (size - 22.0f) / 2.0f;
    const auto arcR = size / 2.0f - 3.0f;
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    if (bodyR > 0.0f)
    {
        const auto shadowY = cy + 3.5f;
        juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.6f), cx, shadowY,
                                     juce::Colours::transparentBlack, cx, shadowY + bodyR + 8.0f, true);
        // This stop sits just inside the body's rim, so the shadow stays dark beneath the body and
        // fades mainly outside it. With bodyR 23 it lies at 23 / 31 * 0.92, about 0.68.
        shadow.addColour (bodyR / (bodyR + 8.0f) * 0.92f, juce::Colours::black.withAlpha (0.45f));
        g.setGradientFill (shadow);
        g.fillEllipse (cx - bodyR - 8.0f, shadowY - bodyR - 8.0f, 2.0f * (bodyR + 8.0f), 2.0f * (bodyR + 8.0f));
    }

    if (arcR > 0.0f)
    {
        g.setColour (kPanel.brighter (0.25f));
        g.strokePath (arc (cx, cy, arcR, rotaryStartAngle, rotaryEndAngle), cappedStroke (5.0f));

        // Only a colour set on this very slider marks its value arc; one inherited from a parent or
        // from this look-and-feel would tint every knob of the editor alike.
        g.setColour (slider.isColourSpecified (juce::Slider::rotarySliderFillColourId)
                         ? slider.findColour (juce::Slider::rotarySliderFillColourId)
                         : kCyan);
        g.strokePath (arc (cx, cy, arcR, rotaryStartAngle, angle), cappedStroke (5.0f));
    }

    // An area of 22 px or less leaves no room for a body; above 6 px the arcs alone are drawn.
    if (bodyR <= 0.0f)
        return;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a546c), cx, cy - bodyR,
                                             juce::Colour (0xff07090d), cx, cy + bodyR, false));
    g.fillEllipse (cx - bodyR, cy - bodyR, 2.0f * bodyR, 2.0f * bodyR);

    // The rim is 11 % of the radius but at least 2 px. Below a bodyR of 2 that minimum exceeds the
    // radius, hence the clamp of the face diameter to zero.
    const auto inset = juce::jmax (0.11f * bodyR, 2.0f);
    const auto faceD = juce::jmax (2.0f * bodyR - 2.0f * inset, 0.0f);
    const auto faceR = faceD / 2.0f;

    // The gradient's centre lies up and to the left of the knob's, as if lit from there. Its
    // radius, about 1.84 faceR, exceeds the distance to the farthest point of the face, about 1.68
    // faceR, so the last colour is not reached within the face.
    juce::ColourGradient face (juce::Colour (0xff353d52), cx - 0.4f * faceR, cy - 0.55f * faceR,
                               juce::Colour (0xff10131c), cx + 0.5f * faceR, cy + 1.05f * faceR, true);
    face.addColour (0.55, juce::Colour (0xff1c2130));
    g.setGradientFill (face);
    g.fillEllipse (cx - bodyR + inset, cy - bodyR + inset, faceD, faceD);

    // Half of the 1.2 px stroke is 0.6, so an inset of 0.8 keeps the bevel inside the face.
    const auto bevelR = faceR - 0.8f;

    if (bevelR > 0.0f)
    {
        const auto pi = juce::MathConstants<float>::pi;
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.strokePath (arc (cx, cy, bevelR, -1.25f, 1.25f), juce::PathStrokeType (1.2f));
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.strokePath (arc (cx, cy, bevelR, pi - 1.1f, pi + 1.1f), juce::PathStrokeType (1.2f));
    }

    // The bars are built pointing up from the origin, where angle 0 points too, so the pointer
    // lines up with the end of the value arc. Rotation has to come before translation, or they
    // would swing around the component's corner.
    const auto toKnob = juce::AffineTransform::rotation (angle).translated (cx, cy);

    juce::Path shadowBar;
    // Reaches 1 px past the pointer at both ends and 1.1 px on either side, leaving a soft dark
    // edge around it.
    shadowBar.addRoundedRectangle (-2.6f, 2.0f - faceR, 5.2f, faceR / 2.0f + 2.0f, 2.6f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillPath (shadowBar, toKnob);

    juce::Path pointer;
    pointer.addRoundedRectangle (-1.5f, 3.0f - faceR, 3.0f, faceR / 2.0f, 1.5f);
    g.setColour (kCream);
    g.fillPath (pointer, toKnob);
}

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A disabled button keeps its colour at half the opacity, for both kinds of face.
    auto base = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);
    const auto on = button.getToggleState();

    if (button.getProperties().contains ("mvFlat"))
    {
        const auto face = button.getLocalBounds().toFloat().reduced (0.75f);

        g.setColour (shouldDrawButtonAsDown          ? base.brighter (0.12f)
                     : shouldDrawButtonAsHighlighted ? base.brighter (0.06f)
                                                     : base);
        g.fillRoundedRectangle (face, 6.0f);

        g.setColour (on ? juce::Colours::white.withAlpha (0.35f) : kCream.withAlpha (0.32f));
        g.drawRoundedRectangle (face, 6.0f, 0.7f);
        return;
    }

    // The height loses 2 px and the width 1, which leaves a row below for the shadow: a button 30
    // high has its face from 0.5 to 28.5 and the shadow down to 29.5.
    auto face = juce::Rectangle<float> (0.5f, 0.5f,
                                         juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                         juce::jmax (0.0f, (float) button.getHeight() - 2.0f));
    const auto corner = juce::jmin (face.getHeight() * 0.5f, 6.0f);

    if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
        base = base.brighter (0.08f);

    if (shouldDrawButtonAsDown)
    {
        // A pressed face sinks half a pixel and casts no shadow.
        face = face.translated (0.0f, 0.5f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.38f));
        g.fillRoundedRectangle (face.translated (0.0f, 1.0f), corner);
    }

    const auto top = on ? base.brighter (0.14f) : base.brighter (0.13f);
    const auto bottom = on ? base.darker (0.14f) : base.darker (0.2f);

    // A pressed button is lit from below: the gradient turns over.
    g.setGradientFill (juce::ColourGradient (shouldDrawButtonAsDown ? bottom : top, 0.0f, face.getY(),
                                             shouldDrawButtonAsDown ? top : bottom, 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, corner);

    if (! shouldDrawButtonAsDown)
    {
        // The clip keeps only the top strip of the highlight's outline; restoring the state
        // afterwards lets the real outline run all the way round. With the face at 0.5 the
        // highlight's stroke covers 0.6 to 1.6, so the clip has to start at 0: rounding up to 1
        // would cut into it.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (roundHalfEven (face.getX()), roundHalfEven (face.getY()),
                            roundHalfEven (face.getWidth()), roundHalfEven (juce::jmax (corner, 2.0f)));
        g.setColour (juce::Colours::white.withAlpha (on ? 0.22f : 0.07f));
        g.drawRoundedRectangle (face.reduced (0.6f), corner, 1.0f);
    }

    auto outline = button.findColour (juce::ComboBox::outlineColourId);
    // An on button gets a fully transparent outline and stands out by its fill alone.
    g.setColour (on ? outline.withAlpha (0.0f) : outline);
    g.drawRoundedRectangle (face, corner, 1.0f);
}

// For a height of 30 the diameter is 13, the centre (15.5, 15.5) and textLeft 25: a 9 px margin,
// the symbol, then a 3 px gap. At heights of 10 or less the diameter is zero or negative, which
// callers have to check before drawing.
Look::PowerGlyph Look::powerGlyph (int buttonHeight)
{
    PowerGlyph glyph;
    glyph.diameter = juce::jmin ((float) buttonHeight - 10.0f, 13.0f);
    glyph.centre = { 9.0f + glyph.diameter / 2.0f, (float) buttonHeight / 2.0f + 0.5f };
    glyph.textLeft = glyph.diameter + 12.0f;
    return glyph;
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (! button.getProperties().contains ("mvPower"))
    {
        LookAndFeel_V4::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    const auto w = (float) button.getWidth();
    const auto h = button.getHeight();
    const auto on = button.getToggleState();
    const auto glyph = powerGlyph (h);
    const auto r = glyph.diameter / 2.0f;

    // Buttons too low for the symbol (never laid out by the editor) just show their text.
    if (r > 0.0f)
    {
        const auto gx = glyph.centre.x;
        const auto gy = glyph.centre.y;

        g.setColour (on ? juce::Colours::white : kCyan);
        // The ring stays open for 0.62 radians on either side of the top, about 71 degrees in all,
        // and the upright bar stands in that gap.
        g.strokePath (arc (gx, gy, r, 0.62f, juce::MathConstants<float>::twoPi - 0.62f), cappedStroke (1.6f));
        g.drawLine (gx, gy - r - 1.5f, gx, gy - 0.5f, 1.6f);
    }

    const auto textLeft = juce::jmax (glyph.textLeft, 0.0f);
    g.setColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    g.setFont (getTextButtonFont (button, h));
    // The text is centred in the room between the symbol and a 5 px right margin, not in the whole
    // button; at 100 x 30 that room runs from 25 to 95. Longer text ends in an ellipsis.
    g.drawText (button.getButtonText(),
                juce::Rectangle<float> (textLeft, 0.0f,
                                        juce::jmax (juce::jmax (w - textLeft, 0.0f) - 5.0f, 0.0f), (float) h),
                juce::Justification::centred, true);
}

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto face = juce::Rectangle<int> (0, 0, width, height).toFloat().reduced (0.75f);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (face, 5.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (face, 5.0f, 0.7f);

    const auto w = (float) width;
    const auto midY = (float) height / 2.0f;
    juce::Path chevron;
    // comboLabelBounds relies on the chevron starting 19 px from the right edge; move both
    // together.
    chevron.startNewSubPath (w - 19.0f, midY - 2.0f);
    chevron.lineTo (w - 15.0f, midY + 2.0f);
    chevron.lineTo (w - 11.0f, midY - 2.0f);

    // withAlpha replaces the alpha of the arrow colour, so only its hue and brightness come from
    // the component.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (chevron, cappedStroke (1.5f));
}

namespace
{
// The closed box's text runs from just inside the face to 3 px before the chevron (which starts
// 19 px before the right edge).
juce::Rectangle<int> comboLabelBounds (const juce::ComboBox& box)
{
    // For a box 120 wide the label spans 1 to 100. Its border takes 4 px on the left and 2 on the
    // right, so text may run from 5 to 98, and the chevron starts at 101.
    return { 1, 1, juce::jmax (0, box.getWidth() - 21), juce::jmax (0, box.getHeight() - 2) };
}

const juce::BorderSize<int> comboLabelBorder { 1, 4, 1, 2 };
} // namespace

// Texts are measured across all sibling boxes, but the starting size and the room are this box's
// own. Boxes of equal dimensions therefore arrive at the same size whichever one asks.
juce::Font Look::getComboBoxFont (juce::ComboBox& box)
{
    auto f = juce::LookAndFeel_V4::getComboBoxFont (box);
    const auto room = (float) comboLabelBorder.subtractedFrom (comboLabelBounds (box)).getWidth();

    // The boxes side by side in one editor: their texts share one size.
    juce::Array<juce::ComboBox*> boxes { &box };

    if (auto* parent = box.getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* sibling = dynamic_cast<juce::ComboBox*> (child); sibling != nullptr && sibling != &box)
                boxes.add (sibling);

    auto widestText = [&boxes] (const juce::Font& candidate)
    {
        float widest = 0.0f;

        for (auto* b : boxes)
        {
            // The shown text is measured besides the items, since it need not be one of them.
            widest = juce::jmax (widest, candidate.getStringWidthFloat (b->getText()));

            for (int i = 0; i < b->getNumItems(); ++i)
                widest = juce::jmax (widest, candidate.getStringWidthFloat (b->getItemText (i)));
        }

        return widest;
    };

    // One size for every choice of every box, so the text neither jumps when the choice changes nor
    // differs from box to box. Glyph widths do not scale exactly with the height, so the estimate is
    // checked and stepped down.
    if (const auto widest = widestText (f); widest > room && room > 0.0f)
    {
        // Rounds down to quarter steps: height 15 with 93 px of room and a widest text of 120
        // gives 11.625, hence 11.5.
        f.setHeight (std::floor (f.getHeight() * room / widest * 4.0f) / 4.0f);

        // The lower limit ends the loop even when nothing fits.
        while (f.getHeight() > 1.0f && widestText (f) > room)
            f.setHeight (f.getHeight() - 0.25f);
    }

    return f;
}

// The label's font is fixed here, so items added later do not affect it until this runs again.
void Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (comboLabelBounds (box));
    label.setBorderSize (comboLabelBorder);
    label.setFont (getComboBoxFont (box));
}
} // namespace mv
