#include "plugin/EditSession.h"

#include "plugin/LumbraProcessor.h"
#include "plugin/UserPresets.h"
#include "presets/FactoryPresets.h"

#include <cmath>

const juce::Identifier EditSession::otherSlotType { "AB" };

namespace
{
const juce::Identifier selectedAttribute { "selected" }, paramType { "PARAM" }, idAttribute { "id" },
    valueAttribute { "value" };

const juce::String noPresetName { "Default" };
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
    Snapshot s { selectedSlot, slots };
    s.slots[(size_t) selectedSlot].values = live;
    return s;
}

void EditSession::restore (const Snapshot& s, const std::vector<bool>& which)
{
    {
        const std::lock_guard<std::mutex> hold (slotLock);
        selectedSlot = s.selected;
        slots = s.slots;
    }

    applyValues (s.slots[(size_t) s.selected].values, which);
    changed();
}

void EditSession::record (const Snapshot& before, const Snapshot& after, const std::vector<bool>& which)
{
    auto same = before.selected == after.selected;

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

void EditSession::changed() { sendChangeMessage(); }

//==============================================================================
juce::File EditSession::folder() const { return lumbra::userPresetFolder(); }

int EditSession::numFactoryPresets() const noexcept { return (int) lumbra::factoryPresets().size(); }

void EditSession::rescanPresets()
{
    entries.resize ((size_t) numFactoryPresets());

    for (auto& preset : lumbra::userPresets (folder()))
        entries.push_back ({ preset.name, false, preset.file });

    changed();
}

int EditSession::indexOf (const Slot& slot) const
{
    if (slot.presetName.isEmpty())
        return -1;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];

        if (e.factory ? slot.presetFile == juce::File() && e.name == slot.presetName : e.file == slot.presetFile)
            return (int) i;
    }

    return -1;
}

juce::Result EditSession::loadPreset (int index)
{
    if (index < 0 || index >= (int) entries.size())
        return juce::Result::fail ("There is no preset " + juce::String (index + 1) + ".");

    const auto entry = entries[(size_t) index];
    std::vector<std::pair<juce::String, float>> given;
    auto name = entry.name;

    if (entry.factory)
    {
        if (const auto* preset = lumbra::findFactoryPreset (entry.name))
            given = preset->values;
    }
    else
    {
        lumbra::UserPreset preset;
        const auto read = lumbra::readUserPreset (entry.file, preset);

        if (read.failed())
            return read;

        given = preset.values;
        name = preset.name;
    }

    const auto before = snapshot();
    auto after = before;
    auto& slot = after.slots[(size_t) after.selected];
    slot.values = slot.presetValues = settledValues (given);
    slot.presetName = name;
    slot.presetFile = entry.file;

    record (before, after, std::vector<bool> ((size_t) parameters.size(), true));
    return juce::Result::ok();
}

juce::Result EditSession::previous()
{
    const auto n = (int) entries.size();
    const auto now = currentIndex();
    return loadPreset (now < 0 ? n - 1 : (now + n - 1) % n);
}

juce::Result EditSession::next()
{
    const auto n = (int) entries.size();
    const auto now = currentIndex();
    return loadPreset (now < 0 ? 0 : (now + 1) % n);
}

int EditSession::currentIndex() const noexcept
{
    const std::lock_guard<std::mutex> hold (slotLock);
    return indexOf (slots[(size_t) selectedSlot]);
}

juce::String EditSession::currentName() const
{
    const std::lock_guard<std::mutex> hold (slotLock);
    const auto& name = slots[(size_t) selectedSlot].presetName;
    return name.isEmpty() ? noPresetName : name;
}

bool EditSession::isEdited() const
{
    const auto live = liveValues();
    const std::lock_guard<std::mutex> hold (slotLock);
    return ! sameSetting (live, slots[(size_t) selectedSlot].presetValues, true);
}

bool EditSession::isUserPreset() const noexcept
{
    const std::lock_guard<std::mutex> hold (slotLock);
    return slots[(size_t) selectedSlot].presetFile != juce::File();
}

