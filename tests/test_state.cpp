// Saved state: the bytes a host stores, the round trip, and blobs that must be ignored.

#include "Harness.h"

#include "plugin/SavedStateCheck.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <regex>

namespace
{
const char* const kIds[] { "bypass", "ctlbyp", "thr", "below", "lowgain", "punch", "enhbyp", "enhance",
                           "enhfreq", "resbyp", "resamt", "resfreq", "resmode", "phase", "solo", "out", "ceiling" };

// Non-default values for every parameter, in real units.
const float kSetting[] { 1, 1, -24.5f, 120, 3.5f, 20, 1, 75, 140, 1, 6.2f, 70, 1, 1, 1, -2.5f, 1 };

void applySetting (LumbraProcessor& p)
{
    for (size_t i = 0; i < std::size (kIds); ++i)
    {
        auto* param = p.apvts.getParameter (kIds[i]);
        param->setValueNotifyingHost (param->convertTo0to1 (kSetting[i]));
    }
}

std::vector<float> values (LumbraProcessor& p)
{
    std::vector<float> v;

    for (auto* id : kIds)
        v.push_back (p.apvts.getRawParameterValue (id)->load());

    return v;
}

juce::MemoryBlock stateOf (LumbraProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock blobWithXml (const juce::String& xmlText, int lengthAdjust = 0)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8() + 1 + lengthAdjust);
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The XML of a state holding every parameter at values[i], except those given in the overrides: a
    text to store verbatim, or no value attribute at all. */
juce::String stateXml (const float (&values)[std::size (kIds)], const std::map<juce::String, std::optional<juce::String>>& overrides = {})
{
    juce::XmlElement root ("MVLumbra");

    for (size_t i = 0; i < std::size (kIds); ++i)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", kIds[i]);

        if (const auto o = overrides.find (kIds[i]); o == overrides.end())
            param->setAttribute ("value", values[i]);
        else if (o->second)
            param->setAttribute ("value", *o->second);
    }

    return root.toString (juce::XmlElement::TextFormat().singleLine());
}

void restore (LumbraProcessor& p, const juce::String& xmlText)
{
    const auto blob = blobWithXml (xmlText);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

/** A number as a saved state must hold it: decimal digits with an optional sign, fraction and exponent. */
bool isCleanNumber (const juce::String& text)
{
    static const std::regex number (R"([-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?)");
    return std::regex_match (text.toStdString(), number) && std::isfinite (text.getDoubleValue());
}

/** Checks a saved state: seventeen PARAMs, one per parameter, each holding a clean number that is the
    parameter's live value (within the framework's snapping to the parameter's step). */
void expectCleanSave (LumbraProcessor& p)
{
    const auto state = stateOf (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);

    std::map<juce::String, int> seen;

    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        ++seen[id];
        EXPECT_EQ (child->getTagName(), "PARAM") << id;
        ASSERT_TRUE (child->hasAttribute ("value")) << child->toString().toStdString();

        const auto text = child->getStringAttribute ("value");
        EXPECT_TRUE (isCleanNumber (text)) << id << " saved as \"" << text << "\"";

        if (auto* live = p.apvts.getRawParameterValue (id))
            EXPECT_NEAR (text.getDoubleValue(), live->load(), 1e-4) << id;
        else
            ADD_FAILURE() << "saved an unknown parameter " << id;
    }

    EXPECT_EQ (seen.size(), std::size (kIds));

    for (const auto& [id, count] : seen)
        EXPECT_EQ (count, 1) << id;
}

juce::uint32 readLE32 (const juce::MemoryBlock& b, size_t offset)
{
    auto* bytes = static_cast<const juce::uint8*> (b.getData()) + offset;
    return (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16) | ((juce::uint32) bytes[3] << 24);
}
} // namespace

TEST (State, RoundTripRestoresEveryValue)
{
    LumbraProcessor source;
    applySetting (source);
    const auto state = stateOf (source);

    LumbraProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());

    const auto got = values (restored);

    for (size_t i = 0; i < std::size (kIds); ++i)
        EXPECT_NEAR (got[i], kSetting[i], 1e-4f) << kIds[i];

    // and saving again gives the same bytes
    EXPECT_EQ (stateOf (restored), state);
}

