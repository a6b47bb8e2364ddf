// The built VST3 and LV2 under concurrent use, as a busy DAW session drives them: audio on one
// thread with block sizes from 1 to 8192, every parameter moved at random from a second, state
// saved and restored from a third, and (VST3) the editor opened and closed on the message thread.
// At the end a known state is restored and a few parameters automated while the audio runs; the
// state saved after that must hold exactly those values.
//
// LUMBRA_STRESS_SECONDS sets how long each format is stressed (3 s by default; scripts/sanitize.sh
// runs 20 s under ThreadSanitizer).

#include "HostFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

using hosting::Format;

namespace
{
constexpr int maxBlock = 8192;

/** A parameter's values on its grid, for values that read back exactly: a float range with its step,
    or the texts of a choice. */
struct Grid
{
    float start = 0, end = 0, step = 0;
    juce::StringArray choices;
};

const Grid kGrids[] {
    { 0, 0, 0, { "Active", "Bypass" } }, { 0, 0, 0, { "Active", "Bypass" } }, { -60, 0, 0.1f, {} }, { 30, 300, 1, {} },
    { -12, 24, 0.1f, {} }, { 0, 100, 1, {} }, { 0, 0, 0, { "Active", "Bypass" } }, { 0, 100, 1, {} }, { 30, 300, 1, {} },
    { 0, 0, 0, { "Active", "Bypass" } }, { 0, 12, 0.1f, {} }, { 20, 200, 1, {} }, { 0, 0, 0, { "Flat", "Tight" } },
    { 0, 0, 0, { "Linear", "Zero Latency" } }, { 0, 0, 0, { "Off", "Solo Low" } }, { -12, 12, 0.1f, {} },
    { 0, 0, 0, { "Off", "On" } },
};

juce::String randomText (const Grid& grid, juce::Random& random)
{
    if (! grid.choices.isEmpty())
        return grid.choices[random.nextInt (grid.choices.size())];

    const auto steps = juce::roundToInt ((grid.end - grid.start) / grid.step);
    return juce::String (grid.start + grid.step * (float) random.nextInt (steps + 1), grid.step < 1.0f ? 1 : 0);
}

/** Where a normalised value lies on a parameter's grid: a choice's index, or the number of steps from
    the start of the range. A host may keep the value it last sent (0.1 for "Active") when the plug-in
    did not change, so values are compared as the plug-in reads them. */
int onGrid (juce::AudioProcessorParameter& param, size_t index, float normalised)
{
    const auto& grid = kGrids[index];

    if (! grid.choices.isEmpty())
        return juce::roundToInt (normalised * (float) (grid.choices.size() - 1));

    return juce::roundToInt ((param.getText (normalised, 100).getFloatValue() - grid.start) / grid.step);
}

double stressSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("LUMBRA_STRESS_SECONDS", {});
    return text.isNotEmpty() ? juce::jmax (0.1, text.getDoubleValue()) : 3.0;
}

/** Block sizes from 1 to 8192, spread evenly on a log scale, with the two extremes often. */
int randomBlockSize (juce::Random& random)
{
    const auto pick = random.nextInt (20);

    if (pick == 0)
        return 1;

    if (pick == 1)
        return maxBlock;

    return juce::jlimit (1, maxBlock, (int) std::exp (random.nextDouble() * std::log ((double) maxBlock)));
}

std::vector<float> normalisedValues (juce::AudioPluginInstance& plugin, Format format)
{
    std::vector<float> v;

    for (auto* p : hosting::productParameters (plugin, format))
        v.push_back (p->getValue());

    return v;
}

/** Loads a fresh instance, restores the state into it and reads back the product's parameters. */
std::vector<float> valuesIn (const juce::MemoryBlock& state, Format format)
{
    auto fresh = hosting::load (format, 48000.0, maxBlock);

    if (fresh == nullptr)
        return {};

    fresh->setStateInformation (state.getData(), (int) state.getSize());
    hosting::settle (*fresh);
    auto values = normalisedValues (*fresh, format);
    fresh->releaseResources();
    return values;
}

/** Runs a function on a thread of its own until told to stop; counts its rounds. */
struct Worker
{
    std::atomic<bool> running { true };
    std::atomic<bool> finished { false };
    std::atomic<int> rounds { 0 };
    std::thread thread;

    template <typename Fn>
    void start (Fn&& round)
    {
        thread = std::thread ([this, round]
        {
            while (running.load())
            {
                round();
                ++rounds;
            }

            finished = true;
        });
    }

    /** Stops the thread, keeping the message loop running meanwhile (the state thread locks it).
        A thread that does not finish within the time is a hang: the run ends there. */
    void stop (const char* name, int timeoutMs = 120000)
    {
        running = false;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! finished.load())
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            if (juce::Time::getMillisecondCounter() > deadline)
            {
                std::cerr << "hang: the " << name << " thread did not finish" << std::endl;
                std::abort();
            }
        }

        thread.join();
    }

    /** Pumps the message loop until this worker has done n more rounds. */
    void waitForRounds (int n, const char* name, int timeoutMs = 120000)
    {
        const auto target = rounds.load() + n;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (rounds.load() < target)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            if (juce::Time::getMillisecondCounter() > deadline)
            {
                std::cerr << "hang: the " << name << " thread stopped making progress" << std::endl;
                std::abort();
            }
        }
    }
};

class Stress : public ::testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (Stress, AudioAutomationStateAndEditorAtOnce)
{
    const auto format = GetParam();
    const auto seconds = stressSeconds();
    juce::Random random (1216);

