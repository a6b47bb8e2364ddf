// The window's session: presets by name with the edited mark, A/B in the state, undo steps.

#include "Harness.h"

#include "plugin/UserPresets.h"
#include "presets/FactoryPresets.h"
#include "support/StateBlobs.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace
{
float valueOf (LumbraProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

/** The message that handled a mouse event ends; the next event is another message. */
void endOfMessage() { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }

/** A knob drag as the window's attachment makes it: a gesture around several values. */
void drag (LumbraProcessor& p, const char* id, std::initializer_list<float> values)
{
    auto* param = p.apvts.getParameter (id);
    param->beginChangeGesture();

    for (auto v : values)
        param->setValueNotifyingHost (param->convertTo0to1 (v));

    param->endChangeGesture();
    endOfMessage();
}

juce::MemoryBlock stateOf (LumbraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (LumbraProcessor& p, const juce::MemoryBlock& state) { p.setStateInformation (state.getData(), (int) state.getSize()); }

int factoryIndex (const char* name)
{
    const auto& presets = lumbra::factoryPresets();

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return (int) i;

    return -1;
}

class Session : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (scratch.folder().isDirectory());
        ::setenv ("XDG_DATA_HOME", scratch.folder().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override { ::unsetenv ("XDG_DATA_HOME"); }

    juce::File presets() const { return scratch.folder().getChildFile ("mv-lumbra/presets"); }

    testing_support::TestFolder scratch { "lumbra-session" };
    LumbraProcessor p;
    EditSession& session = p.session;
};
} // namespace

TEST_F (Session, AKnobDragIsOneStepAndAutomationIsNone)
{
    EXPECT_FALSE (session.canUndo());

    // A host's automation announces no gesture: nothing to undo.
    harness::set (p, { { "thr", -12.0f }, { "below", 150.0f } });
    EXPECT_FALSE (session.canUndo());

    drag (p, "thr", { -13.0f, -18.0f, -24.0f, -30.0f });
    ASSERT_TRUE (session.canUndo());

    // Automation of another parameter while the knob was held stays as the host set it.
    auto* below = p.apvts.getParameter ("below");
    below->beginChangeGesture();
    harness::set (p, "lowgain", 6.0f); // automation during a drag of "below"
    below->setValueNotifyingHost (below->convertTo0to1 (200.0f));
    below->endChangeGesture();
    endOfMessage();

    session.undo();
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 150.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "lowgain"), 6.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -30.0f);

    session.undo();
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -12.0f); // the whole drag in one step, back to where it began
    EXPECT_FALSE (session.canUndo());

    session.redo();
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -30.0f);
    session.redo();
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 200.0f);
    EXPECT_FALSE (session.canRedo());

    // Two knobs held at once (a touch screen, a linked pair) are one step too.
    auto* a = p.apvts.getParameter ("enhance");
    auto* b = p.apvts.getParameter ("enhfreq");
    a->beginChangeGesture();
    b->beginChangeGesture();
    a->setValueNotifyingHost (a->convertTo0to1 (50.0f));
    b->setValueNotifyingHost (b->convertTo0to1 (120.0f));
    a->endChangeGesture();
    b->setValueNotifyingHost (b->convertTo0to1 (130.0f));
    b->endChangeGesture();
    endOfMessage();

    session.undo();
    EXPECT_FLOAT_EQ (valueOf (p, "enhance"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "enhfreq"), 80.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 200.0f);

    // A click that resets several parameters, one gesture after another, is one step.
    session.redo();
    for (auto* id : { "enhance", "enhfreq", "below" })
    {
        auto* param = p.apvts.getParameter (id);
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->getDefaultValue());
        param->endChangeGesture();
    }

    EXPECT_TRUE (session.canUndo());
    EXPECT_FALSE (session.canRedo());
    endOfMessage();
    session.undo();
    EXPECT_FLOAT_EQ (valueOf (p, "enhance"), 50.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "enhfreq"), 130.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 200.0f);

    // A click that changes nothing is no step: the undo after it takes back the reset.
    session.redo();
    drag (p, "enhance", { 0.0f });
    session.undo();
    EXPECT_FLOAT_EQ (valueOf (p, "enhance"), 50.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 200.0f);
}

