#include "plugin/UserPresets.h"

#include "plugin/LumbraProcessor.h"
#include "plugin/StrictUtf8.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbra
{
namespace
{
const juce::String formatKey { "format" }, versionKey { "version" }, nameKey { "name" };

juce::Result failure (const juce::String& message) { return juce::Result::fail (message); }

/** A plain decimal number (sign, digits, fraction, exponent; nothing around it) that is finite. */
bool parseNumber (const juce::String& text, double& result)
{
    auto p = text.getCharPointer();
    auto digits = [&p]
    {
        int n = 0;

        for (; p.isDigit(); ++p)
            ++n;

        return n;
    };

    if (*p == '-' || *p == '+')
        ++p;

    auto mantissa = digits();

    if (*p == '.')
    {
        ++p;
        mantissa += digits();
    }

    if (mantissa == 0 || mantissa > 40)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        if (digits() == 0)
            return false;
    }

    if (! p.isEmpty())
        return false;

    // The framework's reader overflows an int on a long run of digits; the standard one does not,
    // and reports a number beyond a double's range instead of inventing one.
    const auto utf8 = text.toStdString();
    const auto* first = utf8.data() + (utf8.front() == '+' ? 1 : 0);
    const auto* last = utf8.data() + utf8.size();
    const auto [end, error] = std::from_chars (first, last, result);

    return error == std::errc() && end == last && std::isfinite (result) && std::abs (result) <= 3.0e38;
}

/** The shortest decimal text that reads back as exactly this float, so a preset saved and loaded
    again plays bit for bit as it did, and still reads as "-13" rather than "-12.99999905". */
juce::String shortestText (float value)
{
    char text[48];

    for (int digits = 1; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, (double) value);

        // "-3e+01" reads back as -30 too, but is not how anyone writes a threshold.
        if (std::strchr (text, 'e') == nullptr && (float) std::strtod (text, nullptr) == value)
            return text;
    }

    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    return text;
}

juce::String lineMessage (int line, const juce::String& what)
{
    return "line " + juce::String (line) + " " + what;
}
} // namespace

juce::File userPresetFolder()
{
    juce::File base;

    if (const auto* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
        base = juce::File (juce::String::fromUTF8 (xdg));
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");

    return base.getChildFile ("mv-lumbra").getChildFile ("presets");
}

juce::String cleanPresetName (const juce::String& typed)
{
    juce::String name;

    for (auto c : typed)
        name << juce::String::charToString (c < 0x20 || (c >= 0x7f && c < 0xa0) ? (juce::juce_wchar) ' ' : c);

    return name.trim().substring (0, UserPresetFormat::maxNameLength).trim();
}

juce::File userPresetFile (const juce::String& name, const juce::File& folder)
{
    juce::String stem;

    // A leading dot would hide the file, and two dots in a row could name the folder above.
    for (auto c : cleanPresetName (name).trimCharactersAtEnd (". "))
    {
        const auto troubles = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<'
                              || c == '>' || c == '|' || (c == '.' && (stem.isEmpty() || stem.endsWithChar ('.')));
        stem << juce::String::charToString (troubles ? (juce::juce_wchar) '_' : c);
    }

    if (stem.isEmpty())
        stem = "preset";

    return folder.getChildFile (stem + UserPresetFormat::extension);
}

juce::String userPresetText (const juce::String& name, const PresetValues& values)
{
    juce::String text;
    text << "# MV Lumbra preset: one setting, every parameter by its ID in real units (a choice as its index)\n"
         << formatKey << " = " << UserPresetFormat::formatName << "\n"
         << versionKey << " = " << UserPresetFormat::version << "\n"
         << nameKey << " = " << cleanPresetName (name) << "\n";

    for (const auto& [id, value] : values)
        text << id << " = " << shortestText (value) << "\n";

    return text;
}

juce::Result parseUserPreset (const void* data, size_t size, UserPreset& out)
{
    if (size > (size_t) UserPresetFormat::maxBytes)
        return failure ("is " + juce::String ((juce::int64) size) + " bytes, more than any preset (at most "
                        + juce::String (UserPresetFormat::maxBytes / 1024) + " KiB)");

    if (size == 0 || data == nullptr)
        return failure ("is empty");

    const auto* bytes = static_cast<const char*> (data);

    if (! isStrictUtf8 (bytes, size) || std::memchr (bytes, 0, size) != nullptr)
        return failure ("is not a preset: it is not text");

    const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (bytes, (int) size));

    UserPreset read;
    int version = 0;
    bool formatSeen = false;
    juce::StringArray seenIds;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        const auto number = i + 1;

        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        const auto equals = line.indexOfChar ('=');
        const auto key = line.substring (0, juce::jmax (0, equals)).trim();
        const auto value = line.substring (equals + 1).trim();

        if (! formatSeen)
        {
            if (equals < 0 || key != formatKey || value != UserPresetFormat::formatName)
                return failure ("is not an MV Lumbra preset");

            formatSeen = true;
            continue;
        }

        if (version == 0)
        {
            double v = 0;

            if (equals < 0 || key != versionKey || ! parseNumber (value, v) || v < 1 || v != std::floor (v) || v > 1.0e6)
                return failure ("has no version after its format line");

            version = (int) v;
            continue;
        }

        const auto later = version > UserPresetFormat::version;

        if (equals <= 0 || ! key.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_"))
        {
            // A later version may write lines this one cannot read; this version writes none.
            if (later)
                continue;

            return failure (lineMessage (number, "is not \"key = value\""));
        }

        if (key == nameKey)
        {
            read.name = cleanPresetName (value);
            continue;
        }

        double v = 0;

        if (! parseNumber (value, v))
        {
            if (later)
                continue;

            return failure (lineMessage (number, "gives " + key + " a value that is not a number: \"" + value.substring (0, 24) + "\""));
        }

        if (seenIds.contains (key))
            return failure (lineMessage (number, "gives " + key + " a second time"));

        seenIds.add (key);
        read.values.emplace_back (key, (float) v);
    }

    if (! formatSeen)
        return failure ("is not an MV Lumbra preset");

    if (version == 0)
        return failure ("ends before its version");

    if (read.name.isEmpty())
        return failure ("has no name");

    out = std::move (read);
    return juce::Result::ok();
}

