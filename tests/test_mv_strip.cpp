// The parts of the window's top strip that the framework offers any product: the row that places
// them, the preset menu with its groups, the preset bar's name, its in-place naming and its keys.

#include "mv/PresetBar.h"
#include "mv/PresetMenu.h"
#include "mv/StripKeys.h"
#include "mv/StripRow.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** One line of a menu as a user sees it. */
struct Line
{
    juce::String text;
    bool header = false, separator = false, enabled = true, ticked = false;
    // Zero is what a popup menu returns when it is dismissed, so it marks a line that cannot be
    // picked.
    int id = 0;
};

std::vector<Line> linesOf (const juce::PopupMenu& menu)
{
    std::vector<Line> lines;

    // The iterator starts before the first item, so next() has to run before getItem(). It walks
    // this menu's own lines without entering submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.isSectionHeader, item.isSeparator, item.isEnabled, item.isTicked, item.itemID });
    }

    return lines;
}

// Joins the lines with "|" so that a whole menu is compared at once. A header or separator gets no
// "(grey)" mark, whatever its enabled flag says.
juce::String describe (const std::vector<Line>& lines)
{
    juce::StringArray out;

    for (const auto& l : lines)
        out.add (l.separator ? "---" : (l.header ? "[" + l.text + "]" : l.text)
                 + (l.ticked ? " (ticked)" : "") + (! l.enabled && ! l.header && ! l.separator ? " (grey)" : ""));

    return out.joinIntoString ("|");
}

mv::PresetChoices someChoices()
{
    // current stays empty here, so nothing counts as loaded until a test sets it.
    mv::PresetChoices c;
    c.factory = { "Default", "Kick Weight", "Bass Glue" };
    c.user = { "Mine", "Other" };
    return c;
}
} // namespace

TEST (MvStrip, RowPlacesPartsFromTheLeftAndHidesWhatDoesNotFit)
{
    juce::Component a, b, c;
    mv::StripRow row;
    row.add (a, 40);
    row.add (b, 20, 6); // the first part's gap is ignored; this one's counts
    row.add (c, 30, 2);
    EXPECT_EQ (row.neededWidth(), 40 + 6 + 20 + 2 + 30);

    struct Case
    {
        int width;
        bool aShown, bShown, cShown;
    };

    // The widths sit on the edges: the parts end at 40, 40 + 6 + 20 = 66 and 66 + 2 + 30 = 98. At
    // 98 the last part just fits, at 97 it goes; at 66 the second stays, at 65 it goes; 39 is too
    // narrow even for the first.
    const Case cases[] { { 200, true, true, true }, { 98, true, true, true }, { 97, true, true, false },
                         { 66, true, true, false }, { 65, true, false, false }, { 39, false, false, false } };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.width);
        row.setBounds (0, 0, k.width, 18);

        // Positions do not depend on the row's width: a hidden part keeps the bounds it would have
        // if shown.
        EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 40, 18));
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (46, 0, 20, 18));
        EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (68, 0, 30, 18));
        EXPECT_EQ (a.isVisible(), k.aShown);
        EXPECT_EQ (b.isVisible(), k.bShown);
        EXPECT_EQ (c.isVisible(), k.cShown);
    }
}