TEST_F (Session, APresetLoadIsOneStepWithItsName)
{
    drag (p, "thr", { -40.0f });
    EXPECT_EQ (session.currentName(), "Default");
    EXPECT_TRUE (session.isEdited());

    const auto dub = factoryIndex ("Dub Weight");
    ASSERT_GE (dub, 0);
    ASSERT_TRUE (session.loadPreset (dub).wasOk());

    EXPECT_EQ (session.currentName(), "Dub Weight");
    EXPECT_EQ (session.currentIndex(), dub);
    EXPECT_FALSE (session.isEdited());
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -8.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "resfreq"), 60.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "enhance"), 0.0f); // not in the preset: its default

    // Bypass is for comparing: it leaves no edited mark. Any other change does.
    harness::set (p, "bypass", 1.0f);
    EXPECT_FALSE (session.isEdited());
    harness::set (p, "bypass", 0.0f);
    drag (p, "punch", { 90.0f });
    EXPECT_TRUE (session.isEdited());

    session.undo(); // the drag
    EXPECT_FALSE (session.isEdited());
    session.undo(); // the whole preset, name and all
    EXPECT_EQ (session.currentName(), "Default");
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -40.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "resfreq"), 55.0f);

    // Next and previous go round the list.
    const auto last = (int) session.presets().size() - 1;
    ASSERT_TRUE (session.previous().wasOk());
    EXPECT_EQ (session.currentIndex(), last);
    ASSERT_TRUE (session.next().wasOk());
    EXPECT_EQ (session.currentIndex(), 0);
    ASSERT_TRUE (session.previous().wasOk());
    EXPECT_EQ (session.currentIndex(), last);

    EXPECT_TRUE (session.loadPreset (99).failed());
}

TEST_F (Session, UserPresetsAreSavedRenamedAndDeleted)
{
    ASSERT_TRUE (session.loadPreset (factoryIndex ("Bass Guitar")).wasOk());
    drag (p, "thr", { -20.0f });

    EXPECT_FALSE (session.isUserPreset());
    EXPECT_TRUE (session.save().failed()); // a factory preset is never overwritten

    struct Refused
    {
        const char* name;
        const char* message;
    };

    for (const auto& r : { Refused { "", "needs a name" }, Refused { " \t ", "needs a name" },
                           Refused { "tight kick", "factory preset" } })
    {
        SCOPED_TRACE (r.name);
        const auto result = session.saveAs (r.name);
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (r.message)) << result.getErrorMessage();
    }

    ASSERT_TRUE (session.saveAs ("My Bass").wasOk());
    EXPECT_EQ (session.currentName(), "My Bass");
    EXPECT_TRUE (session.isUserPreset());
    EXPECT_FALSE (session.isEdited());

    const auto numFactory = session.numFactoryPresets();
    ASSERT_EQ ((int) session.presets().size(), numFactory + 1);
    EXPECT_FALSE (session.presets().back().factory);
    EXPECT_EQ (session.currentIndex(), numFactory);

    const auto file = presets().getChildFile ("My Bass.lumbrapreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("\nthr = -20\n"));
    EXPECT_TRUE (session.saveAs ("MY BASS").getErrorMessage().contains ("already"));

    // Save writes the change over the same file.
    drag (p, "thr", { -25.0f });
    EXPECT_TRUE (session.isEdited());
    ASSERT_TRUE (session.save().wasOk());
    EXPECT_FALSE (session.isEdited());
    EXPECT_TRUE (file.loadFileAsString().contains ("\nthr = -25\n"));

    // Loading it elsewhere plays what was saved.
    {
        LumbraProcessor other;
        other.session.rescanPresets();
        ASSERT_TRUE (other.session.loadPreset (numFactory).wasOk());
        EXPECT_EQ (other.session.currentName(), "My Bass");
        EXPECT_FLOAT_EQ (valueOf (other, "thr"), -25.0f);
        EXPECT_FLOAT_EQ (valueOf (other, "below"), 140.0f);
    }

    // Rename moves the file and keeps what the file holds, not the window's unsaved change.
    drag (p, "thr", { -5.0f });
    ASSERT_TRUE (session.rename ("Bass, renamed").wasOk());
    EXPECT_FALSE (file.exists());
    const auto renamed = presets().getChildFile ("Bass, renamed.lumbrapreset");
    ASSERT_TRUE (renamed.existsAsFile());
    EXPECT_TRUE (renamed.loadFileAsString().contains ("\nthr = -25\n"));
    EXPECT_EQ (session.currentName(), "Bass, renamed");
    EXPECT_TRUE (session.isEdited());

    // Deleting leaves the setting and forgets the preset.
    ASSERT_TRUE (session.remove().wasOk());
    EXPECT_FALSE (renamed.exists());
    EXPECT_EQ (session.currentName(), "Default");
    EXPECT_FALSE (session.isUserPreset());
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -5.0f);
    EXPECT_EQ ((int) session.presets().size(), numFactory);
    EXPECT_TRUE (session.remove().failed());
    EXPECT_TRUE (session.rename ("x").failed());
}

