/*
 * Paints a backdrop of soft light spots and bundles of wavy strands, and keeps it as an image so
 * that repaints only copy it. neonBackdropPainter wraps drawNeonBackdrop in a callback; that calls
 * paintNeon only when the cache is invalid or has the wrong pixel size. The image belongs to the
 * caller. A changed logoOffset or vivid flag does not alter the size, so the caller has to clear
 * the cache for it to show.
 */
#include "mv/NeonBackdrop.h"

#include "mv/Palette.h"

#include <cmath>
#include <cstdlib>

namespace mv
{
namespace
{
constexpr int kRibbonSteps = 120;
constexpr int kStrandSteps = 160;

juce::Colour withAlphaClamped (juce::Colour c, float alpha)
{
    return c.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

/** The same gradient at a fraction of its opacity, for the glow beneath a hero strand. */
juce::ColourGradient faded (juce::ColourGradient gradient, float factor)
{
    // The gradient was passed by value, so the caller's own stays at full strength for the strand
    // drawn after the glow.
    for (int i = 0; i < gradient.getNumColours(); ++i)
    {
        const auto c = gradient.getColour (i);
        // The cap matters for factors above 1, where the cast to eight bits would wrap round. An
        // alpha of 195 at factor 0.16 becomes 31.
        const auto alpha = juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * factor));
        gradient.setColour (i, c.withAlpha ((juce::uint8) alpha));
    }

