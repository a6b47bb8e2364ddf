// What an LV2 host is told about the parameters: every value once the plug-in exists and again after
// each state restore, including values that never changed; other formats are told nothing.

#include "plugin/LumbraProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
/** Listens to a processor as JUCE's plug-in wrappers do: a change message per parameter. */
struct ChangeLog final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
        ++messages;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void clear()
    {
        values.clear();
        messages = 0;
    }

    std::map<int, float> values;
    int messages = 0;
};

std::unique_ptr<LumbraProcessor> createFor (juce::AudioProcessor::WrapperType type)
{
    // As the wrapper's entry function does: the type applies to the next processor only.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<LumbraProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

void settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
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

TEST (ParameterAnnouncer, AnLv2HostHearsEveryValueOnceThePluginExists)
{
    auto p = createFor (juce::AudioProcessor::wrapperType_LV2);

    // The wrapper starts listening only after the processor is built.
    ChangeLog log;
    p->addListener (&log);
    settle();

    expectEveryCurrentValue (*p, log);
    EXPECT_EQ (log.messages, 16);

    log.clear();
    settle();
    EXPECT_EQ (log.messages, 0); // once, not on every message loop turn

    p->removeListener (&log);
}

TEST (ParameterAnnouncer, AnLv2HostHearsEveryValueAfterEachRestore)
{
    auto p = createFor (juce::AudioProcessor::wrapperType_LV2);
    ChangeLog log;
    p->addListener (&log);
    settle();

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
        log.clear();
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        settle();

        expectEveryCurrentValue (*p, log);
        EXPECT_FLOAT_EQ (below->convertFrom0to1 (log.values[below->getParameterIndex()]), 120.0f);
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

        juce::MemoryBlock saved;
        p->getStateInformation (saved);
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        settle();

        EXPECT_EQ (log.messages, 0);
        p->removeListener (&log);
    }
}