TEST_F (Session, AUserFileSpoiledSinceListedChangesNothing)
{
    drag (p, "thr", { -33.0f });
    ASSERT_TRUE (session.saveAs ("Spoiled").wasOk());
    const auto file = presets().getChildFile ("Spoiled.lumbrapreset");
    ASSERT_TRUE (file.replaceWithText ("format = mv-lumbra-preset\nversion = 1\nname = Spoiled\nthr = nan\n"));

    ASSERT_TRUE (session.loadPreset (factoryIndex ("Tight Kick")).wasOk());
    const auto steps = session.canUndo();
    const auto before = stateOf (p);

    const auto result = session.loadPreset (session.numFactoryPresets());
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("not a number")) << result.getErrorMessage();
    EXPECT_TRUE (stateOf (p) == before);
    EXPECT_EQ (session.currentName(), "Tight Kick");
    EXPECT_EQ (session.canUndo(), steps);
}

TEST_F (Session, AAndBAreTwoSettingsAndEachSwitchIsAStep)
{
    drag (p, "thr", { -10.0f });
    EXPECT_EQ (session.selected(), 0);

    session.select (1); // B starts as A was
    EXPECT_EQ (session.selected(), 1);
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -10.0f);

    drag (p, "thr", { -40.0f });
    drag (p, "below", { 200.0f });

    session.select (0);
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -10.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 90.0f);

    session.undo(); // the switch back to A
    EXPECT_EQ (session.selected(), 1);
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -40.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 200.0f);

    session.copyBtoA();
    session.select (0);
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -40.0f);

    session.undo();
    session.undo(); // the copy: A is its own again
    session.select (0);
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -10.0f);

    session.copyAtoB();
    session.select (1);
    EXPECT_FLOAT_EQ (valueOf (p, "thr"), -10.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 90.0f);
}

TEST_F (Session, BothSlotsTravelInTheStateAndAnOldStateLoadsAsAEqualsB)
{
    // A state with A equal to B is written as before A/B existed.
    drag (p, "thr", { -10.0f });
    const auto single = stateOf (p);
    EXPECT_FALSE (juce::String::fromUTF8 ((const char*) single.getData() + 8, (int) single.getSize() - 9).contains ("<AB"));

    session.select (1);
    drag (p, "thr", { -40.0f });
    drag (p, "resmode", { 1.0f });
    const auto both = stateOf (p);

    {
        LumbraProcessor reopened;
        restore (reopened, both);
        EXPECT_EQ (reopened.session.selected(), 1);
        EXPECT_FLOAT_EQ (valueOf (reopened, "thr"), -40.0f);
        EXPECT_FALSE (reopened.session.canUndo()); // a restore starts a new history
        EXPECT_TRUE (stateOf (reopened) == both);

        reopened.session.select (0);
        EXPECT_FLOAT_EQ (valueOf (reopened, "thr"), -10.0f);
        EXPECT_FLOAT_EQ (valueOf (reopened, "resmode"), 0.0f);
    }

    // The single state, as every earlier version saved it: A and B both hold it.
    {
        LumbraProcessor reopened;
        reopened.session.select (1);
        drag (reopened, "thr", { -50.0f }); // something in B beforehand, which the restore replaces
        restore (reopened, single);
        EXPECT_EQ (reopened.session.selected(), 0);
        EXPECT_FLOAT_EQ (valueOf (reopened, "thr"), -10.0f);
        reopened.session.select (1);
        EXPECT_FLOAT_EQ (valueOf (reopened, "thr"), -10.0f);
        EXPECT_TRUE (stateOf (reopened) == single);
    }

    // A state's other slot is read like its parameters: what is not a clean number keeps A's value,
    // an out-of-range value is clamped, a selection that is neither A nor B means A.
    {
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MVLumbra><PARAM id=\"thr\" value=\"-10\"/>"
                          "<AB selected=\"7\"><PARAM id=\"thr\" value=\"nan\"/><PARAM id=\"below\" value=\"5000\"/>"
                          "<PARAM id=\"nonsense\" value=\"1\"/></AB></MVLumbra>";
        const auto blob = testing_support::wrappedState (text);
        LumbraProcessor reopened;
        restore (reopened, blob);
        EXPECT_EQ (reopened.session.selected(), 0);
        reopened.session.select (1);
        EXPECT_FLOAT_EQ (valueOf (reopened, "thr"), -10.0f);
        EXPECT_FLOAT_EQ (valueOf (reopened, "below"), 300.0f);
        EXPECT_FLOAT_EQ (valueOf (reopened, "punch"), 60.0f);
    }
}