juce::Result readUserPreset (const juce::File& file, UserPreset& out)
{
    const auto fail = [&file] (const juce::String& why) { return failure ("The preset \"" + file.getFullPathName() + "\" " + why + "."); };

    if (! file.existsAsFile())
        return fail (file.exists() ? "is not a file" : "does not exist");

    const auto size = file.getSize();

    if (size > UserPresetFormat::maxBytes)
        return fail ("is " + juce::String (size) + " bytes, more than any preset (at most "
                     + juce::String (UserPresetFormat::maxBytes / 1024) + " KiB)");

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return fail ("cannot be read");

    UserPreset read;
    const auto result = parseUserPreset (bytes.getData(), bytes.getSize(), read);

    if (result.failed())
        return fail (result.getErrorMessage());

    read.file = file;
    out = std::move (read);
    return juce::Result::ok();
}

juce::Result writeUserPreset (const juce::File& file, const juce::String& name, const PresetValues& values)
{
    const auto fail = [&file] (const juce::String& why) { return failure ("The preset \"" + file.getFullPathName() + "\" could not be written: " + why + "."); };

    if (cleanPresetName (name).isEmpty())
        return fail ("it has no name");

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory())
        return fail ("its folder cannot be made");

    const auto text = userPresetText (name, values).toStdString();
    auto temporaryPath = (file.getFullPathName() + ".XXXXXX").toStdString();
    const auto fd = ::mkstemp (temporaryPath.data());

    if (fd < 0)
        return fail (std::strerror (errno));

    const auto removeTemporary = [&temporaryPath] { ::unlink (temporaryPath.c_str()); };

    // A preset is a file others may read; mkstemp makes it private to its owner.
    ::fchmod (fd, 0644);

    size_t written = 0;
    int error = 0;

    while (written < text.size())
    {
        const auto n = ::write (fd, text.data() + written, text.size() - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            error = n < 0 ? errno : EIO;
            break;
        }

        written += (size_t) n;
    }

    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0 && ::rename (temporaryPath.c_str(), file.getFullPathName().toRawUTF8()) != 0)
        error = errno;

    if (error != 0)
    {
        removeTemporary();
        return fail (std::strerror (error));
    }

    return juce::Result::ok();
}

std::vector<UserPreset> userPresets (const juce::File& folder)
{
    std::vector<UserPreset> found;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + UserPresetFormat::extension,
                                                             juce::File::findFiles))
    {
        UserPreset preset;

        if (readUserPreset (entry.getFile(), preset).wasOk())
            found.push_back (std::move (preset));
    }

    std::sort (found.begin(), found.end(), [] (const UserPreset& a, const UserPreset& b)
    {
        const auto byName = a.name.compareIgnoreCase (b.name);
        return byName != 0 ? byName < 0 : a.file.getFileName() < b.file.getFileName();
    });

    return found;
}

juce::Result findUserPreset (const juce::String& nameOrPath, const juce::File& folder, UserPreset& out)
{
    const auto looksLikePath = nameOrPath.containsChar ('/') || nameOrPath.endsWithIgnoreCase (UserPresetFormat::extension);

    if (looksLikePath)
        return readUserPreset (juce::File::getCurrentWorkingDirectory().getChildFile (nameOrPath), out);

    for (auto& preset : userPresets (folder))
    {
        if (preset.name.equalsIgnoreCase (cleanPresetName (nameOrPath)))
        {
            out = std::move (preset);
            return juce::Result::ok();
        }
    }

    return failure ("There is no preset named \"" + nameOrPath + "\" in " + folder.getFullPathName() + ".");
}

PresetValues currentPresetValues (juce::AudioProcessorValueTreeState& apvts)
{
    PresetValues values;

    for (auto* p : apvts.processor.getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.emplace_back (param->paramID, apvts.getRawParameterValue (param->paramID)->load());

    return values;
}

void applyPresetValues (juce::AudioProcessorValueTreeState& apvts, const PresetValues& values)
{
    for (auto* p : apvts.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (param == nullptr)
            continue;

        auto normalised = param->getDefaultValue();

        for (const auto& [id, value] : values)
            if (id == param->paramID)
                normalised = param->convertTo0to1 (value);

        if (param->getValue() == normalised)
            continue;

        param->beginChangeGesture();
        param->setValueNotifyingHost (normalised);
        param->endChangeGesture();
    }
}
juce::MemoryBlock presetState (const PresetValues& values)
{
    LumbraProcessor processor;
    applyPresetValues (processor.apvts, values);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace lumbra
