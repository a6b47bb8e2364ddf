// The built MV Lumbra.clap in a CLAP host of our own: what it tells a host about itself, its
// parameters and their texts, automation events taking effect at their own sample, and the host's
// modulation on top of the automated value.

#include "ClapHost.h"
#include "HostFixture.h"

#include "../support/Signals.h"

#include <gtest/gtest.h>

#include <cstring>

using clap_test::EventList;
using clap_test::Instance;

namespace
{
/** Where two buffers first differ, or -1 when they are equal throughout. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (a.getSample (c, i) != b.getSample (c, i))
                return i;

    return -1;
}

juce::AudioBuffer<float> bass (double rate = 48000.0, int n = 48000)
{
    auto signal = signals::sine (2, n, 55.0, rate, 0.5f);
    signal.applyGain (1, 0, n, 0.8f);
    return signal;
}

std::string text (const Instance& p, clap_id id, double value)
{
    char buffer[64] {};
    return p.params()->value_to_text (p.plugin, id, value, buffer, sizeof (buffer)) ? std::string (buffer) : "(refused)";
}
} // namespace

TEST (Clap, FileOffersOneDescribedPluginThroughItsFactory)
{
    const auto& library = clap_test::Library::get();
    ASSERT_NE (library.entry, nullptr) << library.error;
    EXPECT_EQ (library.entry->clap_version.major, 1u);
    EXPECT_GE (library.entry->clap_version.minor, 2u);
    ASSERT_NE (library.factory, nullptr);
    EXPECT_EQ (library.entry->get_factory ("clap.preset-discovery-factory"), nullptr);

    ASSERT_EQ (library.factory->get_plugin_count (library.factory), 1u);
    EXPECT_EQ (library.factory->get_plugin_descriptor (library.factory, 1), nullptr);
    const auto* d = library.factory->get_plugin_descriptor (library.factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_STREQ (d->id, "com.morvaneaudio.lumbra");
    EXPECT_STREQ (d->name, "MV Lumbra");
    EXPECT_STREQ (d->vendor, "Morvane Audio");
    EXPECT_STREQ (d->version, "1.0.0");

    std::vector<std::string> features;

    for (auto* f = d->features; f != nullptr && *f != nullptr; ++f)
        features.emplace_back (*f);

    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "stereo", "mono", "compressor" }));

    // Another id, or none, makes nothing.
    Instance host;
    EXPECT_EQ (library.factory->create_plugin (library.factory, &host.host, "com.morvaneaudio.other"), nullptr);
    EXPECT_EQ (library.factory->create_plugin (library.factory, &host.host, nullptr), nullptr);
    EXPECT_EQ (library.factory->create_plugin (library.factory, nullptr, d->id), nullptr);
}

TEST (Clap, AudioPortsAreOneMainPairStereoOrMono)
{
    Instance p;
    ASSERT_TRUE (p.valid());
    const auto* ports = p.ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    const auto* configs = p.ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_NE (ports, nullptr);
    ASSERT_NE (configs, nullptr);

    struct Case
    {
        clap_id config;
        uint32_t channels;
        const char* type;
    };

    for (const auto& c : { Case { 1, 1, "mono" }, Case { 0, 2, "stereo" } })
    {
        SCOPED_TRACE (c.type);
        ASSERT_TRUE (configs->select (p.plugin, c.config));

        for (bool isInput : { true, false })
        {
            ASSERT_EQ (ports->count (p.plugin, isInput), 1u);
            clap_audio_port_info_t info {};
            ASSERT_TRUE (ports->get (p.plugin, 0, isInput, &info));
            EXPECT_EQ (info.channel_count, c.channels);
            EXPECT_STREQ (info.port_type, c.type);
            EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, (uint32_t) CLAP_AUDIO_PORT_IS_MAIN);
            EXPECT_EQ (info.in_place_pair, info.id);
            EXPECT_FALSE (ports->get (p.plugin, 1, isInput, &info));
        }

        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs->get (p.plugin, c.config, &config));
        EXPECT_EQ (config.main_input_channel_count, c.channels);
        EXPECT_EQ (config.main_output_channel_count, c.channels);
    }

    EXPECT_EQ (configs->count (p.plugin), 2u);
    EXPECT_FALSE (configs->select (p.plugin, 2));

    // The layout is fixed while running.
    ASSERT_TRUE (p.activate (48000.0));
    EXPECT_FALSE (configs->select (p.plugin, 1));
}

TEST (Clap, ParametersAreTheProcessorsSeventeenWithStableIdsRangesAndFlags)
{
    Instance p;
    ASSERT_TRUE (p.valid());

    struct Case
    {
        const char* id;
        const char* name;
        double min, max, def;
        bool choice;
    };

    const Case cases[] {
        { "bypass", "Bypass", 0, 1, 0, true },         { "ctlbyp", "Control (bypass)", 0, 1, 0, true },
        { "thr", "Threshold", -60, 0, 0, false },      { "below", "Compress Below", 30, 300, 90, false },
        { "lowgain", "Low Gain", -12, 24, 0, false },  { "punch", "Punch", 0, 100, 60, false },
        { "enhbyp", "Enhance (bypass)", 0, 1, 0, true }, { "enhance", "Enhance", 0, 100, 0, false },
        { "enhfreq", "Enhance Freq", 30, 300, 80, false }, { "resbyp", "Resonance (bypass)", 0, 1, 0, true },
        { "resamt", "Resonance", 0, 12, 0, false },    { "resfreq", "Resonance Freq", 20, 200, 55, false },
        { "resmode", "Resonance Mode", 0, 1, 0, true }, { "phase", "Phase", 0, 1, 0, true },
        { "solo", "Solo Low", 0, 1, 0, true },         { "out", "Output", -12, 12, 0, false },
        { "ceiling", "Ceiling", 0, 1, 0, true },
    };

    ASSERT_EQ (p.params()->count (p.plugin), (uint32_t) std::size (cases));

    for (uint32_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.id);
        clap_param_info_t info {};
        ASSERT_TRUE (p.params()->get_info (p.plugin, i, &info));
        EXPECT_EQ (info.id, clap_test::expectedId (c.id));
        EXPECT_STREQ (info.name, c.name);
        EXPECT_EQ (info.min_value, c.min);
        EXPECT_EQ (info.max_value, c.max);
        EXPECT_EQ (info.default_value, c.def);
        EXPECT_EQ (p.value (info.id), c.def);

        const auto stepped = CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        EXPECT_EQ (info.flags & stepped, c.choice ? (uint32_t) stepped : 0u);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_MODULATABLE) != 0, ! c.choice);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, std::strcmp (c.id, "bypass") == 0);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
    }

    clap_param_info_t info {};
    EXPECT_FALSE (p.params()->get_info (p.plugin, 17, &info));
    double value = 0;
    EXPECT_FALSE (p.params()->get_value (p.plugin, 12345, &value));
}

TEST (Clap, ValueTextsAreTheProcessorsOwnBothWaysAndMatchTheVst3s)
{
    Instance p;
    ASSERT_TRUE (p.valid());

    struct Case
    {
        const char* name;
        double value;
        const char* shown;
    };

    const Case cases[] {
        { "Threshold", -12.34, "-12.3 dB" }, { "Compress Below", 89.6, "90 Hz" },  { "Punch", 60, "60 %" },
        { "Output", 12, "12.0 dB" },         { "Phase", 1, "Zero Latency" },        { "Bypass", 0, "Active" },
        { "Solo Low", 1, "Solo Low" },       { "Resonance Mode", 1, "Tight" },      { "Ceiling", 1, "On" },
        { "Resonance Freq", 20, "20 Hz" },   { "Low Gain", -50, "-12.0 dB" }, // clamped to the range
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto id = p.idOf (c.name);
        ASSERT_NE (id, CLAP_INVALID_ID);
        EXPECT_EQ (text (p, id, c.value), c.shown);

        // The text read back gives the value it shows.
        double back = -1000;
        ASSERT_TRUE (p.params()->text_to_value (p.plugin, id, c.shown, &back));
        EXPECT_EQ (text (p, id, back), c.shown);
    }

    struct Typed
    {
        const char* name;
        const char* typed;
        double value; // NaN: refused
    };

    const Typed typed[] {
        { "Compress Below", "150", 150 }, { "Compress Below", " 150 hz ", 150 }, { "Threshold", "-24", -24 },
        { "Threshold", "-100 dB", -60 },  { "Phase", "zero latency", 1 },        { "Phase", "1", 1 },
        { "Phase", "Minimum", NAN },      { "Threshold", "loud", NAN },          { "Threshold", "", NAN },
        { "Output", "nan", NAN },         { "Output", "1e999", NAN },
    };

    for (const auto& t : typed)
    {
        SCOPED_TRACE (std::string (t.name) + " <- '" + t.typed + "'");
        double back = -1000;
        const auto ok = p.params()->text_to_value (p.plugin, p.idOf (t.name), t.typed, &back);
        EXPECT_EQ (ok, ! std::isnan (t.value));

        if (ok)
            EXPECT_NEAR (back, t.value, 1e-9);
    }

    char small[4] {};
    EXPECT_FALSE (p.params()->value_to_text (p.plugin, 999, 0.0, small, sizeof (small)));
    EXPECT_FALSE (p.params()->value_to_text (p.plugin, p.idOf ("Output"), 0.0, nullptr, 0));
    // A short buffer is filled, never overrun.
    ASSERT_TRUE (p.params()->value_to_text (p.plugin, p.idOf ("Phase"), 1.0, small, sizeof (small)));
    EXPECT_EQ (std::strlen (small), 3u);

    // The same parameter, value and text as the VST3 shows (its value, then the unit).
    auto vst3 = hosting::load (hosting::Format::vst3);
    ASSERT_NE (vst3, nullptr);
    const auto vst3Params = hosting::productParameters (*vst3, hosting::Format::vst3);

    for (uint32_t i = 0; i < p.params()->count (p.plugin); ++i)
    {
        clap_param_info_t info {};
        ASSERT_TRUE (p.params()->get_info (p.plugin, i, &info));
        auto* other = vst3Params[(int) i];

        const auto isChoice = (info.flags & CLAP_PARAM_IS_ENUM) != 0;

        for (double x : { 0.0, 0.13, 0.5, 0.77, 1.0 })
        {
            // A value in the parameter's units; the VST3 takes it as its own normalised value.
            const auto plain = isChoice ? std::round (x) : info.min_value + x * (info.max_value - info.min_value);
            const auto normalised = isChoice ? (float) plain : other->getValueForText (juce::String (plain));
            auto expected = other->getText (normalised, 64);

            if (other->getLabel().isNotEmpty())
                expected << " " << other->getLabel();

            EXPECT_EQ (text (p, info.id, plain), expected.toStdString()) << info.name << " at " << plain;
        }
    }
}

TEST (Clap, AutomationEventsTakeEffectAtTheirOwnSample)
{
    const uint32_t block = 512;
    // Long enough that a change falls after "Linear"'s latency, where the output is not silent yet.
    const auto input = bass (48000.0, 14 * (int) block);

    struct Case
    {
        const char* name;
        double value;
        uint32_t blockIndex, offset;
        double phase; // the crossover type, set before audio starts
    };

    const Case cases[] {
        { "Output", -6, 2, 0, 1 },   { "Output", -6, 2, 1, 1 },    { "Output", -6, 2, 77, 1 },  { "Output", 6, 3, 511, 1 },
        { "Low Gain", 9, 1, 300, 1 }, { "Bypass", 1, 4, 129, 1 },  { "Solo Low", 1, 2, 400, 1 }, { "Threshold", -40, 5, 33, 1 },
        { "Output", -6, 6, 0, 0 },   { "Output", -6, 6, 77, 0 },   { "Output", 6, 7, 511, 0 },  { "Low Gain", 9, 5, 300, 0 },
        { "Bypass", 1, 8, 129, 0 },  { "Solo Low", 1, 6, 400, 0 },
    };

    /** The input through a fresh instance in the crossover type given, `events` handed to the block they fall in. */
    auto play = [&] (double phase, const std::function<void (Instance&, std::vector<std::pair<uint32_t, EventList>>&)>& events)
    {
        auto audio = input;
        Instance p;
        p.flushValue (p.idOf ("Phase"), phase);
        EXPECT_TRUE (p.activate (48000.0, block));
        std::vector<std::pair<uint32_t, EventList>> list;

        if (events)
            events (p, list);

        p.run (audio, block, list);
        return audio;
    };

