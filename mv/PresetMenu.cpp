/*
 * Builds the preset menu and translates its result ids back into picks. Both directions share the
 * id bases and the action table, so a change to one needs the matching change in the other.
 * Neither keeps state, so the caller must pass the same choices to both.
 */
#include "mv/PresetMenu.h"

namespace mv
{
namespace
{
// Menu ids by range: no list of presets comes near a thousand.
constexpr int kFactoryBase = 1;
// Factory ids can run from 1 to 1000 before they would meet this range.
constexpr int kUserBase = 1001;
constexpr int kActionBase = 2001;

// The order must follow the offsets presetMenu adds to kActionBase: id 2003 is offset 2, rename.
constexpr PresetPick::Action kActions[] { PresetPick::Action::save, PresetPick::Action::saveAs,
                                          PresetPick::Action::rename, PresetPick::Action::remove };

// The user flag keeps a factory preset and a user preset of the same name from both being ticked.
bool isCurrent (const PresetChoices& choices, const juce::String& name, bool user)
{
    return choices.current.isNotEmpty() && name == choices.current && user == choices.currentIsUser;
}
} // namespace

juce::PopupMenu presetMenu (const PresetChoices& choices)
{
    juce::PopupMenu menu;

    menu.addSectionHeader ("Factory");

    for (int i = 0; i < choices.factory.size(); ++i)
        menu.addItem (kFactoryBase + i, choices.factory[i], true, isCurrent (choices, choices.factory[i], false));

    menu.addSectionHeader ("User");

    // Disabled, and -1 lies outside each range, so it could not decode to a pick.
    if (choices.user.isEmpty())
        menu.addItem (-1, "(none saved yet)", false);

    for (int i = 0; i < choices.user.size(); ++i)
        menu.addItem (kUserBase + i, choices.user[i], true, isCurrent (choices, choices.user[i], true));

    menu.addSeparator();

    const auto own = choices.currentIsUser && choices.current.isNotEmpty();
    // Save also needs unsaved edits, while Save As is offered even with nothing loaded.
    menu.addItem (kActionBase + 0, "Save", own && choices.edited);
    menu.addItem (kActionBase + 1, "Save As...");
    menu.addItem (kActionBase + 2, "Rename...", own);
    menu.addItem (kActionBase + 3, "Delete", own);
    return menu;
}

PresetPick presetPick (int result, const PresetChoices& choices)
{
    // Bounded by the list's real size: with two user presets 1002 gives index 1, but 1003 matches
    // nothing.
    if (result >= kFactoryBase && result < kFactoryBase + choices.factory.size())
        return { PresetPick::Action::loadFactory, result - kFactoryBase };

    if (result >= kUserBase && result < kUserBase + choices.user.size())
        return { PresetPick::Action::loadUser, result - kUserBase };

    if (result >= kActionBase && result < kActionBase + (int) std::size (kActions))
        return { kActions[result - kActionBase], -1 };

    return {};
}
} // namespace mv
