#include "DemoSignal.h"

#include <cmath>

namespace lumbra
{
namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

    // Band-limited-ish sawtooth: a handful of partials is all a bass line needs.
    double saw (double phase, double hz, double rate)
    {
        double value = 0.0;

        for (int k = 1; k <= 12 && k * hz < 0.45 * rate; ++k)
            value += std::sin (phase * k) / k;

        return value * (2.0 / juce::MathConstants<double>::pi);
    }
} // namespace

juce::AudioBuffer<float> makeDemoSignal()
{
    const double rate = demoSampleRate;
    const double beat = 0.5; // 120 bpm
    const int numSamples = (int) (8.0 * rate);

    // Sixteen bass notes, one per beat: E1 G1 A1 ... with a fall back to the root.
    const int notes[] = { 28, 28, 31, 33, 28, 28, 35, 33, 26, 26, 31, 33, 28, 40, 35, 31 };

    juce::AudioBuffer<float> out (2, numSamples);
    out.clear();

    double phaseL = 0.0, phaseR = 0.0, lowState = 0.0, lowStateR = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const int step = juce::jlimit (0, 15, (int) (t / beat));
        const double inNote = t - step * beat;
        const double hz = midiToHz (notes[step]);

        // Bass: pluck envelope, darkened by a one-pole low-pass; the right side is detuned a little.
        phaseL += twoPi * hz / rate;
        phaseR += twoPi * hz * 1.003 / rate;
        const double env = std::exp (-inNote * 3.0) * (1.0 - std::exp (-inNote * 400.0));
        const double coeff = std::exp (-twoPi * 220.0 / rate);
        lowState = coeff * lowState + (1.0 - coeff) * saw (phaseL, hz, rate);
        lowStateR = coeff * lowStateR + (1.0 - coeff) * saw (phaseR, hz, rate);

        // Kick on every beat: a sine falling from 135 to 45 Hz, with a short click.
        const double kickPhase = twoPi * (45.0 * inNote + 90.0 * (1.0 - std::exp (-inNote * 30.0)) / 30.0);
        const double kick = std::sin (kickPhase) * std::exp (-inNote * 9.0)
                            + 0.3 * std::exp (-inNote * 900.0) * std::sin (twoPi * 1800.0 * inNote);

        out.setSample (0, i, (float) (0.8 * lowState * env + 0.9 * kick));
        out.setSample (1, i, (float) (0.8 * lowStateR * env + 0.9 * kick));
    }

    const auto peak = out.getMagnitude (0, numSamples);
    out.applyGain (juce::Decibels::decibelsToGain (-3.0f) / peak);
    return out;
}
} // namespace lumbra
