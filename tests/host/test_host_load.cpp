// The built VST3 and LV2, loaded through JUCE's hosting classes: identity, parameters, latency,
// audio and state, as a DAW sees them.

#include "HostFixture.h"

#include <gtest/gtest.h>

using hosting::Format;

namespace
{
struct Expected
{
    const char* name;
    float defaultValue; // real units, or a choice index
    const char* choiceText; // nullptr for floats
};

const Expected kParams[] { { "Bypass", 0, "Active" }, { "Control (bypass)", 0, "Active" }, { "Threshold", 0, nullptr },
                           { "Compress Below", 90, nullptr }, { "Low Gain", 0, nullptr }, { "Punch", 60, nullptr },
                           { "Enhance (bypass)", 0, "Active" }, { "Enhance", 0, nullptr }, { "Enhance Freq", 80, nullptr },
                           { "Resonance (bypass)", 0, "Active" }, { "Resonance", 0, nullptr }, { "Resonance Freq", 55, nullptr },
                           { "Resonance Mode", 0, "Flat" }, { "Phase", 0, "Linear" }, { "Solo Low", 0, "Off" },
                           { "Output", 0, nullptr } };

class Hosted : public ::testing::TestWithParam<Format>
{
};

float realValue (juce::AudioProcessorParameter& p)
{
    return p.getCurrentValueAsText().upToFirstOccurrenceOf (" ", false, false).getFloatValue();
}
} // namespace

TEST_P (Hosted, ReportsNameParametersAndLatency)
{
    auto plugin = hosting::load (GetParam());
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "MV Lumbra");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    hosting::settle (*plugin);
    EXPECT_EQ (plugin->getLatencySamples(), 2047);
    plugin->releaseResources();

    const auto all = plugin->getParameters();
    ASSERT_EQ (all.size(), 17); // ours plus the wrapper's own bypass

    const auto params = hosting::productParameters (*plugin, GetParam());
    ASSERT_EQ (params.size(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto& expected = kParams[i];
        SCOPED_TRACE (expected.name);
        EXPECT_EQ (params[i]->getName (100), expected.name);

        if (expected.choiceText != nullptr)
            EXPECT_EQ (params[i]->getCurrentValueAsText(), expected.choiceText);
        else
            EXPECT_NEAR (realValue (*params[i]), expected.defaultValue, 1e-3f);
    }
}

TEST_P (Hosted, ProcessesAudioAtPreparedRate)
{
    auto plugin = hosting::load (GetParam(), 44100.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (42);
    double energy = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.01f * (float) (block * 256 + i)) + 0.1f * (random.nextFloat() - 0.5f));

        plugin->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                energy += buffer.getSample (ch, i) * buffer.getSample (ch, i);
            }
    }

    // the first 2047 samples are the latency; after that the signal comes through
    EXPECT_GT (energy, 1.0);
    plugin->releaseResources();
}

TEST_P (Hosted, RestoresStateSavedByAnotherInstance)
{
    auto first = hosting::load (GetParam());
    ASSERT_NE (first, nullptr);

    hosting::setParameter (*first, GetParam(), 2, "-24.5");  // thr
    hosting::setParameter (*first, GetParam(), 3, "150");    // below
    hosting::setParameter (*first, GetParam(), 13, "Zero Latency");
    hosting::setParameter (*first, GetParam(), 14, "Solo Low");
    hosting::settle (*first);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    first.reset();

    auto second = hosting::load (GetParam());
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    hosting::settle (*second);

    const auto params = hosting::productParameters (*second, GetParam());
    EXPECT_NEAR (realValue (*params[2]), -24.5f, 1e-3f);
    EXPECT_NEAR (realValue (*params[3]), 150.0f, 1e-3f);
    EXPECT_EQ (params[13]->getCurrentValueAsText(), "Zero Latency");
    EXPECT_EQ (params[14]->getCurrentValueAsText(), "Solo Low");
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "Active");
}

TEST (HostedLV2, BundleDeclaresParametersInHostOrder)
{
    // JUCE's LV2 host lists patch parameters sorted by URI; the bundle itself declares them in host order.
    const auto ttl = juce::File (LUMBRA_LV2_PATH).getChildFile ("dsp.ttl").loadFileAsString();
    int previous = -1;

    for (const auto* id : { "bypass", "ctlbyp", "thr", "below", "lowgain", "punch", "enhbyp", "enhance", "enhfreq",
                            "resbyp", "resamt", "resfreq", "resmode", "phase", "solo", "out" })
    {
        const auto at = ttl.indexOf (juce::String ("plug:") + id + "\n\ta lv2:Parameter");
        EXPECT_GT (at, previous) << id;
        previous = at;
    }
}

TEST (HostedLV2, Lv2infoFindsTheBundleByItsUri)
{
    // lilv's own tool, independent of JUCE's host, reads the bundle the build wrote.
    juce::ChildProcess lv2info;
    const auto command = "env LV2_PATH=\"" + juce::File (LUMBRA_LV2_PATH).getParentDirectory().getFullPathName()
                         + "\" lv2info " + LUMBRA_LV2_URI;
    ASSERT_TRUE (lv2info.start (juce::StringArray { "sh", "-c", command }));
    const auto text = lv2info.readAllProcessOutput();

    EXPECT_TRUE (text.startsWith (LUMBRA_LV2_URI)) << text;
    EXPECT_TRUE (text.contains ("Name:              MV Lumbra")) << text;
    EXPECT_TRUE (text.contains ("Has latency:       yes")) << text;
    EXPECT_EQ (lv2info.getExitCode(), 0u);
}

TEST_P (Hosted, ZeroLatencyModeReportsNoLatency)
{
    auto plugin = hosting::load (GetParam());
    ASSERT_NE (plugin, nullptr);

    hosting::settle (*plugin);
    ASSERT_EQ (plugin->getLatencySamples(), 2047);

    hosting::setParameter (*plugin, GetParam(), 13, "Zero Latency");
    hosting::settle (*plugin);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosting::name (info.param)); });