juce::String EditSession::takenBy (const juce::String& name, const juce::File& except) const
{
    if (lumbra::findFactoryPreset (name) != nullptr)
        return "\"" + name + "\" is the name of a factory preset: choose another.";

    for (const auto& preset : lumbra::userPresets (folder()))
        if (preset.name.equalsIgnoreCase (name) && preset.file != except)
            return "You have a preset named \"" + preset.name + "\" already: choose another name, or load it and use Save.";

    return {};
}

namespace
{
/** The preset's own file name, or, where another name already took that file name (two names
    that differ only in characters a file name cannot hold), the same with a number. */
juce::File freeFileFor (const juce::String& name, const juce::File& folder, const juce::File& mayReuse)
{
    const auto file = lumbra::userPresetFile (name, folder);

    if (! file.exists() || file == mayReuse)
        return file;

    for (int n = 2;; ++n)
    {
        const auto numbered = file.getSiblingFile (file.getFileNameWithoutExtension() + " " + juce::String (n) + file.getFileExtension());

        if (! numbered.exists() || numbered == mayReuse)
            return numbered;
    }
}
} // namespace

juce::Result EditSession::save()
{
    juce::String name;
    juce::File file;

    {
        const std::lock_guard<std::mutex> hold (slotLock);
        name = slots[(size_t) selectedSlot].presetName;
        file = slots[(size_t) selectedSlot].presetFile;
    }

    if (file == juce::File())
        return juce::Result::fail ("Save writes over a preset of your own; for a new one use Save As.");

    const auto live = liveValues();
    const auto written = lumbra::writeUserPreset (file, name, named (live));

    if (written.failed())
        return written;

    {
        const std::lock_guard<std::mutex> hold (slotLock);

        for (auto& slot : slots)
            if (slot.presetFile == file)
                slot.presetValues = live;
    }

    rescanPresets();
    return juce::Result::ok();
}

juce::Result EditSession::saveAs (const juce::String& typed)
{
    const auto name = lumbra::cleanPresetName (typed);

    if (name.isEmpty())
        return juce::Result::fail ("A preset needs a name.");

    if (const auto taken = takenBy (name, {}); taken.isNotEmpty())
        return juce::Result::fail (taken);

    const auto file = freeFileFor (name, folder(), {});
    const auto live = liveValues();
    const auto written = lumbra::writeUserPreset (file, name, named (live));

    if (written.failed())
        return written;

    {
        const std::lock_guard<std::mutex> hold (slotLock);
        auto& slot = slots[(size_t) selectedSlot];
        slot.presetName = name;
        slot.presetFile = file;
        slot.presetValues = live;
    }

    rescanPresets();
    return juce::Result::ok();
}

void EditSession::forgetPreset (const juce::File& file, const juce::String& newName, const juce::File& newFile)
{
    const std::lock_guard<std::mutex> hold (slotLock);

    for (auto& slot : slots)
    {
        if (slot.presetFile != file)
            continue;

        slot.presetName = newName;
        slot.presetFile = newFile;

        if (newFile == juce::File())
            slot.presetValues = defaultValues();
    }
}

juce::Result EditSession::rename (const juce::String& typed)
{
    juce::File file;

    {
        const std::lock_guard<std::mutex> hold (slotLock);
        file = slots[(size_t) selectedSlot].presetFile;
    }

    if (file == juce::File())
        return juce::Result::fail ("Only a preset of your own can be renamed.");

    const auto name = lumbra::cleanPresetName (typed);

    if (name.isEmpty())
        return juce::Result::fail ("A preset needs a name.");

    if (const auto taken = takenBy (name, file); taken.isNotEmpty())
        return juce::Result::fail (taken);

    // The file keeps what it holds, whatever the window has changed since.
    lumbra::UserPreset stored;

    if (const auto read = lumbra::readUserPreset (file, stored); read.failed())
        return read;

    const auto newFile = freeFileFor (name, folder(), file);

    if (const auto written = lumbra::writeUserPreset (newFile, name, stored.values); written.failed())
        return written;

    if (newFile != file && ! file.deleteFile())
        return juce::Result::fail ("The preset was saved as \"" + newFile.getFileName() + "\", but \""
                                   + file.getFullPathName() + "\" could not be removed.");

    forgetPreset (file, name, newFile);
    rescanPresets();
    return juce::Result::ok();
}

