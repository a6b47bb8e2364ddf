// What an LV2 host is told about the parameters: every value with the first block the plug-in
// processes and again with the first block after each restore, including values that never changed,
// always on the thread that processes; other formats are told nothing.

#include "plugin/LumbraProcessor.h"
#include "Harness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace
{
/** Listens to a processor as JUCE's plug-in wrappers do: a change message per parameter. */
struct ChangeLog final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
        threads.insert (std::this_thread::get_id());
        ++messages;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void clear()
    {
        values.clear();
        threads.clear();
        messages = 0;
    }

    std::map<int, float> values;
    std::set<std::thread::id> threads;
    int messages = 0;
};

std::unique_ptr<LumbraProcessor> createFor (juce::AudioProcessor::WrapperType type)
{
    // As the wrapper's entry function does: the type applies to the next processor only.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<LumbraProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    p->prepareToPlay (48000.0, 64);
    return p;
}

void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** One block on a thread of its own, as a host's audio thread runs it; returns that thread's id. */
std::thread::id processOneBlock (LumbraProcessor& p)
{
    std::thread::id audioThread;
    std::thread audio ([&]
    {
        audioThread = std::this_thread::get_id();
        harness::process (p, signals::sine (2, 64, 60.0, 48000.0, 0.5f), 64);
    });
    audio.join();
    return audioThread;
}

void expectEveryCurrentValue (LumbraProcessor& p, const ChangeLog& log)
{
    const auto& params = p.getParameters();
    ASSERT_EQ ((int) log.values.size(), params.size());

    for (auto* param : params)
    {
        const auto found = log.values.find (param->getParameterIndex());
        ASSERT_NE (found, log.values.end()) << param->getName (64);
        EXPECT_EQ (found->second, param->getValue()) << param->getName (64);
    }
}
} // namespace

TEST (ParameterAnnouncer, AnLv2HostHearsEveryValueWithTheFirstBlockOnItsAudioThread)
{
    auto p = createFor (juce::AudioProcessor::wrapperType_LV2);

    // The wrapper starts listening only after the processor is built; its message thread runs
    // meanwhile, and nothing may reach the wrapper from there.
    ChangeLog log;
    p->addListener (&log);
    settle();
    EXPECT_EQ (log.messages, 0);

    const auto audioThread = processOneBlock (*p);
    expectEveryCurrentValue (*p, log);
    EXPECT_EQ (log.messages, 17);
    EXPECT_EQ (log.threads, std::set<std::thread::id> { audioThread });

    log.clear();
    settle();
    processOneBlock (*p);
    EXPECT_EQ (log.messages, 0); // once, not with every block

    p->removeListener (&log);
}

TEST (ParameterAnnouncer, AnLv2HostHearsEveryValueWithTheFirstBlockAfterEachRestore)
{
    auto p = createFor (juce::AudioProcessor::wrapperType_LV2);
    ChangeLog log;
    p->addListener (&log);
    processOneBlock (*p);

    // A session saved with one value moved, restored into the same instance, and then restored again
    // unchanged: the framework itself announces only the values that move, never the other fifteen.
    auto* below = p->apvts.getParameter ("below");
    below->setValueNotifyingHost (below->convertTo0to1 (120.0f));
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    below->setValueNotifyingHost (below->convertTo0to1 (90.0f));

    for (int restore = 0; restore < 2; ++restore)
    {
        SCOPED_TRACE (restore);
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        settle();
        log.clear();

        const auto audioThread = processOneBlock (*p);
        expectEveryCurrentValue (*p, log);
        EXPECT_FLOAT_EQ (below->convertFrom0to1 (log.values[below->getParameterIndex()]), 120.0f);
        EXPECT_EQ (log.threads, std::set<std::thread::id> { audioThread });

        log.clear();
        processOneBlock (*p);
        EXPECT_EQ (log.messages, 0);
    }

    p->removeListener (&log);
}

TEST (ParameterAnnouncer, OtherFormatsAreToldNothing)
{
    // A VST3 host, for one, would take an unasked-for change message for a user's edit.
    const juce::AudioProcessor::WrapperType types[] { juce::AudioProcessor::wrapperType_Undefined,
                                                      juce::AudioProcessor::wrapperType_VST3,
                                                      juce::AudioProcessor::wrapperType_Standalone };

    for (auto type : types)
    {
        SCOPED_TRACE ((int) type);
        auto p = createFor (type);
        ChangeLog log;
        p->addListener (&log);
        settle();
        processOneBlock (*p);

        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        settle();
        processOneBlock (*p);

        EXPECT_EQ (log.messages, 0);
        p->removeListener (&log);
    }
}
