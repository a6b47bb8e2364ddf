// Saved state: the bytes a host stores, the round trip, and blobs that must be ignored.

#include "plugin/LumbraProcessor.h"

#include <gtest/gtest.h>

namespace
{
const char* const kIds[] { "bypass", "ctlbyp", "thr", "below", "lowgain", "punch", "enhbyp", "enhance",
                           "enhfreq", "resbyp", "resamt", "resfreq", "resmode", "phase", "solo", "out" };

// Non-default values for every parameter, in real units.
const float kSetting[] { 1, 1, -24.5f, 120, 3.5f, 20, 1, 75, 140, 1, 6.2f, 70, 1, 1, 1, -2.5f };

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
    EXPECT_EQ (xml->getNumChildElements(), 16);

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

    EXPECT_EQ (seen.size(), 16u);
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
