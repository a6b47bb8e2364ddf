// Factory presets: the table itself (known IDs, values in range and on each parameter's step,
// names hosts and file systems accept), the state each one saves, and its LV2 manifest listing.

#include "plugin/LumbraProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/Lv2Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

using lumbra::FactoryPreset;
using lumbra::factoryPresets;

namespace
{
/** Every parameter of a processor, by ID. */
juce::Array<juce::RangedAudioParameter*> parametersOf (LumbraProcessor& p)
{
    juce::Array<juce::RangedAudioParameter*> params;

    // A parameter that is not a RangedAudioParameter would enter the list as null, because the
    // cast result is added unchecked. The callers here dereference each entry, so they rely on the
    // processor having ranged parameters only.
    for (auto* param : p.getParameters())
        params.add (dynamic_cast<juce::RangedAudioParameter*> (param));

    return params;
}

/** The value the preset gives the parameter: its listed value, or the parameter's default. */
float expectedValue (const FactoryPreset& preset, juce::RangedAudioParameter& param)
{
    // The first entry with a matching ID wins, so a second entry for the same ID would go unseen
    // here. The check for IDs listed twice in ValuesAreKnownParametersInRangeAndOnTheirStep covers
    // that case.
    for (const auto& [id, value] : preset.values)
        if (id == param.paramID)
            return value;

    // getDefaultValue gives a position from 0 to 1, while the table holds values in the
    // parameter's own units, so the default is converted to match.
    return param.convertFrom0to1 (param.getDefaultValue());
}

// Counts matches by restarting the search one character after the start of the last one, so
// overlapping matches count too: "aa" occurs twice in "aaa".
int occurrences (const juce::String& text, const juce::String& piece)
{
    int n = 0;

    for (auto at = text.indexOf (piece); at >= 0; at = text.indexOf (at + 1, piece))
        ++n;

    return n;
}

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name, so the
// slug's hyphens are replaced: "tight-kick" becomes "tight_kick". These names must also differ
// from each other, which holds as long as the slugs do.
std::string presetTestName (const ::testing::TestParamInfo<size_t>& info)
{
    return lumbra::factoryPresetSlug (factoryPresets()[info.param]).replaceCharacter ('-', '_').toStdString();
}

/** A processor that will load one factory preset's state. */
class FactoryPresetState : public ::testing::TestWithParam<size_t>
{
protected:
    // This refers to the table's own element, not a copy, so factoryPresets() has to return a
    // table that outlives the test.
    const FactoryPreset& preset = factoryPresets()[GetParam()];
    // GoogleTest builds a new fixture for each test, so settings loaded for one preset cannot
    // carry over into another.
    LumbraProcessor processor;
};
} // namespace

TEST (FactoryPresets, NamesAreUniqueAndFitHostsAndFileSystems)
{
    const auto& presets = factoryPresets();
    // The table may hold six to ten presets; an eleventh fails the test before any single preset
    // is looked at.
    ASSERT_GE (presets.size(), 6u);
    ASSERT_LE (presets.size(), 10u);

    // insert(...).second is false when the set already holds the value, which is how a repeated
    // name or slug shows up.
    std::set<juce::String> names, slugs;

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (preset.name.trim().isNotEmpty());
        EXPECT_EQ (preset.name, preset.name.trim());
        EXPECT_TRUE (preset.description.isNotEmpty());
        EXPECT_FALSE (preset.values.empty());

        // Lookup ignores case, so names must differ in more than case.
        EXPECT_TRUE (names.insert (preset.name.toLowerCase()).second) << "name used twice";

        // The VST3 preset files are named after the presets.
        EXPECT_EQ (juce::File::createLegalFileName (preset.name), preset.name);

        // The slug names the LV2 preset URI: plain lower-case words joined by '-'.
        const auto slug = lumbra::factoryPresetSlug (preset);
        EXPECT_TRUE (slug.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-")) << slug;
        // An empty slug has no forbidden character and would pass the check above, so it is ruled
        // out here. Together the two checks leave one or more words with exactly one hyphen
        // between neighbours.
        EXPECT_FALSE (slug.isEmpty() || slug.startsWith ("-") || slug.endsWith ("-") || slug.contains ("--")) << slug;
        EXPECT_TRUE (slugs.insert (slug).second) << "slug used twice: " << slug;
    }
}

