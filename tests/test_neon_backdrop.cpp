// The neon backdrop: when it is asked for, the strands' shape, the two variants, the logo halo and
// the double-resolution cache that is rendered once per size.

#include "MvTestSupport.h"
#include "mv/NeonBackdrop.h"
#include "mv/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
constexpr int kW = 676;
constexpr int kH = 710;

juce::Image paintDirect (bool vivid, int logoOffset = 0, int w = kW, int h = kH)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    mv::paintNeon (g, { 0, 0, w, h }, vivid, logoOffset);
    return image;
}

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

/** Pictures store premultiplied pixels and gradients come from a lookup table, so a colour read
    back may be a step or two off in a channel. */
bool closeTo (juce::Colour a, juce::Colour b)
{
    auto near = [] (int x, int y) { return std::abs (x - y) <= 2; };
    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) && near (a.getBlue(), b.getBlue())
           && near (a.getAlpha(), b.getAlpha());
}

void expectNear (juce::Point<float> a, juce::Point<float> b)
{
    EXPECT_NEAR (a.x, b.x, 1.0e-3f);
    EXPECT_NEAR (a.y, b.y, 1.0e-3f);
}

/** Restores "MV_NEON" as it was when the test started. */
struct ScopedNeonVariable
{
    ScopedNeonVariable()
    {
        if (const auto* v = std::getenv ("MV_NEON"))
            old = std::string (v);
    }

    ~ScopedNeonVariable()
    {
        if (old.has_value())
            setenv ("MV_NEON", old->c_str(), 1);
        else
            unsetenv ("MV_NEON");
    }

    std::optional<std::string> old;
};
} // namespace

TEST (NeonBackdrop, RequestedByTheVariableEvenWhenEmpty)
{
    ScopedNeonVariable restore;

    unsetenv ("MV_NEON");
    EXPECT_FALSE (mv::neonRequested());

    setenv ("MV_NEON", "", 1);
    EXPECT_TRUE (mv::neonRequested());

    setenv ("MV_NEON", "0", 1);
    EXPECT_TRUE (mv::neonRequested());
}

TEST (NeonBackdrop, StrandsMeetAtBothEndsAndFanOutBetween)
{
    mv::StrandBundle bundle;
    bundle.p1 = { 0.0f, 0.0f };
    bundle.p2 = { 100.0f, 0.0f };
    bundle.amplitude = 0.0f;
    bundle.count = 3;
    bundle.spread = 20.0f;

    for (int j = 0; j < 3; ++j)
    {
        expectNear (bundle.pointAt (j, 0.0f), bundle.p1);
        expectNear (bundle.pointAt (j, 1.0f), bundle.p2);
    }

    // Worked by hand: s = (u - 0.5) * 20 * (1 + 0.35 sin (2.5 + 2u)) along the normal (0, 1).
    expectNear (bundle.pointAt (0, 0.5f), { 50.0f, -12.0947f });
    expectNear (bundle.pointAt (1, 0.5f), { 50.0f, 0.0f });
    expectNear (bundle.pointAt (2, 0.5f), { 50.0f, 6.5786f });

    // The wave: amplitude 4 over one cycle, each strand shifted by 0.9 rad per unit of u.
    bundle.amplitude = 4.0f;
    bundle.spread = 0.0f;
    expectNear (bundle.pointAt (1, 0.5f), { 50.0f, -1.7398f });
    expectNear (bundle.pointAt (0, 0.25f), { 25.0f, 4.0f * std::pow (std::sin (juce::MathConstants<float>::pi / 4.0f), 1.3f) });

    // A bundle of one strand, or of two equal points, is still finite.
    bundle.count = 1;
    EXPECT_TRUE (std::isfinite (bundle.pointAt (0, 0.5f).y));
    bundle.p2 = bundle.p1;
    EXPECT_TRUE (std::isfinite (bundle.pointAt (0, 0.5f).x));
}

