// The built VST3 and LV2, loaded through JUCE's hosting classes: identity, parameters, latency,
// audio and state, as a DAW sees them.

#include "HostFixture.h"
#include "../support/LatencyTable.h"
#include "../support/Signals.h"
#include "../support/Spectrum.h"

#include <gtest/gtest.h>

#include <map>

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
                           { "Output", 0, nullptr }, { "Ceiling", 0, "Off" } };

class Hosted : public ::testing::TestWithParam<Format>
{
};

float realValue (juce::AudioProcessorParameter& p)
{
    return p.getCurrentValueAsText().upToFirstOccurrenceOf (" ", false, false).getFloatValue();
}

constexpr int blockSize = 512;

/** Loaded and prepared at a rate. JUCE's LV2 host instantiates anew at every prepare and does not
    record the rate, which settling the instance reads: so the rate is set before preparing. */
std::unique_ptr<juce::AudioPluginInstance> prepared (Format format, double rate)
{
    auto plugin = hosting::load (format, rate, blockSize);

    if (plugin != nullptr)
    {
        plugin->setRateAndBufferSizeDetails (rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);
        hosting::settle (*plugin);
    }

    return plugin;
}
} // namespace

TEST_P (Hosted, ReportsNameAndParameters)
{
    auto plugin = hosting::load (GetParam());
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "MV Lumbra");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    // The VST3 lists ours alone, "Bypass" being the host's bypass, so a host's generic controls
    // show one switch of each name. The LV2 wrapper adds its "enabled" port (lv2:name "Enabled").
    const auto all = plugin->getParameters();
    ASSERT_EQ (all.size(), GetParam() == Format::vst3 ? 17 : 18);

    if (GetParam() == Format::vst3)
    {
        std::map<juce::String, int> names;

        for (auto* p : all)
            ++names[p->getName (100)];

        for (const auto& [n, count] : names)
            EXPECT_EQ (count, 1) << n;

        auto* hostBypass = plugin->getBypassParameter();
        ASSERT_NE (hostBypass, nullptr);
        EXPECT_EQ (hostBypass, all[0]);
        EXPECT_EQ (hostBypass->getName (100), "Bypass");
    }

    const auto params = hosting::productParameters (*plugin, GetParam());
    ASSERT_EQ (params.size(), (int) std::size (kParams));

    for (int i = 0; i < params.size(); ++i)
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

TEST_P (Hosted, AStateThatChangesPhaseTellsTheHostOfTheLatencyOnlyAfterItHasLoaded)
{
    // A host restoring a preset or a session is inside its own state call, often holding its own
    // locks; a latency notice from inside that call reaches a host that must then re-enter. The
    // new latency arrives once audio runs, from outside the load.
    auto plugin = prepared (GetParam(), 48000.0);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (hosting::latencyOnceItIs (*plugin, 2047), 2047);

    auto zeroLatency = hosting::load (GetParam());
    ASSERT_NE (zeroLatency, nullptr);
    hosting::setParameter (*zeroLatency, GetParam(), 13, "Zero Latency");
    hosting::settle (*zeroLatency);
    juce::MemoryBlock state;
    zeroLatency->getStateInformation (state);

    struct Notices : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (loading && details.latencyChanged)
                ++latencyNoticesWhileLoading;
        }

        bool loading = false;
        int latencyNoticesWhileLoading = 0;
    } notices;

    plugin->addListener (&notices);
    notices.loading = true;
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    notices.loading = false;

    EXPECT_EQ (notices.latencyNoticesWhileLoading, 0);
    EXPECT_EQ (plugin->getLatencySamples(), 2047) << "the latency moved inside the state call";

    for (int i = 0; i < 3; ++i)
        hosting::settle (*plugin);

    EXPECT_EQ (hosting::latencyOnceItIs (*plugin, 0), 0);
    plugin->removeListener (&notices);
}

