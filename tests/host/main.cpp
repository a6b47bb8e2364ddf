// Host test main. JUCE's LV2 host only looks in ~/.lv2 and the system folders, so HOME points at a
// throwaway folder whose .lv2 links to the freshly built bundle; the real user's folders stay untouched.

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("lumbra-host-home");
    home.createDirectory();
    home.getChildFile (".lv2").createDirectory();
    juce::File (LUMBRA_LV2_PATH).createSymbolicLink (home.getChildFile (".lv2").getChildFile ("MV Lumbra.lv2"), true);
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
