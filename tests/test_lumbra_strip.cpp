// MV Lumbra's row in the window's top strip, on a real processor and its edit session: what it
// shows, what its buttons and keys do, its menu of presets, and its pictures at 75 % and 200 %.

#include "mv/PresetMenu.h"
#include "mv/ScaledEditor.h"
#include "plugin/EditSession.h"
#include "plugin/LumbraProcessor.h"
#include "plugin/LumbraStrip.h"
#include "support/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** The product's window at a size, with its presets in a folder of the test's own. */
struct LumbraStripTest : ::testing::Test
{
    void SetUp() override
    {
        if (const auto* old = std::getenv ("XDG_DATA_HOME"))
            oldDataHome = old;

        setenv ("XDG_DATA_HOME", data.folder().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        window.reset();

        if (oldDataHome.isNotEmpty())
            setenv ("XDG_DATA_HOME", oldDataHome.toRawUTF8(), 1);
        else
            unsetenv ("XDG_DATA_HOME");
    }

    void open (float scale)
    {
        window.reset (dynamic_cast<mv::ScaledEditor*> (processor.createEditor()));
        ASSERT_NE (window, nullptr);
        window->scale = scale;
        window->apply();
        strip = dynamic_cast<LumbraStrip*> (window->stripRow.get());
        ASSERT_NE (strip, nullptr);
    }

    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }

    /** A change as a knob drag makes it: one gesture around the new value. */
    void drag (const char* id, float normalised)
    {
        auto* p = processor.apvts.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (normalised);
        p->endChangeGesture();
        settle();
    }

    float value (const char* id) { return processor.apvts.getParameter (id)->getValue(); }

    testing_support::TestFolder data { "lumbra-strip-data" };
    juce::String oldDataHome;
    LumbraProcessor processor;
    std::unique_ptr<mv::ScaledEditor> window;
    LumbraStrip* strip = nullptr;
};

const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlShiftZ ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
} // namespace

TEST_F (LumbraStripTest, EveryPartFitsTheSmallestWindowWithoutChangingItsSize)
{
    for (auto scale : mv::ScaledEditor::scaleSteps)
    {
        SCOPED_TRACE (scale);
        open (scale);

        // The window measures what it did before the strip had a row.
        EXPECT_EQ (juce::Point<int> (window->getWidth(), window->getHeight()), window->sizeAt (scale));
        EXPECT_EQ (window->content->getBounds(), juce::Rectangle<int> (0, 0, 676, 910));

        for (auto* part : std::initializer_list<juce::Component*> { &strip->presets, &strip->slotA, &strip->slotB, &strip->copy,
                                                                     &strip->undo, &strip->redo, &strip->match, &strip->trim })
        {
            EXPECT_TRUE (part->isVisible());
            const auto inWindow = window->getLocalArea (part, part->getLocalBounds());
            EXPECT_LT (inWindow.getRight(), window->sizeButton.getBoundsInParent().getX()) << part->getName();
            EXPECT_LE (inWindow.getBottom(), mv::ScaledEditor::stripHeightAt (scale));
        }
    }
}

TEST_F (LumbraStripTest, KeysAndButtonsUndoAndRedoWindowChanges)
{
    open (1.0f);
    const auto before = value ("thr");
    EXPECT_FALSE (strip->undo.isEnabled());

    drag ("thr", 0.2f);
    const auto after = value ("thr");
    ASSERT_NE (after, before);
    EXPECT_TRUE (strip->undo.isEnabled());
    EXPECT_FALSE (strip->redo.isEnabled());

    // Ctrl+Z reaches the session through the window, the host never sees it; Ctrl+Shift+Z redoes.
    EXPECT_TRUE (window->keyPressed (ctrlZ));
    settle();
    EXPECT_NEAR (value ("thr"), before, 1.0e-6f);
    EXPECT_TRUE (strip->redo.isEnabled());

    EXPECT_TRUE (window->keyPressed (ctrlShiftZ));
    settle();
    EXPECT_NEAR (value ("thr"), after, 1.0e-6f);

    // The buttons do the same.
    strip->undo.triggerClick();
    settle();
    EXPECT_NEAR (value ("thr"), before, 1.0e-6f);
    strip->redo.triggerClick();
    settle();
    EXPECT_NEAR (value ("thr"), after, 1.0e-6f);

    // A key with nothing left to redo is still the window's.
    EXPECT_TRUE (window->keyPressed (ctrlShiftZ));
    EXPECT_FALSE (window->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 0)));
}

