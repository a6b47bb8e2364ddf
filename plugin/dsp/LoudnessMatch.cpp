/*
 * Weighs the processed and the bypassed signal as a loudness meter does and trims the processed
 * one towards equal loudness. The measure method filters both into running sums; endStep files
 * each full step in a ring, and updateTarget turns the ratio of the two windows into a target in
 * dB, to which apply ramps trimDb. Both meters share one step position, index and fill count, so
 * their windows cover the same time. Call prepare first: it sets the filters, step length and ramp
 * rates.
 */
#include "plugin/dsp/LoudnessMatch.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

namespace lumbra
{
void LoudnessMatch::KWeighting::design (double sampleRate) noexcept
{
    // The two filters of a loudness meter, designed anew for the rate from their analogue
    // prototypes, so 44.1 kHz and 192 kHz weigh the same frequencies the same.
    {
        const auto f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const auto k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
        const auto vh = std::pow (10.0, gainDb / 20.0);
        const auto vb = std::pow (vh, 0.4996667741545416);
        const auto a0 = 1.0 + k / q + k * k;
        // The gain is 1 at DC and vh, about 1.585, at half the sample rate. Dividing by a0 here
        // lets sumOfSquares run without it.
        shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                  2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const auto f0 = 38.13547087602444, q = 0.5003270373238773;
        const auto k = std::tan (juce::MathConstants<double>::pi * f0 / sampleRate);
        const auto a0 = 1.0 + k / q + k * k;
        // The numerator is left undivided, so the gain at the top of the band is a0, about 1.005
        // at 48 kHz.
        highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    reset();
}

double LoudnessMatch::KWeighting::sumOfSquares (const float* x, int channel, int numSamples) noexcept
{
    auto& s = state[(size_t) channel];
    auto sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto in = (double) x[i];
        const auto y1 = shelf.b0 * in + s[0];
        // Transposed direct form II: s[0] takes the old s[1], so it must be updated first.
        s[0] = shelf.b1 * in - shelf.a1 * y1 + s[1];
        s[1] = shelf.b2 * in - shelf.a2 * y1;

        const auto y2 = highPass.b0 * y1 + s[2];
        s[2] = highPass.b1 * y1 - highPass.a1 * y2 + s[3];
        s[3] = highPass.b2 * y1 - highPass.a2 * y2;

        sum += y2 * y2;
    }

    return sum;
}

void LoudnessMatch::Meter::reset() noexcept
{
    weighting.reset();
    steps = {};
    running = 0.0;
    windowSum = 0.0;
}

double LoudnessMatch::Meter::meanSquare (int filled, int length) const noexcept
{
    // Divides by samples per channel, not by channels, so the same signal on two channels reads 3
    // dB above one.
    return filled > 0 ? windowSum / ((double) filled * (double) length) : 0.0;
}

void LoudnessMatch::prepare (double sampleRate) noexcept
{
    // 4410 samples at 44.1 kHz. With a length of 0 the loop in measure would never advance, hence
    // the floor of 1.
    stepLength = juce::jmax (1, (int) std::lround (stepSeconds * sampleRate));
    processed.weighting.design (sampleRate);
    bypassed.weighting.design (sampleRate);
    followStep = followDbPerSecond / sampleRate;
    takeUpStep = takeUpDbPerSecond / sampleRate;
    reset();
}

void LoudnessMatch::reset() noexcept
{
    // A new stream is other material: nothing measured before counts, and the trim starts again.
    processed.reset();
    bypassed.reset();
    stepPosition = stepIndex = stepsFilled = 0;
    trimDb = 0.0;
    target = 0.0f;
    estimated = takenUp = false;
}

void LoudnessMatch::measure (const float* const* processedSignal, const float* const* bypassedSignal, int numChannels,
                             int numSamples) noexcept
{
    numChannels = juce::jlimit (1, 2, numChannels);

    // One channel and two are different loudnesses of the same signal: a change starts again.
    if (numChannels != measuredChannels)
    {
        measuredChannels = numChannels;
        processed.reset();
        bypassed.reset();
        stepPosition = stepIndex = stepsFilled = 0;
        // trimDb stays, and without an estimate apply holds it, so the gain does not jump.
        estimated = false;
    }

    for (int done = 0; done < numSamples;)
    {
        // A block may cross a step's end: 512 samples at position 4600 of 4800 split into 200 and
        // 312.
        const auto length = juce::jmin (numSamples - done, stepLength - stepPosition);

        for (int c = 0; c < numChannels; ++c)
        {
            processed.running += processed.weighting.sumOfSquares (processedSignal[c] + done, c, length);
            bypassed.running += bypassed.weighting.sumOfSquares (bypassedSignal[c] + done, c, length);
        }

        done += length;
        stepPosition += length;

        if (stepPosition == stepLength)
            endStep();
    }
}

void LoudnessMatch::endStep() noexcept
{
    for (auto* meter : { &processed, &bypassed })
    {
        meter->steps[(size_t) stepIndex] = meter->running;
        meter->running = 0.0;
        // Summed afresh, so rounding errors do not build up as they would by adding and
        // subtracting steps.
        meter->windowSum = 0.0;

        for (auto s : meter->steps)
            meter->windowSum += s;
    }

    stepIndex = (stepIndex + 1) % maxSteps;
    stepsFilled = juce::jmin (maxSteps, stepsFilled + 1);
    stepPosition = 0;
    updateTarget();
}

void LoudnessMatch::updateTarget() noexcept
{
    // The LUFS formula solved for the mean square: -70 LUFS gives about 1.17e-7.
    const auto silence = std::pow (10.0, (silenceLufs + 0.691) / 10.0);
    const auto wet = processed.meanSquare (stepsFilled, stepLength);
    const auto dry = bypassed.meanSquare (stepsFilled, stepLength);
    const auto enough = (double) stepsFilled * stepSeconds >= firstEstimateSeconds - 1.0e-9;

    // Near silence (a pause, the processed signal soloed away) the difference means nothing: the
    // trim holds where it is.
    estimated = enough && wet > silence && dry > silence;

    // A processed mean square four times the bypassed one gives -6.02 dB.
    if (estimated)
        target = juce::jlimit (-maxTrimDb, maxTrimDb, (float) (10.0 * std::log10 (dry / wet)));
}

void LoudnessMatch::apply (float* const* channels, int numChannels, int numSamples, bool on) noexcept
{
    // Switched on: the estimate is taken up quickly once; the material is then followed slowly.
    if (on && ! wasOn)
        takenUp = false;

    // Stored before the early return; otherwise switching off at 0 dB would go unrecorded and the
    // next switch-on would be missed.
    wasOn = on;

    if (isIdle (on))
        return;

    const auto goal = on ? (estimated ? (double) target : trimDb) : 0.0;
    const auto step = on && takenUp ? followStep : takeUpStep;
    const auto ln10Over20 = std::log (10.0) / 20.0;

    if (trimDb == goal)
    {
        // Equal loudness may need no ramp at all, so the take-up is also marked done here.
        takenUp = takenUp || (on && estimated);
        const auto gain = (float) std::exp (trimDb * ln10Over20);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // The clamp lands exactly on goal, which the equality tests here and in isIdle rely on.
        trimDb = trimDb < goal ? juce::jmin (goal, trimDb + step) : juce::jmax (goal, trimDb - step);
        const auto gain = (float) std::exp (trimDb * ln10Over20);

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= gain;
    }

    if (trimDb == goal && on && estimated)
        takenUp = true;
}

double LoudnessMatch::processedLufs() const noexcept
{
    // The window holds completed steps only, so the result is -inf until the first one ends.
    const auto ms = processed.meanSquare (stepsFilled, stepLength);
    return ms > 0.0 ? -0.691 + 10.0 * std::log10 (ms) : -std::numeric_limits<double>::infinity();
}

double LoudnessMatch::bypassedLufs() const noexcept
{
    const auto ms = bypassed.meanSquare (stepsFilled, stepLength);
    return ms > 0.0 ? -0.691 + 10.0 * std::log10 (ms) : -std::numeric_limits<double>::infinity();
}
} // namespace lumbra