TEST (FactoryPresets, SlugsJoinWordsOfTheName)
{
    struct Case { const char* name; const char* slug; };
    // The third case covers the separators: runs of spaces, and a slash with spaces around it,
    // shrink to one hyphen, while spaces at either end leave none.
    const Case cases[] { { "Tight Kick", "tight-kick" }, { "808 Sub", "808-sub" },
                         { "  Whole  Mix / Glue ", "whole-mix-glue" }, { "Dub", "dub" } };

    // The description and the values are left empty, so the slug has to come from the name alone.
    for (const auto& c : cases)
        EXPECT_EQ (lumbra::factoryPresetSlug ({ c.name, {}, {} }), c.slug) << c.name;
}

TEST (FactoryPresets, ValuesAreKnownParametersInRangeAndOnTheirStep)
{
    LumbraProcessor p;

    for (const auto& preset : factoryPresets())
    {
        std::set<juce::String> listed;

        for (const auto& [id, value] : preset.values)
        {
            SCOPED_TRACE (preset.name + " " + id + "=" + juce::String (value));
            EXPECT_TRUE (listed.insert (id).second) << "listed twice";

            // An ID the processor does not know gives null. The assertion then ends the whole
            // test, not just this entry, because the lines below dereference the pointer.
            auto* param = p.apvts.getParameter (id);
            ASSERT_NE (param, nullptr) << "unknown parameter";

            // A choice is checked against its list and skips the range checks below. With two
            // choices, 0 and 1 pass, 2 is past the end and 0.5 is not an index.
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
            {
                EXPECT_EQ (value, std::round (value)) << "a choice is given by its index";
                EXPECT_GE (value, 0.0f);
                EXPECT_LT (value, (float) choice->choices.size());
                continue;
            }

            const auto& range = param->getNormalisableRange();
            EXPECT_GE (value, range.start);
            EXPECT_LE (value, range.end);
            // Snapping must leave the value where it is, give or take a thousandth of a step. That
            // absorbs float rounding: with a step of 0.1 the tolerance is 0.0001.
            EXPECT_NEAR (range.snapToLegalValue (value), value, 1e-3f * range.interval) << "off the parameter's step";
        }
    }
}

TEST (FactoryPresets, TheReadmeTableNamesExactlyTheValuesEachPresetSets)
{
    // The README's presets table is what a user reads before choosing one, so its last column
    // gives each value a preset sets, as a host's generic editor shows it. A preset value changed,
    // added or dropped without the table following fails here.
    const auto readme = juce::File (LUMBRA_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    LumbraProcessor p;

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        // The newline and the bars on both sides tie the match to a row's whole first cell, so the
        // name in running text or inside a longer preset name does not count.
        const auto rowStart = readme.indexOf ("\n| " + preset.name + " |");
        ASSERT_GE (rowStart, 0) << "no row in the README's presets table";
        const auto row = readme.substring (rowStart + 1).upToFirstOccurrenceOf ("\n", false, false).trimEnd();
        // The row ends with a bar, so that bar is dropped first; what follows the last remaining
        // bar is then the last column. The trimEnd above matters here, since trailing white space
        // would otherwise be dropped in place of the bar.
        const auto cell = row.dropLastCharacters (1).fromLastOccurrenceOf ("|", false, false).trim();

        juce::StringArray stated;
        // The cell is split at every comma, so a value's text must not contain one itself.
        stated.addTokens (cell, ",", {});
        stated.trim();

        juce::StringArray expected;

        for (const auto& [id, value] : preset.values)
        {
            auto* param = p.apvts.getParameter (id);
            ASSERT_NE (param, nullptr) << id;
            // getText expects a position from 0 to 1, hence the conversion. Name, text and label
            // are joined by single spaces, so "A", "3" and "dB" would read "A 3 dB", and the
            // README has to match that character for character.
            auto text = param->getName (64) + " " + param->getText (param->convertTo0to1 (value), 64);

            if (param->getLabel().isNotEmpty())
                text << " " << param->getLabel();

            expected.add (text);
        }

        // The lists are compared in both directions, first for values the README lacks and then
        // for values it should not have. The order within the cell does not matter.
        for (const auto& value : expected)
            EXPECT_TRUE (stated.contains (value)) << "the README does not give " << value << "; the row should end | "
                                                  << expected.joinIntoString (", ") << " |";

        for (const auto& value : stated)
            EXPECT_TRUE (expected.contains (value)) << "the README gives " << value << ", which the preset does not set";
    }
}