TEST (State, ByteLayoutIsTheFrameworksBinaryXml)
{
    LumbraProcessor p;
    applySetting (p);
    const auto state = stateOf (p);
    const auto* bytes = static_cast<const char*> (state.getData());

    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (readLE32 (state, 0), 0x21324356u);
    EXPECT_EQ (readLE32 (state, 4), (juce::uint32) state.getSize() - 9);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), state.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MVLumbra");
    EXPECT_EQ (xml->getNumChildElements(), (int) std::size (kIds));

    std::set<juce::String> seen;

    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute ("id");
        const auto index = (size_t) (std::find_if (std::begin (kIds), std::end (kIds), [&] (auto* k) { return id == k; }) - std::begin (kIds));
        ASSERT_LT (index, std::size (kIds)) << id;
        EXPECT_NEAR (child->getDoubleAttribute ("value"), kSetting[index], 1e-4) << id; // real units, not 0..1
        seen.insert (id);
    }

    EXPECT_EQ (seen.size(), std::size (kIds));
}

TEST (State, BadBlobsLeaveEveryValueUnchanged)
{
    LumbraProcessor reference;
    applySetting (reference);
    const auto good = stateOf (reference);

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    const juce::String otherRoot = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><OtherPlugin><PARAM id=\"thr\" value=\"-3\"/></OtherPlugin>";

    struct Case { const char* what; juce::MemoryBlock blob; };
    const Case cases[] {
        { "empty", {} },
        { "shorter than 9 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", blobWithXml ("<MVLumbra/>", -12) },
        { "length beyond the data", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "malformed xml", blobWithXml ("<MVLumbra><PARAM id=\"thr\" value=\"-3\"") },
        { "another root tag", blobWithXml (otherRoot) },
        { "not xml at all", blobWithXml ("hello") },
    };

    for (const auto& c : cases)
    {
        LumbraProcessor p;
        applySetting (p);
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        const auto got = values (p);

        for (size_t i = 0; i < std::size (kIds); ++i)
            EXPECT_NEAR (got[i], kSetting[i], 1e-4f) << c.what << ": " << kIds[i];
    }
}

namespace
{
/** The blob of a state that sets "thr" to -3, around which a case builds its damage. */
std::string stateSettingThreshold (const std::string& before, const std::string& inside, const std::string& after = {})
{
    return before + "<MVLumbra>" + inside + "<PARAM id=\"thr\" value=\"-3\"/></MVLumbra>" + after;
}

using testing_support::repeated;
} // namespace

