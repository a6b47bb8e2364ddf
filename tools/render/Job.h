#pragma once

#include "Report.h"
#include "../common/OutputFile.h"

#include <functional>

class LumbraProcessor;

namespace lumbra
{
/** Where one render writes; each may be null except the audio. Opened and checked by the caller. */
struct JobOutputs
{
    OutputFile* audio = nullptr;
    OutputFile* state = nullptr;
    OutputFile* snapshot = nullptr;
    OutputFile* plot = nullptr;
};

/** A preset as --preset names it: a factory preset's name first, then a preset of the user's own by
    its name or its file. */
struct NamedPreset
{
    juce::String name; // as the preset spells itself
    juce::MemoryBlock state;
};

/** Throws RenderError naming the factory presets when there is no such preset, or saying why the
    user's file does not read. */
NamedPreset findPreset (const juce::String& nameOrFile);

/** Sets a processor up as the options ask: the preset or saved state to start from, then
    every --set value. Throws RenderError. */
void configureProcessor (LumbraProcessor&, const RenderOptions&);

/** Turns the --at points into changes at sample positions of an input at `sampleRate`, in time
    order (points at the same time keep their command-line order). Throws RenderError. */
std::vector<TimedChange> resolveAutomation (LumbraProcessor&, const std::vector<AutomationPoint>&, double sampleRate);

/** Renders one input through a processor of its own and writes its outputs, finished but not
    committed: the caller commits them together with anything it writes from the report.
    `progress` (may be empty) hears 0..1 now and then. Throws RenderError or OutputFileError. */
RenderReport renderJob (const RenderOptions&, const juce::File& input, const JobOutputs&,
                        const std::function<void (float)>& progress);
} // namespace lumbra