TEST_P (Hosted, ReportsTheLatencyOfTheRateAndThePhaseMode)
{
    // What the host is told, at the rate it prepared, and again after a switch to "Zero Latency"
    // and back (VST3 passes a change on through the message loop, LV2 in run()).
    for (const auto& row : latency_table::rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz");
        auto plugin = prepared (GetParam(), row.rate);
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (hosting::latencyOnceItIs (*plugin, row.linear), row.linear);

        // A switch takes effect where its 10 ms fade-out ends: at high rates that is beyond the
        // four blocks one settling runs, so settle until 10 ms and a block have passed.
        auto switchTo = [&] (const char* phase)
        {
            hosting::setParameter (*plugin, GetParam(), 13, phase);
            const auto settlings = 1 + (int) std::ceil ((0.01 * row.rate + blockSize) / (4.0 * blockSize));

            for (int i = 0; i < settlings; ++i)
                hosting::settle (*plugin);
        };

        switchTo ("Zero Latency");
        EXPECT_EQ (hosting::latencyOnceItIs (*plugin, row.zeroLatency), row.zeroLatency);

        switchTo ("Linear");
        EXPECT_EQ (hosting::latencyOnceItIs (*plugin, row.linear), row.linear);
        plugin->releaseResources();
    }
}

TEST_P (Hosted, ProcessesAudioAtPreparedRate)
{
    // A plug-in that ignored the host's rate would still pass finite, non-silent audio; these two
    // checks see it. With every section bypassed in "Linear" the output is the input delayed by
    // the reported latency, which differs between 48 and 96 kHz; soloed, the low band of a sine at
    // the crossover frequency is half the sine (-6 dB), which holds only for a kernel designed at
    // the prepared rate (designed for 48 kHz, a 300 Hz crossover lands at 276 Hz at 44.1 kHz and
    // at 600 Hz at 96 kHz).
    for (const auto rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        auto plugin = prepared (GetParam(), rate);
        ASSERT_NE (plugin, nullptr);

        for (const auto index : { 1, 6, 9 })
            hosting::setParameter (*plugin, GetParam(), index, "Bypass");

        hosting::setParameter (*plugin, GetParam(), 3, "300");
        hosting::settle (*plugin);

        const auto latency = hosting::latencyOnceItIs (*plugin, latency_table::expected (rate, false));
        EXPECT_EQ (latency, latency_table::expected (rate, false));

        const auto total = (int) rate / blockSize * blockSize;
        const auto noise = signals::noise (2, total, 0.25f, 42);

        const auto passed = hosting::processInBlocks (*plugin, noise, blockSize);
        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                ASSERT_TRUE (std::isfinite (passed.getSample (ch, i)));
                const auto expected = i >= latency ? noise.getSample (ch, i - latency) : 0.0f;
                worst = juce::jmax (worst, std::abs (passed.getSample (ch, i) - expected));
            }

        EXPECT_LT (worst, 1e-6f);

        hosting::setParameter (*plugin, GetParam(), 14, "Solo Low");
        hosting::settle (*plugin);

        constexpr float amplitude = 0.5f;
        const auto low = hosting::processInBlocks (*plugin, signals::sine (2, 2 * total, 300.0, rate, amplitude), blockSize);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (spectrum::amplitudeOverWholePeriods (low, ch, 300.0, rate, total, total) / amplitude, 0.5, 0.02) << "channel " << ch;

        plugin->releaseResources();
    }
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
                            "resbyp", "resamt", "resfreq", "resmode", "phase", "solo", "out", "ceiling" })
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
    ASSERT_TRUE (lv2info.waitForProcessToFinish (30000));

    EXPECT_TRUE (text.startsWith (LUMBRA_LV2_URI)) << text;
    EXPECT_TRUE (text.contains ("Name:              MV Lumbra")) << text;
    EXPECT_TRUE (text.contains ("Has latency:       yes")) << text;
    EXPECT_EQ (lv2info.getExitCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Formats, Hosted, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosting::name (info.param)); });