    return gradient;
}

// Adds steps + 1 points, both ends included. With startsPath false the first point is joined by a
// line to wherever the path stopped, which is how ribbons links its two edges.
void appendStrand (juce::Path& path, const StrandBundle& bundle, int strand, int steps, bool forwards, bool startsPath)
{
    for (int i = 0; i <= steps; ++i)
    {
        const auto t = (float) (forwards ? i : steps - i) / (float) steps;
        const auto p = bundle.pointAt (strand, t);

        if (i == 0 && startsPath)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
}
} // namespace

bool neonRequested()
{
    // Only the variable's presence counts: MV_NEON=0 also yields true.
    return std::getenv ("MV_NEON") != nullptr;
}

// Follows the straight line from p1 to p2 as t goes from 0 to 1 and shifts the point sideways
// along the normal. The length is held to at least 1, so coinciding end points do not divide by
// zero.
juce::Point<float> StrandBundle::pointAt (int strand, float t) const
{
    const auto d = p2 - p1;
    const auto len = juce::jmax (d.getDistanceFromOrigin(), 1.0f);
    const juce::Point<float> normal { -d.y / len, d.x / len };

    // A single strand runs down the middle of its bundle.
    const auto u = count > 1 ? (float) strand / (float) (count - 1) : 0.5f;
    // The envelope is 0 at both ends and 1 in the middle, so the strands all meet at p1 and p2. In
    // float, sin (pi) can come out slightly negative, and a negative base with exponent 1.3 would
    // give NaN; the clamp prevents that.
    const auto env = std::pow (juce::jmax (0.0f, std::sin (juce::MathConstants<float>::pi * t)), 1.3f);
    // The first term fans the strands out, the second adds a wave that lags a little from strand
    // to strand. For strand 0 of 7 with spread 56 at t = 0.5, the fan gives -28 * (1 + 0.35 * sin
    // 2.5), about -33.9 px.
    const auto s = (u - 0.5f) * spread * env * (1.0f + 0.35f * std::sin (5.0f * t + 2.0f * u))
                   + amplitude * env * std::sin (juce::MathConstants<float>::twoPi * cycles * t + phase + 0.9f * u);

    return p1 + d * t + normal * s;
}

juce::Path StrandBundle::strandPath (int strand) const
{
    juce::Path path;
    appendStrand (path, *this, strand, kStrandSteps, true, true);
    return path;
}

std::vector<juce::Path> StrandBundle::ribbons() const
{
    std::vector<juce::Path> result;

    // Strands are paired without overlap: a count of 7 fills 0-1, 2-3 and 4-5 and leaves strand 6
    // without a ribbon. A count below 2 gives none.
    for (int i = 0; i + 1 < count; i += 2)
    {
        juce::Path ribbon;
        appendStrand (ribbon, *this, i, kRibbonSteps, true, true);
        // The second edge runs backwards so that the outline goes round the band; forwards, the
        // joining lines would cut across it.
        appendStrand (ribbon, *this, i + 1, kRibbonSteps, false, false);
        ribbon.closeSubPath();
        result.push_back (std::move (ribbon));
    }

    return result;
}

// The faint ribbons go down first, so the strands stay crisp on top. The gradients all run from p1
// to p2, which keeps the colours aligned across the bundle.
void StrandBundle::paint (juce::Graphics& g) const
{
    const auto e = intensity;

    g.setGradientFill (juce::ColourGradient (withAlphaClamped (kCyan, 0.1f * e), p1,
                                             withAlphaClamped (neonViolet, 0.16f * e), p2, false));
    for (const auto& ribbon : ribbons())
        g.fillPath (ribbon);

    const auto middle = neonViolet.interpolatedWith (kCyan, 0.35f);

    for (int j = 0; j < count; ++j)
    {
        const auto hero = isHero (j);
        juce::ColourGradient gradient (withAlphaClamped (kCyan, (hero ? 0.9f : 0.45f) * e), p1,
                                       withAlphaClamped (neonViolet, (hero ? 1.0f : 0.6f) * e), p2, false);
        gradient.addColour (0.45, withAlphaClamped (middle, (hero ? 1.0f : 0.5f) * e));

        const auto path = strandPath (j);

        if (hero)
        {
            // A hero strand gets a wide, faint stroke as a glow, then its sharp line over it.
            g.setGradientFill (faded (gradient, 0.16f));
            g.strokePath (path, juce::PathStrokeType (5.0f));
        }

        g.setGradientFill (gradient);
        g.strokePath (path, juce::PathStrokeType (hero ? 1.3f : 0.7f));
    }
}

// The stop at half the radius holds 30 % of the alpha rather than 50, so the light gathers near
// the centre. The whole area is filled, but beyond the radius the colour is transparent; the
// centre may lie outside the area.
void glowSpot (juce::Graphics& g, juce::Rectangle<float> area, juce::Point<float> centre, float radius,
               juce::Colour colour, float alpha)
{
    juce::ColourGradient gradient (withAlphaClamped (colour, alpha), centre,
                                   withAlphaClamped (colour, 0.0f), centre + juce::Point<float> (radius, 0.0f), true);
    gradient.addColour (0.5, withAlphaClamped (colour, 0.3f * alpha));
    g.setGradientFill (gradient);
    g.fillRect (area);
}

void paintNeon (juce::Graphics& g, juce::Rectangle<int> intArea, bool vivid, int logoOffset)
{
    const auto area = intArea.toFloat();
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();
    const auto r = area.getRight();
    const auto b = area.getBottom();
    const auto k = vivid ? 1.0f : 0.55f;

    using P = juce::Point<float>;

    // Only the vivid picture has an opaque ground; the other keeps transparent parts through which
    // whatever was painted before it shows.
    if (vivid)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff09111a), x, y, juce::Colour (0xff15122a), r, b, false));
        g.fillRect (area);
    }

    glowSpot (g, area, { x - 40.0f, b - 125.0f }, 200.0f, kCyan, 0.18f * k);
    glowSpot (g, area, { x + 30.0f, b - 35.0f }, 230.0f, neonViolet, 0.32f * k);
    glowSpot (g, area, { r - 90.0f, y - 40.0f }, 250.0f, neonViolet, 0.24f * k);
    glowSpot (g, area, { r - 300.0f, y - 60.0f }, 200.0f, kCyan, 0.08f * k);

    if (vivid)
    {
        glowSpot (g, area, { x + 260.0f, b + 120.0f }, 520.0f, juce::Colour (0xff7a3cff), 0.22f);
        glowSpot (g, area, { r + 60.0f, y + h / 2.0f }, 420.0f, neonViolet, 0.12f);
        glowSpot (g, area, { x - 120.0f, y + h / 2.0f - 80.0f }, 420.0f, kCyan, 0.10f);
    }
    else
    {
        // Let the glow die out before the bottom edge, so the window does not end in a bright band.
        g.setGradientFill (juce::ColourGradient (kBg.withAlpha (0.0f), x, b - 44.0f, kBg, x, b - 2.0f, false));
        // The last 2 px are solid kBg. The strands are painted after this strip and so are not
        // dimmed by it.
        g.fillRect (juce::Rectangle<float> (x, b - 44.0f, w, 44.0f));
    }

    StrandBundle lowerLeft;
    lowerLeft.cycles = 0.62f;
    lowerLeft.phase = 2.5f;

    if (vivid)
    {
        lowerLeft.p1 = P (x - 50.0f, b - 125.0f);
        lowerLeft.p2 = P (x + 290.0f, b + 40.0f);
        lowerLeft.amplitude = 16.0f;
        lowerLeft.count = 7;
        lowerLeft.spread = 56.0f;
        lowerLeft.intensity = 0.85f;
    }
    else
    {
        lowerLeft.p1 = P (x - 50.0f, b - 90.0f);
        lowerLeft.p2 = P (x + 186.0f, b - 14.0f);
        lowerLeft.amplitude = 10.0f;
        lowerLeft.count = 6;
        lowerLeft.spread = 34.0f;
        lowerLeft.intensity = 0.85f * 0.55f;
    }

    lowerLeft.paint (g);

    StrandBundle topRight;
    topRight.p1 = P (r - (vivid ? 520.0f : 330.0f), y + 34.0f);
    topRight.p2 = P (r + 40.0f, y + 2.0f);
    topRight.amplitude = vivid ? 16.0f : 11.0f;
    topRight.cycles = 1.0f;
    topRight.phase = 0.3f;
    topRight.count = 6;
    topRight.spread = vivid ? 26.0f : 16.0f;
    topRight.intensity = 0.8f * k;
    topRight.paint (g);

    if (! vivid)
    {
        // A dark halo keeps the logo legible on the neon; it follows the logo when that moves.
        const P centre { x + 95.0f, y + h / 2.0f + (float) logoOffset };
        // Painted last, so it covers the strands too: still 0.8 opaque at 62 % of the radius,
        // about 84 px out, and gone at 135.
        juce::ColourGradient halo (kBg.withAlpha (0.92f), centre, kBg.withAlpha (0.0f), centre + P (135.0f, 0.0f), true);
        halo.addColour (0.62, kBg.withAlpha (0.8f));
        g.setGradientFill (halo);
        g.fillRect (area);
    }
}