juce::Result EditSession::remove()
{
    juce::File file;

    {
        const std::lock_guard<std::mutex> hold (slotLock);
        file = slots[(size_t) selectedSlot].presetFile;
    }

    if (file == juce::File())
        return juce::Result::fail ("Only a preset of your own can be deleted.");

    if (file.exists() && ! file.deleteFile())
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" could not be deleted.");

    forgetPreset (file, {}, {});
    rescanPresets();
    return juce::Result::ok();
}

//==============================================================================
void EditSession::select (int slot)
{
    if ((slot != 0 && slot != 1) || slot == selectedSlot)
        return;

    const auto before = snapshot();
    auto after = before;
    after.selected = slot;
    record (before, after, std::vector<bool> ((size_t) parameters.size(), true));
}

void EditSession::copyAtoB()
{
    const auto before = snapshot();
    auto after = before;
    after.slots[1] = after.slots[0];
    record (before, after, std::vector<bool> ((size_t) parameters.size(), true));
}

void EditSession::copyBtoA()
{
    const auto before = snapshot();
    auto after = before;
    after.slots[0] = after.slots[1];
    record (before, after, std::vector<bool> ((size_t) parameters.size(), true));
}

//==============================================================================
void EditSession::undo()
{
    if (openGestures == 0 && history.undo())
        changed();
}

void EditSession::redo()
{
    if (openGestures == 0 && history.redo())
        changed();
}

bool EditSession::canUndo() const { return history.canUndo(); }
bool EditSession::canRedo() const { return history.canRedo(); }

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
        watched = liveValues();
        startTimerHz (10);
    }
}

void EditSession::removeListener (juce::ChangeListener* listener)
{
    removeChangeListener (listener);

    if (--listenerCount <= 0)
    {
        listenerCount = 0;
        stopTimer();
    }
}

void EditSession::timerCallback()
{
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
        if (openGestures++ == 0)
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
        record (gestureStart, snapshot(), gestureTouched);
}

//==============================================================================
void EditSession::writeState (juce::ValueTree& state)
{
    const auto live = liveValues();
    const std::lock_guard<std::mutex> hold (slotLock);
    const auto& other = slots[(size_t) (1 - selectedSlot)].values;

    if (sameSetting (live, other, false))
        return;

    juce::ValueTree slot (otherSlotType, { { selectedAttribute, selectedSlot } });

    for (int i = 0; i < parameters.size(); ++i)
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
            slot.appendChild (juce::ValueTree (paramType, { { idAttribute, param->paramID }, { valueAttribute, other[(size_t) i] } }), nullptr);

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
        const auto clean = processor.cleanRestoredState (stored);

        for (int i = 0; i < clean.getNumChildren() && i < (int) other.size(); ++i)
            other[(size_t) i] = (float) (double) clean.getChild (i)[valueAttribute];
    }

    {
        const std::lock_guard<std::mutex> hold (slotLock);
        selectedSlot = selected;
        slots[(size_t) selected].values = live;
        slots[(size_t) (1 - selected)].values = other;
    }

    // The history belongs to the setting that was replaced, and the presets are found again; both
    // on the message thread.
    restoredElsewhere = true;

    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void EditSession::identifyPresets()
{
    const std::lock_guard<std::mutex> hold (slotLock);

    for (auto& slot : slots)
    {
        slot.presetName = {};
        slot.presetFile = juce::File();
        slot.presetValues = defaultValues();

        // A setting equal to a preset (ignoring Bypass) shows it by name again.
        for (const auto& entry : entries)
        {
            if (! entry.factory)
                continue;

            const auto* preset = lumbra::findFactoryPreset (entry.name);
            const auto values = settledValues (preset != nullptr ? preset->values : decltype (preset->values) {});

            if (sameSetting (slot.values, values, true))
            {
                slot.presetName = entry.name;
                slot.presetValues = values;
                break;
            }
        }
    }
}

void EditSession::handleAsyncUpdate()
{
    if (! restoredElsewhere.exchange (false))
        return;

    if (openGestures == 0)
        history.clearUndoHistory();

    identifyPresets();
    changed();
}