TEST_F (LumbraStripTest, MenuListsFactoryThenUserPresetsAndNameShowsTheEdit)
{
    open (1.0f);
    ASSERT_TRUE (processor.session.saveAs ("My Low End").wasOk());
    processor.session.rescanPresets();
    settle();

    const auto choices = LumbraStrip::choicesOf (processor.session);
    EXPECT_EQ (choices.factory.size(), processor.session.numFactoryPresets());
    EXPECT_EQ (choices.user, juce::StringArray ("My Low End"));
    EXPECT_EQ (choices.current, "My Low End");
    EXPECT_TRUE (choices.currentIsUser);

    // The menu: the factory presets under their heading, then the user's, the loaded one ticked.
    juce::StringArray lines;
    const auto menu = mv::presetMenu (choices);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            lines.add ((it.getItem().isSectionHeader ? "#" : "") + it.getItem().text + (it.getItem().isTicked ? "*" : ""));

    ASSERT_GT (lines.size(), choices.factory.size() + 3);
    EXPECT_EQ (lines[0], "#Factory");
    EXPECT_EQ (lines[1], processor.session.presets().front().name);
    EXPECT_EQ (lines[choices.factory.size() + 1], "#User");
    EXPECT_EQ (lines[choices.factory.size() + 2], "My Low End*");

    EXPECT_EQ (strip->presets.name.getButtonText(), "My Low End");
    drag ("thr", 0.9f);
    EXPECT_EQ (strip->presets.name.getButtonText(), "My Low End *");

    // A factory preset picked from the menu loads through the session.
    strip->presets.handlePick ({ mv::PresetPick::Action::loadFactory, 1 });
    settle();
    EXPECT_EQ (processor.session.currentIndex(), 1);
    EXPECT_EQ (strip->presets.name.getButtonText(), processor.session.presets()[1].name);
}

TEST_F (LumbraStripTest, SlotsCopyAndMatch)
{
    open (0.75f);
    EXPECT_TRUE (strip->slotA.getToggleState());
    EXPECT_FALSE (strip->slotB.getToggleState());
    EXPECT_EQ (strip->copy.getButtonText(), juce::String::fromUTF8 ("A\xe2\x86\x92" "B"));

    drag ("thr", 0.1f);
    const auto a = value ("thr");
    strip->slotB.triggerClick();
    settle();
    EXPECT_EQ (processor.session.selected(), 1);
    EXPECT_TRUE (strip->slotB.getToggleState());
    EXPECT_FALSE (strip->slotA.getToggleState());
    EXPECT_EQ (strip->copy.getButtonText(), juce::String::fromUTF8 ("B\xe2\x86\x92" "A"));

    // B copied to A, then back on A: what B held.
    drag ("thr", 0.7f);
    const auto b = value ("thr");
    ASSERT_NE (a, b);
    strip->copy.triggerClick();
    strip->slotA.triggerClick();
    settle();
    EXPECT_EQ (processor.session.selected(), 0);
    EXPECT_NEAR (value ("thr"), b, 1.0e-6f);

    EXPECT_EQ (strip->trim.getText(), "");
    strip->match.triggerClick();
    settle();
    EXPECT_TRUE (processor.session.isMatchOn());
    EXPECT_EQ (strip->trim.getText(), LumbraStrip::trimText (true, processor.session.matchTrimDb()));
    strip->match.triggerClick();
    settle();
    EXPECT_FALSE (processor.session.isMatchOn());
    EXPECT_EQ (strip->trim.getText(), "");
}

TEST (LumbraStripText, TrimIsSignedWithOneDecimal)
{
    struct Case
    {
        bool on;
        float db;
        const char* shown;
    };

    const Case cases[] { { true, -1.84f, "-1.8 dB" }, { true, 2.05f, "+2.1 dB" }, { true, 0.0f, "0.0 dB" },
                         { true, -0.04f, "0.0 dB" }, { true, 0.04f, "0.0 dB" }, { true, -12.0f, "-12.0 dB" },
                         { false, -3.0f, "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        EXPECT_EQ (LumbraStrip::trimText (c.on, c.db), c.shown);
    }
}

TEST_F (LumbraStripTest, PicturesAt75And200Percent)
{
    // At 75 % the row keeps its 100 % size in the strip; at 200 % it is the same row drawn at twice
    // the density, pixel for pixel.
    open (1.0f);
    settle();
    const auto full = window->createComponentSnapshot ({ 0, 0, window->getWidth(), 26 }, true, 2.0f);
    const auto fullAt1 = window->createComponentSnapshot ({ 0, 0, window->getWidth() - 50, 26 });

    open (0.75f);
    settle();
    const auto small = window->createComponentSnapshot ({ 0, 0, window->getWidth() - 50, 26 });
    const auto rowWidth = strip->getWidth();

    // The row's parts, left of the button, look the same at 75 % as at 100 %.
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < rowWidth; x += 3)
            ASSERT_EQ (small.getPixelAt (x, y), fullAt1.getPixelAt (x, y)) << x << ", " << y;

    // The A switch is lit in the editor's blue.
    const auto a = window->getLocalArea (&strip->slotA, strip->slotA.getLocalBounds()).getCentre();
    const auto lit = small.getPixelAt (a.x - 6, a.y - 5);
    EXPECT_GT (lit.getBlue(), lit.getRed() + 60) << lit.toDisplayString (true);

    open (2.0f);
    settle();
    const auto large = window->createComponentSnapshot ({ 0, 0, window->getWidth(), 52 });
    ASSERT_EQ (large.getBounds(), full.getBounds());

    int differing = 0;

    for (int y = 0; y < large.getHeight(); ++y)
        for (int x = 0; x < large.getWidth() - 100; ++x) // the size button reads "200%" here
            differing += large.getPixelAt (x, y) != full.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}
