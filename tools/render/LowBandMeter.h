#pragma once

#include <juce_dsp/juce_dsp.h>

#include <functional>
#include <vector>

namespace lumbra
{
/** The low band of one signal: what a 4th-order Linkwitz-Riley low-pass (two cascaded 2nd-order
    Butterworth low-passes per channel) passes at the crossover frequency. Sums its energy against
    the whole signal's and reports its RMS level over every tick of tickLength samples. Allocates
    in its constructor only. */
class LowBandMeter
{
public:
    /** Called with the tick's index from 0 and its level in dB, floored at floorDb. */
    using TickHandler = std::function<void (juce::int64 tick, float levelDb)>;

    LowBandMeter (double sampleRate, int numChannels, float crossoverHz, int tickLength, TickHandler onTick);

    /** Finite samples only. */
    void add (const float* const* channels, int num) noexcept;

    /** Reports a last, partly filled tick; call once after the last add. */
    void flush();

    /** The low band's share of the energy, 0..1; 0 for silence. */
    double lowShare() const noexcept;

    /** Frequencies above 0.45 of the rate are pulled down to it, for the filters to stay stable. */
    static float usableCrossover (double sampleRate, float crossoverHz) noexcept;

    static constexpr float floorDb = -120.0f;

private:
    // Designed and run in double precision: single-precision sections drift from the intended
    // response when the crossover is a small fraction of the rate (30 Hz at 768 kHz).
    using Filter = juce::dsp::IIR::Filter<double>;

    struct Channel
    {
        Filter first, second;
    };

    void endTick();

    std::vector<Channel> channels;
    int tickLength;
    TickHandler onTick;

    double lowEnergy = 0.0, totalEnergy = 0.0;
    double tickEnergy = 0.0;
    int tickFill = 0;
    juce::int64 tickIndex = 0;
};
} // namespace lumbra
