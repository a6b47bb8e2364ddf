// Real-time safety: a steady-state processBlock allocates nothing and takes no mutex.
//
// This test executable replaces the C allocator and pthread_mutex_lock with counting versions (see
// support/ThreadWatch.h). operator new, JUCE's HeapBlock and FFTW all end in these functions, so
// nothing slips past.

#include "Harness.h"
#include "host/ClapHost.h"
#include "support/ThreadWatch.h"

#include <gtest/gtest.h>

#include <mutex>

using thread_watch::Watch;

namespace
{
struct Case
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    int channels;
    int blockSize = 512; // the host may send more than the 512 it announced, or fewer
    bool match = false;  // the window's Match switch on
};
} // namespace

TEST (Realtime, SelfCheckCountsAllocationsAndLocks)
{
    // The counters themselves must see what they are meant to catch.
    int seenAllocations = 0, seenLocks = 0;
    {
        // The pointers escape through a volatile, so the compiler cannot leave the allocations out.
        [[maybe_unused]] static void* volatile escaped = nullptr;
        Watch watch;
        auto* p = new int[100];
        escaped = p;
        delete[] p;
        juce::HeapBlock<float> block (1000);
        escaped = block.get();
        std::mutex m;
        m.lock();
        m.unlock();
        seenAllocations = thread_watch::allocations();
        seenLocks = thread_watch::locks();
    }
    EXPECT_GE (seenAllocations, 2);
    EXPECT_GE (seenLocks, 1);
}

TEST (Realtime, SteadyStateProcessBlockAllocatesNothingAndTakesNoLock)
{
    const Case cases[] {
        { "defaults", {}, 2 },
        { "zero latency", { { "phase", 1 } }, 2 },
        { "every section, linear", { { "thr", -24 }, { "enhance", 100 }, { "resamt", 6 }, { "resmode", 1 }, { "lowgain", 3 } }, 2 },
        { "every section, zero latency", { { "thr", -24 }, { "enhance", 100 }, { "resamt", 6 }, { "lowgain", 3 }, { "phase", 1 } }, 2 },
        { "solo and bypass, mono", { { "solo", 1 }, { "bypass", 1 }, { "enhance", 50 } }, 1 },
        { "ceiling holding a louder output", { { "out", 9 }, { "enhance", 100 }, { "ceiling", 1 } }, 2 },
        { "ceiling holding a louder output, mono", { { "out", 9 }, { "ceiling", 1 } }, 1 },
        { "linear, blocks longer than prepared", { { "thr", -24 }, { "enhance", 100 } }, 2, 1536 },
        { "linear, short blocks", { { "thr", -24 } }, 2, 100 },
        { "match on, every section", { { "thr", -24 }, { "enhance", 100 }, { "out", 6 }, { "ceiling", 1 } }, 2, 512, true },
        { "match on, mono, short blocks", { { "lowgain", -6 } }, 1, 100, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumbraProcessor p;
        harness::set (p, { { "below", 120.0f } });

        for (const auto& [id, value] : c.settings)
            harness::set (p, id, value);

        p.session.setMatch (c.match);
        p.prepareToPlay (48000.0, 512);
        const auto n = c.blockSize;
        const auto signal = signals::sine (c.channels, n * 200, 55.0, 48000.0, 0.8f);
        juce::AudioBuffer<float> block (c.channels, n);
        juce::MidiBuffer midi;

        auto runBlock = [&] (int index)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                block.copyFrom (ch, 0, signal, ch, index * n, n);

            p.processBlock (block, midi);
        };

        // Warm up: the first blocks design the filters, which may allocate.
        for (int i = 0; i < 100; ++i)
            runBlock (i);

        int seenAllocations = 0, seenLocks = 0;
        {
            Watch watch;

            for (int i = 100; i < 200; ++i)
                runBlock (i);

            seenAllocations = thread_watch::allocations();
            seenLocks = thread_watch::locks();
        }

        EXPECT_EQ (seenAllocations, 0);
        EXPECT_EQ (seenLocks, 0);
        EXPECT_TRUE (harness::allFinite (block));
    }
}

