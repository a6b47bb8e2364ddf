// The live low-band screen: its geometry, mappings, texts, the readout's hold and fall, and what
// lands where on a rendered picture when the processor publishes given values.

#include "plugin/LumbraScreen.h"
#include "MvTestSupport.h"
#include "mv/Palette.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kWidth = 676;
constexpr int kHeight = 200;

// The graph of a 676 x 200 screen.
const juce::Rectangle<float> kGraph { 26.0f, 44.0f, 624.0f, 138.0f };

void setParam (LumbraProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::Image render (LumbraScreen& screen, int w = kWidth, int h = kHeight)
{
    screen.setSize (w, h);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, w), juce::jmax (1, h), true);
    juce::Graphics g (image);
    screen.paint (g);
    return image;
}

/** The smallest rectangle holding every pixel that differs between two pictures of one size,
    looking only inside a region when one is given. */
juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> within = {})
{
    if (within.isEmpty())
        within = a.getBounds();

    juce::Rectangle<int> area;
    bool any = false;

    for (int y = within.getY(); y < within.getBottom(); ++y)
        for (int x = within.getX(); x < within.getRight(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                area = any ? area.getUnion (pixel) : pixel;
                any = true;
            }

    return area;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return differingArea (a, b).isEmpty();
}

/** What a pixel of the panel becomes when a colour is filled over it. */
juce::Colour overPanel (juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    g.setColour (mv::kPanel.withAlpha (0.75f));
    g.fillAll();
    g.setColour (c);
    g.fillAll();
    return image.getPixelAt (0, 0);
}

/** A processor at rest with a silent history, and a screen on it whose clock the test drives. */
struct ScreenTest : ::testing::Test
{
    void SetUp() override
    {
        processor.levelInHistory.fill (-120.0f);
        processor.levelOutHistory.fill (-120.0f);
        processor.grHistory.fill (0.0f);
        screen.clock = [this] { return nowMs; };
    }

    LumbraProcessor processor;
    LumbraScreen screen { processor };
    double nowMs = 10000.0;
};
} // namespace

