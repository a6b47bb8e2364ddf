#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

class LumbraProcessor;

/** Everything the window's top strip works with, beside the knobs: the presets (the factory ones and
    the user's own files), the A and B settings, undo and redo, and the level-matched compare.

    One per processor (LumbraProcessor::session). Every call is for the message thread, except the
    two the processor makes while saving and restoring its state (writeState, restoreState), which
    a host may make on any thread but the audio thread.

    Undo: every change made in the window is one step. The session hears the gestures the window's
    controls announce through their attachments (a knob drag, a click on a switch, a choice; the
    gestures of one click together), so the window needs no calls of its own for them; a preset
    load, an A/B switch and a copy are steps too.
    A host's automation announces no gesture and is never recorded. The parameter tree itself has no
    undo manager, for the same reason.

    Listeners hear a change message whenever anything the strip shows may have changed: the list, the
    current preset, its edited mark, the A/B slot, what undo and redo can do, Match and its trim. */
class EditSession final : public juce::ChangeBroadcaster,
                          private juce::AudioProcessorParameter::Listener,
                          private juce::AsyncUpdater,
                          private juce::Timer
{
public:
    explicit EditSession (LumbraProcessor&);
    ~EditSession() override;

    //==============================================================================
    /** One entry of the preset menu. */
    struct Entry
    {
        juce::String name;
        bool factory = true;
        juce::File file; // a user preset's file; none for a factory preset
    };

    /** The factory presets in their order, then the user's own sorted by name (ignoring case).
        The user's are read from their folder when the first listener is added and at every
        rescanPresets, so an instance without a window never reads the folder. */
    const std::vector<Entry>& presets() const noexcept { return entries; }
    int numFactoryPresets() const noexcept;

    /** Reads the user's preset folder again (the menu calls it before it opens). */
    void rescanPresets();

    /** Applies presets()[index], as one undo step. A user file that cannot be read (gone, changed
        into something that is not a preset) changes nothing and says why. */
    juce::Result loadPreset (int index);

    /** The entry before or after the current one, wrapping around; from no preset, the first or
        the last. */
    juce::Result previous();
    juce::Result next();

    /** The index in presets() of the preset the current slot started from, or -1 for none. */
    int currentIndex() const noexcept;

    /** The name of the preset the current slot started from; "Default" when it started from the
        parameters' defaults. */
    juce::String currentName() const;

    /** True while any parameter but Bypass differs from what the current preset set. */
    bool isEdited() const;

    /** True when the current preset is one of the user's: Save, Rename and Delete apply to it. */
    bool isUserPreset() const noexcept;

    /** Writes the current setting over the current user preset's file. */
    juce::Result save();

    /** Writes the current setting as a new user preset of that name, which becomes the current
        preset. A name a factory or user preset already has is refused. */
    juce::Result saveAs (const juce::String& name);

    /** Gives the current user preset a new name (and file). */
    juce::Result rename (const juce::String& newName);

    /** Deletes the current user preset's file; the setting stays and counts as changed from the
        defaults. */
    juce::Result remove();

    //==============================================================================
    /** A/B: two settings per instance, 0 is A and 1 is B; the parameters hold the selected one.
        Until the first switch or copy, B is whatever A is. Switching and copying are undo steps. */
    void select (int slot);
    int selected() const noexcept;
    void copyAtoB();
    void copyBtoA();

    //==============================================================================
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    //==============================================================================
    /** Match: while on, the output is trimmed by the loudness difference between the processed and
        the bypassed signal. Off in every new instance and never saved: a monitoring aid, so a
        bounce or a reopened project never plays trimmed. */
    void setMatch (bool on);
    bool isMatchOn() const noexcept;

    /** The trim Match applies now, in dB (0 while off). */
    float matchTrimDb() const noexcept;

    //==============================================================================
    /** Adds or removes a listener. While there is one, the session also watches the parameters
        (ten times a second) so the edited mark follows a host's automation too. */
    void addListener (juce::ChangeListener*);
    void removeListener (juce::ChangeListener*);

    //==============================================================================
    // For the processor's state (any thread but the audio thread).

    /** Adds the slot that is not selected to a state, when it differs from the selected one, and
        the name of the preset each slot started from; a state with A equal to B and no preset
        loaded from the strip is written exactly as before A/B existed. */
    void writeState (juce::ValueTree& state);

    /** Takes the other slot, the selection and the presets' names from a restored state (after the
        parameters took the selected slot); a state without them gives B equal to A, A selected.
        Clears the undo history. */
    void restoreState (const juce::ValueTree& restored);

    /** The ID of the element that holds the other slot in a saved state. */
    static const juce::Identifier otherSlotType;

private:
    /** Every parameter's real value, in the processor's parameter order. */
    using Values = std::vector<float>;

    /** What one slot holds: its setting and the preset it started from. */
    struct Slot
    {
        Values values;
        juce::String presetName;   // empty: started from the defaults
        juce::File presetFile;     // a user preset's file, else none
        Values presetValues;       // what that preset set
    };

    /** The whole of what undo restores. Until the user first switches or copies, the slot not
        selected follows the selected one (split is false): B starts as A is at that moment. */
    struct Snapshot
    {
        int selected = 0;
        bool split = false;
        std::array<Slot, 2> slots;
    };

    class Step;

    Values liveValues() const;
    Values defaultValues() const;
    /** A preset's values as the parameters hold them once set: every ID in order, clamped and on
        its steps, the default where the preset says nothing. */
    Values settledValues (const std::vector<std::pair<juce::String, float>>&) const;
    bool sameSetting (const Values&, const Values&, bool ignoreBypass) const;
    std::vector<std::pair<juce::String, float>> named (const Values&) const;
    juce::File folder() const;
    int indexOf (const Slot&) const;
    juce::String takenBy (const juce::String& name, const juce::File& except) const;
    void forgetPreset (const juce::File&, const juce::String& newName, const juce::File& newFile);
    void applyValues (const Values&, const std::vector<bool>& which);
    Snapshot snapshot();
    void restore (const Snapshot&, const std::vector<bool>& which);
    void record (const Snapshot& before, const Snapshot& after, const std::vector<bool>& which);
    /** Makes the gesture that ended into a step, once no other gesture of the same click follows. */
    void flushGesture();
    /** After a restore: each slot's preset by the name the state gave, or else a factory preset
        its setting equals. */
    void identifyPresets();
    void changed();

    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int index, bool starting) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    LumbraProcessor& processor;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::vector<Entry> entries;
    juce::UndoManager history;

    /** Guards slots and selectedSlot against a host saving or restoring state on its own thread. */
    mutable std::mutex slotLock;
    std::array<Slot, 2> slots;
    int selectedSlot = 0;
    bool slotsSplit = false;

    // A gesture in progress: the setting when the first of its parameters began, and which
    // parameters it touched. It becomes a step once the last one ended and the message that
    // handled it is over, so a click that resets several parameters one after another (each its
    // own gesture) is one step too.
    int openGestures = 0;
    bool gesturePending = false;
    Snapshot gestureStart;
    std::vector<bool> gestureTouched;
    bool applying = false; // the session itself is setting parameters: no gesture is the user's

    std::atomic<bool> restoredElsewhere { false };
    Values watched;
    int listenerCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditSession)
};