TEST (State, BlobsFarBeyondAnyStateOfOursAreRefusedBeforeTheyAreRead)
{
    // The framework's XML reader decodes text that is not UTF-8 past its end, nests one call per
    // element until the stack runs out, and expands a document type's entities into themselves; a
    // restore that rescans the entries for each one takes minutes on a large state. Each of these
    // crashed or stalled a host; now each leaves the settings as they were.
    const std::string xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    struct Case
    {
        const char* what;
        std::string text;
    };

    const Case cases[] {
        { "a lone lead byte", stateSettingThreshold (xmlDeclaration, "<PARAM id=\"out\" value=\"1\xf0\"/>") },
        { "Latin-1", stateSettingThreshold (xmlDeclaration, "<PARAM id=\"out\" value=\"Citt\xe0\"/>") },
        { "a lead byte cut off by the end", stateSettingThreshold (xmlDeclaration, {}, "\xe2\x82") },
        { "an encoded surrogate", stateSettingThreshold (xmlDeclaration, "<X a=\"\xed\xa0\x80\"/>") },
        { "nested 100,000 deep (700 KB)", stateSettingThreshold ({}, repeated ("<a>", 100000) + repeated ("</a>", 100000)) },
        { "nested 10,000 deep (70 KB)", stateSettingThreshold ({}, repeated ("<a>", 10000) + repeated ("</a>", 10000)) },
        { "nested 2,000 deep, within the size", stateSettingThreshold ({}, repeated ("<a>", 2000) + repeated ("</a>", 2000)) },
        { "20,000 entries of one parameter, then of another (1.2 MB)",
          stateSettingThreshold ({}, repeated ("<PARAM id=\"thr\" value=\"-12.000000000\"/>", 20000)
                                         + repeated ("<PARAM id=\"below\" value=\"150.00000000\"/>", 20000)) },
        { "a processing instruction before text inside the root",
          stateSettingThreshold (xmlDeclaration, "<PARAM id=\"out\" value=\"1\"/><?a?>x") },
        { "a document type whose entity names itself",
          "<!DOCTYPE MVLumbra [<!ENTITY a \"&a;&a;\">]>" + stateSettingThreshold ({}, "<PARAM id=\"out\" value=\"&a;\"/>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blob = testing_support::wrappedState (c.text);
        EXPECT_TRUE (checkSavedState (blob.getData(), (int) blob.getSize()).isNotEmpty());

        LumbraProcessor p;
        applySetting (p);
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        const auto got = values (p);

        for (size_t i = 0; i < std::size (kIds); ++i)
            EXPECT_NEAR (got[i], kSetting[i], 1e-4f) << kIds[i];
    }
}

TEST (State, StatesUpToTheLimitsAreRestored)
{
    // The limits leave room far beyond any state of ours: a state padded to the last byte, and
    // one with as many tags as allowed, both restore; one byte or one tag more is refused.
    LumbraProcessor reference;
    applySetting (reference);
    const auto good = stateOf (reference);
    const std::string text (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9);
    const auto rootEnd = text.find ("<MVLumbra>") + std::strlen ("<MVLumbra>");
    ASSERT_NE (rootEnd, std::string::npos);
    const int tagsInState = (int) std::count (text.begin(), text.end(), '<');
    EXPECT_LT (good.getSize(), 1024u);
    EXPECT_LT (tagsInState, 32);

    auto padded = [&] (int totalBytes)
    {
        auto withSpaces = text;
        withSpaces.insert (rootEnd, (size_t) totalBytes - 9 - text.size(), ' ');
        return testing_support::wrappedState (withSpaces);
    };

    auto withTags = [&] (int totalTags)
    {
        auto withOthers = text;
        withOthers.insert (rootEnd, repeated ("<X/>", totalTags - tagsInState));
        return testing_support::wrappedState (withOthers);
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool restores;
    };

    const Case cases[] {
        { "padded to the size limit", padded (SavedStateLimits::maxBytes), true },
        { "one byte beyond", padded (SavedStateLimits::maxBytes + 1), false },
        { "as many tags as allowed", withTags (SavedStateLimits::maxTags), true },
        { "one tag more", withTags (SavedStateLimits::maxTags + 1), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LumbraProcessor p;
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        const auto got = values (p);

        if (c.restores)
        {
            for (size_t i = 0; i < std::size (kIds); ++i)
                EXPECT_NEAR (got[i], kSetting[i], 1e-4f) << kIds[i];
        }
        else
        {
            EXPECT_EQ (got, values (*std::make_unique<LumbraProcessor>()));
        }
    }
}

TEST (State, RootTagDifferingOnlyInCaseIsAccepted)
{
    LumbraProcessor p;
    const auto blob = blobWithXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><mvlumbra><PARAM id=\"thr\" value=\"-18.5\"/>"
                                   "<PARAM id=\"phase\" value=\"1\"/></mvlumbra>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("thr")->load(), -18.5f);
    EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("phase")->load(), 1.0f);
}

TEST (State, StateSavedBeforePrepareRestoresAfterIt)
{
    LumbraProcessor source;
    applySetting (source);
    const auto state = stateOf (source);

    LumbraProcessor p;
    p.prepareToPlay (44100.0, 128);
    p.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_NEAR (p.apvts.getRawParameterValue ("below")->load(), 120.0f, 1e-4f);
}

namespace
{
// Another non-default setting, different from kSetting in every parameter.
const float kOther[] { 0, 0, -12, 60, -3, 40, 0, 30, 200, 0, 3, 100, 0, 0, 0, 4, 0 };

float defaultOf (LumbraProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    return param->convertFrom0to1 (param->getDefaultValue());
}
} // namespace

TEST (State, ValueThatIsNotACleanNumberLeavesItsParameterAsItWas)
{
    // One bad value among good ones: that parameter keeps what it had, every other one takes the
    // state's value, and the next save holds only clean numbers. Each case is tried on every
    // parameter, starting from the defaults and from a setting.
    struct Case { const char* what; std::optional<juce::String> text; };
    const Case cases[] {
        { "nan", juce::String ("nan") },
        { "negative nan", juce::String ("-nan") },
        { "inf", juce::String ("inf") },
        { "minus inf", juce::String ("-inf") },
        { "beyond double", juce::String ("1e999") },
        { "text", juce::String ("abc") },
        { "empty", juce::String() },
        { "hex", juce::String ("0x10") },
        { "number with a unit", juce::String ("12dB") },
        { "leading space", juce::String (" 5") },
        { "comma decimal", juce::String ("0,5") },
        { "no value attribute", std::nullopt },
    };

    for (const auto& c : cases)
    {
        for (size_t i = 0; i < std::size (kIds); ++i)
        {
            for (const bool fromDefaults : { true, false })
            {
                SCOPED_TRACE (juce::String (c.what) + " in " + kIds[i] + (fromDefaults ? ", from the defaults" : ", from a setting"));
                LumbraProcessor p;

                if (! fromDefaults)
                    applySetting (p);

                const auto before = values (p);
                restore (p, stateXml (kOther, { { kIds[i], c.text } }));
                const auto got = values (p);

                for (size_t j = 0; j < std::size (kIds); ++j)
                {
                    if (j == i)
                        EXPECT_EQ (got[j], before[j]) << kIds[j];
                    else
                        EXPECT_NEAR (got[j], kOther[j], 1e-4f) << kIds[j];
                }

                expectCleanSave (p);
            }
        }
    }
}

TEST (State, OutOfRangeValuesAreClampedAndSavedClamped)
{
    struct Case { const char* id; const char* text; float expected; };
    const Case cases[] {
        { "thr", "-100", -60.0f },
        { "thr", "5", 0.0f },
        { "below", "1e6", 300.0f },
        { "below", "-5", 30.0f },
        { "lowgain", "1e300", 24.0f },
        { "out", "-1e30", -12.0f },
        { "resfreq", "0", 20.0f },
        { "phase", "7", 1.0f },
        { "resmode", "-1", 0.0f },
        { "bypass", "2", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.text);
        LumbraProcessor p;
        applySetting (p);
        restore (p, stateXml (kOther, { { c.id, juce::String (c.text) } }));

        EXPECT_NEAR (p.apvts.getRawParameterValue (c.id)->load(), c.expected, 1e-4f);
        expectCleanSave (p);
    }
}

TEST (State, ValuesBetweenStepsAreSavedAsTheStepThatPlays)
{
    // A hand-edited or damaged state may hold a value between a parameter's steps; it plays as the
    // step the parameter takes, and a state saved afterwards must say so, or saving and restoring
    // again would not give the same bytes.
    struct Case { const char* id; const char* text; float expected; };
    const Case cases[] {
        { "resmode", "0.5", 0.0f }, // the framework rounds a choice half to even
        { "phase", "0.3", 0.0f },
        { "enhfreq", "80.3", 80.0f },
        { "below", "90.6", 91.0f },
        { "thr", "-24.53", -24.5f },
        { "out", "0.06", 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.text);
        LumbraProcessor p;
        restore (p, stateXml (kOther, { { c.id, juce::String (c.text) } }));

        EXPECT_NEAR (p.apvts.getRawParameterValue (c.id)->load(), c.expected, 1e-4f);
        expectCleanSave (p);

        LumbraProcessor again;
        const auto saved = stateOf (p);
        again.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (stateOf (again), saved);
    }
}

TEST (State, MissingDuplicatedAndUnknownEntries)
{
    // A parameter the state does not mention goes to its default, as it always has; of two entries
    // for one parameter the last applies; entries for parameters this plug-in does not have, other
    // elements, and attributes besides id and value, are neither applied nor saved again.
    LumbraProcessor p;
    applySetting (p);

    juce::String xml ("<MVLumbra extra=\"abc\">");

    for (size_t i = 0; i < std::size (kIds); ++i)
        if (juce::String (kIds[i]) != "thr")
            xml << "<PARAM id=\"" << kIds[i] << "\" value=\"" << kOther[i] << "\" note=\"nan\"/>";

    xml << "<PARAM id=\"out\" value=\"-7.5\"/><PARAM id=\"future\" value=\"abc\"/><OTHER id=\"below\" value=\"nan\"/></MVLumbra>";
    restore (p, xml);

    EXPECT_EQ (p.apvts.getRawParameterValue ("thr")->load(), defaultOf (p, "thr"));
    EXPECT_NEAR (p.apvts.getRawParameterValue ("out")->load(), -7.5f, 1e-4f);
    EXPECT_NEAR (p.apvts.getRawParameterValue ("below")->load(), 60.0f, 1e-4f);
    expectCleanSave (p);

    const auto state = stateOf (p);
    auto saved = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getNumAttributes(), 0);

    for (auto* child : saved->getChildIterator())
        EXPECT_EQ (child->getNumAttributes(), 2) << child->toString().toStdString();
}

TEST (State, ParamWithoutValueIsNotSavedWithoutOne)
{
    // Restoring <PARAM id="thr"/> into an instance whose thr is at its default used to leave the
    // entry without a value in every later save.
    LumbraProcessor p;
    restore (p, stateXml (kOther, { { "thr", std::nullopt } }));

    EXPECT_EQ (p.apvts.getRawParameterValue ("thr")->load(), defaultOf (p, "thr"));
    expectCleanSave (p);
}

TEST (State, ValueThatIsNotANumberNeverReachesTheAudio)
{
    // A restored "nan" used to reach the chain: NaN everywhere for "below", silence for "out" and
    // "resamt", a level change for others. With the value ignored, the output is the same as that
    // of an instance that never saw the state.
    struct Case { const char* id; const char* text; int phase; };
    const Case cases[] {
        { "below", "nan", 0 }, { "below", "inf", 1 }, { "out", "nan", 0 }, { "resamt", "nan", 0 },
        { "lowgain", "nan", 0 }, { "punch", "nan", 0 }, { "thr", "-inf", 0 }, { "enhfreq", "nan", 1 },
        { "enhance", "abc", 0 }, { "phase", "nan", 1 }, { "resfreq", "0x10", 0 },
    };

    const auto in = signals::sine (2, 48000, 55.0, 48000.0, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + c.text + (c.phase == 0 ? ", Linear" : ", Zero Latency"));

        // Both instances get the same setting: a little of every section, so each parameter is heard.
        const std::initializer_list<std::pair<const char*, float>> setting {
            { "thr", -24 }, { "enhance", 40 }, { "resamt", 4 }, { "lowgain", 2 }, { "phase", (float) c.phase } };

        LumbraProcessor reference, restored;

        for (auto* p : { &reference, &restored })
        {
            harness::set (*p, setting);
            p->prepareToPlay (48000.0, 512);
        }

        const auto state = stateOf (reference);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        xml->getChildByAttribute ("id", c.id)->setAttribute ("value", c.text);
        restore (restored, xml->toString (juce::XmlElement::TextFormat().singleLine()));

        const auto expected = harness::process (reference, in, 512);
        const auto got = harness::process (restored, in, 512);

        EXPECT_TRUE (harness::allFinite (got));
        EXPECT_LT (harness::maxAbsDifference (got, expected), 1e-6f);
    }
}

