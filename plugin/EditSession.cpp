// The session's settings: A and B, the undo steps made of the window's gestures, Match, the other
// slot in the saved state, and what the strip hears about.

#include "plugin/EditSession.h"

#include "plugin/LumbraProcessor.h"
#include "plugin/UserPresets.h"
#include "presets/FactoryPresets.h"

#include <cmath>

const juce::Identifier EditSession::otherSlotType { "AB" };

namespace
{
const juce::Identifier selectedAttribute { "selected" }, presetAttribute { "preset" }, paramType { "PARAM" },
    idAttribute { "id" }, valueAttribute { "value" };
} // namespace

/** One undo step: the whole A/B setting before and after, and the parameters it moves. */
class EditSession::Step final : public juce::UndoableAction
{
public:
    Step (EditSession& s, Snapshot b, Snapshot a, std::vector<bool> w)
        : session (s), before (std::move (b)), after (std::move (a)), which (std::move (w))
    {
    }

    bool perform() override
    {
        session.restore (after, which);
        return true;
    }

    bool undo() override
    {
        session.restore (before, which);
        return true;
    }

private:
    EditSession& session;
    Snapshot before, after;
    std::vector<bool> which;
};

EditSession::EditSession (LumbraProcessor& p) : processor (p)
{
    parameters = processor.getParameters();

    for (auto* param : parameters)
        param->addListener (this);

    for (const auto& preset : lumbra::factoryPresets())
        entries.push_back ({ preset.name, true, {} });

    const auto now = liveValues();

    for (auto& slot : slots)
    {
        slot.values = now;
        slot.presetValues = defaultValues();
    }

    gestureTouched.assign ((size_t) parameters.size(), false);
}

EditSession::~EditSession()
{
    cancelPendingUpdate();

    for (auto* param : parameters)
        param->removeListener (this);
}

//==============================================================================
EditSession::Values EditSession::liveValues() const
{
    Values values;
    values.reserve ((size_t) parameters.size());

    for (auto* p : parameters)
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.push_back (param->convertFrom0to1 (param->getValue()));

    return values;
}

EditSession::Values EditSession::defaultValues() const { return settledValues ({}); }

EditSession::Values EditSession::settledValues (const std::vector<std::pair<juce::String, float>>& given) const
{
    Values values;

    for (auto* p : parameters)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (param == nullptr)
            continue;

        auto normalised = param->getDefaultValue();

        for (const auto& [id, value] : given)
            if (id == param->paramID)
                normalised = param->convertTo0to1 (value);

        values.push_back (param->convertFrom0to1 (normalised));
    }

    return values;
}

std::vector<std::pair<juce::String, float>> EditSession::named (const Values& values) const
{
    std::vector<std::pair<juce::String, float>> result;

    for (int i = 0; i < parameters.size() && i < (int) values.size(); ++i)
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
            result.emplace_back (param->paramID, values[(size_t) i]);

    return result;
}

bool EditSession::sameSetting (const Values& a, const Values& b, bool ignoreBypass) const
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);

        if (ignoreBypass && param != nullptr && param->paramID == "bypass")
            continue;

        // Within a thousandth of a step: a value set again through the host's 0..1 scale may come
        // back a rounding away from where it was.
        const auto step = param != nullptr ? juce::jmax (param->getNormalisableRange().interval, 1.0e-3f) : 1.0e-3f;

        if (std::abs (a[i] - b[i]) > 1.0e-3f * step)
            return false;
    }

    return true;
}

void EditSession::applyValues (const Values& values, const std::vector<bool>& which)
{
    const juce::ScopedValueSetter<bool> ours (applying, true);

    for (int i = 0; i < parameters.size() && i < (int) values.size(); ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);

        if (param == nullptr || ! which[(size_t) i])
            continue;

        const auto normalised = param->convertTo0to1 (values[(size_t) i]);

        if (param->getValue() == normalised)
            continue;

        param->beginChangeGesture();
        param->setValueNotifyingHost (normalised);
        param->endChangeGesture();
    }
}