TEST (ScreenGeometry, PanelRowAndGraphForSizes)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> panel, row, graph;
    };

    const Case cases[] {
        { 676, 200, { 10, 6, 656, 188 }, { 26, 18, 624, 20 }, { 26, 44, 624, 138 } },
        { 52, 200, { 10, 6, 32, 188 }, { 26, 18, 0, 20 }, { 26, 44, 0, 138 } },
        { 40, 200, { 10, 6, 20, 188 }, { 26, 18, 0, 20 }, { 26, 44, 0, 138 } },
        { 676, 40, { 10, 6, 656, 28 }, { 26, 18, 624, 4 }, { 26, 22, 624, 0 } },
        { 676, 60, { 10, 6, 656, 48 }, { 26, 18, 624, 20 }, { 26, 42, 624, 0 } }, // only 4 px left for the gap
        { 0, 0, { 10, 6, 0, 0 }, { 26, 18, 0, 0 }, { 26, 18, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto geo = LumbraScreen::geometryFor (c.w, c.h);
        EXPECT_EQ (geo.panel, c.panel);
        EXPECT_EQ (geo.row, c.row);
        EXPECT_EQ (geo.graph, c.graph);
    }
}

TEST (ScreenMapping, LevelsClampToTheGraphEdges)
{
    const std::pair<float, float> cases[] {
        { 6.0f, 44.0f },     // top edge
        { 20.0f, 44.0f },    // louder than the top still sits on it
        { 0.0f, 61.25f },    // 0 dB at one eighth of the height
        { -12.0f, 95.75f },  // on the grid line labelled -12 dB
        { -18.0f, 113.0f },  // the middle
        { -42.0f, 182.0f },  // bottom edge
        { -120.0f, 182.0f }, // silence
    };

    for (auto [dB, y] : cases)
        EXPECT_FLOAT_EQ (LumbraScreen::yOf (dB, kGraph), y) << dB << " dB";
}

TEST (ScreenMapping, GainReductionDepthStopsAtThirtyPercent)
{
    const std::pair<float, float> cases[] {
        { 0.0f, 0.0f }, { 3.0f, 10.35f }, { 6.0f, 20.7f }, { 12.0f, 41.4f }, { 20.0f, 41.4f }, { 60.0f, 41.4f },
    };

    for (auto [gr, depth] : cases)
        EXPECT_NEAR (LumbraScreen::depthOf (gr, 138.0f), depth, 1.0e-4f) << gr << " dB";
}

TEST (ScreenTexts, ReadoutRowAndTags)
{
    EXPECT_EQ (LumbraScreen::titleText (90.0f), "LUMBRA  -  BELOW 90 Hz");
    EXPECT_EQ (LumbraScreen::titleText (30.4f), "LUMBRA  -  BELOW 30 Hz");
    EXPECT_EQ (LumbraScreen::titleText (299.6f), "LUMBRA  -  BELOW 300 Hz");

    EXPECT_EQ (LumbraScreen::lowGainText (0.0f), "");
    EXPECT_EQ (LumbraScreen::lowGainText (0.04f), "");
    EXPECT_EQ (LumbraScreen::lowGainText (-0.04f), "");
    EXPECT_EQ (LumbraScreen::lowGainText (0.1f), "LOW GAIN +0.1 dB");
    EXPECT_EQ (LumbraScreen::lowGainText (-3.0f), "LOW GAIN -3.0 dB");
    EXPECT_EQ (LumbraScreen::lowGainText (24.0f), "LOW GAIN +24.0 dB");

    EXPECT_EQ (LumbraScreen::readoutText (8.0f), "GR -8.0 dB");
    EXPECT_EQ (LumbraScreen::readoutText (0.0f), "GR 0.0 dB"); // at rest: no sign on nothing
    EXPECT_EQ (LumbraScreen::readoutText (0.03f), "GR 0.0 dB");
    EXPECT_EQ (LumbraScreen::readoutText (0.06f), "GR -0.1 dB");
    EXPECT_EQ (LumbraScreen::readoutText (12.34f), "GR -12.3 dB");

    EXPECT_EQ (LumbraScreen::resonanceText (55.0f, 3.0f, true), "RESONANCE 55 Hz +3.0 dB  TIGHT");
    EXPECT_EQ (LumbraScreen::resonanceText (120.4f, 12.0f, false), "RESONANCE 120 Hz +12.0 dB");
}

TEST (ScreenTexts, WhenBadgesAndLinesShow)
{
    EXPECT_FALSE (LumbraScreen::showsThreshold (0.0f, 0.0f));
    EXPECT_FALSE (LumbraScreen::showsThreshold (0.0f, -0.04f));
    EXPECT_TRUE (LumbraScreen::showsThreshold (0.0f, -0.1f));
    EXPECT_TRUE (LumbraScreen::showsThreshold (0.0f, -60.0f));
    EXPECT_FALSE (LumbraScreen::showsThreshold (1.0f, -12.0f)); // control section bypassed

    EXPECT_FALSE (LumbraScreen::showsResonance (0.0f, 0.0f));
    EXPECT_TRUE (LumbraScreen::showsResonance (0.0f, 0.1f));
    EXPECT_FALSE (LumbraScreen::showsResonance (1.0f, 3.0f));

    EXPECT_FLOAT_EQ (LumbraScreen::enhanceAmount (0.001f), 0.006f);
    EXPECT_LT (LumbraScreen::enhanceAmount (0.001f), LumbraScreen::badgeMinimum);
    EXPECT_FLOAT_EQ (LumbraScreen::enhanceAmount (1.0f / 6.0f), 1.0f);
    EXPECT_FLOAT_EQ (LumbraScreen::enhanceAmount (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (LumbraScreen::enhanceAmount (-1.0f), 0.0f);
}

TEST (ScreenUnprepared, AFreshProcessorShowsSilenceNotFullScale)
{
    // Before any audio runs (no device, or a host that opens the window before preparing), the
    // traces lie on the graph's bottom edge, as for silence, not on the 0 dB line.
    LumbraProcessor fresh;
    LumbraScreen screen (fresh);

    LumbraProcessor silent;
    silent.levelInHistory.fill (-120.0f);
    silent.levelOutHistory.fill (-120.0f);
    silent.grHistory.fill (0.0f);
    LumbraScreen silence (silent);

    LumbraProcessor loud;
    loud.levelInHistory.fill (0.0f);
    loud.levelOutHistory.fill (0.0f);
    loud.grHistory.fill (0.0f);
    LumbraScreen fullScale (loud);

    const auto shown = render (screen);
    EXPECT_TRUE (sameImage (shown, render (silence)));
    EXPECT_FALSE (sameImage (shown, render (fullScale)));
}

TEST_F (ScreenTest, RepaintsEvery33Milliseconds)
{
    EXPECT_TRUE (screen.isTimerRunning());
    EXPECT_EQ (screen.getTimerInterval(), 33);
}

TEST_F (ScreenTest, ReadoutHoldsOneAndAHalfSecondsThenFallsPerPaint)
{
    // 8 dB for half a second at 30 paints per second, then silence.
    processor.grNow = 8.0f;
    double lastMatch = 0.0;

    for (int i = 0; i < 15; ++i, nowMs += 33.0)
    {
        lastMatch = nowMs;
        render (screen);
    }

    EXPECT_EQ (LumbraScreen::readoutText (screen.grPeak), "GR -8.0 dB");

    processor.grNow = 0.0f;
    nowMs = lastMatch + 1500.0; // exactly at the end of the hold: still held
    render (screen);
    EXPECT_FLOAT_EQ (screen.grPeak, 8.0f);

    // After the hold, every paint takes 0.15 dB off, however close the paints are in time.
    nowMs += 1.0;
    render (screen);
    EXPECT_FLOAT_EQ (screen.grPeak, 7.85f);
    render (screen);
    render (screen);
    EXPECT_NEAR (screen.grPeak, 7.55f, 1.0e-4f);
    EXPECT_DOUBLE_EQ (screen.grPeakTime, lastMatch); // falling does not restart the hold

    // 8 / 0.15 = 53.3 paints in all to reach the floor, never below the current reduction.
    for (int i = 0; i < 60; ++i)
        render (screen);

    EXPECT_EQ (screen.grPeak, 0.0f);
}

TEST_F (ScreenTest, ReadoutFallStopsAtCurrentReductionAndRisesAtOnce)
{
    processor.grNow = 10.0f;
    render (screen);

    processor.grNow = 9.9f;
    nowMs += 2000.0;
    render (screen);
    EXPECT_FLOAT_EQ (screen.grPeak, 9.9f); // fell by less than a step: stops at the value

    processor.grNow = 9.9f; // matching the peak restarts the hold
    nowMs += 1000.0;
    render (screen);
    nowMs += 1000.0;
    processor.grNow = 1.0f;
    render (screen);
    EXPECT_FLOAT_EQ (screen.grPeak, 9.9f);

    processor.grNow = 14.0f;
    render (screen);
    EXPECT_FLOAT_EQ (screen.grPeak, 14.0f);
    EXPECT_DOUBLE_EQ (screen.grPeakTime, nowMs);
}

TEST_F (ScreenTest, TitleAndReadoutAreDrawnInTheRow)
{
    // Without any font JUCE silently draws no text at all.
    const auto blank = render (screen);
    setParam (processor, "below", 300.0f);
    const auto titleArea = differingArea (blank, render (screen));
    setParam (processor, "below", 90.0f);

    ASSERT_FALSE (titleArea.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (26, 18, 624, 20).contains (titleArea)) << titleArea.toString();
    EXPECT_LT (titleArea.getX(), 200);

    processor.grNow = 8.0f;
    const auto reading = render (screen);
    const auto readoutArea = differingArea (blank, reading);
    ASSERT_FALSE (readoutArea.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (450, 18, 200, 20).contains (readoutArea)) << readoutArea.toString();
}

TEST_F (ScreenTest, LowGainTextOnlyWhenSet)
{
    const auto blank = render (screen);

    setParam (processor, "lowgain", 0.0f);
    EXPECT_TRUE (sameImage (blank, render (screen)));

    setParam (processor, "lowgain", -3.0f);
    const auto area = differingArea (blank, render (screen));
    ASSERT_FALSE (area.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (26, 18, 624, 20).contains (area));
    EXPECT_GT (area.getX(), 250); // centred in the row
    EXPECT_LT (area.getRight(), 426);
}

TEST_F (ScreenTest, ThresholdLineSitsOnTheMinus12GridLine)
{
    const auto blank = render (screen);
    const int gridRow = (int) (44.0f + 138.0f * 0.375f);
    ASSERT_EQ (gridRow, 95);

    setParam (processor, "thr", 0.0f);
    EXPECT_TRUE (sameImage (blank, render (screen)));

    setParam (processor, "thr", -12.0f);
    const auto withLine = render (screen);
    for (int x : { 26, 200, 649 })
        EXPECT_EQ (withLine.getPixelAt (x, gridRow), mv::kOrange) << x;
    EXPECT_NE (withLine.getPixelAt (25, gridRow), mv::kOrange);
    EXPECT_NE (withLine.getPixelAt (650, gridRow), mv::kOrange);
    EXPECT_NE (withLine.getPixelAt (200, gridRow + 1), mv::kOrange);

    // The tag sits just above the line from x = 82.
    EXPECT_TRUE (juce::Rectangle<int> (26, 81, 624, 15).contains (differingArea (blank, withLine)));

    setParam (processor, "thr", -0.1f); // just below the 0 dB line
    EXPECT_EQ (render (screen).getPixelAt (200, 61), mv::kOrange);

    setParam (processor, "ctlbyp", 1.0f);
    setParam (processor, "thr", -12.0f);
    EXPECT_TRUE (sameImage (blank, render (screen)));
}

TEST_F (ScreenTest, LevelsBeyondTheRangeDrawOnTheEdges)
{
    auto withLevel = [this] (float dB)
    {
        processor.levelInHistory.fill (dB);
        processor.levelOutHistory.fill (dB);
        return render (screen);
    };

    EXPECT_TRUE (sameImage (withLevel (6.0f), withLevel (30.0f)));
    EXPECT_TRUE (sameImage (withLevel (-42.0f), withLevel (-120.0f)));
    EXPECT_FALSE (sameImage (withLevel (-41.0f), withLevel (-42.0f)));

    // The output path is a 2 px cyan line on the graph's top edge.
    const auto top = withLevel (6.0f);
    EXPECT_EQ (top.getPixelAt (300, 44).getARGB(), overPanel (mv::kCyan).getARGB());
    EXPECT_NE (top.getPixelAt (300, 47).getARGB(), overPanel (mv::kCyan).getARGB());
}

TEST_F (ScreenTest, GainReductionBarsHangThirtyPercentAtMost)
{
    const auto blank = render (screen);

    processor.grHistory.fill (12.0f);
    const auto twelve = render (screen);
    processor.grHistory.fill (20.0f);
    const auto twenty = render (screen);
    EXPECT_TRUE (sameImage (twelve, twenty));

    // 41.4 px from y = 44: rows 44 to 84 fully covered, 85 partly, 86 untouched.
    const auto area = differingArea (blank, twenty);
    EXPECT_EQ (area.getY(), 44);
    EXPECT_EQ (area.getBottom(), 86);
    EXPECT_EQ (area.getX(), 26);
    EXPECT_EQ (area.getRight(), 651); // each bar is half a pixel wider than its step
    EXPECT_EQ (twenty.getPixelAt (299, 60).getARGB(), overPanel (juce::Colour (0x59ff9f43)).getARGB());

    processor.grHistory.fill (0.1f); // 0.35 px deep: too shallow to draw
    EXPECT_TRUE (sameImage (blank, render (screen)));
}

TEST_F (ScreenTest, NewestColumnIsAtTheRightEdge)
{
    // historyIndex is the next column the processor will write, so the one before it is the newest.
    processor.historyIndex = 50;
    const auto blank = render (screen);
    processor.grHistory[49] = 12.0f;
    const auto newest = differingArea (blank, render (screen));
    EXPECT_GE (newest.getX(), 640);
    EXPECT_EQ (newest.getRight(), 651);

    processor.historyIndex = 49; // now the same column is the oldest
    const auto oldest = differingArea (blank, render (screen));
    EXPECT_EQ (oldest.getX(), 26);
    EXPECT_LE (oldest.getRight(), 31);
}

TEST_F (ScreenTest, OutOfRangeHistoryIndexWrapsInsteadOfReadingOutside)
{
    processor.grHistory[49] = 12.0f;
    processor.historyIndex = 50;
    const auto expected = render (screen);

    processor.historyIndex = 250;
    EXPECT_TRUE (sameImage (expected, render (screen)));
    processor.historyIndex = -150;
    EXPECT_TRUE (sameImage (expected, render (screen)));
}

TEST_F (ScreenTest, BoostIsFilledBetweenInputAndLouderOutput)
{
    const auto blank = render (screen);
    processor.levelInHistory.fill (-30.0f);   // y = 127
    processor.levelOutHistory.fill (-30.0f);
    const auto level = render (screen);
    processor.levelOutHistory.fill (-6.0f);   // y = 78.5
    const auto boosted = render (screen);

    const auto boostFill = overPanel (mv::kCyan.withAlpha (0.22f));
    EXPECT_EQ (boosted.getPixelAt (299, 100).getARGB(), boostFill.getARGB()); // where one column's fill does not overlap the next
    EXPECT_NE (boosted.getPixelAt (299, 100).getARGB(), blank.getPixelAt (299, 100).getARGB());
    EXPECT_EQ (level.getPixelAt (300, 100).getARGB(), blank.getPixelAt (300, 100).getARGB());

    // A louder input (gain reduction) gets no fill.
    processor.levelInHistory.fill (-6.0f);
    processor.levelOutHistory.fill (-30.0f);
    EXPECT_EQ (render (screen).getPixelAt (300, 100).getARGB(), blank.getPixelAt (300, 100).getARGB());
}

TEST_F (ScreenTest, EnhancerBadgeGrowsToTheRight)
{
    const auto blank = render (screen);
    constexpr int badgeRow = 182 - 11; // middle of (right - 120, bottom - 16, w, 10)

    processor.enhanceNow = 0.001f;
    EXPECT_TRUE (sameImage (blank, render (screen)));

    processor.enhanceNow = 1.0f / 6.0f;
    const auto full = render (screen);
    processor.enhanceNow = 0.9f;
    EXPECT_TRUE (sameImage (full, render (screen)));

    // Full: 120 px from right - 120 = 530, alpha 0.85.
    const auto fullArea = differingArea (blank, full);
    EXPECT_EQ (fullArea.getRight(), 650);
    EXPECT_EQ (full.getPixelAt (590, badgeRow).getARGB(), overPanel (mv::kViolet.withAlpha (0.85f)).getARGB());
    EXPECT_EQ (mv::kViolet.withAlpha (0.85f).getAlpha(), 217);
    EXPECT_NE (full.getPixelAt (531, badgeRow).getARGB(), blank.getPixelAt (531, badgeRow).getARGB());
    EXPECT_EQ (full.getPixelAt (528, badgeRow).getARGB(), blank.getPixelAt (528, badgeRow).getARGB());

    // The label sits to the left of the bar, in (right - 200, bottom - 19, 74, 14).
    const auto label = differingArea (blank, full, { 0, 150, 529, 50 });
    ASSERT_FALSE (label.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (450, 163, 74, 14).contains (label)) << label.toString();

    // Half activity: 10 + 55 = 65 px, alpha 0.55.
    processor.enhanceNow = 1.0f / 12.0f;
    const auto half = render (screen);
    EXPECT_NE (half.getPixelAt (593, badgeRow).getARGB(), blank.getPixelAt (593, badgeRow).getARGB());
    EXPECT_EQ (half.getPixelAt (597, badgeRow).getARGB(), blank.getPixelAt (597, badgeRow).getARGB());
    EXPECT_EQ (half.getPixelAt (560, badgeRow).getARGB(), overPanel (mv::kViolet.withAlpha (0.55f)).getARGB());
}

TEST_F (ScreenTest, ResonanceAndSoloTagsInTheBottomRow)
{
    const auto blank = render (screen);

    setParam (processor, "resamt", 3.0f);
    setParam (processor, "resfreq", 55.0f);
    setParam (processor, "resmode", 1.0f);
    const auto resonance = differingArea (blank, render (screen));
    ASSERT_FALSE (resonance.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (136, 164, 260, 14).contains (resonance)) << resonance.toString();

    setParam (processor, "resbyp", 1.0f);
    EXPECT_TRUE (sameImage (blank, render (screen)));

    setParam (processor, "solo", 1.0f);
    const auto solo = render (screen);
    const auto soloArea = differingArea (blank, solo);
    ASSERT_FALSE (soloArea.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (26, 164, 100, 18).contains (soloArea)) << soloArea.toString();

    bool anyRed = false;
    for (int y = soloArea.getY(); y < soloArea.getBottom(); ++y)
        for (int x = soloArea.getX(); x < soloArea.getRight(); ++x)
            anyRed = anyRed || solo.getPixelAt (x, y).getARGB() == overPanel (juce::Colour (0xffff4d5e)).getARGB();
    EXPECT_TRUE (anyRed);
}

TEST_F (ScreenTest, NarrowAndTinyScreensDrawWithoutLines)
{
    processor.grHistory.fill (12.0f);
    processor.enhanceNow = 1.0f;
    setParam (processor, "solo", 1.0f);
    setParam (processor, "resamt", 3.0f);
    setParam (processor, "lowgain", 2.0f);

    const auto noLine = render (screen, 52, kHeight);
    setParam (processor, "thr", -12.0f);
    const auto narrow = render (screen, 52, kHeight);
    EXPECT_TRUE (sameImage (noLine, narrow)); // gw = 0: no threshold line to draw

    // The grid line rows hold nothing but the panel inside it.
    const auto panel = narrow.getPixelAt (30, 100);
    for (int x = 10; x < 42; ++x)
        EXPECT_EQ (narrow.getPixelAt (x, 95), panel) << x;

    for (auto [w, h] : std::initializer_list<std::pair<int, int>> { { 0, 0 }, { 1, 1 }, { 20, 12 }, { 676, 20 }, { 30, 200 } })
        render (screen, w, h); // degenerate sizes must paint without faults
}

TEST_F (ScreenTest, GridScaleAndPanelColoursLandOnTheirRows)
{
    const auto image = render (screen);
    const auto panel = overPanel (juce::Colours::transparentBlack);
    const auto faint = overPanel (mv::kCream.withAlpha (0.06f));
    const auto tick = overPanel (juce::Colour (0x8cff9f43));
    ASSERT_NE (faint, panel);

    struct Case
    {
        int x, y;
        juce::Colour expected;
        const char* what;
    };

    // Grid rows are the integer parts of 44 + 138 x 0.125, 0.375, 0.625, 0.875; the gain-reduction
    // ticks those of 44 + 41.4 x g / 12 for g = 3, 6, 9, 12, from right - 10 = 640 to the right edge.
    const Case cases[] {
        { 300, 150, panel, "panel" },
        { 300, 61, faint, "0 dB line" },
        { 300, 95, faint, "-12 dB line" },
        { 300, 130, faint, "-24 dB line" },
        { 300, 164, faint, "-36 dB line" },
        { 300, 62, panel, "below the 0 dB line" },
        { 26, 130, faint, "grid starts at the graph's left" },
        { 649, 130, faint, "grid ends at the graph's right" },
        { 25, 130, panel, "nothing left of the graph" },
        { 650, 130, panel, "nothing right of the graph" },
        { 645, 54, tick, "3 dB tick" },
        { 645, 64, tick, "6 dB tick" },
        { 645, 75, tick, "9 dB tick" },
        { 640, 85, tick, "12 dB tick, first pixel" },
        { 649, 85, tick, "12 dB tick, last pixel" },
        { 639, 85, panel, "ticks are 10 px long" },
        { 645, 86, panel, "ticks are 1 px high" },
        { 5, 100, juce::Colours::transparentBlack, "outside the panel" },
        { 10, 6, juce::Colours::transparentBlack, "rounded corner" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getARGB(), c.expected.getARGB()) << c.what;
}

TEST_F (ScreenTest, GridAndScaleLabelsSitBesideTheirLines)
{
    const auto image = render (screen);
    const auto panel = overPanel (juce::Colours::transparentBlack).getARGB();
    const auto faint = overPanel (mv::kCream.withAlpha (0.06f)).getARGB();

    auto inked = [&] (juce::Rectangle<int> area)
    {
        juce::Rectangle<int> box;
        bool any = false;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto argb = image.getPixelAt (x, y).getARGB(); argb != panel && argb != faint)
                {
                    box = any ? box.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                    any = true;
                }

        return box;
    };

    // Level labels in (28, y - 11, 50, 10) above the -12, -24 and -36 dB lines; none above 0 dB.
    EXPECT_TRUE (inked ({ 26, 40, 60, 21 }).isEmpty()) << inked ({ 26, 40, 60, 21 }).toString();

    for (float y : { 95.75f, 130.25f, 164.75f })
    {
        SCOPED_TRACE (y);
        const auto label = inked ({ 26, (int) y - 20, 60, 32 });
        ASSERT_FALSE (label.isEmpty());
        EXPECT_TRUE (juce::Rectangle<float> (28.0f, y - 11.0f, 50.0f, 10.0f).toNearestIntEdges().expanded (0, 1).contains (label))
            << label.toString();
    }

    // Gain-reduction labels right-aligned in (right - 34, y - 5, 22, 10), left of their ticks.
    for (float y : { 54.35f, 64.7f, 75.05f, 85.4f })
    {
        SCOPED_TRACE (y);
        const auto label = inked ({ 600, (int) y - 6, 40, 12 });
        ASSERT_FALSE (label.isEmpty());
        EXPECT_TRUE (juce::Rectangle<int> (616, (int) y - 6, 22, 12).contains (label)) << label.toString();
        EXPECT_GE (label.getRight(), 634); // right-aligned against x = 638
    }
}

TEST_F (ScreenTest, EachTextIsDrawnInItsOwnColour)
{
    struct Case
    {
        const char* what;
        std::function<void()> show;
        juce::Rectangle<int> area;
        juce::Colour colour;
    };

    // Compared with the picture before each change, so the title's own pixels do not count.
    const Case cases[] {
        { "title", [this] { setParam (processor, "below", 300.0f); }, { 26, 18, 200, 20 }, mv::kCream },
        { "low gain", [this] { setParam (processor, "lowgain", -3.0f); }, { 250, 18, 176, 20 }, mv::kCyan },
        { "readout", [this] { processor.grNow = 8.0f; }, { 450, 18, 200, 20 }, mv::kOrange },
        { "threshold tag", [this] { setParam (processor, "thr", -30.0f); }, { 82, 133, 90, 13 }, mv::kOrange }, // yT = 147.5
        { "resonance tag", [this] { setParam (processor, "resamt", 3.0f); }, { 136, 164, 260, 14 }, mv::kCyan },
        { "enhance label", [this] { processor.enhanceNow = 1.0f; }, { 450, 163, 74, 14 }, mv::kViolet },
        { "solo tag", [this] { setParam (processor, "solo", 1.0f); }, { 26, 164, 100, 18 }, juce::Colour (0xffff4d5e) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = render (screen);
        c.show();
        const auto after = render (screen);
        const auto expected = overPanel (c.colour).getARGB();
        int changed = 0, solid = 0, foreign = 0;

        for (int y = c.area.getY(); y < c.area.getBottom(); ++y)
            for (int x = c.area.getX(); x < c.area.getRight(); ++x)
            {
                const auto argb = after.getPixelAt (x, y).getARGB();

                if (argb == before.getPixelAt (x, y).getARGB())
                    continue;

                ++changed;
                solid += argb == expected ? 1 : 0;

                // Anti-aliased edges lie between the panel and the text colour (give or take the
                // rounding of stored bytes); no other hue may appear.
                const auto px = after.getPixelAt (x, y);
                foreign += mvtest::colourDistance (px, c.colour) > mvtest::colourDistance (overPanel ({}), c.colour) + 6 ? 1 : 0;
            }

        EXPECT_GT (changed, 20);
        EXPECT_GT (solid, 3);
        EXPECT_EQ (foreign, 0);
    }
}