namespace
{
/** What a restore must leave, whatever the blob: every parameter finite and within its range, and a
    save holding one clean number per parameter. Returns what is wrong, or nothing. */
juce::String restoreFaults (LumbraProcessor& p)
{
    juce::String faults;

    for (auto* id : kIds)
    {
        const auto v = p.apvts.getRawParameterValue (id)->load();
        const auto& range = p.apvts.getParameter (id)->getNormalisableRange();

        if (! std::isfinite (v) || v < range.start || v > range.end)
            faults << id << " = " << v << "; ";
    }

    const auto state = stateOf (p);
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr || xml->getNumChildElements() != (int) std::size (kIds))
        return faults + "save is not one PARAM per parameter";

    for (auto* child : xml->getChildIterator())
        if (! child->hasAttribute ("value") || ! isCleanNumber (child->getStringAttribute ("value")))
            faults << "saved " << child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "; ";

    return faults;
}

/** Blobs a host, a damaged project file or a hand edit could hand over: random bytes, and a valid
    state with bytes flipped, cut short, its length field changed, or its XML edited. */
struct StateMutator
{
    juce::Random random;
    juce::MemoryBlock good;
    juce::String goodXml;

    juce::String pick (std::initializer_list<const char*> list)
    {
        return *(list.begin() + random.nextInt ((int) list.size()));
    }

