// mv::Editor painting: header readouts, the built-in meter, group panels, side meters, overlays and
// knob overlays, checked on rendered images by geometry and colour (and on the strings paint builds).

#include "MvTestSupport.h"

using namespace mvtest;

namespace
{
constexpr int meterX = 630, meterY = 66, meterH = 618; // the product editor's built-in meter bar

/** Rows of one pixel column that differ from the background, merged into runs: (first row, last row). */
std::vector<std::pair<int, int>> runsInColumn (const juce::Image& image, int x, int y0, int y1, juce::Colour bg)
{
    std::vector<std::pair<int, int>> runs;

    for (int y = y0; y < y1; ++y)
    {
        if (near (image.getPixelAt (x, y), bg, 6))
            continue;

        if (! runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.push_back ({ y, y });
    }

    return runs;
}

struct ProductEditor
{
    ProductEditor()
    {
        p.setRateAndBufferSizeDetails (48000.0, 512);
        e = makeProductEditor (p);
        e->stopTimer();
    }

    LumbraProcessor p;
    std::unique_ptr<mv::Editor> e;
};
} // namespace

TEST (MvPaint, LatencyReadoutTexts)
{
    struct Case { int samples; double rate; const char* text; };
    const Case cases[] {
        { 0, 48000.0, "ZERO LATENCY" },     { -5, 48000.0, "ZERO LATENCY" },
        { 128, 48000.0, "LATENCY 2.7 ms" }, { 1024, 48000.0, "LATENCY 21 ms" },
        { 2047, 48000.0, "LATENCY 43 ms" }, { 4095, 96000.0, "LATENCY 43 ms" },
        { 128, 0.0, "LATENCY 0.0 ms" },     { 480, 48000.0, "LATENCY 10 ms" },
        { 1200, 48000.0, "LATENCY 25 ms" }, // 25.0 exactly
    };

    for (auto& c : cases)
        EXPECT_EQ (mv::geometry::latencyText (c.samples, c.rate), c.text) << c.samples << " at " << c.rate;

    EXPECT_EQ (mv::geometry::roundHalfEven (22.5), 22);
    EXPECT_EQ (mv::geometry::roundHalfEven (23.5), 24);
}

TEST (MvPaint, MeterReadoutLines)
{
    auto readout = mv::geometry::builtInReadout (6.0f, "MV", {});
    EXPECT_EQ (readout.upper, "-6.0 dB");
    EXPECT_EQ (readout.lower, "MV");

    readout = mv::geometry::builtInReadout (6.0f, "MV", [] { return juce::String ("a\nb\nc"); });
    EXPECT_EQ (readout.upper, "a");
    EXPECT_EQ (readout.lower, "b\nc"); // only the first break splits

    readout = mv::geometry::builtInReadout (6.0f, "MV", [] { return juce::String ("only"); });
    EXPECT_EQ (readout.upper, "only");
    EXPECT_EQ (readout.lower, "MV");

    readout = mv::geometry::sideMeterReadout ("-3.5 dB", "GR");
    EXPECT_EQ (readout.upper, "-3.5 dB");
    EXPECT_EQ (readout.lower, "GR");
    readout = mv::geometry::sideMeterReadout ("12\nHz\nx", "GR");
    EXPECT_EQ (readout.upper, "12");
    EXPECT_EQ (readout.lower, "Hz\nx");
}

TEST (MvPaint, ReadingsThatRoundToZeroHaveNoSign)
{
    struct Case { double value; const char* text; };
    const Case cases[] {
        { 0.0, "0.0" },    { -0.0, "0.0" },   { -0.04, "0.0" },  { 0.04, "0.0" },  { -0.0001, "0.0" },
        { -0.06, "-0.1" }, { 0.06, "0.1" },   { -8.0, "-8.0" },  { 12.34, "12.3" }, { -12.34, "-12.3" },
    };

    for (auto& c : cases)
        EXPECT_EQ (mv::geometry::oneDecimal (c.value), c.text) << c.value;

    // The built-in meter at rest, or falling back to rest, reads 0.0 dB above its bar.
    for (auto level : { 0.0f, -0.0f, 0.01f, 0.049f })
        EXPECT_EQ (mv::geometry::builtInReadout (level, "MV", {}).upper, "0.0 dB") << level;

    EXPECT_EQ (mv::geometry::builtInReadout (0.06f, "MV", {}).upper, "-0.1 dB");
}

TEST (MvPaint, HeaderTitleLatencyAndLogo)
{
    assertTypefaceFound();
    ProductEditor f;
    f.p.setLatencySamples (1024);
    const auto image = render (*f.e);
    EXPECT_EQ (f.e->paintedLatency, 1024);

    // The title is cyan, left-aligned 8 px right of the logo panel.
    const auto titleBox = boundsOfColour (image, { 190, 0, 300, 44 }, mv::kCyan, 60);
    EXPECT_NEAR (titleBox.getX(), 198, 3);

    // The latency readout starts 22 px after the title's glyph box; nothing lies between.
    const auto tw = juce::roundToInt (mv::glyphWidth ("Title", mv::font (22.0f, juce::Font::bold)));
    const auto readoutX = 190 + tw + 22;
    EXPECT_TRUE (anyPixelOff (image, { readoutX, 15, 150, 14 }, mv::kBg));
    EXPECT_FALSE (anyPixelOff (image, { titleBox.getRight() + 2, 0, readoutX - titleBox.getRight() - 3, 44 }, mv::kBg, 6));

    // The logo fills a 166-pixel square at (12, 272), centred in its box.
    const auto logo = boundsOfColour (image, { 0, 48, 190, 662 }, mv::kBg, 6);
    EXPECT_TRUE (anyPixelOff (image, { 12, 272, 166, 166 }, mv::kBg, 6));
    EXPECT_FALSE (anyPixelOff (image, { 0, 48, 190, 220 }, mv::kBg, 6));
    EXPECT_FALSE (anyPixelOff (image, { 0, 445, 190, 265 }, mv::kBg, 6));
    ignoreUnused (logo);
}

TEST (MvPaint, BuiltInMeterBarHangsFromTheTop)
{
    struct Case { float level; bool upward; int cyanRow, panelRow; };
    const Case cases[] {
        { 9.0f, false, meterY + 100, meterY + 500 },
        { 9.0f, true, meterY + 500, meterY + 100 },
        { 18.0f, false, meterY + meterH - 6, -1 },
        { 40.0f, true, meterY + 6, -1 },
        { -4.0f, false, -1, meterY + 6 },
    };

    ProductEditor f;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        f.e->meterLevel = c.level;
        f.e->meterUpward = c.upward;
        const auto image = render (*f.e);
        const auto x = meterX + 11;

        if (c.cyanRow >= 0)
        {
            EXPECT_EQ (image.getPixelAt (x, c.cyanRow), mv::kCyan);
        }

        if (c.panelRow >= 0)
        {
            EXPECT_EQ (image.getPixelAt (x, c.panelRow), mv::kPanel);
        }

        if (c.level < 0.0f)
        {
            EXPECT_EQ (countNear (image, f.e->meterArea, mv::kCyan, 30), 0);
        }
    }
}

