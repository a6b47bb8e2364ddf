// JUCE's LV2 host only looks in ~/.lv2 and the system folders, so the throwaway home's .lv2 links to
// the freshly built bundle.

#include "../support/TestMain.h"
#include "ClapHost.h"

int main (int argc, char** argv)
{
    const auto result = testing_support::runTestsInThrowawayHome (argc, argv, "lumbra-host-home", [] (const juce::File& home)
    {
        home.getChildFile (".lv2").createDirectory();
        juce::File (LUMBRA_LV2_PATH).createSymbolicLink (home.getChildFile (".lv2/MV Lumbra.lv2"), true);
    });

    // The CLAP plug-in some tests load is ended as a host ends it, before the program's statics go.
    clap_test::Library::release();
    return result;
}