    auto plugin = hosting::load (format, 48000.0, maxBlock);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, maxBlock);

    const auto params = hosting::productParameters (*plugin, format);
    ASSERT_EQ (params.size(), (int) std::size (kGrids));

    const auto channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    std::atomic<int> nonFiniteBlocks { 0 }, moves { 0 }, saves { 0 }, restores { 0 };
    int editorsOpened = 0;

    // Audio: a bass line with noise, in blocks of every size, each checked for non-finite output,
    // under the instance's callback lock as a host's audio callback holds it.
    Worker audio;
    juce::AudioBuffer<float> buffer (channels, maxBlock);
    juce::Random audioRandom (1);
    juce::int64 position = 0;

    audio.start ([&]
    {
        const auto n = randomBlockSize (audioRandom);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.6f * (float) std::sin (0.0072 * (double) (position + i))
                                            + 0.1f * (audioRandom.nextFloat() - 0.5f));

        position += n;
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        juce::MidiBuffer midi;

        // As JUCE's own players do: a host restoring LV2 state that is not declared thread-safe
        // takes this lock to keep the restore out of run().
        const juce::ScopedLock lock (plugin->getCallbackLock());
        plugin->processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (block.getSample (c, i)))
                {
                    ++nonFiniteBlocks;
                    return;
                }
    });

    // Automation: any parameter to any value, as fast as a host's automation lane could.
    Worker automation;
    juce::Random automationRandom (2);

    automation.start ([&]
    {
        auto* p = params[automationRandom.nextInt (params.size())];
        p->beginChangeGesture();
        p->setValueNotifyingHost (automationRandom.nextFloat());
        p->endChangeGesture();
        ++moves;
        std::this_thread::sleep_for (std::chrono::microseconds (automationRandom.nextInt (500)));
    });

    // State: saved, and one of the saved states restored, from a thread of its own. Hosts save and
    // restore on the message thread, or with it locked, as JUCE's VST3 host does itself.
    Worker state;
    juce::Random stateRandom (3);
    std::vector<juce::MemoryBlock> saved;

    state.start ([&]
    {
        {
            const juce::MessageManagerLock lock;
            juce::MemoryBlock block;
            plugin->getStateInformation (block);
            saved.push_back (block);
            ++saves;

            if (stateRandom.nextBool())
            {
                const auto& s = saved[(size_t) stateRandom.nextInt ((int) saved.size())];
                plugin->setStateInformation (s.getData(), (int) s.getSize());
                ++restores;
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (stateRandom.nextInt (30)));
    });

    // The message thread: the editor opened and closed (VST3; JUCE's LV2 host cannot show one
    // without a display) while the message loop runs.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50 + random.nextInt (250));

        if (format == Format::vst3)
        {
            if (editor != nullptr)
                editor.reset();
            else if ((editor.reset (plugin->createEditorIfNeeded()), editor != nullptr))
                ++editorsOpened;
        }
    }

    editor.reset();
    automation.stop ("automation");
    state.stop ("state");

    // The end: while the audio runs, restore a state made elsewhere (random values on each
    // parameter's grid), then automate a few parameters. Waiting for audio blocks between the
    // steps lets the host deliver what it queued, as it does in a session.
    audio.waitForRounds (8, "audio");

    std::vector<float> expected;
    juce::MemoryBlock lastRestore;
    {
        auto donor = hosting::load (format, 48000.0, maxBlock);
        ASSERT_NE (donor, nullptr);

        for (int i = 0; i < (int) std::size (kGrids); ++i)
            hosting::setParameter (*donor, format, i, randomText (kGrids[i], random));

        hosting::settle (*donor);
        donor->getStateInformation (lastRestore);
        expected = normalisedValues (*donor, format);
        donor->releaseResources();
    }

    {
        const juce::MessageManagerLock lock;
        plugin->setStateInformation (lastRestore.getData(), (int) lastRestore.getSize());
    }

    audio.waitForRounds (8, "audio");
    std::vector<int> automated;

    for (int i = 0; i < (int) std::size (kGrids); ++i)
    {
        if (random.nextBool())
            continue;

        auto* p = params[i];
        const auto value = p->getValueForText (randomText (kGrids[i], random));
        p->beginChangeGesture();
        p->setValueNotifyingHost (value);
        p->endChangeGesture();
        expected[(size_t) i] = value;
        automated.push_back (i);
    }

    audio.waitForRounds (8, "audio");
    juce::MemoryBlock last;
    plugin->getStateInformation (last);
    const auto live = normalisedValues (*plugin, format);

    audio.stop ("audio");
    plugin->releaseResources();

    std::cout << "[ stress " << hosting::name (format) << " ] " << seconds << " s: " << audio.rounds.load() << " blocks, "
              << moves.load() << " parameter moves, " << saves.load() << " saves, " << restores.load() << " restores, "
              << editorsOpened << " editors opened, " << nonFiniteBlocks.load() << " blocks with non-finite output, "
              << automated.size() << " parameters automated at the end" << std::endl;

    EXPECT_EQ (nonFiniteBlocks.load(), 0);
    EXPECT_GT (audio.rounds.load(), 20);
    EXPECT_GT (moves.load(), 20);
    EXPECT_GT (restores.load(), 2);

    if (format == Format::vst3)
        EXPECT_GT (editorsOpened, 2);

    const auto restored = valuesIn (last, format);
    ASSERT_EQ (restored.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto what = juce::String (hosting::productIds[i])
                          + (std::find (automated.begin(), automated.end(), (int) i) != automated.end() ? " (automated)" : " (restored)");
        auto& param = *params[(int) i];
        EXPECT_EQ (onGrid (param, i, live[i]), onGrid (param, i, expected[i])) << what << ", in the running instance";
        EXPECT_EQ (onGrid (param, i, restored[i]), onGrid (param, i, expected[i])) << what << ", in the state saved at the end";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, Stress, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosting::name (info.param)); });
