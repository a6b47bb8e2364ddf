#pragma once

// The shared main of the test programs: HOME points at a throwaway folder for the whole run, so no
// test reads or writes the real user's settings (such as the remembered window size), and JUCE's
// message manager, timers and graphics work headless.

#include "TestFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace testing_support
{
inline int runTestsInThrowawayHome (int argc, char** argv, const char* name,
                                    const std::function<void (const juce::File& home)>& prepareHome = {})
{
    const TestFolder scratch (name);
    const auto& home = scratch.folder();

    if (! home.isDirectory())
        return 1;

    if (prepareHome)
        prepareHome (home);

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Settings that follow XDG_CONFIG_HOME (the window size) land in the throwaway home too.
    unsetenv ("XDG_CONFIG_HOME");
    // And the user's own presets, which follow XDG_DATA_HOME.
    unsetenv ("XDG_DATA_HOME");

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
} // namespace testing_support
