// lumbra-render with the user's own presets: by name, by file, listed after the factory ones.

#include "plugin/LumbraProcessor.h"
#include "plugin/UserPresets.h"
#include "presets/FactoryPresets.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <cstdlib>

using testing_support::runRender;

namespace
{
/** The renderer runs with XDG_DATA_HOME in the test's folder, so it reads presets from there. */
class RenderUserPresets : public testing_support::RenderFolderTest
{
protected:
    // The variable is set only after the base fixture is up and removed before it goes down, so it
    // lasts exactly as long as one test.
    void SetUp() override
    {
        RenderFolderTest::SetUp();
        ::setenv ("XDG_DATA_HOME", file ("data").getFullPathName().toRawUTF8(), 1);
    }

    // setenv changes the whole test process, and programs started from it inherit the value.
    // Removing it keeps later tests from looking in this test's folder.
    void TearDown() override
    {
        ::unsetenv ("XDG_DATA_HOME");
        RenderFolderTest::TearDown();
    }

    // Must match the place under XDG_DATA_HOME where the renderer looks: the tests below write
    // here and then expect to find the presets by name alone.
    juce::File presets() const { return file ("data").getChildFile ("mv-lumbra/presets"); }

    /** A factory preset as the window saves it: loaded, then every parameter written out. */
    lumbra::PresetValues saved (const char* factoryName, const lumbra::PresetValues& changes = {})
    {
        // A fresh processor for each call, so changes made for one preset never carry over into
        // the next.
        LumbraProcessor p;
        // The lookup is dereferenced unchecked, so factoryName has to be the name of an existing
        // factory preset.
        const auto state = lumbra::factoryPresetState (*lumbra::findFactoryPreset (factoryName));
        p.setStateInformation (state.getData(), (int) state.getSize());

        for (const auto& [id, value] : changes)
        {
            auto* param = p.apvts.getParameter (id);
            // Changes are given in the parameter's own units, such as 45 for resfreq, while the
            // host call takes 0 to 1, hence the conversion.
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        return lumbra::currentPresetValues (p.apvts);
    }

    // Renders with the preset and returns the bytes that --save-state wrote, so a test can compare
    // the settings actually used with a factory state. A failed run is reported by EXPECT, as
    // ASSERT cannot be used in a function that returns a value.
    juce::MemoryBlock renderState (const juce::String& preset)
    {
        const auto state = file ("saved.state");
        const auto run = runRender ({ makeInput().getFullPathName(), "-o", file ("out.wav").getFullPathName(), "-q",
                                      "--preset", preset, "--save-state", state.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock bytes;
        state.loadFileAsData (bytes);
        return bytes;
    }
};
} // namespace

TEST_F (RenderUserPresets, ListedAfterTheFactoryPresets)
{
    // Written in reverse alphabetical order, so the order checked below cannot come from the order
    // of creation.
    ASSERT_TRUE (lumbra::writeUserPreset (lumbra::userPresetFile ("Zed Dub", presets()), "Zed Dub", saved ("Dub Weight")).wasOk());
    ASSERT_TRUE (lumbra::writeUserPreset (lumbra::userPresetFile ("Airy", presets()), "Airy", saved ("Bass Guitar")).wasOk());

    const auto list = runRender ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.output;

    const auto lastFactory = list.output.indexOf (lumbra::factoryPresets().back().name + " ");
    // The leading newline ties the name to the start of a line, so the same word inside another
    // entry does not count.
    const auto airy = list.output.indexOf ("\nAiry ");
    const auto zed = list.output.indexOf ("\nZed Dub ");
    // indexOf gives -1 for a missing name. Without this check a missing factory name would let the
    // next comparison pass for any user preset found.
    ASSERT_GE (lastFactory, 0);
    EXPECT_GT (airy, lastFactory) << list.output;
    EXPECT_GT (zed, airy) << list.output;
    EXPECT_TRUE (list.output.contains (presets().getChildFile ("Airy.lumbrapreset").getFullPathName())) << list.output;
}

TEST_F (RenderUserPresets, TakenByNameOrFileAndRenderedAsTheFactoryPresetTheyCameFrom)
{
    const auto values = saved ("Dub Weight");
    ASSERT_TRUE (lumbra::writeUserPreset (lumbra::userPresetFile ("My Dub", presets()), "My Dub", values).wasOk());
    // Lies outside the presets folder, and its file name differs from the name stored in it, so
    // only the path can lead to it.
    const auto elsewhere = file ("sent by a friend.lumbrapreset");
    ASSERT_TRUE (lumbra::writeUserPreset (elsewhere, "Friend's Dub", values).wasOk());

    const auto factory = lumbra::factoryPresetState (*lumbra::findFactoryPreset ("Dub Weight"));
    // Lower case on purpose: the preset was saved as "My Dub", so the match has to ignore case.
    EXPECT_TRUE (renderState ("my dub") == factory);
    EXPECT_TRUE (renderState (elsewhere.getFullPathName()) == factory);

    // The audio too, bit for bit.
    const auto input = makeInput();
    const auto byName = file ("factory.wav"), byFile = file ("user.wav");
    ASSERT_EQ (runRender ({ input.getFullPathName(), "-o", byName.getFullPathName(), "-q", "--float", "--preset", "Dub Weight" }).exitCode, 0);
    const auto run = runRender ({ input.getFullPathName(), "-o", byFile.getFullPathName(), "-q", "--float", "--preset", elsewhere.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    // With -q a successful render prints nothing, so even a warning about the preset would fail
    // here.
    EXPECT_TRUE (run.output.isEmpty()) << run.output;

    juce::MemoryBlock a, b;
    ASSERT_TRUE (byName.loadFileAsData (a) && byFile.loadFileAsData (b));
    // Compares the whole files, headers included, not just the samples.
    EXPECT_TRUE (a == b);

    // A user preset changed from the factory one renders as changed; the report names it.
    ASSERT_TRUE (lumbra::writeUserPreset (lumbra::userPresetFile ("Deeper", presets()), "Deeper",
                                          saved ("Dub Weight", { { "resfreq", 45.0f } })).wasOk());
    const auto listed = runRender ({ "--preset", "Deeper", "--list" });
    ASSERT_EQ (listed.exitCode, 0) << listed.output;
    // 45 is the resfreq value changed above; Dub Weight's own value here would mean the change was
    // lost.
    EXPECT_TRUE (listed.output.contains ("Deeper: 45")) << listed.output;
}

TEST_F (RenderUserPresets, FactoryNamesComeFirstAndBadFilesSayWhy)
{
    // A file that calls itself by a factory preset's name does not hide the factory preset.
    ASSERT_TRUE (lumbra::writeUserPreset (presets().getChildFile ("impostor.lumbrapreset"), "Tight Kick",
                                          saved ("Dub Weight")).wasOk());
    // The impostor holds Dub Weight's values, so choosing it by its stored name would give a
    // different state.
    EXPECT_TRUE (renderState ("Tight Kick") == lumbra::factoryPresetState (*lumbra::findFactoryPreset ("Tight Kick")));

    const auto bad = file ("bad.lumbrapreset");
    // Well-formed XML with the right extension, so it has to be refused for its content.
    ASSERT_TRUE (bad.replaceWithText ("<MVLumbra/>"));

    struct Case
    {
        juce::String preset;
        const char* message;
    };

    const Case cases[] {
        { bad.getFullPathName(), "is not an MV Lumbra preset" },
        { file ("missing.lumbrapreset").getFullPathName(), "does not exist" },
        { "No Such Preset", "unknown preset \"No Such Preset\" (one of: Tight Kick, " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto out = file ("never.wav");
        const auto run = runRender ({ makeInput().getFullPathName(), "-o", out.getFullPathName(), "--preset", c.preset });
        EXPECT_NE (run.exitCode, 0);
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        // A refused preset must leave no output file behind, not even an empty one.
        EXPECT_FALSE (out.exists());
    }
}
