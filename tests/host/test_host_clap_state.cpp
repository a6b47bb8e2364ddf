// The built MV Lumbra.clap keeps its settings in the same bytes as the VST3 and LV2, reports its
// latency in both crossover types and asks to be restarted when it changes, and renders what
// lumbra-render renders at every common rate.

#include "ClapHost.h"
#include "HostFixture.h"

#include "../support/LatencyTable.h"
#include "../support/RenderTool.h"
#include "../support/TestFolder.h"

#include <gtest/gtest.h>

#include <iostream>

using clap_test::EventList;
using clap_test::Instance;

namespace
{
struct Setting
{
    const char* id;   // the parameter ID, as lumbra-render's --set takes it
    const char* name; // the name a host shows
    double value;
    const char* text; // as lumbra-render's --set takes it
};

const Setting kSettings[] { { "thr", "Threshold", -30, "-30" },       { "below", "Compress Below", 150, "150" },
                            { "lowgain", "Low Gain", 4.5, "4.5" },    { "enhance", "Enhance", 70, "70" },
                            { "resamt", "Resonance", 6, "6" },        { "resmode", "Resonance Mode", 1, "Tight" },
                            { "out", "Output", -2, "-2" },            { "ceiling", "Ceiling", 1, "On" } };

std::vector<unsigned char> bytesOf (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const unsigned char*> (block.getData());
    return { data, data + block.getSize() };
}

/** The VST3's own state inside what JUCE's VST3 host saves for it. */
juce::MemoryBlock vst3PluginBytes (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, ours;
    plugin.getStateInformation (hostState);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            ours.fromBase64Encoding (component->getAllSubText());

    return ours;
}
} // namespace

TEST (ClapState, SavedSettingsComeBackAndMoveBetweenFormats)
{
    std::vector<unsigned char> saved;
    {
        Instance p;
        ASSERT_TRUE (p.valid());

        for (const auto& s : kSettings)
            p.flushValue (p.idOf (s.name), s.value);

        saved = p.save();
        ASSERT_FALSE (saved.empty());
        // The framework's binary XML: "VC2!", the length, the XML, a zero.
        ASSERT_GT (saved.size(), 9u);
        EXPECT_EQ (std::string (saved.begin(), saved.begin() + 4), "VC2!");
    }

    Instance restored;
    ASSERT_TRUE (restored.load (saved));
    EXPECT_GE (restored.rescans, 1);

    for (const auto& s : kSettings)
        EXPECT_EQ (restored.value (restored.idOf (s.name)), s.value) << s.name;

    EXPECT_EQ (restored.save(), saved);
    // The restore is no edit of the user's: nothing went back to the host as one.
    EXPECT_TRUE (restored.sent.empty());

    // The VST3's state loads into the CLAP, and the CLAP's into the VST3: the same bytes both ways.
    auto vst3 = hosting::load (hosting::Format::vst3);
    ASSERT_NE (vst3, nullptr);
    const auto vst3Params = hosting::productParameters (*vst3, hosting::Format::vst3);
    vst3Params[2]->setValueNotifyingHost (vst3Params[2]->getValueForText ("-41.5")); // thr
    vst3Params[13]->setValueNotifyingHost (1.0f); // phase: Zero Latency
    const auto fromVst3 = bytesOf (vst3PluginBytes (*vst3));
    ASSERT_FALSE (fromVst3.empty());

    Instance fresh;
    ASSERT_TRUE (fresh.load (fromVst3));
    EXPECT_EQ (fresh.value (fresh.idOf ("Threshold")), -41.5);
    EXPECT_EQ (fresh.value (fresh.idOf ("Phase")), 1.0);
    EXPECT_EQ (fresh.value (fresh.idOf ("Punch")), 60.0);

    vst3->setStateInformation (nullptr, 0); // nothing: stays as it is
    juce::MemoryBlock clapBytes (saved.data(), saved.size());
    auto vst3b = hosting::load (hosting::Format::vst3);
    ASSERT_NE (vst3b, nullptr);
    juce::MemoryBlock hostState;
    vst3b->getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    component->deleteAllTextElements();
    component->addTextElement (clapBytes.toBase64Encoding());
    juce::MemoryBlock carrying;
    juce::AudioProcessor::copyXmlToBinary (*xml, carrying);
    vst3b->setStateInformation (carrying.getData(), (int) carrying.getSize());
    // The VST3 holds our bytes as they are; its wrapper keeps a block of its own after them.
    const auto back = bytesOf (vst3PluginBytes (*vst3b));
    ASSERT_GE (back.size(), saved.size());
    EXPECT_EQ (std::string (back.begin(), back.begin() + (long) saved.size()), std::string (saved.begin(), saved.end()));
}