TEST (MvPaint, MeterTicksStopShortOfFullScale)
{
    struct Case { float step; bool upward; std::vector<int> rows; };
    const Case cases[] {
        { 3.0f, false, { 169, 272, 375, 478, 581 } },
        { 3.0f, true, { 581, 478, 375, 272, 169 } },
        { 18.0f, false, {} },
        { 0.0f, false, {} },
        { 5.0f, false, { 237, 409, 580 } }, // 5, 10 and 15 of 18
    };

    ProductEditor f;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        f.e->meterTickStep = c.step;
        f.e->meterUpward = c.upward;
        const auto image = render (*f.e);
        const auto runs = runsInColumn (image, meterX - 3, meterY, meterY + meterH, mv::kBg);

        std::vector<int> rows;

        for (auto& r : runs)
            rows.push_back ((r.first + r.second + 1) / 2);

        std::sort (rows.begin(), rows.end());
        auto expected = c.rows;
        std::sort (expected.begin(), expected.end());
        ASSERT_EQ (rows.size(), expected.size());

        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_NEAR (rows[i], expected[i], 1);

        // Each tick has its number to the left of the notch.
        if (! expected.empty())
        {
            EXPECT_TRUE (anyPixelOff (image, { meterX - 25, expected[0] - 6, 19, 12 }, mv::kBg, 30));
        }
    }
}