    for (const auto& c : cases)
    {
        const auto linear = c.phase == 0;
        SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (c.offset) + " in block " + std::to_string (c.blockIndex)
                      + (linear ? ", Linear" : ", Zero Latency"));

        const auto at = (int) (c.blockIndex * block + c.offset);
        const auto base = play (c.phase, {});
        const auto moved = play (c.phase, [&] (Instance& p, auto& list)
        {
            EventList e;
            e.value (c.offset, p.idOf (c.name), c.value);
            list.emplace_back (c.blockIndex, e);
        });

        // The change is exactly what the processor does with it at the start of a block: here that
        // block is cut at the event, the value set between the two pieces, and the other blocks
        // stay as they were (the "Linear" convolver's last bits depend on where blocks start).
        auto split = input;
        {
            Instance p;
            p.flushValue (p.idOf ("Phase"), c.phase);
            ASSERT_TRUE (p.activate (48000.0, block));
            juce::AudioBuffer<float> in (2, (int) block), out (2, (int) block);

            for (int start = 0; start < split.getNumSamples();)
            {
                const auto gridEnd = juce::jmin ((start / (int) block + 1) * (int) block, split.getNumSamples());
                const auto end = start < at && at < gridEnd ? at : gridEnd;
                const auto n = (uint32_t) (end - start);

                for (int ch = 0; ch < 2; ++ch)
                    in.copyFrom (ch, 0, split, ch, start, (int) n);

                EventList e;

                if (start == at)
                    e.value (0, p.idOf (c.name), c.value);

                p.processOnce (in, out, n, &e);

                for (int ch = 0; ch < 2; ++ch)
                    split.copyFrom (ch, start, out, ch, 0, (int) n);

                start = end;
            }
        }

