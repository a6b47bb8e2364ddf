// mv-lumbra, the Standalone: the framework's plug-in window with its audio and MIDI settings, in an
// application that first checks it can work. It answers --help and --version without a display,
// and where no window can open it says so in one line and ends with status 1, instead of the
// framework's window crashing on a missing display.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "mv/Fonts.h"

#include <cstdlib>
#include <iostream>

namespace
{
const char* const helpText =
    "Usage: mv-lumbra [--help] [--version]\n"
    "Opens the MV Lumbra window and runs live audio through it. Needs a display.\n"
    "\n"
    "The audio device is chosen in the window: Options, Audio/MIDI Settings. \"Audio device type\"\n"
    "offers ALSA and JACK. JACK needs a running JACK server (jackd, or PipeWire's JACK: start\n"
    "the program as `pw-jack mv-lumbra`); its ports are then named \"MV Lumbra\". The choice is kept\n"
    "in ~/.config/MV Lumbra.settings.\n"
    "\n"
    "  -h, --help     this text\n"
    "  --version      print the version and exit\n";

// JUCE calls initialise() first and shutdown() last. The window is made only once the checks in
// initialise() have passed, so the later calls must cope with a null window.
class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // The framework's own place for the device settings and the last state.
        juce::PropertiesFile::Options options;
        // Name, suffix and folder together form the settings path that helpText quotes to the
        // user, so a change here needs the same change there.
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    // With false, JUCE would hand the command line to a running instance and quit, so --help would
    // print nothing while a window is open.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto args = getCommandLineParameterArray();

        if (args.contains ("--help") || args.contains ("-h"))
            return finish (0, helpText, std::cout);

        if (args.contains ("--version"))
            return finish (0, "mv-lumbra (MV Lumbra) " JucePlugin_VersionString "\n", std::cout);

        // Help and version are looked for anywhere in the list first, so "--foo --help" prints the
        // help with status 0, while "foo bar" ends with status 2 and names only foo.
        if (! args.isEmpty())
            return finish (2, "mv-lumbra: unknown option '" + args[0] + "'; see mv-lumbra --help\n", std::cerr);

        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            const auto* display = std::getenv ("DISPLAY");
            // An empty DISPLAY counts as unset; otherwise the message quotes the value that
            // failed.
            const juce::String why = display == nullptr || *display == 0 ? juce::String ("DISPLAY is not set")
                                                                          : "the display \"" + juce::String (display) + "\" cannot be reached";
            return finish (1, "mv-lumbra: no display to open the window on (" + why
                                  + "); start it in a desktop session, or render files offline with lumbra-render\n",
                           std::cerr);
        }

        // Comes before the text check and the window, since both of them use the typeface.
        mv::useShippedTypeface();

        if (! mv::canDrawText (juce::Font (13.0f)) || ! mv::canDrawText (mv::font (13.0f, juce::Font::bold)))
            std::cerr << "mv-lumbra: warning: no typeface could draw text, so the window shows none\n";

        // The false leaves ownership of the settings with the ApplicationProperties member; the
        // window only borrows the pointer.
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                 settings.getUserSettings(), false);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window goes first, while the settings it borrows still exist, so that anything it
        // writes on closing is included in the save.
        window = nullptr;
        settings.saveIfNeeded();
    }

    // Stores the plug-in state, then quits once no modal component is open. If some had to be
    // cancelled, it tries again after 100 ms, which gives them time to close. The delayed call
    // looks the application up again because it may be gone by then.
    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    // quit() only asks the message loop to stop, so callers must return straight afterwards, as
    // initialise() does with "return finish (...)".
    void finish (int status, const juce::String& text, std::ostream& stream)
    {
        stream << text << std::flush;
        setApplicationReturnValue (status);
        quit();
    }

    // Declared before the window, so it is destroyed after it.
    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    // JUCE's start-up code takes ownership of the object and deletes it at exit.
    return new StandaloneApp();
}
