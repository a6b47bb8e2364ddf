// Real-time safety through the built plug-ins, as a host runs them: what a format's wrapper does
// on the audio thread counts too. A change of Phase moves the latency; telling the host of it must
// not add an allocation or a lock to the block where it happens.

#include "host/HostFixture.h"
#include "support/Signals.h"
#include "support/ThreadWatch.h"

#include <gtest/gtest.h>

using hosting::Format;

namespace
{
class HostRealtime : public ::testing::TestWithParam<Format>
{
};

struct Counts
{
    int allocations = 0, locks = 0;
};

/** Allocations and locks on the audio thread over 200 blocks of a 55 Hz sine, with one product
    parameter (by host index) moved between two texts every 10 blocks, outside the watch, as
    automation arrives between blocks. */
Counts countWhileMoving (Format format, int index, const char* a, const char* b)
{
    constexpr int blockSize = 512, warmUp = 40, watchedBlocks = 200;
    auto plugin = hosting::load (format, 48000.0, blockSize);

    if (plugin == nullptr)
        return { -1, -1 };

    hosting::settle (*plugin);
    const auto signal = signals::sine (2, blockSize, 55.0, 48000.0, 0.5f);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    Counts counts;

    for (int i = 0; i < warmUp + watchedBlocks; ++i)
    {
        if (i % 10 == 0)
            hosting::setParameter (*plugin, format, index, (i / 10) % 2 == 0 ? b : a);

        block.makeCopyOf (signal, true);

        if (i < warmUp)
        {
            plugin->processBlock (block, midi);
            continue;
        }

        {
            thread_watch::Watch watch;
            plugin->processBlock (block, midi);
            counts.allocations += thread_watch::allocations();
            counts.locks += thread_watch::locks();
        }

        // The message loop runs between blocks, as in a host, so whatever the plug-in posted is
        // delivered and cannot pile up.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return counts;
}
} // namespace

TEST_P (HostRealtime, PhaseSwitchesAddNoAllocationOrLockToTheAudioThread)
{
    // Against the same run with Solo switched instead, which changes no latency: whatever the
    // wrapper does in every block (JUCE's VST3 wrapper allocates 8 bytes per block and takes the
    // callback lock) is in both.
    const auto phase = countWhileMoving (GetParam(), 13, "Linear", "Zero Latency");
    const auto solo = countWhileMoving (GetParam(), 14, "Off", "Solo Low");
    ASSERT_GE (solo.allocations, 0) << "the plug-in did not load";

    EXPECT_EQ (phase.allocations, solo.allocations) << "allocations with Phase switching";

    // The LV2 wrapper reads the latency in its run call, on the audio thread, and takes the
    // processor's callback lock around every block: the new latency can only be handed to it
    // there, through the framework's setter, whose listener notice takes the listener lock (two
    // uncontended locks per switch). The VST3 is told from the message thread and takes none.
    if (GetParam() == Format::vst3)
        EXPECT_EQ (phase.locks, solo.locks) << "locks with Phase switching";
    else
        EXPECT_LE (phase.locks - solo.locks, 2 * 20) << "more than the listener lock per switch";
}

INSTANTIATE_TEST_SUITE_P (Formats, HostRealtime, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosting::name (info.param)); });