TEST (FactoryPresets, FindIgnoresCaseAndNeedsTheWholeName)
{
    const auto& presets = factoryPresets();

    for (const auto& preset : presets)
    {
        // Pointers are compared, so the lookup must return the table's own element and not an
        // equal copy.
        EXPECT_EQ (lumbra::findFactoryPreset (preset.name), &preset);
        EXPECT_EQ (lumbra::findFactoryPreset (preset.name.toUpperCase()), &preset);
        EXPECT_EQ (lumbra::findFactoryPreset (preset.name.toLowerCase()), &preset);
        // This also means no preset may be named like another one with its last character missing.
        EXPECT_EQ (lumbra::findFactoryPreset (preset.name.dropLastCharacters (1)), nullptr);
        EXPECT_EQ (lumbra::findFactoryPreset (preset.name + " "), nullptr);
    }

    EXPECT_EQ (lumbra::findFactoryPreset ({}), nullptr);
    EXPECT_EQ (lumbra::findFactoryPreset ("No Such Preset"), nullptr);
}

// A default below 0.5 is moved to 1 and any other to 0, so each parameter starts at least half its
// normalised range away: a default of 0.2 goes to 1, one of 0.5 to 0.
TEST_P (FactoryPresetState, LoadsTheTableValuesOverAnyEarlierSetting)
{
    // Every parameter away from its default first, so a preset that left one out would show.
    for (auto* param : parametersOf (processor))
        param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    const auto state = lumbra::factoryPresetState (preset);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    const auto params = parametersOf (processor);
    // The fixed count keeps the loop below from passing on an empty or shortened list. A parameter
    // added to the plug-in needs this number and the one in the next test changed.
    ASSERT_EQ (params.size(), 17);

    for (auto* param : params)
        // The table's value as the parameter holds it, snapped to its step in float.
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (param->paramID)->load(),
                         param->convertFrom0to1 (param->convertTo0to1 (expectedValue (preset, *param))))
            << param->paramID;
}

TEST_P (FactoryPresetState, IsThePluginsOwnStateFormatWithEveryParameter)
{
    const auto state = lumbra::factoryPresetState (preset);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    // getXmlFromBinary gives null for data that is not in its binary XML form, and the lines below
    // dereference the result.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MVLumbra");

    std::set<juce::String> ids;

    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (ids.insert (child->getStringAttribute ("id")).second);
    }

    // Each parameter's ID must be in the state, and the count below then leaves no room for an ID
    // that belongs to no parameter.
    for (auto* param : parametersOf (processor))
        EXPECT_EQ (ids.count (param->paramID), 1u) << param->paramID;

    EXPECT_EQ (ids.size(), 17u);

    // The same preset gives the same bytes every time: the bundles are reproducible.
    EXPECT_EQ (lumbra::factoryPresetState (preset), state);
}

// Range leaves out its end, so the tests get the indices 0 to size - 1, and a preset added to the
// table is covered without a change here.
INSTANTIATE_TEST_SUITE_P (Each, FactoryPresetState, ::testing::Range<size_t> (0, factoryPresets().size()), presetTestName);

TEST (FactoryPresetsLv2, ManifestListsEachPresetOnceHoweverOftenItIsWritten)
{
    // What the framework writes after each link: the plug-in, its UI and its one unnamed program.
    const juce::String frameworkHead = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n\n"
                                       "<" + lumbra::lv2PluginUri() + ">\n\ta lv2:Plugin ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
                                       "<" + lumbra::lv2PluginUri() + "_UI>\n\ta ui:X11UI ;\n\trdfs:seeAlso <ui.ttl> .\n\n";
    const juce::String unnamedProgram = "<" + lumbra::lv2PluginUri() + ":preset1>\n\ta pset:Preset ;\n"
                                        "\tlv2:appliesTo <" + lumbra::lv2PluginUri() + "> ;\n"
                                        "\trdfs:label \"\" ;\n"
                                        "\tstate:state [ <" + lumbra::lv2PluginUri() + ":Program> \"0\"^^xsd:int ; ] .\n\n";

    const auto once = lumbra::lv2ManifestWithPresets (frameworkHead + unnamedProgram);
    // The second pass reads the first one's output, so it has to cope with preset entries that are
    // already there. Comparing whole texts also catches blank lines that pile up.
    const auto twice = lumbra::lv2ManifestWithPresets (once);
    EXPECT_EQ (twice, once);

    // What the framework wrote is kept as it was, except its unnamed program, which hosts would
    // list as an empty preset.
    EXPECT_TRUE (once.startsWith (frameworkHead.trimEnd())) << once;
    EXPECT_EQ (occurrences (once, ":preset1>"), 0) << once;
    EXPECT_EQ (occurrences (once, "rdfs:label \"\""), 0) << once;
    // Only the table's presets may remain; the framework's unnamed program would make the count
    // one too high.
    EXPECT_EQ (occurrences (once, "a pset:Preset"), (int) factoryPresets().size());

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        const auto uri = lumbra::lv2PresetUri (preset);
        EXPECT_EQ (occurrences (once, "<" + uri + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + lumbra::lv2PluginUri() + "> ;"), 1);
        // The closing bracket is part of the search, so a URI that merely begins with this one is
        // not counted.
        EXPECT_EQ (occurrences (once, "<" + uri + ">"), 1);
        // That ending belongs to the framework's first program, whose entry is expected to be gone
        // from the manifest.
        EXPECT_FALSE (uri.endsWith (":preset1"));
    }

    EXPECT_EQ (occurrences (once, "rdfs:seeAlso <presets.ttl>"), (int) factoryPresets().size());
}