TEST (MvStrip, MenuGroupsFactoryAndUserPresetsAndTicksTheLoadedOne)
{
    struct Case
    {
        const char* name;
        mv::PresetChoices choices;
        const char* expected;
    };

    auto base = someChoices();

    auto factoryLoaded = base;
    factoryLoaded.current = "Kick Weight";

    // A user preset may share a factory preset's name; only the loaded kind is ticked.
    auto userLoaded = base;
    userLoaded.user = { "Default", "Mine" };
    userLoaded.current = "Default";
    userLoaded.currentIsUser = true;

    auto userEdited = userLoaded;
    userEdited.edited = true;

    auto noUser = factoryLoaded;
    noUser.user.clear();

    // In these cases Rename and Delete need a loaded user preset, and Save needs that and an edit
    // as well; Save As is open throughout. An empty user list still shows one line, a grey
    // placeholder, under its header.
    const Case cases[] {
        { "factory loaded", factoryLoaded,
          "[Factory]|Default|Kick Weight (ticked)|Bass Glue|[User]|Mine|Other|---|Save (grey)|Save As...|Rename... (grey)|Delete (grey)" },
        { "user loaded", userLoaded,
          "[Factory]|Default|Kick Weight|Bass Glue|[User]|Default (ticked)|Mine|---|Save (grey)|Save As...|Rename...|Delete" },
        { "user edited", userEdited,
          "[Factory]|Default|Kick Weight|Bass Glue|[User]|Default (ticked)|Mine|---|Save|Save As...|Rename...|Delete" },
        { "none of the user's", noUser,
          "[Factory]|Default|Kick Weight (ticked)|Bass Glue|[User]|(none saved yet) (grey)|---|Save (grey)|Save As...|Rename... (grey)|Delete (grey)" },
        { "nothing loaded", base,
          "[Factory]|Default|Kick Weight|Bass Glue|[User]|Mine|Other|---|Save (grey)|Save As...|Rename... (grey)|Delete (grey)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (describe (linesOf (mv::presetMenu (c.choices))), c.expected);
    }
}

TEST (MvStrip, EveryMenuLineMeansWhatItSays)
{
    // Each enabled line's id, read back, names the line's preset or action; nothing else picks anything.
    using Action = mv::PresetPick::Action;
    // An edited user preset is loaded so that Save, Rename and Delete are enabled too. That gives
    // 3 factory, 2 user and 4 action lines, nine in total.
    auto choices = someChoices();
    choices.current = "Other";
    choices.currentIsUser = true;
    choices.edited = true;

    std::vector<mv::PresetPick> picks;

    for (const auto& line : linesOf (mv::presetMenu (choices)))
        if (line.enabled && ! line.header && ! line.separator)
            picks.push_back (mv::presetPick (line.id, choices));

    // Load picks carry a zero-based index into their own list, so both lists start again at 0; the
    // other actions carry -1. The order is that of the menu.
    const std::vector<mv::PresetPick> expected {
        { Action::loadFactory, 0 }, { Action::loadFactory, 1 }, { Action::loadFactory, 2 },
        { Action::loadUser, 0 }, { Action::loadUser, 1 },
        { Action::save, -1 }, { Action::saveAs, -1 }, { Action::rename, -1 }, { Action::remove, -1 },
    };
    EXPECT_EQ (picks, expected);

    // Dismissed, a disabled placeholder, and ids past either list.
    for (auto id : { 0, -1, 4, 1003, 2005, 999999 })
        EXPECT_EQ (mv::presetPick (id, choices), mv::PresetPick()) << id;
}

TEST (MvStrip, NameShowsTheEditedMark)
{
    struct Case
    {
        const char* current;
        bool edited;
        const char* shown;
    };

    const Case cases[] { { "Bass Glue", false, "Bass Glue" }, { "Bass Glue", true, "Bass Glue *" },
                         { "", false, "(no preset)" }, { "", true, "(no preset)" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        mv::PresetChoices choices;
        choices.current = c.current;
        choices.edited = c.edited;
        EXPECT_EQ (mv::PresetBar::nameText (choices), c.shown);
    }
}

struct PresetBarTest : ::testing::Test
{
    PresetBarTest()
    {
        choices = someChoices();
        choices.current = "Mine";
        choices.currentIsUser = true;

        // The four callbacks link the bar to the product: the current choices, a pick, a name with
        // a flag that is true for a rename, and a step of -1 or 1. The choices are copied at the
        // call, so a change reaches the bar when it asks again.
        bar = std::make_unique<mv::PresetBar> (mv::PresetBar::Callbacks {
            [this] { return choices; },
            [this] (mv::PresetPick p) { picks.push_back (p); },
            [this] (const juce::String& n, bool rename) { names.push_back ({ n, rename }); },
            [this] (int delta) { steps.push_back (delta); } });
        bar->setBounds (0, 0, 150, 18);
    }

    mv::PresetChoices choices;
    std::vector<mv::PresetPick> picks;
    std::vector<std::pair<juce::String, bool>> names;
    std::vector<int> steps;
    // Declared last, so it is destroyed first, while the vectors its callbacks write to still
    // exist.
    std::unique_ptr<mv::PresetBar> bar;
};

TEST_F (PresetBarTest, ArrowsStepAndLoadsGoToTheProduct)
{
    bar->previous.triggerClick();
    bar->next.triggerClick();
    bar->next.triggerClick();
    // triggerClick() posts its click as a message, so the loop has to run before the steps arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (steps, (std::vector<int> { -1, 1, 1 }));

    using Action = mv::PresetPick::Action;
    bar->handlePick ({ Action::loadUser, 1 });
    // A pick of none stops in the bar. Save is passed on, while saveAs and rename open the name
    // field, as the next test shows.
    bar->handlePick ({ Action::none, -1 });
    bar->handlePick ({ Action::save, -1 });
    EXPECT_EQ (picks, (std::vector<mv::PresetPick> { { Action::loadUser, 1 }, { Action::save, -1 } }));

    // The name follows the product once told.
    EXPECT_EQ (bar->name.getButtonText(), "Mine");
    choices.edited = true;
    bar->refresh();
    EXPECT_EQ (bar->name.getButtonText(), "Mine *");

    // With no presets at all the arrows have nowhere to go.
    choices = {};
    bar->refresh();
    EXPECT_FALSE (bar->previous.isEnabled());
    EXPECT_FALSE (bar->next.isEnabled());
}

TEST_F (PresetBarTest, NamesAreTypedInPlaceOfTheName)
{
    using Action = mv::PresetPick::Action;

    struct Case
    {
        Action action;
        const char* prefilled;
        const char* typed;
        bool commit;
        std::vector<std::pair<juce::String, bool>> expected;
    };

    // Saving under a new name starts with an empty field, renaming with the current name. The
    // typed text is trimmed, so "Low End" arrives without its outer blanks and a text of three
    // blanks is not delivered.
    const Case cases[] {
        { Action::saveAs, "", "  Low End  ", true, { { "Low End", false } } },
        { Action::rename, "Mine", "Yours", true, { { "Yours", true } } },
        { Action::saveAs, "", "   ", true, {} },     // a blank name is no name
        { Action::rename, "Mine", "Yours", false, {} }, // Escape
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.commit ? " entered" : " escaped"));
        // The bar and its records live through the loop, so names left by one case would spoil the
        // next.
        names.clear();

        bar->handlePick ({ c.action, -1 });
        EXPECT_TRUE (bar->nameField.isVisible());
        EXPECT_FALSE (bar->name.isVisible());
        EXPECT_EQ (bar->nameField.getText(), c.prefilled);
        EXPECT_EQ (bar->nameField.getBounds(), bar->name.getBounds());

        bar->nameField.setText (c.typed);
        bar->finishNaming (c.commit);
        EXPECT_EQ (names, c.expected);
        EXPECT_FALSE (bar->nameField.isVisible());
        EXPECT_TRUE (bar->name.isVisible());

        // A second end (focus lost after Return) does nothing more.
        bar->finishNaming (true);
        // This holds after Escape too: the second end asks to commit, yet names stays empty,
        // because the first end has already closed the naming.
        EXPECT_EQ (names, c.expected);
    }
}

TEST (MvStrip, UndoAndRedoKeys)
{
    using juce::ModifierKeys;
    const auto ctrl = ModifierKeys::commandModifier, shift = ModifierKeys::shiftModifier, alt = ModifierKeys::altModifier;

    struct Case
    {
        int key, mods;
        bool undo, redo;
    };

    // The modifiers must match exactly: a Shift added to Ctrl+Y or an Alt added to Ctrl+Z matches
    // neither key. Letter case makes no difference, since Shift is read from the modifiers and not
    // from a capital Z.
    const Case cases[] {
        { 'z', ctrl, true, false },         { 'Z', ctrl, true, false },
        { 'z', ctrl | shift, false, true }, { 'Z', ctrl | shift, false, true },
        { 'y', ctrl, false, true },         { 'y', ctrl | shift, false, false },
        { 'z', 0, false, false },           { 'z', shift, false, false },
        { 'z', ctrl | alt, false, false },  { 'x', ctrl, false, false },
    };

    for (const auto& c : cases)
    {
        const juce::KeyPress key (c.key, ModifierKeys (c.mods), 0);
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_EQ (mv::isUndoKey (key), c.undo);
        EXPECT_EQ (mv::isRedoKey (key), c.redo);
    }
}