    juce::String badNumber()
    {
        return pick ({ "nan", "-nan", "NaN", "inf", "-inf", "infinity", "1e999", "-1e999", "3.4e38", "-3.4e38", "1e-45",
                       "1e-999", "abc", "", " ", "0x10", " 5", "5 ", "1e", ".", "-", "+", "0,5", "1..2", "--1", "\xc3\xa9",
                       "&amp;", "&#0;", "&#x41;", "12dB", "1e+", "-0", "00000000000000000000000001", "9999999999999999999999" });
    }

    juce::MemoryBlock next()
    {
        switch (random.nextInt (8))
        {
            case 0: // random bytes, sometimes behind a valid header
            {
                juce::MemoryOutputStream out;

                if (random.nextBool())
                {
                    const auto n = random.nextInt (300);
                    out.writeInt (0x21324356);
                    out.writeInt (n);
                }

                for (int i = random.nextInt (300); --i >= 0;)
                    out.writeByte ((char) random.nextInt (256));

                return out.getMemoryBlock();
            }

            case 1: // bytes flipped anywhere
            {
                auto blob = good;

                for (int i = 1 + random.nextInt (8); --i >= 0;)
                    static_cast<juce::uint8*> (blob.getData())[random.nextInt ((int) blob.getSize())] ^= (juce::uint8) (1 + random.nextInt (255));

                return blob;
            }

            case 2: // cut short
                return juce::MemoryBlock (good.getData(), (size_t) random.nextInt ((int) good.getSize()));

            case 3: // a length field that disagrees with the data
                return blobWithXml (goodXml, random.nextInt ({ -200, 200 }));

            case 4: // text cut out of or repeated within the XML
            {
                const auto start = random.nextInt (goodXml.length());
                const auto end = start + random.nextInt (goodXml.length() - start + 1);
                return blobWithXml (random.nextBool() ? goodXml.replaceSection (start, end - start, {})
                                                      : goodXml.substring (0, end) + goodXml.substring (start));
            }

            default: // the XML edited: bad values, missing or repeated entries, odd IDs
            {
                auto xml = juce::parseXML (goodXml);

                for (int edits = 1 + random.nextInt (6); --edits >= 0;)
                {
                    auto* child = xml->getChildElement (random.nextInt (xml->getNumChildElements()));

                    if (child == nullptr)
                        break;

                    switch (random.nextInt (6))
                    {
                        case 0: child->setAttribute ("value", badNumber()); break;
                        case 1: child->removeAttribute ("value"); break;
                        case 2: child->setAttribute ("value", random.nextDouble() * 2e6 - 1e6); break;
                        case 3: child->setAttribute ("id", pick ({ "thr", "below", "out", "phase", "THR", "", "future", "below " })); break;
                        case 4: xml->addChildElement (new juce::XmlElement (*child)); break;
                        default: xml->removeChildElement (child, true); break;
                    }
                }

                if (random.nextInt (10) == 0)
                    xml->setTagName (pick ({ "mvlumbra", "MVLUMBRA", "MVLumbra2", "PARAM" }));

                return blobWithXml (xml->toString (juce::XmlElement::TextFormat().singleLine()));
            }
        }
    }
};

