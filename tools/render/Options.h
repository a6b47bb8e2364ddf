#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace lumbra
{
/** A problem with what the user asked for; main prints it on one line and exits non-zero. */
struct RenderError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct RenderOptions
{
    juce::File input;                                     // none: the built-in demo
    juce::File output;
    std::vector<std::pair<juce::String, juce::String>> sets; // ID, value text, in command-line order
    juce::File stateFile;
    juce::File saveStateFile;
    juce::File snapshot;                                  // PNG of the window after rendering
    int scalePercent = 100;
    int blockSize = 512;
    bool compensate = false;
    bool floatOutput = false;
    bool quiet = false;
    bool showHelp = false;
    bool listParameters = false;
};

/** Reads the command line (without the program name). Throws RenderError on bad usage. */
RenderOptions parseOptions (const juce::StringArray& args);

juce::String usageText();
} // namespace lumbra
