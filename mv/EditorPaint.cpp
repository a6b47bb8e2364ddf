/*
 * Draws the editor in two passes: paint lays down background, logo, header, grid headings, meters
 * and overlay from back to front, and paintOverChildren adds level arcs on top of the knobs, which
 * are child components. Levels are read from callbacks while painting. Painting also changes
 * state: the header records the latency it drew, and the knob arcs advance their smoothed levels,
 * so their fall speed follows the repaint rate. While an overlay is active, headings, group
 * outlines and knob arcs are left out.
 */
#include "mv/Editor.h"

#include "mv/Fonts.h"
#include "mv/Palette.h"

namespace mv
{
namespace
{
constexpr int gridLeft = geometry::leftPanelWidth;
constexpr int gridTop = geometry::headerHeight;

juce::PathStrokeType cappedStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians, clockwise from the top, as JUCE's rotary parameters give them. The final
// true starts a new sub-path, so no line leads from the path's origin to the arc.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (p, cappedStroke (width));
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, juce::Justification just)
{
    // The final true lets JUCE shorten text that doesn't fit with an ellipsis.
    g.drawText (text, box, just, true);
}

// Scale ticks stop short of the full scale: a step equal to the range draws none.
template <typename TickLabel>
void paintTicks (juce::Graphics& g, juce::Rectangle<float> bar, float step, float range, bool fromTop,
                 TickLabel&& tickLabel)
{
    // The font is put back at the end because paintSideMeter draws its readouts after the ticks
    // with the font that paint chose.
    const auto saved = g.getCurrentFont();
    g.setFont (font (9.5f));
    const auto notch = kCream.withAlpha (0.55f);

    // The step must be above zero or the loop would not end; both callers test this first. The
    // 0.01 margin keeps rounding errors in the running sum from adding a tick at the end: range 12
    // with step 3 draws 3, 6 and 9.
    for (auto u = step; u < range - 0.01f; u += step)
    {
        const auto p = juce::jlimit (0.0f, 1.0f, u / range);
        // Here u is the distance from the scale's start, which lies at the top or at the bottom
        // depending on fromTop.
        const auto ty = fromTop ? bar.getY() + p * bar.getHeight() : bar.getBottom() - p * bar.getHeight();

        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRect (juce::Rectangle<float> (bar.getX(), ty - 0.5f, bar.getWidth(), 1.0f));
        g.setColour (notch);
        g.fillRect (juce::Rectangle<float> (bar.getX() - 4.0f, ty - 0.5f, 3.0f, 1.0f));
        drawText (g, juce::String (tickLabel (u)), { bar.getX() - 25.0f, ty - 6.0f, 19.0f, 12.0f },
                  juce::Justification::centredRight);
    }

    g.setFont (saved);
}

// Expects c within -1 to 1, clamped by the callers; positive values grow up from the middle and
// negative ones down. In a 200 px bar, 0.5 fills the 50 px above the centre.
void paintCentreZero (juce::Graphics& g, juce::Rectangle<float> bar, float c)
{
    const auto h = std::abs (c) * bar.getHeight() / 2.0f;
    const auto yc = bar.getY() + bar.getHeight() / 2.0f;

    if (c >= 0.0f)
    {
        g.setColour (kCyan);
        g.fillRect (juce::Rectangle<float> (bar.getX(), yc - h, bar.getWidth(), h));
    }
    else
    {
        g.setColour (kOrange);
        g.fillRect (juce::Rectangle<float> (bar.getX(), yc, bar.getWidth(), h));
    }

    // Drawn after the fill so that the zero line stays visible at every level.
    g.setColour (kCream);
    g.fillRect (juce::Rectangle<float> (bar.getX() - 5.0f, yc - 1.0f, bar.getWidth() + 10.0f, 2.0f));
}

// Positions are in editor coordinates and angles in radians; proportion is the knob's place along
// its travel, from 0 to 1, so an arc angle is start + proportion * span.
struct KnobGeometry
{
    float cx = 0, cy = 0, trackRadius = 0, ringRadius = 0, start = 0, span = 0, proportion = 0;
};

// The same centre and radii as Look::drawRotarySlider, from the slider rectangle JUCE hands to it.
KnobGeometry knobGeometry (juce::Slider& slider)
{
    // The layout is relative to the slider, while paintOverChildren draws in the editor's
    // coordinates, hence the shift by the slider's position.
    const auto layout = slider.getLookAndFeel().getSliderLayout (slider);
    const auto s = layout.sliderBounds.translated (slider.getX(), slider.getY()).toFloat();
    const auto w = juce::jmax (s.getWidth() - 12.0f, 0.0f);
    const auto h = juce::jmax (s.getHeight() - 12.0f, 0.0f);
    const auto size = juce::jmin (w, h);
    const auto rotary = slider.getRotaryParameters();

    KnobGeometry k;
    k.cx = s.getX() + 6.0f + w / 2.0f;
    k.cy = s.getY() + 6.0f + h / 2.0f;
    k.trackRadius = size / 2.0f - 3.0f;
    // The ring lies outside the value track: an 80 px square gives size 68, a track radius of 31
    // and a ring radius of 37.5.
    k.ringRadius = size / 2.0f + 3.5f;
    k.start = rotary.startAngleRadians;
    k.span = rotary.endAngleRadians - rotary.startAngleRadians;
    // Goes through the slider's own mapping, so a skewed range still matches the place the knob
    // shows.
    k.proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    return k;
}
} // namespace

