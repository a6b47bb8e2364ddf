// The host's own bypass of the built VST3 and LV2: the track stays in time with the rest of the
// mix, bypassed or not, and across switches between the two, which cross-fade like the product's
// own Bypass.

#include "HostFixture.h"
#include "../support/LatencyTable.h"

#include <gtest/gtest.h>

using hosting::Format;

namespace
{
class HostBypass : public ::testing::TestWithParam<Format>
{
};

struct Case
{
    const char* name;
    double rate;
    bool zeroLatency;
};

constexpr int blockSize = 512, numBlocks = 48;

/** Loaded, prepared at the rate with every section off and the crossover type set, and settled.
    Prepared at the rate first: JUCE's LV2 host instantiates anew at every prepare, keeping only
    the values the plug-in has already been given, and does not record the rate, which settling
    the instance reads. */
std::unique_ptr<juce::AudioPluginInstance> prepared (Format format, const Case& c)
{
    auto plugin = hosting::load (format, c.rate, blockSize);

    if (plugin == nullptr)
        return plugin;

    plugin->setRateAndBufferSizeDetails (c.rate, blockSize);
    plugin->prepareToPlay (c.rate, blockSize);

    // Every section off: processing gives the two bands summed, the delayed input in "Linear".
    for (const auto index : { 1, 6, 9 })
        hosting::setParameter (*plugin, format, index, "Bypass");

    hosting::setParameter (*plugin, format, 13, c.zeroLatency ? "Zero Latency" : "Linear");
    hosting::settle (*plugin);
    return plugin;
}

/** The input through the plug-in block by block, handed to processBlockBypassed where
    `bypassed` says so, with the wrapper's bypass parameter set as a DAW does (JUCE's LV2 host
    leaves that to its caller). */
template <typename Bypassed>
juce::AudioBuffer<float> run (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& in, Bypassed&& bypassed)
{
    return hosting::processInBlocks (plugin, in, blockSize, [&] (int pos)
    {
        const auto b = pos / blockSize;

        if (auto* bypass = plugin.getBypassParameter())
            bypass->setValueNotifyingHost (bypassed (b) ? 1.0f : 0.0f);

        return bypassed (b);
    });
}
} // namespace

TEST_P (HostBypass, OutputIsTheInputDelayedByTheReportedLatency)
{
    const Case cases[] { { "Linear, 48 kHz", 48000.0, false },
                         { "Linear, 96 kHz", 96000.0, false },
                         { "Zero Latency, 44.1 kHz", 44100.0, true },
                         { "Zero Latency, 96 kHz", 96000.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = prepared (GetParam(), c);
        auto reference = prepared (GetParam(), c);
        ASSERT_NE (plugin, nullptr);
        ASSERT_NE (reference, nullptr);

        const auto latency = hosting::latencyOnceItIs (*plugin, latency_table::expected (c.rate, c.zeroLatency));
        ASSERT_EQ (latency, latency_table::expected (c.rate, c.zeroLatency));

        const auto total = numBlocks * blockSize;
        juce::AudioBuffer<float> in (2, total);
        juce::Random random (7);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
                in.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

        // Processed, then bypassed by the host, then processed again; beside it the same
        // processing never bypassed, and the bypassed output is the input delayed by the latency.
        auto hostBypassed = [] (int block) { return block >= 12 && block < 30; };
        const auto out = run (*plugin, in, hostBypassed);
        const auto processed = run (*reference, in, [] (int) { return false; });
        auto bypassedOutput = [&] (int ch, int i) { return i >= latency ? in.getSample (ch, i - latency) : 0.0f; };

        // A switch cross-fades over 30 ms, and the wrappers may take it up one block late.
        const auto fadeBlocks = 1 + (int) std::ceil (0.03 * c.rate / blockSize);
        auto switchedJustBefore = [&] (int block)
        {
            for (int b = juce::jmax (1, block - fadeBlocks); b <= block; ++b)
                if (hostBypassed (b) != hostBypassed (b - 1))
                    return true;

            return false;
        };

        float worstBypassed = 0.0f, worstProcessed = 0.0f, worstDelayed = 0.0f, worstBeyond = 0.0f;
        int fading = 0, bypassedChecked = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < total; ++i)
            {
                const auto y = out.getSample (ch, i);
                const auto p = processed.getSample (ch, i);
                const auto b = bypassedOutput (ch, i);

                if (switchedJustBefore (i / blockSize))
                {
                    // Inside a cross-fade: between the processed and the bypassed output.
                    worstBeyond = juce::jmax (worstBeyond, juce::jmin (p, b) - y, y - juce::jmax (p, b));
                    fading += std::abs (y - p) > 1e-6f && std::abs (y - b) > 1e-6f ? 1 : 0;
                }
                else if (hostBypassed (i / blockSize))
                {
                    worstBypassed = juce::jmax (worstBypassed, std::abs (y - b));
                    ++bypassedChecked;
                }
                else
                {
                    worstProcessed = juce::jmax (worstProcessed, std::abs (y - p));
                    worstDelayed = juce::jmax (worstDelayed, std::abs (y - b));
                }
            }

        // Undelayed, the bypassed blocks would be off by the signal itself (about 0.25).
        EXPECT_GE (bypassedChecked, 2 * 5 * blockSize);
        EXPECT_EQ (worstBypassed, 0.0f);
        EXPECT_LT (worstProcessed, 1e-6f);
        EXPECT_LT (worstBeyond, 1e-6f);

        // "Linear" sums back to the delayed input, so only "Zero Latency" (an all-pass, not the
        // input) shows a fade between two different signals.
        if (c.zeroLatency)
            EXPECT_GT (fading, 0);
        else
            EXPECT_LT (worstDelayed, 1e-6f);

        plugin->releaseResources();
        reference->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBypass, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosting::name (info.param)); });