TEST (MvPaint, HoldMarker)
{
    struct Case { float hold; bool upward; int row; };
    const Case cases[] {
        { 9.0f, false, 375 }, { 9.0f, true, 375 }, { 3.0f, false, 169 }, { 3.0f, true, 581 },
        { 30.0f, false, 684 }, { 0.05f, false, -1 }, { 0.0f, false, -1 }, { 0.06f, false, 68 },
    };

    ProductEditor f;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.hold);
        f.e->holdSource = [&c] { return c.hold; };
        f.e->meterUpward = c.upward;
        const auto image = render (*f.e);
        const auto marker = boundsOfColour (image, { meterX - 4, meterY - 2, 30, meterH + 4 }, mv::kOrange, 20);

        if (c.row < 0)
        {
            EXPECT_TRUE (marker.isEmpty());
            continue;
        }

        EXPECT_NEAR (marker.getCentreY(), c.row, 1);
        EXPECT_EQ (marker.getX(), meterX - 3);
        EXPECT_EQ (marker.getRight(), meterX + 22 + 3);
        EXPECT_LE (marker.getHeight(), 3);
    }
}

TEST (MvPaint, CentreZeroMeter)
{
    struct Case { float range, level; int orangeRow, cyanRow, panelRow; };
    const Case cases[] {
        { 4.0f, -8.0f, 680, -1, 300 },     // -2 x range: orange down to the bottom
        { 4.0f, -2.0f, 500, -1, 600 },     // a quarter of the bar below the centre
        { 0.5f, -2.0f, 680, -1, -1 },      // ranges below 1 count as 1
        { 0.5f, 0.5f, -1, 300, 200 },      // half of the upper half
        { 4.0f, 0.0f, -1, -1, 200 },
    };

    ProductEditor f;
    f.e->holdSource = [] { return 9.0f; }; // not drawn in this mode
    f.e->meterTickStep = 3.0f;             // nor are ticks

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        f.e->bipolarRange = [&c] { return c.range; };
        f.e->meterLevel = c.level;
        const auto image = render (*f.e);
        const auto x = meterX + 11;

        if (c.orangeRow >= 0)
        {
            EXPECT_EQ (image.getPixelAt (x, c.orangeRow), mv::kOrange);
        }

        if (c.cyanRow >= 0)
        {
            EXPECT_EQ (image.getPixelAt (x, c.cyanRow), mv::kCyan);
        }

        if (c.panelRow >= 0)
        {
            EXPECT_EQ (image.getPixelAt (x, c.panelRow), mv::kPanel);
        }

        // The zero mark crosses the bar's centre, 5 px beyond each side.
        EXPECT_EQ (image.getPixelAt (meterX - 4, meterY + meterH / 2), mv::kCream);
        EXPECT_EQ (image.getPixelAt (meterX + 22 + 4, meterY + meterH / 2 - 1), mv::kCream);
        EXPECT_TRUE (runsInColumn (image, meterX - 3, meterY, meterY + meterH / 2 - 2, mv::kBg).empty());
        EXPECT_EQ (countNear (image, { meterX - 4, meterY, 30, meterH }, mv::kOrange, 20) > 0, c.orangeRow >= 0);
    }
}

TEST (MvPaint, KeyholeOrRoundedGroupPanels)
{
    // A group of a knob and a switch: the keyhole narrows to a band at rows 72..144 in the second cell.
    struct Case { juce::StringArray layout; bool keyhole; int right = 395; };
    const Case cases[] {
        { { "[a>link", "two]" }, true },
        { { "[a", "two]" }, true },
        { { "[a", "b]" }, false },        // a later member has a knob
        { { "[a", "~xyz]" }, true },
        { { "[two", "tri]" }, false },    // the first member has no knob
        { { "[a", "=two]" }, false },     // a combo box has no button
        { { "[a]", "two" }, false, 291 }, // a group of one
    };

    TestProcessor p;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.layout.joinIntoString (" "));
        auto e = makeEditor (p, p.apvts, c.layout);
        e->stopTimer();
        const auto image = render (*e);

        // Right edge of the panel above the band, and the band's upper edge (y 72).
        const auto rightEdgeHigh = anyPixelOff (image, { c.right - 1, 58, 3, 6 }, mv::kBg, 6);
        const auto bandTop = anyPixelOff (image, { 350, 71, 20, 3 }, mv::kBg, 6)
                             && ! anyPixelOff (image, { 350, 66, 20, 3 }, mv::kBg, 6);
        const auto knobCellLeft = anyPixelOff (image, { 192, 100, 3, 40 }, mv::kBg, 6);

        EXPECT_EQ (rightEdgeHigh, ! c.keyhole);
        EXPECT_EQ (bandTop, c.keyhole);
        EXPECT_TRUE (knobCellLeft); // both shapes run down the first cell's left side

        // The panel's stroke is faint cyan over the background.
        const auto edge = image.getPixelAt (193, 120);
        EXPECT_GT (edge.getGreen(), mv::kBg.getGreen() + 15);
    }
}