void Editor::paint (juce::Graphics& g)
{
    const auto h = getHeight();
    const auto left = juce::jmin (getWidth(), geometry::leftPanelWidth);

    g.fillAll (kBg);

    // The backdrop is outside code: whatever colour, transform, clip or font it leaves behind must
    // not reach the logo and the rest of the editor's drawing.
    if (backdrop != nullptr)
    {
        juce::Graphics::ScopedSaveState saved (g);
        backdrop (g, getLocalBounds());
    }

    // Images take the current colour's alpha as their opacity; the logo is always drawn opaque.
    g.setOpacity (1.0f);

    // The logo is fitted into the left panel with a 12 px margin; logoOffset moves its box without
    // resizing it. The jmax calls keep the box from going negative in a tiny window.
    if (logo.isValid())
        g.drawImageWithin (logo, 12, 12 + logoOffset, juce::jmax (0, left - 24), juce::jmax (0, h - 24),
                           juce::RectanglePlacement::centred);

    paintHeader (g);
    paintGrid (g);

    if (! hideMeter)
        paintBuiltInMeter (g);

    // Every side meter's readouts rely on this font, since paintSideMeter sets none for them; code
    // there that switches fonts must restore it.
    g.setColour (kCream);
    g.setFont (font (12.0f));

    for (auto& m : meters)
        paintSideMeter (g, m);

    if (overlayActive && overlayPainter != nullptr)
        overlayPainter (g, gridArea);
}

void Editor::paintHeader (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto left = juce::jmin (w, (float) geometry::leftPanelWidth);

    const auto titleFont = font (22.0f, juce::Font::bold);
    g.setColour (kCyan);
    g.setFont (titleFont);
    drawText (g, title, { left + 8.0f, 0.0f, juce::jmax (0.0f, w - left - 8.0f), juce::jmin (h, 44.0f) },
              juce::Justification::centredLeft);
    const auto titleWidth = glyphWidth (title, titleFont);

    // Read once, so the recorded value and the printed text agree even if the latency changes in
    // between.
    paintedLatency = currentLatency();

    if (paintedLatency != headerLatency)
        headerStale = true;

    g.setColour (kCream.withAlpha (0.45f));
    g.setFont (font (10.5f, juce::Font::bold));
    // The readout starts 22 px after the measured end of the title, so it moves with the title's
    // length.
    drawText (g, geometry::latencyText (paintedLatency, processor.getSampleRate()),
              { left + (float) geometry::roundHalfEven (titleWidth) + 22.0f, 15.0f, 150.0f, 14.0f },
              juce::Justification::centredLeft);
}

