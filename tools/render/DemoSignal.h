#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumbra
{
/** The built-in demo: about 8 seconds of synthesised 48 kHz stereo bass, a bass line
    with note changes over kick-like transients, normalised to peak at -3 dBFS. */
juce::AudioBuffer<float> makeDemoSignal();

constexpr double demoSampleRate = 48000.0;
} // namespace lumbra
