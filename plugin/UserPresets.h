#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** The user's own presets: one small text file per preset that the user can copy, back up and send,
    read and written here alone, for the window, every format and the renderer.

    A file looks like this:

        # MV Lumbra preset
        format = mv-lumbra-preset
        version = 1
        name = Kick, shorter
        bypass = 0
        thr = -26
        ...

    one "key = value" per line, every parameter by its ID in real units (dB, Hz, %; a choice as its
    index). A file from a later version may hold keys this one does not know: they are passed over,
    and a parameter the file does not mention takes its default. A file comes from anywhere, so
    anything that is not such a file is refused with one message and changes nothing. */
namespace lumbra
{
/** Parameter ID -> real value, in the order of the file. */
using PresetValues = std::vector<std::pair<juce::String, float>>;

struct UserPreset
{
    juce::String name;   // as the user typed it, shown in the menu
    PresetValues values;
    juce::File file;     // where it was read from or written to
};

struct UserPresetFormat
{
    static constexpr int version = 1;
    static constexpr int maxBytes = 64 * 1024; // far above the ~300 bytes a preset takes
    static constexpr int maxNameLength = 64;
    static constexpr const char* extension = ".lumbrapreset";
    static constexpr const char* formatName = "mv-lumbra-preset";
};

/** $XDG_DATA_HOME/mv-lumbra/presets, or ~/.local/share/mv-lumbra/presets without it (an
    XDG_DATA_HOME that is not an absolute path counts as unset). Looked up at every call. */
juce::File userPresetFolder();

/** A name as presets keep it: no control characters, no spaces around it, at most maxNameLength
    characters. Empty when nothing is left. */
juce::String cleanPresetName (const juce::String& typed);

/** The file a preset of that name is written to in `folder`: its name with anything that could
    leave the folder or trouble a file system replaced by '_' ('/', '\\', control characters, a
    leading '.'), the extension added. */
juce::File userPresetFile (const juce::String& name, const juce::File& folder);

/** A preset's text, as written to its file. */
juce::String userPresetText (const juce::String& name, const PresetValues&);

/** Reads a preset from bytes; `out` is set only on success. */
juce::Result parseUserPreset (const void* data, size_t size, UserPreset& out);

/** Reads a preset file; `out` is set only on success. The message names the file. */
juce::Result readUserPreset (const juce::File&, UserPreset& out);

/** Writes a preset to a temporary file beside `file`, syncs it and renames it over `file`: a failed
    write leaves the old file as it was. Makes the folder when it is missing. */
juce::Result writeUserPreset (const juce::File&, const juce::String& name, const PresetValues&);

/** Every preset in the folder that reads, sorted by name ignoring case; files that do not read are
    left out. */
std::vector<UserPreset> userPresets (const juce::File& folder);

/** The user's preset of that name (ignoring case) in the folder, or a preset file given by its path
    (absolute, or relative to the working folder). */
juce::Result findUserPreset (const juce::String& nameOrPath, const juce::File& folder, UserPreset& out);

//==============================================================================
/** Every parameter of a processor's tree with its real value, in the processor's order. */
PresetValues currentPresetValues (juce::AudioProcessorValueTreeState&);

/** Sets every parameter: the value the preset gives (clamped to the range, as a host's value
    would be) or, for one it does not mention, the default. IDs the processor lacks are passed
    over. Tells the host, as a change the user made. */
void applyPresetValues (juce::AudioProcessorValueTreeState&, const PresetValues&);

/** The plug-in's saved state for a preset: a fresh processor at defaults, the preset's values
    applied, getStateInformation; as a factory preset's state is made. */
juce::MemoryBlock presetState (const PresetValues&);
} // namespace lumbra