TEST (NeonBackdrop, RibbonsJoinStrandPairsAndSkipAnOddLastStrand)
{
    for (int count : { 6, 7 })
    {
        SCOPED_TRACE (count);
        mv::StrandBundle bundle;
        bundle.p1 = { -50.0f, 620.0f };
        bundle.p2 = { 186.0f, 696.0f };
        bundle.amplitude = 10.0f;
        bundle.cycles = 0.62f;
        bundle.phase = 2.5f;
        bundle.count = count;
        bundle.spread = 34.0f;

        const auto ribbons = bundle.ribbons();
        ASSERT_EQ (ribbons.size(), 3u);

        for (int r = 0; r < 3; ++r)
        {
            SCOPED_TRACE (r);
            const auto points = pointsOf (ribbons[(size_t) r]);
            ASSERT_EQ (points.size(), 242u);

            // Out along strand 2r, back along strand 2r + 1.
            expectNear (points[60], bundle.pointAt (2 * r, 0.5f));
            expectNear (points[121], bundle.pointAt (2 * r + 1, 1.0f));
            expectNear (points[181], bundle.pointAt (2 * r + 1, 0.5f));
            expectNear (points[241], bundle.pointAt (2 * r + 1, 0.0f));
        }

        EXPECT_EQ (pointsOf (bundle.strandPath (count - 1)).size(), 161u);
    }

    EXPECT_TRUE (mv::StrandBundle::isHero (0));
    EXPECT_TRUE (mv::StrandBundle::isHero (3));
    EXPECT_FALSE (mv::StrandBundle::isHero (1));
    EXPECT_FALSE (mv::StrandBundle::isHero (6));
}

TEST (NeonBackdrop, SubtleLeavesTheMiddleToTheBackgroundAndVividPaintsAGround)
{
    const auto subtle = paintDirect (false);
    const auto vivid = paintDirect (true);

    // Far from every spot and strand, the subtle variant lets the editor's background through.
    EXPECT_EQ (subtle.getPixelAt (338, 355).getAlpha(), 0);
    EXPECT_EQ (vivid.getPixelAt (338, 355).getAlpha(), 255);

    for (auto [x, y] : std::initializer_list<std::pair<int, int>> { { 0, 0 }, { kW - 1, 0 }, { 0, kH - 1 }, { kW - 1, kH - 1 } })
        EXPECT_EQ (vivid.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;

    // The subtle variant fades to the background along the bottom, clear of the strands.
    EXPECT_EQ (subtle.getPixelAt (338, kH - 1), mv::kBg);
    EXPECT_LT (subtle.getPixelAt (338, kH - 44).getAlpha(), 16);

    // The glow spots tint the corners they sit on.
    EXPECT_GT (subtle.getPixelAt (0, kH - 125).getAlpha(), 10);
    EXPECT_GT (subtle.getPixelAt (kW - 90, 0).getAlpha(), 10);
}

TEST (NeonBackdrop, SubtleHaloFollowsTheLogo)
{
    for (int offset : { 0, 150, -150 })
    {
        SCOPED_TRACE (offset);
        const auto image = paintDirect (false, offset);
        const int centreY = kH / 2 + offset;

        // Opaque enough at its centre (0.92, byte 0xeb) to keep the logo legible, gone beyond 135 px.
        EXPECT_TRUE (closeTo (image.getPixelAt (95, centreY), mv::kBg.withAlpha ((juce::uint8) 0xeb)))
            << image.getPixelAt (95, centreY).toDisplayString (true);
        EXPECT_EQ (image.getPixelAt (95 + 140, centreY).getAlpha(), 0);
    }

    EXPECT_EQ (paintDirect (false, 150).getPixelAt (95, kH / 2).getAlpha(), 0);
    EXPECT_EQ (paintDirect (true, 150).getPixelAt (95, kH / 2 + 150), paintDirect (true, 0).getPixelAt (95, kH / 2 + 150));
}

TEST (NeonBackdrop, CacheIsRenderedOncePerSizeAtDoubleResolution)
{
    juce::Image cache;
    juce::Image target (juce::Image::ARGB, kW, kH, true);

    {
        juce::Graphics g (target);
        mv::drawNeonBackdrop (g, { 0, 0, kW, kH }, cache, false, 0);
    }

    ASSERT_TRUE (cache.isValid());
    EXPECT_EQ (cache.getWidth(), 2 * kW);
    EXPECT_EQ (cache.getHeight(), 2 * kH);

    // Drawn at half size, the cache shows the same picture as painting directly.
    const auto direct = paintDirect (false);
    EXPECT_NEAR (target.getPixelAt (95, kH / 2).getAlpha(), direct.getPixelAt (95, kH / 2).getAlpha(), 2);
    EXPECT_EQ (target.getPixelAt (338, kH - 1), direct.getPixelAt (338, kH - 1));
    EXPECT_NEAR (target.getPixelAt (2, kH - 125).getAlpha(), direct.getPixelAt (2, kH - 125).getAlpha(), 2);

    // Mark the cache: a repaint at the same size shows the mark, so it was not rendered again.
    cache.clear (cache.getBounds(), juce::Colours::red);
    const auto* pixels = cache.getPixelData();

    const int logoOffset = 0;
    const auto painter = mv::neonBackdropPainter (cache, logoOffset, false);

    auto drawInto = [&painter] (int w, int h)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        painter (g, { 0, 0, w, h });
        return image;
    };

    EXPECT_EQ (drawInto (kW, kH).getPixelAt (338, 355), juce::Colours::red);
    EXPECT_EQ (cache.getPixelData(), pixels);

    // Another size renders anew and replaces the cache.
    const auto resized = drawInto (kW, kH + 200);
    EXPECT_NE (resized.getPixelAt (338, 355), juce::Colours::red);
    EXPECT_EQ (cache.getWidth(), 2 * kW);
    EXPECT_EQ (cache.getHeight(), 2 * (kH + 200));
}