TEST (Realtime, KernelChangesInLinearAllocateNothingAndTakeNoLock)
{
    // Moving the crossover in "Linear" designs, transforms and cross-fades a new kernel on the
    // audio thread: none of it may allocate or lock.
    LumbraProcessor p;
    harness::set (p, { { "thr", -24.0f }, { "enhance", 100.0f } });
    p.prepareToPlay (48000.0, 512);

    const auto signal = signals::sine (2, 512 * 400, 55.0, 48000.0, 0.8f);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    int seenAllocations = 0, seenLocks = 0, redesigns = 0;

    for (int b = 0; b < 400; ++b)
    {
        // A new value every 20 blocks (213 ms, longer than a cross-fade), set outside the watch:
        // the host's side of a parameter change is not the audio path.
        if (b >= 40 && b % 20 == 0)
            harness::set (p, "below", 60.0f + 12.0f * (float) (b / 20));

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, b * 512, 512);

        const auto before = p.firCutoff;
        {
            Watch watch;
            p.processBlock (block, midi);

            if (b >= 40)
            {
                seenAllocations += thread_watch::allocations();
                seenLocks += thread_watch::locks();
            }
        }

        if (p.firCutoff != before)
            ++redesigns;
    }

    EXPECT_EQ (redesigns, 18);
    EXPECT_EQ (seenAllocations, 0);
    EXPECT_EQ (seenLocks, 0);
    EXPECT_TRUE (harness::allFinite (block));
}

TEST (Realtime, EveryParameterAutomatedAllocatesNothingAndTakesNoLock)
{
    // A host automating everything at once: every block moves the gains and every filter setting,
    // the switches and both crossover types come and go. Glides redesign filters many times a
    // block, always into the filters' own coefficient sets.
    for (const auto blockSize : { 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        LumbraProcessor p;
        p.prepareToPlay (48000.0, blockSize);

        const auto signal = signals::sine (2, blockSize * 600, 55.0, 48000.0, 0.8f);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int seenAllocations = 0, seenLocks = 0;

        for (int b = 0; b < 600; ++b)
        {
            // Set outside the watch: the host's side of a parameter change is not the audio path.
            const auto t = (float) b;
            harness::set (p, { { "lowgain", 12.0f * std::sin (t * 0.3f) }, { "out", 6.0f * std::sin (t * 0.2f) },
                               { "thr", -30.0f + 20.0f * std::sin (t * 0.1f) }, { "punch", 50.0f + 50.0f * std::sin (t * 0.4f) },
                               { "enhance", 50.0f + 50.0f * std::sin (t * 0.25f) }, { "enhfreq", 150.0f + 120.0f * std::sin (t * 0.15f) },
                               { "resamt", 6.0f + 6.0f * std::sin (t * 0.35f) }, { "resfreq", 100.0f + 80.0f * std::sin (t * 0.45f) },
                               { "below", 150.0f + 120.0f * std::sin (t * 0.05f) } });

            for (const auto& [id, period] : { std::pair { "bypass", 37 }, { "ctlbyp", 23 }, { "enhbyp", 29 },
                                              { "resbyp", 31 }, { "resmode", 19 }, { "solo", 41 }, { "phase", 53 },
                                              { "ceiling", 43 } })
                harness::set (p, id, (float) ((b / period) % 2));

            // Match comes and goes too, so its trim takes up, follows and lets go.
            p.session.setMatch ((b / 47) % 2 == 1);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, b * blockSize, blockSize);

            Watch watch;
            p.processBlock (block, midi);

            if (b >= 2)
            {
                seenAllocations += thread_watch::allocations();
                seenLocks += thread_watch::locks();
            }
        }

        EXPECT_EQ (seenAllocations, 0);
        EXPECT_EQ (seenLocks, 0);
        EXPECT_TRUE (harness::allFinite (block));
    }
}

