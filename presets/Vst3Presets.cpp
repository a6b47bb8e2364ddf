#include "presets/Vst3Presets.h"

#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The VST3 SDK's preset file reader and writer, compiled here from the copy that comes with the
// framework; nothing else in this library hosts or wraps VST3.
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace lumbra
{
namespace
{
/** The component class ID the framework's VST3 wrapper derives from the manufacturer and plug-in codes. */
Steinberg::FUID componentClassId()
{
    return Steinberg::FUID (0xABCDEF01, 0x9182FAEB, (Steinberg::uint32) JucePlugin_ManufacturerCode,
                            (Steinberg::uint32) JucePlugin_PluginCode);
}
} // namespace

juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState)
{
    // The framework's wrapper appends a zero, its private data, that data's size and a marker; a
    // reader finds the trailer by the marker at the very end. The private data would hold the
    // host's bypass, but our Bypass is the host's bypass and lives in the processor's own state, so
    // it is empty.
    static constexpr const char* marker = "JUCEPrivateData";

    juce::MemoryOutputStream trailer;
    trailer.writeInt64 (0);

    const auto privateDataSize = (juce::int64) (trailer.getDataSize() - sizeof (juce::int64));
    trailer.writeInt64 (privateDataSize);
    trailer << marker;

    auto state = processorState;
    state.append (trailer.getData(), trailer.getDataSize());
    return state;
}

juce::String vst3ComponentClassId()
{
    char text[33] {};
    componentClassId().toString (text);
    return text;
}

juce::MemoryBlock vst3PresetFile (const juce::MemoryBlock& componentState)
{
    auto copy = componentState;
    Steinberg::MemoryStream component (copy.getData(), (Steinberg::TSize) copy.getSize());
    Steinberg::MemoryStream file;

    if (! Steinberg::Vst::PresetFile::savePreset (&file, componentClassId(), &component))
        return {};

    return { file.getData(), (size_t) file.getSize() };
}

juce::Result writeVst3Presets (const juce::File& folder)
{
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    for (const auto& stale : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        if (! stale.deleteFile())
            return juce::Result::fail ("cannot remove " + stale.getFullPathName());

    for (const auto& preset : factoryPresets())
    {
        const auto file = folder.getChildFile (preset.name + ".vstpreset");
        const auto data = vst3PresetFile (vst3ComponentState (factoryPresetState (preset)));

        if (data.isEmpty() || ! file.replaceWithData (data.getData(), data.getSize()))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }

    return juce::Result::ok();
}
} // namespace lumbra
