#pragma once

#include "Options.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class LumbraProcessor;

namespace lumbra
{
/** Sets one parameter from text in real units ("-24", "-24 dB", "120Hz", "50%") or, for a
    choice, from one of its entries ("Zero Latency"). Throws RenderError naming the problem. */
void setParameterFromText (juce::AudioProcessor&, const juce::String& id, const juce::String& text);

/** Loads a state file saved by a host or by --save-state. Throws RenderError when the file cannot
    be read or holds no MV Lumbra state. */
void loadStateFile (LumbraProcessor&, const juce::File&);

struct Levels
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    juce::int64 samples = 0;

    void add (const juce::AudioBuffer<float>&, int start, int num);
    float peakDb() const;
    float rmsDb() const;
};

struct RenderResult
{
    juce::AudioBuffer<float> audio;
    int latency = 0;
    Levels in, out;
};

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool compensate = false;
    std::function<void (float done)> progress;  // 0..1, called now and then
    std::function<void()> afterBlock;          // called after every processed block
};

/** Renders a whole buffer offline through a processor, as a host's bounce does: prepares it for
    the buffer's channel count, sample rate and block size, then feeds it block by block.
    With compensate the reported latency is dropped and the tail rendered, so the output lines up
    with the input and has the same length. */
RenderResult renderOffline (juce::AudioProcessor&, const juce::AudioBuffer<float>& input, const RenderSettings&);
} // namespace lumbra