TEST (Realtime, BuiltClapProcessWithEventsModulationAndAPhaseSwitchAllocatesNothingAndTakesNoLock)
{
    // The built .clap, loaded by its file as a host loads it, shares this program's allocator and
    // locks, so its audio thread is counted like the processor's own.
    struct Case
    {
        const char* name;
        int channels;
        uint32_t blockSize; // the host announced 512; a wrong host may send more
    };

    const Case cases[] { { "stereo", 2, 512 }, { "mono", 1, 512 }, { "blocks longer than announced", 2, 1500 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clap_test::Instance p;
        ASSERT_TRUE (p.valid());

        if (c.channels == 1)
        {
            ASSERT_TRUE (p.ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG)->select (p.plugin, 1));
        }

        ASSERT_TRUE (p.activate (48000.0, 512));
        const auto n = (int) c.blockSize;
        const auto blocks = 160;
        const auto signal = signals::sine (c.channels, n * blocks, 55.0, 48000.0, 0.8f);
        juce::AudioBuffer<float> in (c.channels, n), out (c.channels, n);

        // Every block's events made beforehand: each parameter automated at its own offsets, the
        // continuous ones modulated, the crossover type switched twice.
        const char* continuous[] { "Threshold", "Compress Below", "Low Gain", "Punch", "Enhance", "Enhance Freq",
                                   "Resonance", "Resonance Freq", "Output" };
        const char* switches[] { "Bypass", "Control (bypass)", "Enhance (bypass)", "Resonance (bypass)", "Resonance Mode",
                                 "Solo Low", "Ceiling" };
        std::vector<clap_test::EventList> events ((size_t) blocks);

        for (int b = 0; b < blocks; ++b)
        {
            auto& e = events[(size_t) b];
            const auto t = (double) b;

            for (int k = 0; k < 9; ++k)
            {
                const auto id = p.idOf (continuous[k]);
                double v = 0;
                p.params()->get_value (p.plugin, id, &v);
                const auto offset = (uint32_t) ((k * n) / 9);
                e.value (offset, id, v * (1.0 + 0.3 * std::sin (t * 0.2 + k)));
                e.mod (offset + 1, id, 2.0 * std::sin (t * 0.3 + k));
            }

            for (int k = 0; k < 7; ++k)
                if ((b + k * 5) % 23 == 0)
                    e.value ((uint32_t) (n - 1 - k), p.idOf (switches[k]), (double) ((b / 23) % 2));

            if (b == 60 || b == 120)
                e.value ((uint32_t) n / 2, p.idOf ("Phase"), b == 60 ? 1.0 : 0.0);
        }

        auto runBlock = [&] (int b)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                in.copyFrom (ch, 0, signal, ch, b * n, n);

            return p.processOnce (in, out, (uint32_t) n, &events[(size_t) b]);
        };

        // Warm up: the first blocks design the filters, which may allocate.
        for (int b = 0; b < 20; ++b)
            runBlock (b);

        int seenAllocations = 0, seenLocks = 0, failed = 0;
        {
            Watch watch;

            for (int b = 20; b < blocks; ++b)
                failed += runBlock (b) != CLAP_PROCESS_CONTINUE ? 1 : 0;

            seenAllocations = thread_watch::allocations();
            seenLocks = thread_watch::locks();
        }

        EXPECT_EQ (failed, 0);
        EXPECT_EQ (seenAllocations, 0);
        EXPECT_EQ (seenLocks, 0);

        // The counters see inside the plug-in: a value's text is made there, in strings of its own.
        {
            char text[64] {};
            Watch watch;
            p.params()->value_to_text (p.plugin, p.idOf ("Output"), 1.5, text, sizeof (text));
            EXPECT_GT (thread_watch::allocations(), 0);
        }

        // The switches did happen: the host was asked to restart the plug-in.
        EXPECT_GE (p.callbackRequests, 1);
        EXPECT_TRUE (harness::allFinite (out));
    }
}