TEST (MvPaint, SectionHeadingsAndRules)
{
    ProductEditor f;
    const auto image = render (*f.e);

    for (auto top : { 0, 166, 332, 498 })
    {
        SCOPED_TRACE (top);
        const auto y = 48 + top;
        EXPECT_GT (countNear (image, { 196, y, 120, 23 }, mv::kCyan, 60), 20);  // the heading text
        EXPECT_TRUE (near (image.getPixelAt (400, y + 23), mv::kBg.interpolatedWith (mv::kCyan, 0.35f), 8));
        EXPECT_EQ (image.getPixelAt (196 + 404, y + 23), mv::kBg); // the rule ends at columns x 104 - 12
    }
}

TEST (MvPaint, OverlayTakesTheGridAndSilencesOverlays)
{
    ProductEditor f;
    std::vector<juce::Rectangle<int>> painted;
    f.e->overlayPainter = [&] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        painted.push_back (area);
        g.setColour (juce::Colours::red);
        g.fillRect (area.removeFromBottom (10));
    };
    int overlaySources = 0;
    f.e->knobMeters.push_back ({ "below", [&] { ++overlaySources; return 1.0f; }, 1.0f, 0.0f });
    f.e->groups.push_back ({ 0, 0 });
    f.e->meters.push_back ({});
    f.e->meters.back().value = [] { return 0.5f; };
    f.e->resized();

    // Inactive: the knob meter is drawn, the overlay is not.
    auto image = render (*f.e);
    EXPECT_TRUE (painted.empty());
    EXPECT_GT (overlaySources, 0);
    EXPECT_GT (countNear (image, f.e->controls[1]->slider->getBounds().expanded (6), mv::kOrange, 20), 20);

    f.e->overlayActive = true;
    overlaySources = 0;
    image = render (*f.e);
    ASSERT_EQ (painted.size(), 1u);
    EXPECT_EQ (painted[0], f.e->gridArea);
    EXPECT_EQ (image.getPixelAt (300, f.e->gridArea.getBottom() - 5), juce::Colours::red); // painted last
    EXPECT_EQ (overlaySources, 0);
    EXPECT_EQ (countNear (image, { 196, 48, 120, 23 }, mv::kCyan, 60), 0); // no headings
    EXPECT_FALSE (anyPixelOff (image, { 192, 40, 2, 20 }, mv::kBg, 6));    // no group panel

    // Meters still show: the side meter's half-full bar and the built-in meter's panel.
    const auto bar = f.e->meters[0].bounds;
    EXPECT_EQ (image.getPixelAt (bar.getCentreX(), bar.getBottom() - 10), mv::kCyan);
    EXPECT_EQ (image.getPixelAt (bar.getCentreX(), bar.getY() + 10), mv::kPanel);
    EXPECT_EQ (image.getPixelAt (f.e->meterArea.getCentreX(), f.e->meterArea.getCentreY()), mv::kPanel);

    // paintOverChildren alone draws nothing.
    juce::Image blank (juce::Image::ARGB, f.e->getWidth(), f.e->getHeight(), true);
    juce::Graphics g (blank);
    f.e->paintOverChildren (g);
    EXPECT_FALSE (anyPixelOff (blank, blank.getBounds(), juce::Colours::transparentBlack, 0));
}