void drawNeonBackdrop (juce::Graphics& g, juce::Rectangle<int> area, juce::Image& cache, bool vivid, int logoOffset)
{
    // JUCE cannot make an image without pixels, and there would be nothing to see anyway.
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    // At least twice the area's pixels, and as many as the screen shows it with (the window's size
    // and a host's content scale together), up to four times: the picture is never enlarged.
    const auto density = (int) juce::jlimit (2.0f, 4.0f, std::ceil (g.getInternalContext().getPhysicalPixelScaleFactor() - 0.01f));
    // A scale of 2.5 gives density 3, so a 300 x 50 area is rendered at 900 x 150. The 0.01 taken
    // off keeps a scale of 2.005 from jumping to 3.
    const auto w = area.getWidth() * density;
    const auto h = area.getHeight() * density;

    if (! cache.isValid() || cache.getWidth() != w || cache.getHeight() != h)
    {
        cache = juce::Image (juce::Image::ARGB, w, h, true);
        juce::Graphics ig (cache);
        // Moves the area's corner to the image's origin, then scales, so paintNeon can work in the
        // area's own coordinates.
        ig.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled ((float) density));
        paintNeon (ig, area, vivid, logoOffset);
    }

    g.drawImageTransformed (cache,
                            juce::AffineTransform::scale ((float) area.getWidth() / (float) cache.getWidth(),
                                                          (float) area.getHeight() / (float) cache.getHeight())
                                .translated ((float) area.getX(), (float) area.getY()));
}

std::function<void (juce::Graphics&, juce::Rectangle<int>)> neonBackdropPainter (juce::Image& cache,
                                                                                  const int& logoOffset,
                                                                                  bool vivid)
{
    // The image and the offset are captured by reference and must outlive the returned function;
    // vivid is copied.
    return [&cache, &logoOffset, vivid] (juce::Graphics& g, juce::Rectangle<int> area)
    {
        drawNeonBackdrop (g, area, cache, vivid, logoOffset);
    };
}
} // namespace mv