TEST (FactoryPresetsLv2, ManifestKeepsNamedProgramsAndLeavesOutOnlyUnnamedOnes)
{
    // Programs are numbered from 1 in the URI but from 0 in the state, so program 2 stores "1".
    const auto program = [] (int number, const juce::String& label)
    {
        return "<" + lumbra::lv2PluginUri() + ":preset" + juce::String (number) + ">\n\ta pset:Preset ;\n"
               "\tlv2:appliesTo <" + lumbra::lv2PluginUri() + "> ;\n"
               "\trdfs:label \"" + label + "\" ;\n"
               "\tstate:state [ <" + lumbra::lv2PluginUri() + ":Program> \"" + juce::String (number - 1) + "\"^^xsd:int ; ] .\n\n";
    };

    const juce::String head = "<" + lumbra::lv2PluginUri() + ">\n\ta lv2:Plugin ;\n\trdfs:seeAlso <dsp.ttl> .\n\n";

    struct Case
    {
        const char* what;
        juce::String manifest;
        std::vector<int> kept, dropped;
    };

    // An unnamed program between named ones shows that removal stops at the end of its own entry.
    // The last case ends right after the final full stop, so the end of an entry cannot depend on
    // a blank line following it.
    const Case cases[] {
        { "one unnamed program", head + program (1, ""), {}, { 1 } },
        { "named programs", head + program (1, "Warm") + program (2, "Tight"), { 1, 2 }, {} },
        { "unnamed between named", head + program (1, "Warm") + program (2, "") + program (3, "Tight"), { 1, 3 }, { 2 } },
        { "no trailing blank line", head + program (1, "").trimEnd(), {}, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = lumbra::lv2ManifestWithPresets (c.manifest);
        EXPECT_TRUE (result.startsWith (head)) << result;

        // The expected text is built with an empty label and cut off before the label line, so it
        // matches a kept program whatever its name is.
        for (auto number : c.kept)
            EXPECT_TRUE (result.contains (program (number, "").upToFirstOccurrenceOf ("\trdfs:label", false, false)))
                << number << "\n" << result;

        for (auto number : c.dropped)
            EXPECT_FALSE (result.contains (":preset" + juce::String (number) + ">")) << number << "\n" << result;

        // Kept programs and the table's presets add up: with programs 1 and 3 kept, the count is
        // the table's size plus 2.
        EXPECT_EQ (occurrences (result, "a pset:Preset"), (int) (c.kept.size() + factoryPresets().size())) << result;
    }
}

TEST (FactoryPresetsLv2, PresetsTtlCarriesEachStateAsTheWrapperStoresIt)
{
    const auto ttl = lumbra::lv2PresetsTtl();
    const auto stateKey = "<" + lumbra::lv2PluginUri() + ":StateString> \"";

    for (const auto& preset : factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        // The block runs from the preset's URI to the bracket that closes its state. If the URI is
        // missing the result is empty, which the assertion below reports.
        const auto block = ttl.fromFirstOccurrenceOf ("<" + lumbra::lv2PresetUri (preset) + ">", false, false)
                               .upToFirstOccurrenceOf ("] .", false, false);
        ASSERT_TRUE (block.isNotEmpty());
        EXPECT_TRUE (block.contains ("rdfs:label \"" + preset.name + "\""));

        // The wrapper decodes the text with MemoryBlock::fromBase64Encoding and hands the bytes to
        // setStateInformation.
        const auto text = block.fromFirstOccurrenceOf (stateKey, false, false).upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock decoded;
        // MemoryBlock has its own text form, a byte count and a full stop before the characters,
        // so ordinary Base64 text would fail to decode here.
        ASSERT_TRUE (decoded.fromBase64Encoding (text));
        EXPECT_EQ (decoded, lumbra::factoryPresetState (preset));
    }
}