TEST (ClapLatency, ReportedInBothCrossoverTypesAndARunningSwitchAsksForARestart)
{
    // The latencies the other formats report, from the one table.
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto phase : { 0.0, 1.0 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, phase " + juce::String (phase));
            const auto latency = (uint32_t) latency_table::expected (rate, phase > 0.5);
            Instance p;
            p.flushValue (p.idOf ("Phase"), phase);
            ASSERT_TRUE (p.activate (rate, 512));
            EXPECT_EQ (p.latency()->get (p.plugin), latency);
            EXPECT_GE (p.ext<clap_plugin_tail_t> (CLAP_EXT_TAIL)->get (p.plugin), latency);
        }

    // A switch to "Zero Latency" while running: the processor fades over to it, then the plug-in
    // asks for the main thread once, and from there for a restart; the host keeps the latency it
    // was told until it restarts the plug-in, which then reports the new one.
    Instance p;
    ASSERT_TRUE (p.activate (48000.0, 256));
    EXPECT_EQ (p.latencyChanges, 0);
    auto audio = signals::sine (2, 256 * 40, 60.0, 48000.0, 0.3f);
    EventList e;
    e.value (17, p.idOf ("Phase"), 1.0);
    p.run (audio, 256, { { 5, e } });

    EXPECT_EQ (p.callbackRequests, 1);
    EXPECT_EQ (p.restartRequests, 0);
    EXPECT_EQ (p.latency()->get (p.plugin), 2047u);
    p.plugin->on_main_thread (p.plugin);
    EXPECT_EQ (p.restartRequests, 1);

    p.deactivate();
    ASSERT_TRUE (p.activate (48000.0, 256));
    EXPECT_EQ (p.latency()->get (p.plugin), 0u);
    EXPECT_EQ (p.latencyChanges, 1);

    // Once restarted nothing more is asked; and back to "Linear" the same way.
    auto more = signals::sine (2, 256 * 40, 60.0, 48000.0, 0.3f);
    p.run (more, 256);
    p.plugin->on_main_thread (p.plugin);
    EXPECT_EQ (p.callbackRequests, 1);
    EXPECT_EQ (p.restartRequests, 1);

    EventList back;
    back.value (0, p.idOf ("Phase"), 0.0);
    p.run (more, 256, { { 0, back } });
    p.plugin->on_main_thread (p.plugin);
    EXPECT_EQ (p.restartRequests, 2);
    p.deactivate();
    ASSERT_TRUE (p.activate (48000.0, 256));
    EXPECT_EQ (p.latency()->get (p.plugin), 2047u);
    EXPECT_EQ (p.latencyChanges, 2);
}

