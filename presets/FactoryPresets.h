#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace lumbra
{
/** A named starting point: parameter values in real units (dB, Hz, %), a choice by its index.
    A parameter the preset does not list stays at its default. */
struct FactoryPreset
{
    juce::String name;
    juce::String description;
    std::vector<std::pair<juce::String, float>> values; // id -> real value (choice: index)
};

/** Every factory preset, in the order hosts list them. */
const std::vector<FactoryPreset>& factoryPresets();

/** The preset of that name, ignoring case; nullptr if there is none. */
const FactoryPreset* findFactoryPreset (const juce::String& name);

/** The plug-in's own saved state for a preset: a fresh processor at defaults, the preset's values
    applied, getStateInformation. */
juce::MemoryBlock factoryPresetState (const FactoryPreset&);

/** The preset's name as a URI path segment and file stem: lower case, words joined by '-'. */
juce::String factoryPresetSlug (const FactoryPreset&);
} // namespace lumbra
