// Factory presets as hosts find and load them: the built LV2 bundle's presets through JUCE's LV2
// host (which reads them with lilv) and lilv's own lv2info, the built .vstpreset files through
// JUCE's VST3 preset reader and the script that installs them for the user.

#include "HostFixture.h"

#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using hosting::Format;

namespace
{
using lumbra::factoryPresets;

std::optional<float> listedValue (const lumbra::FactoryPreset& preset, const juce::String& id)
{
    for (const auto& [listedId, value] : preset.values)
        if (listedId == id)
            return value;

    return std::nullopt;
}

float realValue (juce::AudioProcessorParameter& p)
{
    return p.getCurrentValueAsText().upToFirstOccurrenceOf (" ", false, false).getFloatValue();
}

/** Moves every product parameter to the end of its range away from its default, so a preset that
    leaves one where it was shows. */
void scramble (juce::AudioPluginInstance& plugin, Format format)
{
    for (auto* p : hosting::productParameters (plugin, format))
        p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    hosting::settle (plugin);

    for (auto* p : hosting::productParameters (plugin, format))
        ASSERT_NE (p->getValue(), p->getDefaultValue()) << p->getName (100);
}

/** All seventeen hosted parameters hold the preset's values: those it lists, the defaults elsewhere. */
void expectPresetValues (juce::AudioPluginInstance& plugin, Format format, const lumbra::FactoryPreset& preset)
{
    const auto params = hosting::productParameters (plugin, format);
    ASSERT_EQ (params.size(), (int) std::size (hosting::productIds));

    for (int i = 0; i < params.size(); ++i)
    {
        auto& p = *params[i];
        SCOPED_TRACE (preset.name + ": " + hosting::productIds[i]);
        const auto listed = listedValue (preset, hosting::productIds[i]);

        if (! listed)
            EXPECT_NEAR (p.getValue(), p.getDefaultValue(), 1e-6f);
        else if (p.isDiscrete())
            EXPECT_NEAR (p.getValue(), *listed / (float) (p.getNumSteps() - 1), 1e-6f);
        else
        {
            // Well within a step of every parameter (the finest is 1/600 of the range).
            EXPECT_NEAR (p.getValue(), p.getValueForText (juce::String (*listed)), 1e-5f);
            EXPECT_NEAR (realValue (p), *listed, 1e-3f) << p.getCurrentValueAsText().toStdString();
        }
    }
}

/** The component state inside a .vstpreset file: its "Comp" chunk, found through the chunk list
    the header points to (little-endian, as the format has it). */
juce::MemoryBlock componentChunk (const juce::MemoryBlock& file)
{
    juce::MemoryInputStream in (file, false);
    char magic[4] {};

    if (in.read (magic, 4) != 4 || juce::String (magic, 4) != "VST3" || in.readInt() != 1)
        return {};

    in.skipNextBytes (32); // the class ID
    const auto listAt = in.readInt64();

    if (listAt <= 0 || ! in.setPosition (listAt) || in.read (magic, 4) != 4 || juce::String (magic, 4) != "List")
        return {};

    for (auto n = in.readInt(); n > 0; --n)
    {
        char id[4] {};
        in.read (id, 4);
        const auto offset = in.readInt64();
        const auto size = in.readInt64();

        if (juce::String (id, 4) == "Comp" && offset >= 0 && size >= 0 && (size_t) (offset + size) <= file.getSize())
            return { (const char*) file.getData() + offset, (size_t) size };
    }

    return {};
}

/** What the hosted VST3 component writes as its state now. */
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    juce::MemoryBlock component;

    if (xml != nullptr)
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());

    return component;
}

juce::MemoryBlock presetFile (const lumbra::FactoryPreset& preset)
{
    juce::MemoryBlock data;
    juce::File (LUMBRA_VST3_PRESETS_PATH).getChildFile (preset.name + ".vstpreset").loadFileAsData (data);
    return data;
}
} // namespace

