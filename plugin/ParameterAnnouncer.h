#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Tells an LV2 host the value of every parameter: once after the plug-in is created and again
    after every state restore.

    An LV2 host learns parameter values only from the patch:Set messages the plug-in sends, and
    JUCE's LV2 wrapper sends one only for a parameter that announced a change. A parameter still at
    its default, or restored to the value it already had, never announces one, so hosts showed 0 for
    it. The announcement runs on the message thread, after the wrapper has started listening; the
    wrapper then sends every current value with the next block. Other formats read the values
    themselves and would take an announcement for a user's edit, so it is made for LV2 only. */
class ParameterAnnouncer final : private juce::AsyncUpdater,
                                 private juce::ValueTree::Listener
{
public:
    /** Announces through the processor's parameters; `state` is the tree that a restore replaces. */
    ParameterAnnouncer (juce::AudioProcessor& processor, juce::ValueTree& state);
    ~ParameterAnnouncer() override;

    /** Whether this processor's host is told the values (only an LV2 host needs it). */
    bool isActive() const noexcept { return active; }

private:
    void handleAsyncUpdate() override;
    void valueTreeRedirected (juce::ValueTree&) override;

    juce::AudioProcessor& processor;
    juce::ValueTree& state;
    const bool active;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAnnouncer)
};
