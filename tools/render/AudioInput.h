#pragma once

#include "Render.h"

#include <memory>

namespace lumbra
{
/** The input to render: the built-in demo when `file` is empty, else an audio file read a block at a
    time. Throws RenderError when the file cannot be read or holds what the plug-in cannot take. */
std::unique_ptr<RenderInput> openInput (const juce::File& file);

/** One line for the report: name, length rendered, rate and channels. */
juce::String describeInput (const juce::File& file, double sampleRate, int numChannels, juce::int64 length);

/** The warnings an input earned while it was read: a header that promised more audio than the file
    holds, and samples that are not finite numbers. Empty when there is nothing to say. */
juce::StringArray inputWarnings (const RenderInput&, const Levels& in, const juce::File& file);
} // namespace lumbra
