#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumbra
{
/** Paints a component and its children into an image, headless, at the given scale. */
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

/** Writes an image as a PNG, replacing the file as a whole (see OutputFile); false when it cannot
    be written, with the target left as it was. */
bool writePng (const juce::Image& image, const juce::File& file);

/** Writes an image as PNG data into a stream; false when it cannot. */
bool writePng (const juce::Image& image, juce::OutputStream& stream);
} // namespace lumbra