TEST_F (Session, ARestoredFactorySettingShowsThePresetName)
{
    LumbraProcessor reopened;
    restore (reopened, lumbra::factoryPresetState (*lumbra::findFactoryPreset ("808 Sub")));
    EXPECT_EQ (reopened.session.currentName(), "808 Sub");
    EXPECT_FALSE (reopened.session.isEdited());
}

TEST_F (Session, AReopenedProjectShowsItsPresetsByNameWithTheirEditedMarks)
{
    ASSERT_TRUE (session.loadPreset (factoryIndex ("Dub Weight")).wasOk());
    drag (p, "thr", { -20.0f });
    session.select (1);
    drag (p, "punch", { 10.0f });
    ASSERT_TRUE (session.saveAs ("Mine").wasOk());
    const auto state = stateOf (p);
    const auto text = juce::String::fromUTF8 ((const char*) state.getData() + 8, (int) state.getSize() - 9);
    EXPECT_TRUE (text.contains ("<MVLumbra preset=\"Mine\">")) << text;
    EXPECT_TRUE (text.contains ("<AB selected=\"1\" preset=\"Dub Weight\">")) << text;

    {
        LumbraProcessor reopened;
        restore (reopened, state);
        EXPECT_EQ (reopened.session.currentName(), "Mine");
        EXPECT_TRUE (reopened.session.isUserPreset());
        EXPECT_FALSE (reopened.session.isEdited());
        EXPECT_TRUE (stateOf (reopened) == state); // saved again, the same bytes

        reopened.session.select (0);
        EXPECT_EQ (reopened.session.currentName(), "Dub Weight");
        EXPECT_TRUE (reopened.session.isEdited());
    }

    // A name no preset has any more: the setting counts as changed from the defaults.
    ASSERT_TRUE (presets().getChildFile ("Mine.lumbrapreset").deleteFile());
    LumbraProcessor reopened;
    restore (reopened, state);
    EXPECT_EQ (reopened.session.currentName(), "Default");
    EXPECT_FALSE (reopened.session.isUserPreset());
    EXPECT_TRUE (reopened.session.isEdited());
}

TEST_F (Session, ARestoreOnAnotherThreadIsTakenUpWhenAWindowLooks)
{
    drag (p, "thr", { -20.0f });
    ASSERT_TRUE (session.canUndo());

    // A host restoring on a thread of its own: nothing is posted to the message thread, which could
    // still be delivering it after the host deleted the plug-in on that thread.
    const auto state = lumbra::factoryPresetState (*lumbra::findFactoryPreset ("808 Sub"));
    std::thread host ([&] { restore (p, state); });
    host.join();
    endOfMessage();
    EXPECT_TRUE (session.canUndo());
    EXPECT_FLOAT_EQ (valueOf (p, "below"), 75.0f);

    struct Strip final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } strip;

    session.addListener (&strip);
    EXPECT_FALSE (session.canUndo());
    EXPECT_EQ (session.currentName(), "808 Sub");
    endOfMessage();
    EXPECT_GT (strip.changes, 0);
    session.removeListener (&strip);
}
