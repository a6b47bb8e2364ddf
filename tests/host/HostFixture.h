#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../support/RenderTool.h"

#include <functional>
#include <memory>

namespace hosting
{
enum class Format { vst3, lv2 };

inline const char* const productIds[] { "bypass", "ctlbyp", "thr", "below", "lowgain", "punch", "enhbyp", "enhance",
                                        "enhfreq", "resbyp", "resamt", "resfreq", "resmode", "phase", "solo", "out",
                                        "ceiling" };

inline const char* name (Format f) { return f == Format::vst3 ? "VST3" : "LV2"; }

/** Loads the built MV Lumbra plug-in of one format through JUCE's hosting classes, as a DAW would. */
std::unique_ptr<juce::AudioPluginInstance> load (Format, double sampleRate = 48000.0, int blockSize = 512);

/** Loads MV Lumbra from elsewhere: a VST3 bundle's path, or for LV2 the plug-in's URI, found the
    way JUCE's LV2 host finds bundles (in ~/.lv2 and the system's LV2 folders). */
std::unique_ptr<juce::AudioPluginInstance> loadFrom (Format, const juce::String& location,
                                                     double sampleRate = 48000.0, int blockSize = 512);

/** Our parameters in host order; in LV2 without the wrapper's own "enabled" port (first there). */
juce::Array<juce::AudioProcessorParameter*> productParameters (juce::AudioPluginInstance&, Format);

/** Sets a product parameter by its position in host order to a value in real units (or a choice index). */
void setParameter (juce::AudioPluginInstance&, Format, int index, const juce::String& text);

/** The input through the plug-in in whole blocks of blockSize, each in a buffer of its own as a
    host hands them; what follows the last whole block stays as it was. `beforeBlock`, when given,
    runs before each block with the position of the block's first sample, may change settings as
    automation does, and returns true to hand that block to processBlockBypassed. */
juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance&, const juce::AudioBuffer<float>& in, int blockSize,
                                          const std::function<bool (int position)>& beforeBlock = {});

/** Lets the plug-in and its host exchange what they only exchange while running, as in a DAW: LV2
    delivers parameter changes and latency in run(), VST3 reports a latency change through the
    message loop. Prepares the instance if needed and processes a few blocks of silence. */
void settle (juce::AudioPluginInstance&);

/** The latency the host was last told, once it is `expected` or `timeoutMs` have passed. Until a
    host window gives it the host's run loop, JUCE's VST3 plug-in serves its messages on a thread
    of its own: a latency reported from the host's thread reaches that thread first, then the
    host's message loop, each hop as soon as the machine gets to it. So this waits for the value
    rather than for a time that a loaded machine may overrun. */
int latencyOnceItIs (juce::AudioPluginInstance&, int expected, int timeoutMs = 10000);

/** Loads a .vstpreset file's bytes into a hosted VST3 through the framework's preset reader; false
    when the instance is no VST3 or the reader refuses the file. */
bool loadVstPreset (juce::AudioPluginInstance&, const juce::MemoryBlock& data);
} // namespace hosting