TEST (MvPaint, SideMeterBarsMarkersAndBands)
{
    ProductEditor f;
    auto& m = f.e->meters.emplace_back();
    float value = -6.0f;
    m.value = [&] { return value; };
    m.minValue = -12.0f;
    m.maxValue = 0.0f;
    f.e->resized();
    const auto bar = m.bounds;
    const auto x = bar.getCentreX();
    const auto quarterUp = bar.getBottom() - bar.getHeight() / 4;
    const auto quarterDown = bar.getY() + bar.getHeight() / 4;

    auto image = render (*f.e);
    EXPECT_EQ (image.getPixelAt (x, quarterUp), mv::kCyan);
    EXPECT_EQ (image.getPixelAt (x, quarterDown), mv::kPanel);

    m.fillsDown = true;
    m.alert = [] { return true; };
    image = render (*f.e);
    EXPECT_EQ (image.getPixelAt (x, quarterDown), mv::kOrange);
    EXPECT_EQ (image.getPixelAt (x, quarterUp), mv::kPanel);

    // The marker is measured from the bottom even for a bar that fills down; a drag handle is larger.
    m.alert = nullptr;
    value = -12.0f;
    m.marker = [] { return -3.0f; };
    image = render (*f.e);
    auto marker = boundsOfColour (image, bar.expanded (12, 0), mv::kCream, 20);
    EXPECT_NEAR (marker.getCentreY(), bar.getBottom() - bar.getHeight() * 3 / 4, 1);
    EXPECT_NEAR (marker.getX(), bar.getX() - 5, 1); // its rounded ends blur the outer column
    EXPECT_LE (marker.getHeight(), 3);

    m.onDrag = [] (float) {};
    m.tickStep = 100.0f; // no ticks fit, but a positive step turns the marker orange
    image = render (*f.e);
    marker = boundsOfColour (image, bar.expanded (12, 0), mv::kOrange, 20);
    EXPECT_NEAR (marker.getX(), bar.getX() - 9, 1);
    EXPECT_NEAR (marker.getHeight(), 4, 1);

    // A band shades its range between two brackets.
    m.marker = nullptr;
    m.band = [] { return std::pair (-9.0f, -6.0f); };
    image = render (*f.e);
    const auto bandMid = bar.getBottom() - bar.getHeight() * 5 / 12;
    EXPECT_TRUE (near (image.getPixelAt (x, bandMid), mv::kPanel.interpolatedWith (mv::kCream, 0.1f), 6));
    EXPECT_TRUE (near (image.getPixelAt (bar.getX() - 3, bandMid), mv::kBg.interpolatedWith (mv::kCream, 0.45f), 8));
    EXPECT_TRUE (near (image.getPixelAt (bar.getRight() + 2, bandMid), mv::kBg.interpolatedWith (mv::kCream, 0.45f), 8));
    EXPECT_EQ (image.getPixelAt (bar.getX() - 3, bar.getBottom() - bar.getHeight() / 8), mv::kBg);
}

TEST (MvPaint, KnobOverlaySmoothing)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "a", "b" });
    e->stopTimer();
    float level = 10.0f;
    float amount = 1.0f;
    e->knobLevels.push_back ({ "a", [&] { return level; }, 0.0f });
    e->knobThresholds.push_back ({ "b", [&] { return amount; }, 0.0f });
    e->knobMeters.push_back ({ "b", [&] { return amount * 4.0f; }, 4.0f, 0.0f });

    juce::Image image (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
    auto paintOnce = [&] { juce::Graphics g (image); e->paintOverChildren (g); };

    paintOnce();
    EXPECT_FLOAT_EQ (e->knobLevels[0].shown, 1.0f);
    EXPECT_FLOAT_EQ (e->knobThresholds[0].shown, 1.0f);
    EXPECT_FLOAT_EQ (e->knobMeters[0].shown, 1.0f);

    level = -5.0f; // clamped to the knob's minimum
    amount = 0.0f;
    paintOnce();
    EXPECT_NEAR (e->knobLevels[0].shown, 0.98f, 1.0e-6f);
    EXPECT_NEAR (e->knobThresholds[0].shown, 0.85f, 1.0e-6f);
    EXPECT_NEAR (e->knobMeters[0].shown, 0.8f, 1.0e-6f);

    for (int i = 2; i < 50; ++i)
        paintOnce();

    EXPECT_GT (e->knobLevels[0].shown, 0.004f); // 49 paints: still falling
    paintOnce();
    EXPECT_LT (e->knobLevels[0].shown, 0.004f); // the 50th brings it home

    // Hidden knobs get no overlay and keep their values.
    e->knobLevels[0].shown = 0.5f;
    e->controls[0]->slider->setVisible (false);
    paintOnce();
    EXPECT_FLOAT_EQ (e->knobLevels[0].shown, 0.5f);
}

