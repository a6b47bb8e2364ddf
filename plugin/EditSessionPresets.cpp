// The session's presets: the menu's list, loading one as an undo step, the edited mark, and the
// user's own files saved, renamed and deleted through the one place that reads and writes them.

#include "plugin/EditSession.h"

#include "plugin/LumbraProcessor.h"
#include "plugin/UserPresets.h"
#include "presets/FactoryPresets.h"

#include <algorithm>

namespace
{
// Only shown, never stored: a slot that started from the defaults keeps an empty presetName, and
// indexOf and identifyPresets test for that emptiness.
const juce::String noPresetName { "Default" };
} // namespace

juce::File EditSession::folder() const { return lumbra::userPresetFolder(); }

int EditSession::numFactoryPresets() const noexcept { return (int) lumbra::factoryPresets().size(); }

// The constructor puts the factory presets at the front of entries, so cutting the list to their
// number drops just the user's, which are then appended from the folder. With 10 factory presets
// and 3 user files, the list shrinks to 10 and grows again. An index into presets() taken before a
// rescan may mean another preset afterwards.
void EditSession::rescanPresets()
{
    entries.resize ((size_t) numFactoryPresets());

    for (auto& preset : lumbra::userPresets (folder()))
        entries.push_back ({ preset.name, false, preset.file });

    changed();
}

// Takes no lock itself: currentIndex calls it with slotLock held, and that mutex is not recursive.
int EditSession::indexOf (const Slot& slot) const
{
    if (slot.presetName.isEmpty())
        return -1;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];

        // A factory preset is known by its name together with the absence of a file, a user preset
        // by its file alone. A slot whose file is no longer in the list gives -1.
        if (e.factory ? slot.presetFile == juce::File() && e.name == slot.presetName : e.file == slot.presetFile)
            return (int) i;
    }

    return -1;
}

juce::Result EditSession::loadPreset (int index)
{
    if (index < 0 || index >= (int) entries.size())
        return juce::Result::fail ("There is no preset " + juce::String (index + 1) + ".");

    // A gesture that has ended but is not yet a step must become one first, or its change and the
    // preset load would run together in the history.
    flushGesture();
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

        // Nothing has been touched yet but that flushed gesture, so a failed read leaves the
        // setting and the slot as they were.
        if (read.failed())
            return read;

        given = preset.values;
        name = preset.name;
    }

    const auto before = snapshot();
    auto after = before;
    auto& slot = after.slots[(size_t) after.selected];
    // Both get the same settled values, so the slot counts as unedited right after loading.
    // Parameters the preset does not mention go to their defaults.
    slot.values = slot.presetValues = settledValues (given);
    slot.presetName = name;
    slot.presetFile = entry.file;

    // The parameters move in here: record performs the step, whose restore applies the after
    // snapshot. Every parameter is marked, so undo brings all of them back. Loading what is
    // already set makes no step.
    record (before, after, std::vector<bool> ((size_t) parameters.size(), true));
    return juce::Result::ok();
}

juce::Result EditSession::previous()
{
    const auto n = (int) entries.size();
    const auto now = currentIndex();
    // Adding n before the modulo keeps the result from going negative: with 5 entries, index 0
    // gives (0 + 5 - 1) % 5 = 4. In an empty list now is -1, so the modulo is not reached and
    // loadPreset refuses the index.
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

// Returns the message to show, or an empty string when the name is free. The file in except is
// passed over, so a rename can change just the capitals of a preset's own name.
juce::String EditSession::takenBy (const juce::String& name, const juce::File& except) const
{
    if (lumbra::findFactoryPreset (name) != nullptr)
        return "\"" + name + "\" is the name of a factory preset: choose another.";

    // Reads the folder afresh instead of using entries, so a file that arrived since the last
    // rescan counts too.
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

    // A rename passes its present file as mayReuse, since that one may be overwritten although it
    // exists.
    if (! file.exists() || file == mayReuse)
        return file;

    // Numbering starts at 2: if the file for "Pad" is taken, "Pad 2" is tried, then "Pad 3", until
    // one is free.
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

    // Read once and used twice, so the file and the slot's reference values agree even if
    // automation moves a parameter meanwhile.
    const auto live = liveValues();
    const auto written = lumbra::writeUserPreset (file, name, named (live));

    if (written.failed())
        return written;

    {
        const std::lock_guard<std::mutex> hold (slotLock);

        // A and B may both have started from this file. Each then compares with what the file now
        // holds, so the other slot can become edited without its own values changing.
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

    // Checked with the cleaned name, the same one that is written.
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
        // The parameters stay as they are, so this is no undo step; only the slot's starting point
        // changes.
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

        // No new file means the preset was deleted: the slot then counts as started from the
        // defaults. After a rename presetValues stay, so the edited mark does too.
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

    // The new file is written before the old one goes, so a failed write to a different file does
    // not lose the preset. When both are the same file, deleting it would remove what was just
    // written.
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

    // A file that is already gone counts as deleted, so the slots and the list are still brought
    // up to date.
    if (file.exists() && ! file.deleteFile())
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" could not be deleted.");

    forgetPreset (file, {}, {});
    rescanPresets();
    return juce::Result::ok();
}


// Completes what restoreState left open, when it stored only names. Each slot is first reset to
// the defaults, then matched by name, then by values. The lock is held throughout, so nothing
// called here may take slotLock.
void EditSession::identifyPresets()
{
    std::vector<lumbra::UserPreset> users;
    // A flag of its own, because an empty list is also a valid result: the folder is read at most
    // once for both slots, and not at all if no name needs it.
    auto usersRead = false;
    const std::lock_guard<std::mutex> hold (slotLock);

    for (auto& slot : slots)
    {
        const auto named = slot.presetName;
        slot.presetName = {};
        slot.presetFile = juce::File();
        slot.presetValues = defaultValues();

        // The preset the state names: a factory one first, then one of the user's.
        if (named.isNotEmpty())
        {
            if (const auto* preset = lumbra::findFactoryPreset (named))
            {
                slot.presetName = preset->name;
                slot.presetValues = settledValues (preset->values);
                continue;
            }

            if (! usersRead)
            {
                users = lumbra::userPresets (folder());
                usersRead = true;
            }

            const auto found = std::find_if (users.begin(), users.end(), [&named] (const lumbra::UserPreset& p) { return p.name == named; });

            if (found != users.end())
            {
                slot.presetName = found->name;
                slot.presetFile = found->file;
                slot.presetValues = settledValues (found->values);
                continue;
            }
        }

        // A setting equal to a preset (ignoring Bypass) shows it by name again.
        for (const auto& entry : entries)
        {
            // User presets are left out because writeState always saves their names; it leaves out
            // the name of an unedited factory preset, which is found here. A slot whose saved name
            // matched nothing also gets this far.
            if (! entry.factory)
                continue;

            const auto* preset = lumbra::findFactoryPreset (entry.name);
            const auto values = settledValues (preset != nullptr ? preset->values : decltype (preset->values) {});

            if (sameSetting (slot.values, values, true))
            {
                slot.presetName = entry.name;
                slot.presetValues = values;
                // If several factory presets have equal values, the first in the list wins.
                break;
            }
        }
    }
}
