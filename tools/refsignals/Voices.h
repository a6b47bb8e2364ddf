#pragma once

// The small synthesis parts every generator of reference material is built from: filters, band-
// limited oscillators, a drum kick and rumble. All in double precision and free of random state
// outside the generator, so a signal has the same samples on every run.

#include "ReferenceSignals.h"

#include <cmath>

namespace lumbra::refsignals::voices
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double pi = juce::MathConstants<double>::pi;

inline double midiToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

inline int samplesFor (double seconds) { return (int) std::lround (seconds * sampleRate); }

/** One-pole low-pass: the gentle darkening of a cable, a cabinet or a mix bus. */
struct OnePole
{
    double coeff, state = 0.0;

    explicit OnePole (double hz) : coeff (1.0 - std::exp (-twoPi * hz / sampleRate)) {}

    double lowPass (double x) { return state += (x - state) * coeff; }
    double highPass (double x) { return x - lowPass (x); }
};

/** Second-order state-variable low-pass (topology-preserving form), swept per sample. */
struct SweptLowPass
{
    double ic1 = 0.0, ic2 = 0.0;

    double process (double x, double hz, double q)
    {
        const auto g = std::tan (pi * juce::jmin (hz, 0.45 * sampleRate) / sampleRate);
        const auto k = 1.0 / q;
        const auto a1 = 1.0 / (1.0 + g * (g + k));
        const auto a2 = g * a1;
        const auto a3 = g * a2;
        const auto v3 = x - ic2;
        const auto v1 = a1 * ic1 + a2 * v3;
        const auto v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return v2;
    }
};

/** Saw and square with polynomial band-limited steps, so low notes carry no audible aliasing. */
struct BlepOscillator
{
    double phase = 0.0;

    static double blep (double t, double dt)
    {
        if (t < dt)
        {
            t /= dt;
            return t + t - t * t - 1.0;
        }

        if (t > 1.0 - dt)
        {
            t = (t - 1.0) / dt;
            return t * t + t + t + 1.0;
        }

        return 0.0;
    }

    double next (double hz, bool square)
    {
        const auto dt = hz / sampleRate;
        double value;

        if (square)
            value = (phase < 0.5 ? 1.0 : -1.0) + blep (phase, dt) - blep (std::fmod (phase + 0.5, 1.0), dt);
        else
            value = 2.0 * phase - 1.0 - blep (phase, dt);

        phase += dt;
        phase -= std::floor (phase);
        return value;
    }
};

/** Adds a mono voice, from its first sample on, into both channels of out. */
template <typename Voice>
void addVoice (juce::AudioBuffer<float>& out, double start, double seconds, Voice&& voice)
{
    const auto first = samplesFor (start);
    const auto last = juce::jmin (out.getNumSamples(), first + samplesFor (seconds));

    for (int i = first; i < last; ++i)
    {
        const auto v = (float) voice ((i - first) / sampleRate);
        out.addSample (0, i, v);
        out.addSample (1, i, v);
    }
}

inline void normalisePeak (juce::AudioBuffer<float>& b, double peakDb)
{
    const auto peak = b.getMagnitude (0, b.getNumSamples());

    if (peak > 0.0f)
        b.applyGain ((float) (juce::Decibels::decibelsToGain (peakDb) / peak));
}

/** How a kick sounds, apart from how hard it is hit. */
struct KickTone
{
    double endHz = 50.0;    // the body's pitch once the drop is over
    double decay = 0.17;    // time constant of the body's exponential decay, seconds
    double click = 0.3;     // the noise click's level against the body
    double clickHz = 3000.0; // the click is noise above this
    double sweepHz = 110.0; // how far above endHz the pitch starts
};

/** A drum kick: a sine falling from endHz + sweepHz to endHz within tens of milliseconds, an
    exponential body decay and a short noise click on top. */
struct Kick
{
    double amp;
    KickTone tone;
    Prng noise;
    OnePole clickTone;

    Kick (double amplitude, const KickTone& t, std::uint64_t seed)
        : amp (amplitude), tone (t), noise (seed), clickTone (t.clickHz) {}

    double operator() (double t)
    {
        constexpr double drop = 0.025;
        const auto phase = twoPi * (tone.endHz * t + tone.sweepHz * drop * (1.0 - std::exp (-t / drop)));
        const auto body = std::sin (phase) * std::exp (-t / tone.decay) * juce::jmin (1.0, t / 0.0005);
        const auto click = tone.click * clickTone.highPass (noise.bipolar()) * std::exp (-t / 0.0025);
        return amp * (body + click);
    }
};

/** Noise under 25 Hz: traffic, handling and air-conditioning rumble a microphone picks up. */
struct Rumble
{
    Prng noise;
    OnePole a { 22.0 }, b { 22.0 }, dc { 8.0 };

    explicit Rumble (std::uint64_t seed) : noise (seed) {}

    double operator() (double) { return 6.0 * dc.highPass (b.lowPass (a.lowPass (noise.bipolar()))); }
};
} // namespace lumbra::refsignals::voices