TEST (HostedPresets, Lv2ListsEveryPresetAsAProgramAndLoadsItsValues)
{
    auto plugin = hosting::load (Format::lv2);
    ASSERT_NE (plugin, nullptr);
    hosting::settle (*plugin);

    juce::StringArray programs;

    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        programs.add (plugin->getProgramName (i));

    // Ours only: the processor's one unnamed program is not offered as an empty preset.
    EXPECT_EQ (programs.size(), (int) factoryPresets().size()) << programs.joinIntoString (", ");
    const auto listings = [&programs] (const juce::String& name)
    {
        return std::count (programs.begin(), programs.end(), name);
    };

    EXPECT_EQ (listings (""), 0);

    for (const auto& preset : factoryPresets())
    {
        const auto index = programs.indexOf (preset.name);
        ASSERT_GE (index, 0) << preset.name << " is not listed";
        EXPECT_EQ (listings (preset.name), 1) << preset.name;

        scramble (*plugin, Format::lv2);
        plugin->setCurrentProgram (index);
        hosting::settle (*plugin);
        expectPresetValues (*plugin, Format::lv2, preset);
    }
}

TEST (HostedPresets, Lv2ManifestListsEachPresetOnceAndLv2infoSeesThem)
{
    const juce::File bundle (LUMBRA_LV2_PATH);
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    const auto count = [&manifest] (const juce::String& piece)
    {
        int n = 0;

        for (auto at = manifest.indexOf (piece); at >= 0; at = manifest.indexOf (at + 1, piece))
            ++n;

        return n;
    };

    // Ours, each once, after however many builds; the framework's unnamed program not at all.
    EXPECT_EQ (count ("a pset:Preset"), (int) factoryPresets().size()) << manifest;
    EXPECT_EQ (count ("rdfs:seeAlso <presets.ttl>"), (int) factoryPresets().size()) << manifest;
    EXPECT_EQ (count ("<" LUMBRA_LV2_URI ":preset1>"), 0) << manifest;
    EXPECT_EQ (count ("rdfs:label \"\""), 0) << manifest;

    juce::ChildProcess lv2info;
    const auto command = "env LV2_PATH=\"" + bundle.getParentDirectory().getFullPathName() + "\" lv2info " + LUMBRA_LV2_URI;
    ASSERT_TRUE (lv2info.start (juce::StringArray { "sh", "-c", command }));
    const auto text = lv2info.readAllProcessOutput();
    ASSERT_TRUE (lv2info.waitForProcessToFinish (30000));
    EXPECT_EQ (lv2info.getExitCode(), 0u);

    // lilv's tool lists the labels, one indented line each, under "Presets:"; a preset without a
    // label would still take a line of its own, of indentation only.
    const auto listing = juce::StringArray::fromLines (text.fromFirstOccurrenceOf ("Presets:", false, false)
                                                           .fromFirstOccurrenceOf ("\n", false, false)
                                                           .upToFirstOccurrenceOf ("\tPort 0:", false, false));
    juce::StringArray labels;

    for (const auto& line : listing)
        if (line.isNotEmpty())
            labels.add (line.trim());

    EXPECT_FALSE (labels.contains ({})) << text;

    EXPECT_EQ (labels.size(), (int) factoryPresets().size()) << text;

    for (const auto& preset : factoryPresets())
        EXPECT_TRUE (labels.contains (preset.name)) << preset.name << "\n" << text;
}

TEST (HostedPresets, Vst3PresetFilesLoadThroughTheFrameworksReader)
{
    const juce::File folder (LUMBRA_VST3_PRESETS_PATH);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), (int) factoryPresets().size());

    auto plugin = hosting::load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    hosting::settle (*plugin);

    // The host's bypass, which in the VST3 is our own Bypass.
    auto* hostBypass = plugin->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    ASSERT_EQ (hostBypass->getName (100), "Bypass");

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        const auto data = presetFile (preset);
        ASSERT_FALSE (data.isEmpty()) << "no file for " << preset.name;

        scramble (*plugin, Format::vst3);
        hostBypass->setValueNotifyingHost (1.0f);
        ASSERT_EQ (hostBypass->getValue(), 1.0f);

        ASSERT_TRUE (hosting::loadVstPreset (*plugin, data));
        hosting::settle (*plugin);
        expectPresetValues (*plugin, Format::vst3, preset);
        EXPECT_EQ (hostBypass->getValue(), 0.0f) << "a factory preset turns the host's bypass off";

        // The file carries exactly what the plug-in itself writes when it holds the preset.
        const auto chunk = componentChunk (data);
        ASSERT_FALSE (chunk.isEmpty());
        EXPECT_TRUE (chunk == componentStateOf (*plugin));
    }
}

