// lumbra-presets: writes the factory presets where the built plug-ins' hosts look for them: into
// the LV2 bundle (presets.ttl, listed in its manifest) and as one .vstpreset file per preset.

#include "presets/FactoryPresets.h"
#include "presets/Lv2Presets.h"
#include "presets/Vst3Presets.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
const char* const usage = "usage: lumbra-presets [--lv2 BUNDLE] [--vst3 FOLDER] [--list]\n"
                          "  --lv2 BUNDLE   write presets.ttl into the built LV2 bundle and list it in manifest.ttl\n"
                          "  --vst3 FOLDER  write one .vstpreset per preset into FOLDER\n"
                          "  --list         print the presets' names and descriptions\n";

// Returns the exit code as well as printing, so main can report and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << "lumbra-presets: " << message << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String lv2Bundle, vst3Folder;
    bool list = false;

    for (int i = 1; i < argc; ++i)
    {
        // Arguments are decoded as UTF-8 so that folder names outside ASCII keep their characters.
        const auto arg = juce::String::fromUTF8 (argv[i]);
        const auto hasValue = i + 1 < argc;

        // An option that comes last without its value matches no branch and ends in the usage text
        // with exit code 1.
        if (arg == "--lv2" && hasValue)
            lv2Bundle = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--vst3" && hasValue)
            vst3Folder = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--list")
            list = true;
        else if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        else
        {
            std::cerr << usage;
            return 1;
        }
    }

    // --list counts as work, so just a run with nothing to do is refused here.
    if (lv2Bundle.isEmpty() && vst3Folder.isEmpty() && ! list)
    {
        std::cerr << usage;
        return 1;
    }

    // The processor's parameters use the message thread's machinery.
    const juce::ScopedJuceInitialiser_GUI juce;
    // Relative paths are resolved against the working directory; an absolute one is taken as it
    // stands.
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    // The three jobs are independent and can be asked for together; they run in the order list,
    // LV2, VST3.
    if (list)
        for (const auto& preset : lumbra::factoryPresets())
            std::cout << preset.name << ": " << preset.description << "\n";

    if (lv2Bundle.isNotEmpty())
    {
        const auto bundle = cwd.getChildFile (lv2Bundle);

        // The first failure ends the run: when the LV2 step fails, the VST3 folder is not touched.
        if (const auto result = lumbra::writeLv2Presets (bundle); result.failed())
            return fail (result.getErrorMessage());

        std::cout << "lumbra-presets: " << lumbra::factoryPresets().size() << " presets in " << bundle.getFullPathName() << "\n";
    }

    if (vst3Folder.isNotEmpty())
    {
        const auto folder = cwd.getChildFile (vst3Folder);

        if (const auto result = lumbra::writeVst3Presets (folder); result.failed())
            return fail (result.getErrorMessage());

        std::cout << "lumbra-presets: " << lumbra::factoryPresets().size() << " presets in " << folder.getFullPathName() << "\n";
    }

    return 0;
}