TEST (ClapRender, OfflineAndRealTimeGiveLumbraRendersSamplesAtEveryCommonRate)
{
    const testing_support::TestFolder scratch ("lumbra-clap-render");
    const auto& dir = scratch.folder();
    ASSERT_TRUE (dir.isDirectory());
    const uint32_t block = 512;

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        // Two seconds of bass with a little noise, padded to whole blocks as the renderer feeds them.
        const auto n = (int) (2 * rate) / (int) block * (int) block;
        auto input = signals::sines (2, n, { 55.0, 110.0 }, rate, 0.35f);
        input.addFrom (0, 0, signals::noise (1, n, 0.05f, 3), 0, 0, n);

        const auto in = dir.getChildFile ("in.wav"), out = dir.getChildFile ("out.wav");
        ASSERT_TRUE (testing_support::writeWav (in, input, rate));
        juce::StringArray args { in.getFullPathName(), "-o", out.getFullPathName(), "--float", "-q",
                                 "--block", juce::String (block), "--no-compensate" };

        for (const auto& s : kSettings)
            args.addArray ({ "--set", juce::String (s.id) + "=" + s.text });

        const auto run = testing_support::runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = testing_support::readAudio (out);
        ASSERT_EQ (rendered.getNumSamples(), n);

        std::vector<juce::AudioBuffer<float>> outputs;

        for (auto mode : { CLAP_RENDER_OFFLINE, CLAP_RENDER_REALTIME })
        {
            Instance p;

            for (const auto& s : kSettings)
                p.flushValue (p.idOf (s.name), s.value);

            const auto* render = p.ext<clap_plugin_render_t> (CLAP_EXT_RENDER);
            ASSERT_NE (render, nullptr);
            EXPECT_FALSE (render->has_hard_realtime_requirement (p.plugin));
            ASSERT_TRUE (render->set (p.plugin, mode));
            ASSERT_TRUE (p.activate (rate, block));
            auto audio = input;
            p.run (audio, block);
            outputs.push_back (audio);
        }

        float worst = 0.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                worst = juce::jmax (worst, std::abs (outputs[0].getSample (ch, i) - rendered.getSample (ch, i)));

        std::cout << "[ figures  ] " << rate << " Hz: largest difference from lumbra-render " << worst << "\n";
        EXPECT_LE (worst, 1e-6f);
        EXPECT_GT (rendered.getMagnitude (0, n), 0.05f);

        // A bounce is the live path: the same bits.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (outputs[0].getReadPointer (ch), outputs[1].getReadPointer (ch), sizeof (float) * (size_t) n), 0);
    }
}

TEST (ClapTail, OutputFallsSilentWithinTheTailOnceTheInputStops)
{
    struct Case
    {
        const char* name;
        double rate;
        std::vector<std::pair<const char*, double>> settings;
    };

    // The longest ringing settings: the resonance low and strong, the enhancer and every gain full.
    const Case cases[] {
        { "defaults, Linear", 48000, {} },
        { "resonance Tight at 20 Hz, 12 dB, Linear", 48000, { { "Resonance Mode", 1 }, { "Resonance Freq", 20 }, { "Resonance", 12 } } },
        { "resonance Flat at 20 Hz, 12 dB, Zero Latency", 48000, { { "Resonance Freq", 20 }, { "Resonance", 12 }, { "Phase", 1 } } },
        { "everything up, Zero Latency, 192 kHz", 192000, { { "Resonance Mode", 1 }, { "Resonance Freq", 20 }, { "Resonance", 12 },
                                                             { "Enhance", 100 }, { "Low Gain", 24 }, { "Output", 12 }, { "Phase", 1 } } },
        { "everything up, Linear, 96 kHz", 96000, { { "Resonance Mode", 1 }, { "Resonance Freq", 20 }, { "Resonance", 12 },
                                                     { "Enhance", 100 }, { "Low Gain", 24 }, { "Output", 12 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Instance p;

        for (const auto& [name, value] : c.settings)
            p.flushValue (p.idOf (name), value);

        ASSERT_TRUE (p.activate (c.rate, 512));
        const auto tail = (int) p.ext<clap_plugin_tail_t> (CLAP_EXT_TAIL)->get (p.plugin);
        const auto loud = (int) c.rate;
        auto audio = signals::sines (2, loud + tail + (int) c.rate / 2, { 20.0, 31.0, 55.0, 120.0 }, c.rate, 0.25f);
        audio.clear (loud, audio.getNumSamples() - loud);
        p.run (audio, 512);

        int last = 0;

        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (0, i)) > 1.0e-5f || std::abs (audio.getSample (1, i)) > 1.0e-5f)
                last = i;

        std::cout << "[ figures  ] " << c.name << ": tail " << tail << " samples, last sample above -100 dBFS "
                  << (last - loud) << " samples after the input stopped\n";
        EXPECT_LT (last - loud, tail);
        // Not so long that a host keeps running a silent plug-in for nothing.
        EXPECT_LT (tail, (int) p.latency()->get (p.plugin) + (int) (1.5 * c.rate));
    }
}