TEST (HostedPresets, Vst3ReaderRefusesAPresetForAnotherClass)
{
    // The class ID in the header is what ties a preset to the plug-in: with one digit changed the
    // reader refuses it and the plug-in keeps its settings.
    const auto& preset = factoryPresets().front();
    auto data = presetFile (preset);
    ASSERT_GT (data.getSize(), 40u);
    ASSERT_EQ (juce::String ((const char*) data.getData(), 4), "VST3");

    auto* classId = static_cast<char*> (data.getData()) + 8;
    classId[31] = classId[31] == '0' ? '1' : '0';

    auto plugin = hosting::load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    hosting::settle (*plugin);
    const auto before = componentStateOf (*plugin);

    EXPECT_FALSE (hosting::loadVstPreset (*plugin, data));
    hosting::settle (*plugin);
    EXPECT_TRUE (componentStateOf (*plugin) == before);
}

TEST (HostedPresets, InstallScriptCopiesTheBuiltVst3PresetsAndMayRunAgain)
{
    const juce::File built (LUMBRA_VST3_PRESETS_PATH);
    const auto buildDir = built.getParentDirectory().getParentDirectory().getParentDirectory();

    struct Run
    {
        juce::uint32 exitCode;
        juce::String output;
    };

    auto install = [] (const juce::File& home, const juce::File& fromBuild)
    {
        juce::ChildProcess script;
        const auto started = script.start (juce::StringArray { "env", "HOME=" + home.getFullPathName(),
                                                               "BUILD_DIR=" + fromBuild.getFullPathName(),
                                                               // this build's own configuration, not
                                                               // the script's Release default
                                                               "CONFIG=" LUMBRA_CONFIG,
                                                               "bash", LUMBRA_INSTALL_VST3_PRESETS_SCRIPT });
        EXPECT_TRUE (started);
        auto output = script.readAllProcessOutput();

        // The exit code is only known once the process has been reaped, not when its output ends.
        const auto finished = started && script.waitForProcessToFinish (30000);
        EXPECT_TRUE (finished);
        return Run { finished ? script.getExitCode() : 255u, output };
    };

    // Inside the test run's own throwaway home, which goes when the run ends.
    const auto scratch = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("install-vst3-presets");
    ASSERT_TRUE (scratch.deleteRecursively());
    const auto home = scratch.getChildFile ("home"), emptyBuild = scratch.getChildFile ("empty-build"),
               otherHome = scratch.getChildFile ("other-home");
    const auto folder = home.getChildFile (".vst3/presets/Morvane Audio/MV Lumbra");

    // A preset of the user's own is already there and must stay.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Mine.vstpreset").replaceWithText ("mine"));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first run" : "second run");
        const auto run = install (home, buildDir);
        EXPECT_EQ (run.exitCode, 0u) << run.output;
        EXPECT_TRUE (run.output.contains (folder.getFullPathName())) << run.output;

        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.vstpreset"), (int) factoryPresets().size() + 1);
        EXPECT_EQ (folder.getChildFile ("Mine.vstpreset").loadFileAsString(), "mine");

        for (const auto& preset : factoryPresets())
        {
            juce::MemoryBlock installed;
            EXPECT_TRUE (folder.getChildFile (preset.name + ".vstpreset").loadFileAsData (installed)) << preset.name;
            EXPECT_TRUE (installed == presetFile (preset)) << preset.name;
        }
    }

    // Nothing built: a clear message and nothing installed.
    ASSERT_TRUE (emptyBuild.createDirectory());
    const auto run = install (otherHome, emptyBuild);
    EXPECT_EQ (run.exitCode, 1u);
    EXPECT_TRUE (run.output.contains ("build first")) << run.output;
    EXPECT_FALSE (otherHome.exists());
}
