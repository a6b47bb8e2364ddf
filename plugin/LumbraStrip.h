#pragma once

#include "mv/PresetBar.h"
#include "mv/StripButton.h"
#include "mv/StripRow.h"

class EditSession;

/** MV Lumbra's row in the window's top strip: the presets, A/B with a copy from the setting shown
    to the other, undo and redo (also Ctrl+Z and Ctrl+Shift+Z), and Match with the trim it applies.
    Every button only asks the processor's edit session; the row shows what the session then says. */
class LumbraStrip final : public juce::Component,
                          private juce::ChangeListener
{
    // First, so the parts below can ask it while they are built.
    EditSession& session;

public:
    explicit LumbraStrip (EditSession&);
    ~LumbraStrip() override;

    void resized() override;

    /** Undo and redo keys, taken whether or not there is anything to undo, so that a host does not
        act on them instead while the window has the keys. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Shows the session's state: preset name and mark, slot, copy direction, undo and redo, Match. */
    void refresh();

    /** The presets as the bar shows them, from the session's list. */
    static mv::PresetChoices choicesOf (const EditSession&);

    /** The trim as shown beside Match: signed, one decimal, in dB; nothing while Match is off. */
    static juce::String trimText (bool matchOn, float trimDb);

    mv::PresetBar presets;
    mv::StripButton slotA { "A", "Setting A", true };
    mv::StripButton slotB { "B", "Setting B", true };
    mv::StripButton copy { "", "" };
    mv::StripButton undo { juce::String::fromUTF8 ("\xe2\x86\xb6"), "Undo (Ctrl+Z)" };
    mv::StripButton redo { juce::String::fromUTF8 ("\xe2\x86\xb7"), "Redo (Ctrl+Shift+Z)" };
    mv::StripButton match { "Match", "Level-matched compare: trims the output to the loudness of the bypassed signal", true };
    juce::Label trim;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void report (const juce::Result&);

    mv::StripRow row;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbraStrip)
};