EditSession::Snapshot EditSession::snapshot()
{
    const auto live = liveValues();
    const std::lock_guard<std::mutex> hold (slotLock);
    Snapshot s { selectedSlot, slotsSplit, slots };
    s.slots[(size_t) selectedSlot].values = live;

    if (! slotsSplit)
        s.slots[(size_t) (1 - selectedSlot)] = s.slots[(size_t) selectedSlot];

    return s;
}

void EditSession::restore (const Snapshot& s, const std::vector<bool>& which)
{
    {
        const std::lock_guard<std::mutex> hold (slotLock);
        selectedSlot = s.selected;
        slotsSplit = s.split;
        slots = s.slots;
    }

    applyValues (s.slots[(size_t) s.selected].values, which);
    changed();
}

void EditSession::record (const Snapshot& before, const Snapshot& after, const std::vector<bool>& which)
{
    auto same = before.selected == after.selected && before.split == after.split;

    for (size_t k = 0; k < 2 && same; ++k)
        same = sameSetting (before.slots[k].values, after.slots[k].values, false)
               && before.slots[k].presetName == after.slots[k].presetName
               && before.slots[k].presetFile == after.slots[k].presetFile;

    if (same)
        return;

    history.beginNewTransaction();
    history.perform (new Step (*this, before, after, which));
    changed();
}

void EditSession::flushGesture()
{
    if (! gesturePending || openGestures > 0)
        return;

    gesturePending = false;
    record (gestureStart, snapshot(), gestureTouched);
}

void EditSession::changed() { sendChangeMessage(); }

//==============================================================================
void EditSession::select (int slot)
{
    if ((slot != 0 && slot != 1) || slot == selected())
        return;

    flushGesture();
    const auto before = snapshot();
    auto after = before;
    after.selected = slot;
    after.split = true;
    record (before, after, std::vector<bool> ((size_t) parameters.size(), true));
}

int EditSession::selected() const noexcept
{
    const std::lock_guard<std::mutex> hold (slotLock);
    return selectedSlot;
}

void EditSession::copyAtoB()
{
    flushGesture();
    const auto before = snapshot();
    auto after = before;
    after.split = true;
    after.slots[1] = after.slots[0];
    record (before, after, std::vector<bool> ((size_t) parameters.size(), true));
}

void EditSession::copyBtoA()
{
    flushGesture();
    const auto before = snapshot();
    auto after = before;
    after.split = true;
    after.slots[0] = after.slots[1];
    record (before, after, std::vector<bool> ((size_t) parameters.size(), true));
}

//==============================================================================
void EditSession::undo()
{
    flushGesture();

    if (openGestures == 0 && history.undo())
        changed();
}

void EditSession::redo()
{
    flushGesture();

    if (openGestures == 0 && history.redo())
        changed();
}

// A gesture that ended and is not yet a step will be one: it can be undone, and it ends any redo.
bool EditSession::canUndo() const { return gesturePending || history.canUndo(); }
bool EditSession::canRedo() const { return ! gesturePending && history.canRedo(); }

//==============================================================================
void EditSession::setMatch (bool on)
{
    processor.matchOn.store (on);
    changed();
}

bool EditSession::isMatchOn() const noexcept { return processor.matchOn.load(); }
float EditSession::matchTrimDb() const noexcept { return processor.matchTrimNow.load (std::memory_order_relaxed); }

//==============================================================================
void EditSession::addListener (juce::ChangeListener* listener)
{
    addChangeListener (listener);

    if (++listenerCount == 1)
    {
        rescanPresets();
        handleAsyncUpdate(); // a restore made on another thread while no window was open
        watched = liveValues();
        startTimerHz (10);
    }
}

void EditSession::removeListener (juce::ChangeListener* listener)
{
    removeChangeListener (listener);

    if (--listenerCount <= 0)
    {
        // The window closes: a gesture it just ended becomes a step now, so no message of ours is
        // left waiting for a plug-in the host may delete next on a thread of its own.
        listenerCount = 0;
        stopTimer();
        flushGesture();
        cancelPendingUpdate();
    }
}

void EditSession::timerCallback()
{
    // A restore on another thread leaves the history and the presets' names to be done here.
    handleAsyncUpdate();

    // A host's automation and the trim move without telling the session: what the strip shows
    // is compared here instead.
    auto live = liveValues();
    live.push_back (std::round (matchTrimDb() * 10.0f));

    if (live != watched)
    {
        watched = std::move (live);
        changed();
    }
}

