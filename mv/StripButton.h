#pragma once

#include "mv/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mv
{
/** A small button of the window's top strip, in the face of the size button beside it: panel
    colour, dimmed cream text. A switch (isSwitch) stays down while on and shows it in the accent
    blue of the editor's switches. */
class StripButton final : public juce::TextButton
{
public:
    StripButton (const juce::String& label, const juce::String& tip, bool isSwitch = false)
        : juce::TextButton (label, tip)
    {
        setColour (juce::TextButton::buttonColourId, kPanel);
        setColour (juce::TextButton::buttonOnColourId, kBlue);
        setColour (juce::TextButton::textColourOffId, kCream.withAlpha (0.7f));
        setColour (juce::TextButton::textColourOnId, kCream);
        setClickingTogglesState (isSwitch);

        // Clicks leave the keys with the window, where undo and redo are heard.
        setWantsKeyboardFocus (false);
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripButton)
};
} // namespace mv
