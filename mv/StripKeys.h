#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mv
{
/** Ctrl+Z (Cmd+Z on a Mac), without Shift. */
inline bool isUndoKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) == 'z'
        && mods.isCommandDown() && ! mods.isShiftDown() && ! mods.isAltDown();
}

/** Ctrl+Shift+Z, or Ctrl+Y as many programs on Linux and Windows take it. */
inline bool isRedoKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
    return mods.isCommandDown() && ! mods.isAltDown()
        && ((code == 'z' && mods.isShiftDown()) || (code == 'y' && ! mods.isShiftDown()));
}
} // namespace mv