void Editor::paintGrid (juce::Graphics& g)
{
    if (overlayActive)
        return;

    // Leaves 6 px free at both sides of the grid: with two columns the rule runs from 196 to 392
    // in a grid from 190 to 398.
    const auto ruleWidth = (float) (columns * geometry::cellWidth - 12);

    for (auto& section : sections)
    {
        const auto top = (float) (gridTop + section.y);
        g.setColour (kCyan);
        g.setFont (font (15.0f, juce::Font::bold));
        drawText (g, section.title.toUpperCase(), { 196.0f, top, ruleWidth, 24.0f }, juce::Justification::centredLeft);
        g.setColour (kCyan.withAlpha (0.35f));
        g.fillRect (juce::Rectangle<float> (196.0f, top + 23.0f, ruleWidth, 1.0f));
    }

    for (auto& [first, last] : groups)
        paintGroup (g, first, last);
}

// Takes indices into controls; OwnedArray returns nullptr for an index out of range, which the
// check below catches. The row and height come from the first control and the right edge from the
// last, so the outline describes a group within one row.
void Editor::paintGroup (juce::Graphics& g, int first, int last)
{
    auto* f = controls[first];
    auto* l = controls[last];

    if (f == nullptr || l == nullptr)
        return;

    const auto x0 = (float) (gridLeft + f->x + 3);
    const auto y0 = (float) (gridTop + f->y - 1);
    // The outline stays 3 px inside the cells at both sides: it starts at 3 and, for a single cell
    // of 104 px, ends at 101.
    const auto width = (float) (l->x - f->x + 98);
    const auto height = (float) (f->height + 10);

    // A knob followed only by switches gets the keyhole outline that narrows behind the switches.
    auto keyhole = last > first && f->slider != nullptr;

    // Stops at the first control that isn't a plain button, which sends the group to the rounded
    // rectangle instead.
    for (int i = first + 1; keyhole && i <= last && i < controls.size(); ++i)
        keyhole = controls[i]->button != nullptr && controls[i]->slider == nullptr;

    juce::Path shape;

    if (keyhole)
    {
        const auto r = x0 + width;
        const auto b = y0 + height;
        const auto xk = (float) (gridLeft + f->x + geometry::cellWidth - 8);
        // The narrow part is placed around the middle of the height below the first 18 px. For a
        // 122 px cell that middle is at 70, so the narrow part runs from 24 to 96.
        const auto mid = (float) (gridTop + f->y + 18 + (f->height - 18) / 2);
        const auto yT = mid - 46.0f;
        const auto yB = mid + 26.0f;

        // Traced clockwise from the top left: the full height around the knob, an S-curve over 40
        // px down to the narrow part, its rounded right end, then the mirrored curve back.
        shape.startNewSubPath (x0 + 8.0f, y0);
        shape.lineTo (xk, y0);
        shape.cubicTo (xk + 20.0f, y0, xk + 20.0f, yT, xk + 40.0f, yT);
        shape.lineTo (r - 8.0f, yT);
        shape.quadraticTo (r, yT, r, yT + 8.0f);
        shape.lineTo (r, yB - 8.0f);
        shape.quadraticTo (r, yB, r - 8.0f, yB);
        shape.lineTo (xk + 40.0f, yB);
        shape.cubicTo (xk + 20.0f, yB, xk + 20.0f, b, xk, b);
        shape.lineTo (x0 + 8.0f, b);
        shape.quadraticTo (x0, b, x0, b - 8.0f);
        shape.lineTo (x0, y0 + 8.0f);
        shape.quadraticTo (x0, y0, x0 + 8.0f, y0);
        shape.closeSubPath();
    }
    else
    {
        shape.addRoundedRectangle (x0, y0, width, height, 8.0f);
    }

    g.setColour (kCyan.withAlpha (0.03f));
    g.fillPath (shape);
    g.setColour (kCyan.withAlpha (0.18f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void Editor::paintBuiltInMeter (juce::Graphics& g)
{
    const auto bar = meterArea.toFloat();

    g.setColour (kPanel);
    g.fillRoundedRectangle (bar, 4.0f);

    if (bipolarRange != nullptr)
    {
        // At least 1, so the division is defined when the callback returns zero. A level of 6 in a
        // range of 12 gives 0.5, a quarter of the bar above the centre.
        const auto s = juce::jmax (bipolarRange(), 1.0f);
        paintCentreZero (g, bar, juce::jlimit (-1.0f, 1.0f, meterLevel / s));
    }
    else
    {
        const auto v = juce::jlimit (0.0f, 1.0f, meterLevel / meterRange);
        g.setColour (kCyan);
        // The fill grows down from the top unless meterUpward is set. Level 5 in a range of 20
        // covers a quarter of the bar.
        g.fillRoundedRectangle (meterUpward ? juce::Rectangle<float> (bar.getX(), bar.getY() + (1.0f - v) * bar.getHeight(),
                                                                      bar.getWidth(), v * bar.getHeight())
                                            : juce::Rectangle<float> (bar.getX(), bar.getY(), bar.getWidth(),
                                                                      v * bar.getHeight()),
                                4.0f);

        // Ticks start at the same end as the fill, so their numbers match its edge.
        if (meterTickStep > 0.0f)
            paintTicks (g, bar, meterTickStep, meterRange, ! meterUpward,
                        [] (float u) { return geometry::roundHalfEven (u); });

        if (holdSource != nullptr)
        {
            const auto hv = holdSource();

            // Tiny hold values draw nothing, so no line sits at the empty end while the meter
            // rests.
            if (hv > 0.05f)
            {
                const auto p = juce::jlimit (0.0f, 1.0f, hv / meterRange);
                const auto y = meterUpward ? bar.getBottom() - p * bar.getHeight() : bar.getY() + p * bar.getHeight();
                g.setColour (kOrange);
                g.fillRect (juce::Rectangle<float> (bar.getX() - 3.0f, y - 1.0f, bar.getWidth() + 6.0f, 2.0f));
            }
        }
    }

    const auto readout = geometry::builtInReadout (meterLevel, brand, infoText);
    const auto boxWidth = juce::jmax (bar.getWidth() + 48.0f, 0.0f);

    g.setColour (kCream);
    g.setFont (font (12.0f));
    drawText (g, readout.lower, { bar.getX() - 24.0f, bar.getBottom() + 2.0f, boxWidth, 16.0f },
              juce::Justification::centred);
    drawText (g, readout.upper, { bar.getX() - 24.0f, bar.getY() - 18.0f, boxWidth, 16.0f },
              juce::Justification::centred);
}

void Editor::paintSideMeter (juce::Graphics& g, const Meter& m)
{
    const auto bar = m.bounds.toFloat();
    const auto k = m.maxValue - m.minValue;
    // Maps minValue to 0 and maxValue to 1, so the two must differ: with -60 to 0, a value of -15
    // gives 45 / 60 = 0.75.
    const auto normalise = [&] (float value) { return juce::jlimit (0.0f, 1.0f, (value - m.minValue) / k); };

    g.setColour (kPanel);
    g.fillRoundedRectangle (bar, 4.0f);

    // Read once, so the bar and the default readout show the same value. The callback is called
    // without a check and must be set.
    const auto v = m.value();

    if (m.centreZero)
    {
        // This form scales by maxValue alone, so a marker, which goes through normalise, shares
        // its centre only when minValue is -maxValue.
        paintCentreZero (g, bar, juce::jlimit (-1.0f, 1.0f, v / m.maxValue));
    }
    else
    {
        if (m.band != nullptr)
        {
            // The lower limit comes first: y grows downwards, so ya - yb is a positive height only
            // when a is not above b.
            const auto [a, b] = m.band();
            const auto ya = bar.getBottom() - normalise (a) * bar.getHeight();
            const auto yb = bar.getBottom() - normalise (b) * bar.getHeight();

            g.setColour (kCream.withAlpha (0.1f));
            g.fillRect (juce::Rectangle<float> (bar.getX(), yb, bar.getWidth(), ya - yb));
            g.setColour (kCream.withAlpha (0.45f));
            g.fillRect (juce::Rectangle<float> (bar.getX() - 4.0f, yb, 3.0f, ya - yb));
            g.fillRect (juce::Rectangle<float> (bar.getRight() + 1.0f, yb, 3.0f, ya - yb));

            if (m.caption.isNotEmpty())
            {
                // The caption's line marks the upper limit of the band, and the text sits left of
                // the bar at the same height.
                g.fillRect (juce::Rectangle<float> (bar.getX() - 8.0f, yb - 1.0f, bar.getWidth() + 16.0f, 2.0f));
                const auto saved = g.getCurrentFont();
                g.setColour (kCream.withAlpha (0.8f));
                g.setFont (font (10.5f, juce::Font::bold));
                drawText (g, m.caption, { bar.getX() - 44.0f, yb - 7.0f, 33.0f, 14.0f },
                          juce::Justification::centredRight);
                g.setFont (saved);
            }
        }

        g.setColour (m.alert != nullptr && m.alert() ? kOrange : kCyan);
        const auto n = normalise (v);
        g.fillRoundedRectangle (m.fillsDown ? juce::Rectangle<float> (bar.getX(), bar.getY(), bar.getWidth(),
                                                                      n * bar.getHeight())
                                            : juce::Rectangle<float> (bar.getX(), bar.getY() + (1.0f - n) * bar.getHeight(),
                                                                      bar.getWidth(), n * bar.getHeight()),
                                4.0f);

        // Ticks count from minValue, so it is added back for the printed number: with a minimum of
        // -60, the tick at u = 20 reads -40.
        if (m.tickStep > 0.0f)
            paintTicks (g, bar, m.tickStep, k, m.fillsDown,
                        [&m] (float u) { return geometry::roundHalfEven (m.minValue + u); });
    }

    if (m.marker != nullptr)
    {
        g.setColour (m.tickStep > 0.0f ? kOrange : kCream);
        const auto ym = bar.getBottom() - normalise (m.marker()) * bar.getHeight();
        // A draggable meter gets a larger handle.
        const auto [mh, o] = m.onDrag != nullptr ? std::pair (4.0f, 9.0f) : std::pair (2.0f, 5.0f);
        g.fillRoundedRectangle ({ bar.getX() - o, ym - mh / 2.0f, bar.getWidth() + 2.0f * o, mh }, 1.5f);
    }

    // Without a text callback the readout prints the unclamped value, which may lie beyond what
    // the bar can show.
    const auto readout = geometry::sideMeterReadout (m.text != nullptr ? m.text() : geometry::oneDecimal (v) + " dB", m.name);
    const auto boxWidth = juce::jmax (bar.getWidth() + 52.0f, 0.0f);

    g.setColour (kCream);
    drawText (g, readout.lower, { bar.getX() - 26.0f, bar.getBottom() + 2.0f, boxWidth, 16.0f },
              juce::Justification::centred);
    drawText (g, readout.upper, { bar.getX() - 26.0f, bar.getY() - 18.0f, boxWidth, 16.0f },
              juce::Justification::centred);
}

void Editor::paintOverChildren (juce::Graphics& g)
{
    if (overlayActive)
        return;

    // Visits every visible knob with this ID. The smoothing happens inside draw, so a level stands
    // still while its knob is hidden.
    auto forEachKnob = [this] (const juce::String& id, auto&& draw)
    {
        for (auto* c : controls)
            if (c->id == id && c->slider != nullptr && c->slider->isVisible())
                draw (*c->slider, knobGeometry (*c->slider));
    };

    for (auto& t : knobThresholds)
    {
        forEachKnob (t.id, [&] (juce::Slider&, const KnobGeometry& k)
        {
            const auto v = juce::jlimit (0.0f, 1.0f, t.source());
            // Rises at once and closes 15 percent of the gap on each paint when falling: from 1
            // towards 0 it passes 0.85 and 0.7225.
            t.shown = v > t.shown ? v : 0.85f * t.shown + 0.15f * v;

            if (t.shown <= 0.004f)
                return;

            // The level is measured back from the end of the travel. With shown at 0.4 and the
            // knob at 0.8, q is 0.6: orange covers 0.6 to 0.8, the part the knob reaches past q,
            // and cream covers 0.8 to 1.
            const auto q = 1.0f - t.shown;
            const auto m = juce::jmax (k.proportion, q);

            if (m < 0.999f)
            {
                g.setColour (kCream.withAlpha (0.55f));
                strokeArc (g, k.cx, k.cy, k.trackRadius, k.start + m * k.span, k.start + k.span, 5.0f);
            }

            if (k.proportion > q + 0.004f)
            {
                g.setColour (kOrange);
                strokeArc (g, k.cx, k.cy, k.trackRadius, k.start + q * k.span, k.start + k.proportion * k.span, 5.0f);
            }
        });
    }

    for (auto& l : knobLevels)
    {
        forEachKnob (l.id, [&] (juce::Slider& slider, const KnobGeometry& k)
        {
            // This source speaks the slider's own units, unlike the 0 to 1 of the thresholds, so
            // it is clamped to the slider's range before being mapped to its travel.
            const auto lv = juce::jlimit ((float) slider.getMinimum(), (float) slider.getMaximum(), l.source());
            const auto pl = (float) slider.valueToProportionOfLength (lv);
            // Falls by a fixed 0.02 of the travel per paint, about 50 paints from full to empty,
            // and jmax stops it at the current level.
            l.shown = pl > l.shown ? pl : juce::jmax (l.shown - 0.02f, pl);

            if (l.shown < 0.004f)
                return;

            g.setColour (kCream.withAlpha (0.6f));
            strokeArc (g, k.cx, k.cy, k.ringRadius, k.start, k.start + juce::jmin (k.proportion, l.shown) * k.span, 3.0f);

            // Only the part beyond the knob's setting turns orange: with the knob at 0.5 and the
            // level at 0.7, cream covers 0 to 0.5 and orange 0.5 to 0.7.
            if (l.shown > k.proportion + 0.004f)
            {
                g.setColour (kOrange);
                strokeArc (g, k.cx, k.cy, k.ringRadius, k.start + k.proportion * k.span, k.start + l.shown * k.span, 3.0f);
            }
        });
    }

    for (auto& km : knobMeters)
    {
        forEachKnob (km.id, [&] (juce::Slider&, const KnobGeometry& k)
        {
            // The source is divided by fullScale, which must not be zero, so a value of fullScale
            // fills the ring.
            const auto v = juce::jlimit (0.0f, 1.0f, km.source() / km.fullScale);
            km.shown = v > km.shown ? v : 0.8f * km.shown + 0.2f * v;

            // The dim track is drawn even at level zero, so the ring stays visible at rest.
            g.setColour (kPanel.brighter (0.12f));
            strokeArc (g, k.cx, k.cy, k.ringRadius, k.start, k.start + k.span, 2.5f);

            if (km.shown > 0.004f)
            {
                g.setColour (kOrange);
                // Grows backwards from the end of the travel: a shown level of 0.25 lights the
                // last quarter of the ring.
                strokeArc (g, k.cx, k.cy, k.ringRadius, k.start + k.span - km.shown * k.span, k.start + k.span, 2.5f);
            }
        });
    }
}
} // namespace mv