//==============================================================================
void EditSession::parameterValueChanged (int, float)
{
    // Called on the audio thread for a host's automation: nothing to do here.
}

void EditSession::parameterGestureChanged (int index, bool starting)
{
    // A gesture the session makes itself is part of a step already; one from another thread is
    // not the window's.
    if (applying || ! juce::MessageManager::existsAndIsCurrentThread() || index < 0 || index >= parameters.size())
        return;

    if (starting)
    {
        if (openGestures++ == 0 && ! gesturePending)
        {
            gestureStart = snapshot();
            std::fill (gestureTouched.begin(), gestureTouched.end(), false);
        }

        gestureTouched[(size_t) index] = true;
        return;
    }

    if (openGestures == 0)
        return;

    if (--openGestures == 0)
    {
        gesturePending = true;
        triggerAsyncUpdate();
    }
}

//==============================================================================
void EditSession::writeState (juce::ValueTree& state)
{
    const auto live = liveValues();
    const std::lock_guard<std::mutex> hold (slotLock);
    const auto& current = slots[(size_t) selectedSlot];
    const auto& other = slots[(size_t) (1 - selectedSlot)];

    // So a reopened project shows the preset by name, with the edited mark where it was edited. An
    // unedited factory preset is found again by its values, so its state stays exactly the bytes
    // hosts load from it, and a state restored and saved again is the same bytes.
    const auto nameToSave = [this] (const Slot& slot, const Values& values)
    {
        const auto foundByValues = slot.presetFile == juce::File() && sameSetting (values, slot.presetValues, true);
        return foundByValues ? juce::String() : slot.presetName;
    };

    if (const auto name = nameToSave (current, live); name.isNotEmpty())
        state.setProperty (presetAttribute, name, nullptr);

    if (! slotsSplit || sameSetting (live, other.values, false))
        return;

    juce::ValueTree slot (otherSlotType, { { selectedAttribute, selectedSlot } });

    if (const auto name = nameToSave (other, other.values); name.isNotEmpty())
        slot.setProperty (presetAttribute, name, nullptr);

    for (int i = 0; i < parameters.size(); ++i)
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
            slot.appendChild (juce::ValueTree (paramType, { { idAttribute, param->paramID }, { valueAttribute, other.values[(size_t) i] } }), nullptr);

    state.appendChild (slot, nullptr);
}

void EditSession::restoreState (const juce::ValueTree& restored)
{
    const auto live = liveValues();
    const auto stored = restored.getChildWithName (otherSlotType);
    auto selected = 0;
    auto other = live;

    if (stored.isValid())
    {
        selected = (int) stored[selectedAttribute] == 1 ? 1 : 0;

        // The other slot is read as strictly as the parameters were: the processor's own rules.
        for (const auto& child : processor.cleanRestoredState (stored))
            for (int i = 0; i < parameters.size() && i < (int) other.size(); ++i)
                if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
                    if (param->paramID == child[idAttribute].toString())
                        other[(size_t) i] = (float) (double) child[valueAttribute];
    }

    {
        const std::lock_guard<std::mutex> hold (slotLock);
        selectedSlot = selected;
        slotsSplit = stored.isValid();
        slots[(size_t) selected].values = live;
        slots[(size_t) (1 - selected)].values = other;

        // Only names here; which presets they are is found on the message thread.
        const auto named = [] (const juce::ValueTree& tree) { return lumbra::cleanPresetName (tree[presetAttribute].toString()); };
        slots[(size_t) selected].presetName = named (restored);
        slots[(size_t) (1 - selected)].presetName = stored.isValid() ? named (stored) : named (restored);
    }

    // The history belongs to the setting that was replaced, and the presets are found again; both
    // on the message thread: at once from there, else when a window looks next (its timer, or when
    // it opens). Never through a message posted from here: a host may delete the plug-in on this
    // thread right after the restore, while the message thread would be delivering it.
    restoredElsewhere = true;

    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
}

void EditSession::handleAsyncUpdate()
{
    flushGesture();

    if (! restoredElsewhere.exchange (false))
        return;

    if (openGestures == 0)
        history.clearUndoHistory();

    identifyPresets();
    changed();
}
