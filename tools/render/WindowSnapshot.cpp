#include "WindowSnapshot.h"

#include "Options.h"
#include "../snapshot/Snapshot.h"

#include "mv/ScaledEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace lumbra
{
namespace
{
    /** Points the per-user folders at a throwaway home for as long as it lives (JUCE resolves the
        application-data folder from HOME on Linux), holding a window-size file of our own. */
    class PrivateAppData
    {
    public:
        explicit PrivateAppData (int scalePercent)
        {
            if (const auto* old = std::getenv ("HOME"))
                previous = juce::String::fromUTF8 (old);

            setenv ("HOME", home.folder().getFullPathName().toRawUTF8(), 1);

            // The framework asks gsettings for the desktop theme, stops waiting after 200 ms and
            // leaves it running; with this HOME it would write its settings cache here after the
            // clean-up, making the folder again. The memory backend writes nothing, and the
            // renderer never needs the user's desktop settings.
            setenv ("GSETTINGS_BACKEND", "memory", 1);

            // The window-size file follows XDG_CONFIG_HOME, which would lead out of this home.
            if (const auto* config = std::getenv ("XDG_CONFIG_HOME"))
                previousConfig = juce::String::fromUTF8 (config);

            unsetenv ("XDG_CONFIG_HOME");

            const auto sizeFile = mv::uiScaleFile();
            sizeFile.getParentDirectory().createDirectory();
            sizeFile.replaceWithText (juce::String (scalePercent));
        }

        ~PrivateAppData()
        {
            if (previous.isEmpty())
                unsetenv ("HOME");
            else
                setenv ("HOME", previous.toRawUTF8(), 1);

            if (previousConfig.isNotEmpty())
                setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        }

    private:
        ScratchFolder home { "lumbra-snapshot" }; // removed also when the render is interrupted
        juce::String previous, previousConfig;
    };
} // namespace

void writeWindowSnapshot (juce::AudioProcessor& processor, OutputFile& png, int scalePercent)
{
    juce::Image image;

    {
        PrivateAppData appData (scalePercent);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

        if (editor == nullptr)
            throw RenderError ("the plug-in has no window to take a snapshot of");

        // let the editor's timers catch up with the published meters
        juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
        image = renderComponent (*editor);
    }

    if (! image.isValid())
        throw RenderError ("the plug-in window could not be painted");

    if (! writePng (image, *png.createStream()))
        png.fail ("the picture could not be written");

    png.finish();
}
} // namespace lumbra
