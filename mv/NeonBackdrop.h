#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// The optional neon backdrop behind the maker's editor: soft glow spots and bundles of thin, wavy,
// glowing strands in cyan and violet. It is costly to draw, so it is rendered once per size into an
// image of at least double resolution and every paint only draws that image.
namespace mv
{
/** The strands' violet, bluer than the enhancer's accent. */
inline const juce::Colour neonViolet { 0xffb45cff };

/** True when the process environment asks for the backdrop: "MV_NEON" is defined, with any value,
    an empty one included. */
bool neonRequested();

/** A bundle of wavy strands that start together at p1, fan out to about spread in the middle while
    waving with the given amplitude and cycles, and meet again at p2. */
struct StrandBundle
{
    juce::Point<float> p1, p2;
    float amplitude = 0.0f, cycles = 1.0f, phase = 0.0f;
    int count = 6;
    float spread = 0.0f, intensity = 1.0f;

    /** The point of strand j (0 to count - 1) at t from 0 (at p1) to 1 (at p2). */
    juce::Point<float> pointAt (int strand, float t) const;

    /** Strand j as an open path of 161 points. */
    juce::Path strandPath (int strand) const;

    /** The translucent ribbons between strands 0-1, 2-3, 4-5 ...; an odd last strand has none. Each
        runs along the first strand and back along the second: 242 points, closed. */
    std::vector<juce::Path> ribbons() const;

    /** Hero strands are thicker and brighter, with a soft glow beneath. */
    static bool isHero (int strand) { return strand == 0 || strand == 3; }

    void paint (juce::Graphics&) const;
};

/** Fills the area with a soft radial spot; spots centred outside the area still tint it. */
void glowSpot (juce::Graphics&, juce::Rectangle<float> area, juce::Point<float> centre, float radius,
               juce::Colour colour, float alpha);

/** Draws the whole neon picture into the area at the context's current scale, without any cache.
    logoOffset moves the subtle variant's dark halo along with the editor's logo. */
void paintNeon (juce::Graphics&, juce::Rectangle<int> area, bool vivid, int logoOffset);

/** Draws the backdrop into the area from cache, first rendering cache anew when it is missing or was
    made for another size: at twice the area's size, or at the density the context paints at when
    that is more (a window above 100 %, a host's content scale), up to four times. An empty area
    draws nothing. */
void drawNeonBackdrop (juce::Graphics&, juce::Rectangle<int> area, juce::Image& cache, bool vivid, int logoOffset);

/** The painter an editor keeps as its backdrop. It refers to the editor's own cache image and logo
    offset, so it must not outlive them (an editor member holding it never does). */
std::function<void (juce::Graphics&, juce::Rectangle<int>)> neonBackdropPainter (juce::Image& cache,
                                                                                  const int& logoOffset,
                                                                                  bool vivid);
} // namespace mv