int fuzzCases()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("LUMBRA_FUZZ_CASES", {});
    return text.isNotEmpty() ? juce::jmax (1, text.getIntValue()) : 4000;
}
} // namespace

TEST (StateFuzz, RandomAndMutatedBlobsLeaveEveryParameterFiniteAndInRange)
{
    // LUMBRA_FUZZ_CASES sets how many blobs (4000 by default); the seed is fixed so a failure repeats.
    LumbraProcessor source;
    applySetting (source);

    StateMutator mutator { juce::Random (20261216), stateOf (source), {} };
    mutator.goodXml = juce::AudioProcessor::getXmlFromBinary (mutator.good.getData(), (int) mutator.good.getSize())
                          ->toString (juce::XmlElement::TextFormat().singleLine());

    LumbraProcessor p;
    p.prepareToPlay (48000.0, 256);

    const auto cases = fuzzCases();
    const auto in = signals::sine (2, 256, 55.0, 48000.0, 0.8f);
    int faulty = 0, nonFiniteBlocks = 0, blocks = 0;

    for (int i = 0; i < cases; ++i)
    {
        const auto blob = mutator.next();
        p.setStateInformation (blob.getData(), (int) blob.getSize());

        if (const auto faults = restoreFaults (p); faults.isNotEmpty() && ++faulty <= 5)
            ADD_FAILURE() << "case " << i << ": " << faults;

        // The audio after a restore: every 16th case, so that the filters are redesigned often.
        if (i % 16 == 0)
        {
            auto block = in;
            juce::MidiBuffer midi;
            p.processBlock (block, midi);
            ++blocks;

            if (! harness::allFinite (block))
                ++nonFiniteBlocks;
        }
    }

    std::cout << "[ state fuzz ] " << cases << " blobs, " << faulty << " faulty restores, " << blocks << " blocks, "
              << nonFiniteBlocks << " non-finite" << std::endl;
    EXPECT_EQ (faulty, 0);
    EXPECT_EQ (nonFiniteBlocks, 0);

    // After all that, a valid state still restores every value and saves back byte for byte.
    p.setStateInformation (mutator.good.getData(), (int) mutator.good.getSize());
    const auto got = values (p);

    for (size_t i = 0; i < std::size (kIds); ++i)
        EXPECT_NEAR (got[i], kSetting[i], 1e-4f) << kIds[i];

    EXPECT_EQ (stateOf (p), mutator.good);
}