TEST (NeonBackdrop, PainterReadsTheCurrentLogoOffsetWhenItRenders)
{
    juce::Image cache;
    int logoOffset = 0;
    const auto painter = mv::neonBackdropPainter (cache, logoOffset, false);

    logoOffset = 150; // set after installation, before the first paint
    juce::Image image (juce::Image::ARGB, kW, kH, true);
    juce::Graphics g (image);
    painter (g, { 0, 0, kW, kH });

    EXPECT_GT (image.getPixelAt (95, kH / 2 + 150).getAlpha(), 0xe0);
    EXPECT_EQ (image.getPixelAt (95, kH / 2).getAlpha(), 0);
}

TEST (NeonBackdrop, EmptyAreaDrawsNothingAndKeepsTheCache)
{
    juce::Image cache;
    juce::Image target (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (target);

    mv::drawNeonBackdrop (g, { 0, 0, 0, 0 }, cache, false, 0);
    EXPECT_FALSE (cache.isValid());

    mv::drawNeonBackdrop (g, { 0, 0, 10, 10 }, cache, true, 0);
    ASSERT_TRUE (cache.isValid());
    const auto* pixels = cache.getPixelData();

    mv::drawNeonBackdrop (g, { 0, 0, 0, 300 }, cache, true, 0);
    EXPECT_EQ (cache.getPixelData(), pixels);
}

TEST (NeonBackdrop, EditorDropsItsCacheOnEveryInstallationAndEverySize)
{
    mvtest::TestProcessor processor;
    auto editor = mvtest::makeEditor (processor, processor.apvts, { "a", "b", "c" });
    auto& repaints = mvtest::watchRepaints (*editor);

    auto paintOnce = [&editor]
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);
    };

    // Far from every spot and strand, only the vivid variant has a ground of its own.
    auto middleAlpha = [&editor]
    {
        return editor->backdropCache.getPixelAt (editor->getWidth(), editor->getHeight()).getAlpha();
    };

    editor->setNeonBackdrop (false);
    EXPECT_FALSE (editor->backdropCache.isValid());
    EXPECT_EQ (repaints.whole, 1);
    paintOnce();
    ASSERT_TRUE (editor->backdropCache.isValid());
    EXPECT_EQ (middleAlpha(), 0);

    repaints.clear();
    editor->setNeonBackdrop (true);
    EXPECT_FALSE (editor->backdropCache.isValid());
    EXPECT_EQ (repaints.whole, 1);
    paintOnce();
    EXPECT_EQ (middleAlpha(), 255);

    editor->setSize (editor->getWidth() + 100, editor->getHeight() + 50);
    paintOnce();
    EXPECT_EQ (editor->backdropCache.getWidth(), 2 * editor->getWidth());
    EXPECT_EQ (editor->backdropCache.getHeight(), 2 * editor->getHeight());
}

TEST (NeonBackdrop, CacheHasAtLeastThePixelsTheScreenShows)
{
    // A window above 100 % or on a host's dense screen paints through a scaled context: the cache
    // then holds as many pixels as that shows, so the backdrop is never an enlarged picture; four
    // times the area at most, so a huge scale cannot ask for a huge image.
    struct Case
    {
        float contextScale;
        int density;
    };

    const Case cases[] { { 1.0f, 2 }, { 1.5f, 2 }, { 2.0f, 2 }, { 2.5f, 3 }, { 3.0f, 3 }, { 4.0f, 4 }, { 6.0f, 4 } };
    constexpr int w = 40, h = 30;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.contextScale);
        juce::Image cache;
        juce::Image target (juce::Image::ARGB, juce::roundToInt (w * c.contextScale), juce::roundToInt (h * c.contextScale), true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (c.contextScale));
        mv::drawNeonBackdrop (g, { 0, 0, w, h }, cache, true, 0);

        ASSERT_TRUE (cache.isValid());
        EXPECT_EQ (cache.getWidth(), c.density * w);
        EXPECT_EQ (cache.getHeight(), c.density * h);
    }
}
