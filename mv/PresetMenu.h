#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mv
{
/** What a product tells its preset menu: the presets it ships and the user's own, by name, and
    which one is loaded. */
struct PresetChoices
{
    juce::StringArray factory, user;
    juce::String current;       // the loaded preset's name, empty when none is
    bool currentIsUser = false; // the loaded one is the user's own (Save, Rename and Delete apply)
    bool edited = false;        // changed since it was loaded or saved
};

/** What the user picked in the menu. */
struct PresetPick
{
    enum class Action
    {
        none,
        loadFactory,
        loadUser,
        save,
        saveAs,
        rename,
        remove
    };

    Action action = Action::none;
    int index = -1; // into factory or user, for the two loads

    bool operator== (const PresetPick& other) const { return action == other.action && index == other.index; }
};

/** The preset menu: the factory presets, then the user's own, each under its heading, the loaded
    one ticked; then Save, Save As, Rename and Delete, those that need a preset of the user's own
    greyed out without one. */
juce::PopupMenu presetMenu (const PresetChoices&);

/** What a result of presetMenu means, for the same choices; none for 0 (dismissed) and unknown ids. */
PresetPick presetPick (int menuResult, const PresetChoices&);
} // namespace mv
