#pragma once

#include <juce_core/juce_core.h>

namespace lumbra
{
/** What the plug-in's VST3 component writes as its state when it holds the given processor state:
    those bytes, then the framework's own trailer recording that the host's bypass is off. */
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState);

/** The VST3 component's class ID, as the 32 hex digits a preset file names it by. */
juce::String vst3ComponentClassId();

/** A standard .vstpreset file for the plug-in carrying that component state; empty if the
    preset file could not be assembled. */
juce::MemoryBlock vst3PresetFile (const juce::MemoryBlock& componentState);

/** Writes "<preset name>.vstpreset" for every factory preset into the folder (created if needed),
    after removing the .vstpreset files already there, so a renamed preset leaves no stale file. */
juce::Result writeVst3Presets (const juce::File& folder);
} // namespace lumbra
