#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace lumbra
{
/** Level-matched compare: a trim on the processed signal that brings its loudness to the loudness of
    the bypassed signal, so Bypass, A/B and presets are heard at equal loudness and judged by their
    sound rather than by being louder.

    While Match is on, both signals are measured as short-term loudness (K-weighted, over the last
    three seconds, moving in steps of 100 ms); the processor measures nothing while it is off. The
    trim takes up the first estimate, made from a second of signal, quickly (a level step the user
    asked for with the switch), then follows the material at no more than 1 dB per second, slowly
    enough not to pump.
    While either signal is near silence the trim holds. Switched off, the trim returns to 0 dB quickly
    and the output is then untouched, bit for bit.

    Allocates nothing; prepare sizes everything. */
class LoudnessMatch
{
public:
    static constexpr double windowSeconds = 3.0;       // short-term loudness
    static constexpr double stepSeconds = 0.1;         // the window moves in steps this long
    static constexpr double firstEstimateSeconds = 1.0; // the least signal an estimate is made from
    static constexpr float followDbPerSecond = 1.0f;   // following the material: never faster
    static constexpr float takeUpDbPerSecond = 40.0f;  // taking up the first estimate, letting go when off
    static constexpr float maxTrimDb = 24.0f;
    static constexpr double silenceLufs = -70.0;       // below this a signal is not measured

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Adds a piece of the processed signal (before any trim) and of the bypassed signal, each one or
        two channels, to the loudness measurements. */
    void measure (const float* const* processed, const float* const* bypassed, int numChannels, int numSamples) noexcept;

    /** Trims the processed signal in place; with `on` false the trim returns to 0 dB. */
    void apply (float* const* channels, int numChannels, int numSamples, bool on) noexcept;

    /** Off and back at 0 dB: apply would change nothing. */
    bool isIdle (bool on) const noexcept { return ! on && trimDb == 0.0; }

    float currentTrimDb() const noexcept { return (float) trimDb; }

    /** The trim the measurements ask for now, in dB, and whether they ask for any (enough signal). */
    float targetTrimDb() const noexcept { return target; }
    bool hasEstimate() const noexcept { return estimated; }

    /** The short-term loudness of the last window, LUFS; -inf before any signal. */
    double processedLufs() const noexcept;
    double bypassedLufs() const noexcept;

private:
    static constexpr int maxSteps = 30; // windowSeconds / stepSeconds

    /** The K-weighting of a loudness meter: a high shelf of +4 dB above 1.5 kHz (the head's effect)
        and a high-pass at 38 Hz, two second-order sections for each of two channels. */
    struct KWeighting
    {
        struct Section
        {
            double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        };

        Section shelf, highPass;
        std::array<std::array<double, 4>, 2> state {}; // per channel: both sections' two states

        void design (double sampleRate) noexcept;
        void reset() noexcept { state = {}; }
        /** Sum of the squares of the weighted samples. */
        double sumOfSquares (const float* x, int channel, int numSamples) noexcept;
    };

    struct Meter
    {
        KWeighting weighting;
        std::array<double, maxSteps> steps {};
        double running = 0.0; // the current step's sum so far
        double windowSum = 0.0;

        void reset() noexcept;
        double meanSquare (int filled, int stepLength) const noexcept;
    };

    void endStep() noexcept;
    void updateTarget() noexcept;

    Meter processed, bypassed;
    int stepLength = 4800, stepPosition = 0, stepIndex = 0, stepsFilled = 0;
    int measuredChannels = 1;
    double trimDb = 0.0; // summed a sample at a time, so in double: no drift from the promised rate
    float target = 0.0f;
    bool estimated = false, takenUp = false, wasOn = false;
    double followStep = 0.0, takeUpStep = 0.0; // dB per sample
};
} // namespace lumbra
