// Saved states that no instance of ours wrote, reaching the built VST3 and LV2 inside the format's
// own state, as a project or a preset someone sent carries them: the plug-in keeps its settings
// and the host keeps running.

#include "HostFixture.h"
#include "../support/StateBlobs.h"

#include <gtest/gtest.h>

using hosting::Format;
using testing_support::repeated;

namespace
{
// Feeds a loaded plug-in states it did not write and checks that its settings stay put, once per
// format. Each state travels inside a container the host itself has just saved: hostStateCarrying
// swaps in the plug-in's bytes, and pluginBytes takes them out again for comparison. One instance
// serves the whole run of cases, so each case relies on the one before having left, or put back,
// the starting settings.
class HostileState : public ::testing::TestWithParam<Format>
{
};

// Reads the number before the first space of the displayed text, so "-24.5 dB" would give -24.5; a
// text without a space is parsed whole.
float realValue (juce::AudioProcessorParameter& p)
{
    return p.getCurrentValueAsText().upToFirstOccurrenceOf (" ", false, false).getFloatValue();
}

/** Where the plug-in's own bytes sit in the LV2 host's state: the quoted text after the wrapper's
    state property. */
juce::Range<int> lv2StateString (const juce::String& turtle)
{
    // Each search starts from the last hit, and a miss passes -1 down to an empty range. In
    // StateString> "QUJD" the quotes sit at 13 and 18, giving 14 to 18: the four characters
    // without their quotes. An empty quoted text also gives an empty range, so callers cannot tell
    // it from a missing property.
    const auto property = turtle.indexOf ("StateString>");
    const auto open = property < 0 ? -1 : turtle.indexOfChar (property, '"');
    const auto close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}

/** The plug-in's own state inside what the host saves. */
juce::MemoryBlock pluginBytes (juce::AudioPluginInstance& plugin, Format format)
{
    // Stays empty if the container cannot be read; the caller has to check the size.
    juce::MemoryBlock hostState, ours;
    plugin.getStateInformation (hostState);

    if (format == Format::vst3)
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                ours.fromBase64Encoding (component->getAllSubText());

        return ours;
    }

    const auto turtle = hostState.toString();
    ours.fromBase64Encoding (turtle.substring (lv2StateString (turtle).getStart(), lv2StateString (turtle).getEnd()));
    return ours;
}

/** What the host saved, with the plug-in's own bytes replaced by `ours`. */
juce::MemoryBlock hostStateCarrying (juce::AudioPluginInstance& plugin, Format format, const juce::MemoryBlock& ours)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    if (format == Format::vst3)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

        // An empty block signals failure, which the test asserts on before loading anything.
        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
            return {};

        auto* component = xml->getChildByName ("IComponent");
        // The old text must go first: pluginBytes reads all the text under the element, so old and
        // new encodings would run together.
        component->deleteAllTextElements();
        component->addTextElement (ours.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    const auto turtle = hostState.toString();
    const auto range = lv2StateString (turtle);

    if (range.isEmpty())
        return {};

    const auto changed = turtle.replaceSection (range.getStart(), range.getLength(), ours.toBase64Encoding());
    // The size is in UTF-8 bytes, not characters, and leaves out the terminating null.
    return { changed.toRawUTF8(), changed.getNumBytesAsUTF8() };
}
} // namespace

TEST_P (HostileState, StatesFarBeyondOursLeaveTheSettingsAsTheyWere)
{
    const auto format = GetParam();
    auto plugin = hosting::load (format);
    ASSERT_NE (plugin, nullptr);

    // Both values differ from those the cases carry, so a state applied even in part shows up.
    hosting::setParameter (*plugin, format, 2, "-24.5"); // thr
    hosting::setParameter (*plugin, format, 3, "140");   // below
    hosting::settle (*plugin);
    const auto before = pluginBytes (*plugin, format);
    // Without this, a failed extraction would compare empty with empty below and pass every case
    // that must change nothing.
    ASSERT_GT (before.getSize(), 8u);

    struct Case
    {
        const char* what;
        std::string text;
        bool restores;
    };

    const std::string sets = "<PARAM id=\"thr\" value=\"-3\"/><PARAM id=\"below\" value=\"60\"/>";
    // In the text that is not UTF-8, 0xf0 opens a four-byte sequence that the closing quote cannot
    // continue.
    const Case cases[] {
        // carried the same way, a state of ours restores: the carrying itself works
        { "a state of ours", "<MVLumbra>" + sets + "</MVLumbra>", true },
        { "nested 100,000 deep (700 KB)", "<MVLumbra>" + sets + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</MVLumbra>", false },
        { "text that is not UTF-8", "<MVLumbra>" + sets + "<PARAM id=\"out\" value=\"1\xf0\"/></MVLumbra>", false },
        { "20,000 entries of one parameter, then of another (1.2 MB)",
          "<MVLumbra>" + repeated ("<PARAM id=\"thr\" value=\"-3.0000000000\"/>", 20000)
              + repeated ("<PARAM id=\"below\" value=\"60.000000000\"/>", 20000) + "</MVLumbra>", false },
        { "a processing instruction before text, which the reader skips and steps back over for ever",
          "<MVLumbra>" + sets + "<?a?>x</MVLumbra>", false },
        { "a document type whose entity names itself",
          "<!DOCTYPE MVLumbra [<!ENTITY a \"&a;&a;\">]><MVLumbra>" + sets + "<PARAM id=\"out\" value=\"&a;\"/></MVLumbra>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto carried = hostStateCarrying (*plugin, format, testing_support::wrappedState (c.text));
        ASSERT_GT (carried.getSize(), 0u);

        plugin->setStateInformation (carried.getData(), (int) carried.getSize());
        hosting::settle (*plugin);

        const auto params = hosting::productParameters (*plugin, format);
        // The bytes must match exactly when the case does not restore. This covers settings beyond
        // the two read below, and the restoring case shows that the comparison does notice a
        // change.
        EXPECT_EQ (pluginBytes (*plugin, format) == before, ! c.restores);

        if (c.restores)
        {
            EXPECT_NEAR (realValue (*params[2]), -3.0f, 1e-3f);
            EXPECT_NEAR (realValue (*params[3]), 60.0f, 1e-3f);

            // back to the setting the other cases must keep
            const auto restore = hostStateCarrying (*plugin, format, before);
            plugin->setStateInformation (restore.getData(), (int) restore.getSize());
            hosting::settle (*plugin);
        }
        else
        {
            EXPECT_NEAR (realValue (*params[2]), -24.5f, 1e-3f);
            EXPECT_NEAR (realValue (*params[3]), 140.0f, 1e-3f);
        }
    }
}

// The format's name becomes the test's suffix, so GoogleTest needs it to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P (Formats, HostileState, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosting::name (info.param)); });
