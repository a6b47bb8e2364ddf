#pragma once

#include "mv/PresetMenu.h"
#include "mv/StripButton.h"

#include <functional>

namespace mv
{
/** The preset part of the top strip: previous, the loaded preset's name (marked while edited; a
    click opens the preset menu), next. Names for Save As and Rename are typed in place of the name.
    It holds no presets itself: the product answers through the callbacks, and calls refresh() when
    its presets or their state change. */
class PresetBar final : public juce::Component
{
public:
    struct Callbacks
    {
        std::function<PresetChoices()> choices;
        std::function<void (PresetPick)> picked;                        // loads, Save and Delete
        std::function<void (const juce::String& name, bool rename)> named; // Save As and Rename, with the typed name
        std::function<void (int delta)> step;                          // -1 previous, +1 next
        std::function<void()> opening;                                 // the menu is about to open: a chance to look for new presets
    };

    explicit PresetBar (Callbacks);
    ~PresetBar() override;

    /** Shows the product's current choices. */
    void refresh();

    /** What the name shows: the preset's name, followed by " *" while edited; "(no preset)" when none is loaded. */
    static juce::String nameText (const PresetChoices&);

    /** Acts on a pick as a menu result would: loads and Save go to the product, Save As and Rename
        open the name field (holding the current name for Rename), Delete asks first. */
    void handlePick (PresetPick);

    /** Ends typing a name: with commit, a non-blank name (trimmed) goes to the product. */
    void finishNaming (bool commit);

    void resized() override;

    StripButton previous { juce::String::fromUTF8 ("\xe2\x97\x82"), "Previous preset" };
    StripButton name { "", "Presets" };
    StripButton next { juce::String::fromUTF8 ("\xe2\x96\xb8"), "Next preset" };
    juce::TextEditor nameField;
    bool renaming = false; // what the open name field is for

private:
    void showMenu();

    Callbacks callbacks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace mv