        EXPECT_EQ (firstDifference (moved, split), -1);

        // With no convolver in the path, nothing is cut but at the event: every sample before it is
        // as without the change, and the event's own sample already moves.
        if (! linear)
            EXPECT_EQ (firstDifference (base, moved), at);
    }

    // Several events in one block, each at its own sample: the second starts where it says.
    const auto reference = play (1, {});
    auto withEvents = [&] (bool both)
    {
        return play (1, [&] (Instance& p, auto& list)
        {
            EventList e;
            e.value (100, p.idOf ("Output"), -6);

            if (both)
                e.value (333, p.idOf ("Low Gain"), 6);

            list.emplace_back (3, e);
        });
    };

    const auto one = withEvents (false), two = withEvents (true);
    EXPECT_EQ (firstDifference (reference, one), 3 * (int) block + 100);
    EXPECT_EQ (firstDifference (one, two), 3 * (int) block + 333);
}

TEST (Clap, ModulationIsAnOffsetOnTopOfTheValueThatIsNeverSaved)
{
    const uint32_t block = 480;
    const auto rate = 48000.0;
    // A steady tone above the low band, in "Zero Latency": the output gain alone moves it.
    const auto tone = signals::sine (2, 24 * (int) block, 1000.0, rate, 0.25f);

    Instance p;
    const auto out = p.idOf ("Output");
    p.flushValue (p.idOf ("Phase"), 1);
    p.flushValue (out, 3.0);
    ASSERT_TRUE (p.activate (rate, block));
    const auto stateBefore = p.save();

    auto plain = tone;
    {
        Instance q;
        q.flushValue (q.idOf ("Phase"), 1);
        q.flushValue (q.idOf ("Output"), 3.0);
        ASSERT_TRUE (q.activate (rate, block));
        q.run (plain, block);
    }

    struct Step
    {
        uint32_t block;
        double amount;
        double expectedDb; // the output gain once the glide has arrived
    };

    // +6 on 3 dB is 9 dB; -20 on 3 dB stops at the range's -12; removing it goes back to 3 dB.
    const Step steps[] { { 2, 6.0, 9.0 }, { 10, -20.0, -12.0 }, { 17, 0.0, 3.0 } };
    std::vector<std::pair<uint32_t, EventList>> events;

    for (const auto& s : steps)
    {
        EventList e;
        e.mod (0, out, s.amount);
        events.emplace_back (s.block, e);
    }

    auto modulated = tone;
    p.run (modulated, block, events);

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        // The last block before the next step, long after the 30 ms glide.
        const auto last = (int) (i + 1 < std::size (steps) ? steps[i + 1].block : 24) - 1;
        const auto start = last * (int) block;
        const auto gain = modulated.getRMSLevel (0, start, (int) block) / plain.getRMSLevel (0, start, (int) block);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (gain), steps[i].expectedDb - 3.0, 0.01) << "step " << i;
    }

    // The change glides in from the step's own block: its first sample still plays 3 dB.
    const auto first = (int) steps[0].block * (int) block;
    EXPECT_NEAR (modulated.getSample (0, first), plain.getSample (0, first), 1e-4f);
    EXPECT_NE (modulated.getSample (0, first + 200), plain.getSample (0, first + 200));

    // The host's value and the saved state never carried the offset.
    EXPECT_EQ (p.value (out), 3.0);
    {
        EventList e;
        e.mod (0, out, 6.0);
        auto more = tone;
        p.run (more, block, { { 0, e } });
    }
    EXPECT_EQ (p.value (out), 3.0);
    EXPECT_EQ (p.save(), stateBefore);

    // Modulation that is not for the whole parameter, not a number, for a switch or for no
    // parameter at all changes nothing.
    Instance q;
    q.flushValue (q.idOf ("Phase"), 1);
    q.flushValue (q.idOf ("Output"), 3.0);
    ASSERT_TRUE (q.activate (rate, block));
    EventList ignored;
    clap_event_param_mod_t perNote {};
    perNote.header = { sizeof (perNote), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0 };
    perNote.param_id = out;
    perNote.note_id = 3;
    perNote.port_index = perNote.channel = perNote.key = -1;
    perNote.amount = 6.0;
    ignored.raw (&perNote, sizeof (perNote));
    ignored.mod (0, out, std::nan (""));
    ignored.mod (0, q.idOf ("Phase"), 1.0);
    ignored.mod (0, q.idOf ("Bypass"), 1.0);
    ignored.mod (0, 4242, 1.0);
    auto untouched = tone;
    q.run (untouched, block, { { 1, ignored } });
    EXPECT_EQ (firstDifference (untouched, plain), -1);
    EXPECT_EQ (q.latency()->get (q.plugin), 0u);
}