TEST (MvPaint, KnobOverlaysDrawAroundTheKnob)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "a", "b", "c" });
    e->stopTimer();
    setReal (p.apvts, "b", 10.0f);                                               // the knob at the top of its travel
    e->knobMeters.push_back ({ "a", [] { return 1.0f; }, 1.0f, 0.0f });       // a full orange ring
    e->knobThresholds.push_back ({ "b", [] { return 0.25f; }, 0.0f });        // the last quarter, reached: orange
    e->knobLevels.push_back ({ "c", [] { return 10.0f; }, 0.0f });            // level above the value: orange

    const auto image = render (*e);
    auto* a = e->controls[0]->slider.get();
    const auto layout = a->getLookAndFeel().getSliderLayout (*a).sliderBounds.translated (a->getX(), a->getY());
    const auto size = juce::jmin (layout.getWidth(), layout.getHeight()) - 12;
    const auto cx = layout.getX() + 6 + (layout.getWidth() - 12) / 2;
    const auto cy = layout.getY() + 6 + (layout.getHeight() - 12) / 2;
    const auto ringR = size / 2.0f + 3.5f;

    // At 12 o'clock the meter ring runs just outside the knob's own track; the bottom gap stays dark.
    EXPECT_TRUE (near (image.getPixelAt (cx, juce::roundToInt (cy - ringR)), mv::kOrange, 40));
    EXPECT_FALSE (near (image.getPixelAt (cx, juce::roundToInt (cy + ringR)), mv::kOrange, 40));
    EXPECT_FALSE (near (image.getPixelAt (cx, juce::roundToInt (cy - ringR + 5)), mv::kOrange, 40));
    EXPECT_GT (countNear (image, e->controls[1]->slider->getBounds(), mv::kOrange, 20), 20);
    EXPECT_GT (countNear (image, e->controls[2]->slider->getBounds().expanded (6), mv::kOrange, 20), 20);
}

TEST (MvPaint, BackdropHookPaintsBehindEverything)
{
    ProductEditor f;
    std::vector<juce::Rectangle<int>> areas;
    f.e->backdrop = [&] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        areas.push_back (area);
        g.fillAll (juce::Colours::darkred);
    };

    const auto image = render (*f.e);
    ASSERT_EQ (areas.size(), 1u);
    EXPECT_EQ (areas[0], f.e->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (3, 3), juce::Colours::darkred);
    EXPECT_EQ (image.getPixelAt (f.e->meterArea.getCentreX(), f.e->meterArea.getBottom() - 3), mv::kPanel);
    EXPECT_GT (countNear (image, { 190, 0, 300, 44 }, mv::kCyan, 60), 20); // the title on top
}

TEST (MvPaint, BackdropStateDoesNotLeakIntoTheEditorsDrawing)
{
    // Whatever drawing state a backdrop leaves behind, the logo stays opaque and everything after it
    // lands where it would without a backdrop.
    struct Case { const char* name; std::function<void (juce::Graphics&)> mess; };
    const Case cases[] {
        { "translucent colour", [] (juce::Graphics& g) { g.setColour (juce::Colours::white.withAlpha (0.2f)); } },
        { "opacity only", [] (juce::Graphics& g) { g.setOpacity (0.3f); } },
        { "moved origin", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (40.0f, 30.0f)); } },
        { "clipped", [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 60, 60); } },
        { "large font", [] (juce::Graphics& g) { g.setFont (mv::font (40.0f, juce::Font::bold)); } },
    };

    ProductEditor f;
    f.e->holdSource = [] { return 6.0f; };
    f.e->meterTickStep = 3.0f;
    f.e->meterLevel = 9.0f;
    const auto plain = render (*f.e);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int calls = 0;
        f.e->backdrop = [&] (juce::Graphics& g, juce::Rectangle<int>) { ++calls; c.mess (g); };
        const auto image = render (*f.e);
        ASSERT_EQ (calls, 1);

        int differing = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                differing += image.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0);
    }
}
