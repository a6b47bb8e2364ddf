#include "plugin/dsp/Resonance.h"

#include "plugin/dsp/DesignPrecision.h"

namespace lumbra
{
namespace
{
/** The bell of the "Flat" mode, always computed in double precision. */
PreciseDesign bell (float freqHz, double gain, double sampleRate)
{
    const auto a = std::sqrt (juce::jmax (1e-15, gain));
    const auto omega = juce::MathConstants<double>::twoPi * juce::jmax (2.0, (double) freqHz) / sampleRate;
    const auto alpha = std::sin (omega) / 2.8;
    const auto cosOmega = std::cos (omega);

    return { 1.0 + alpha * a, -2.0 * cosOmega, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosOmega, 1.0 - alpha / a };
}
} // namespace

Design makeResonance (int mode, float freqHz, float amountDb, double sampleRate)
{
    const auto g = dbToGain (amountDb);

    if (mode == 1)
        return juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (sampleRate, freqHz, juce::jmax (0.7071f, g));

    const auto k = bell (freqHz, (double) g, sampleRate);
    return { (float) k[0], (float) k[1], (float) k[2], (float) k[3], (float) k[4], (float) k[5] };
}

PreciseDesign makePreciseResonance (int mode, float freqHz, float amountDb, double sampleRate)
{
    // The same -100 dB floor as dbToGain; the amount never comes near it.
    const auto g = amountDb > -100.0f ? std::pow (10.0, (double) amountDb / 20.0) : 0.0;

    if (mode == 1)
        return juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (sampleRate, (double) freqHz, juce::jmax (0.7071, g));

    return bell (freqHz, g, sampleRate);
}

void setResonance (FilterPair& filters, int mode, float freqHz, float amountDb, double sampleRate) noexcept
{
    const auto single = makeResonance (mode, freqHz, amountDb, sampleRate);
    const auto exact = makePreciseResonance (mode, freqHz, amountDb, sampleRate);
    const auto centre = mode == 1 ? (double) freqHz : juce::jmax (2.0, (double) freqHz);

    for (auto& f : filters)
    {
        if (singlePrecisionHolds (single, exact, centre, sampleRate))
            f.setDesign (single);
        else
            f.setDesign (exact);
    }
}
} // namespace lumbra
