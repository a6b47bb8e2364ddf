#pragma once

// The shared main of the test programs: HOME points at a throwaway folder for the whole run, so no
// test reads or writes the real user's settings (such as the remembered window size), and JUCE's
// message manager, timers and graphics work headless.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <functional>

namespace testing_support
{
inline int runTestsInThrowawayHome (int argc, char** argv, const char* name,
                                    const std::function<void (const juce::File& home)>& prepareHome = {})
{
    const auto home = juce::File::createTempFile (name);
    home.createDirectory();

    if (prepareHome)
        prepareHome (home);

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
} // namespace testing_support
