#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Hands the latency a processor settles on to its host.

    The audio thread decides when the latency changes (where a Phase switch's fade-out ends), but
    telling a VST3 host there costs an allocation and a message posted from the audio thread, and
    hosts may act on it at once. So for VST3 the audio thread only stores the new value and a timer
    on the message thread reports it; the host hears of it at most one timer period later, outside
    any call the host is making into the plug-in. The LV2 wrapper reads the value in its own run
    call on the audio thread, and offline tools read it between blocks, so everywhere else the value
    is reported where it changes. */
class LatencyHandover final : private juce::Timer
{
public:
    LatencyHandover (juce::AudioProcessor& p, std::atomic<int>& latest)
        : processor (p), latestSamples (latest), deferred (p.wrapperType == juce::AudioProcessor::wrapperType_VST3)
    {
        if (deferred)
            startTimer (periodMs);
    }

    ~LatencyHandover() override { stopTimer(); }

    /** From the audio thread: wait-free, allocates nothing where the value is deferred. */
    void changeFromAudioThread (int samples)
    {
        latestSamples.store (samples);

        if (! deferred)
            processor.setLatencySamples (samples);
    }

    /** From the message thread, or before audio runs (construction, prepareToPlay): at once. */
    void changeNow (int samples)
    {
        latestSamples.store (samples);
        reportedSamples.store (samples);
        processor.setLatencySamples (samples);
    }

private:
    static constexpr int periodMs = 10;

    // Compares with what it reported itself, never reading the framework's plain int, which the
    // host's threads may be writing through prepareToPlay.
    void timerCallback() override
    {
        const auto samples = latestSamples.load();

        if (samples != reportedSamples.exchange (samples))
            processor.setLatencySamples (samples);
    }

    juce::AudioProcessor& processor;
    std::atomic<int>& latestSamples;
    std::atomic<int> reportedSamples { 0 };
    const bool deferred;
};
