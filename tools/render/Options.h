#pragma once

#include "../common/TextBytes.h"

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

/** A point of the render: seconds, or a sample position when given in samples. */
struct RenderTime
{
    double amount = 0.0;
    bool inSamples = false;

    /** The sample this time falls on at a rate. */
    juce::int64 toSample (double sampleRate) const;
    juce::String describe() const;
};

/** A parameter change asked for with --at TIME ID=VALUE. */
struct AutomationPoint
{
    RenderTime time;
    juce::String id, value;
};

struct RenderOptions
{
    std::vector<juce::File> inputs;                       // none: the built-in demo; several: a batch
    juce::File output;                                    // one input only
    juce::File outDir;                                    // where outputs go, named after their inputs
    std::vector<std::pair<juce::String, juce::String>> sets; // ID, value text, in command-line order
    std::vector<AutomationPoint> automation;              // in command-line order
    juce::String preset;                                  // a preset's name, or a preset file
    juce::File stateFile;
    juce::File saveStateFile;
    juce::File snapshot;                                  // PNG of the window after rendering
    juce::File plot;                                      // PNG of what the render did
    juce::File reportJson;                                // the report for scripts
    int jobs = 0;                                         // renders at once; 0: one per core
    int scalePercent = 100;
    int blockSize = 512;
    bool compensate = true;                               // lined up with the input, as a host's bounce
    bool floatOutput = false;
    bool quiet = false;
    bool showHelp = false;
    bool showVersion = false;
    bool listParameters = false;
    bool listPresets = false;

    bool isBatch() const { return inputs.size() > 1; }
};

/** Where the rendered audio of an input goes: --output, else INPUT-lumbra.wav in --out-dir or beside
    the input (lumbra-demo.wav for the demo). */
juce::File outputFor (const RenderOptions&, const juce::File& input);

/** The command line's words as text, the program name left out. A path reaches the file system as
    the bytes the user typed only when it is valid UTF-8 the framework keeps byte for byte: any
    other word is refused (RenderError), with its bytes shown, before anything is read or written. */
juce::StringArray commandLineArguments (int argc, const char* const* argv);

/** Reads the command line (without the program name). Throws RenderError on bad usage. */
RenderOptions parseOptions (const juce::StringArray& args);

juce::String usageText();
} // namespace lumbra
