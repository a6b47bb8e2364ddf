#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace bench
{
/** Ten seconds (or any length) of a bass line over some noise: enough low end for the compressor
    and enhancer to work, enough top for the crossover to split. */
inline juce::AudioBuffer<float> makeSignal (double rate, double seconds)
{
    const auto n = (int) (rate * seconds);
    juce::AudioBuffer<float> b (2, n);
    juce::Random random (1234);

    for (int i = 0; i < n; ++i)
    {
        const auto t = i / rate;
        const auto note = 41.2 * std::pow (2.0, (double) ((int) (t * 2.0) % 4) / 12.0 * 5.0);
        const auto bass = 0.5 * std::sin (juce::MathConstants<double>::twoPi * note * t);

        for (int c = 0; c < 2; ++c)
            b.setSample (c, i, (float) bass + 0.05f * (random.nextFloat() * 2.0f - 1.0f));
    }

    return b;
}

inline double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

/** CPU time of the calling thread: on a machine shared with other work, wall-clock time would
    count the time other processes held the core. */
inline double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** Feeds the whole signal through a processor in blocks, copying each block in as a host does;
    returns the CPU seconds spent inside processBlock. */
inline double timeRun (juce::AudioProcessor& p, const juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::AudioBuffer<float> block (juce::jmax (2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    double spent = 0.0;

    for (int pos = 0; pos + blockSize <= signal.getNumSamples(); pos += blockSize)
    {
        block.clear();

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, signal, c, pos, blockSize);

        const auto start = threadSeconds();
        p.processBlock (block, midi);
        spent += threadSeconds() - start;
        midi.clear();
    }

    return spent;
}
} // namespace bench
