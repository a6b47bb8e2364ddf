#include "plugin/dsp/Enhancer.h"

namespace lumbra
{
void designEnhancerChannel (EnhancerChannel ch, float f, double sampleRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto rate = (float) sampleRate;

    ch.band.coefficients = Coefficients::makeBandPass (sampleRate, f, 0.8f);

    const auto low = Coefficients::makeLowPass (sampleRate, 1.3f * f, 0.7071f);
    ch.low1.coefficients = low;
    ch.low2.coefficients = low;

    const auto high = Coefficients::makeHighPass (sampleRate, 1.6f * f, 0.7071f);
    ch.high1.coefficients = high;
    ch.high2.coefficients = high;

    const auto top = Coefficients::makeLowPass (sampleRate, juce::jmin (4.0f * f, 0.45f * rate), 0.7071f);
    ch.top1.coefficients = top;
    ch.top2.coefficients = top;
}

namespace
{
/** shapeSample over a block, with the envelope kept in a register. */
void shape (float* u, float& envelope, int numSamples, const EnhancerSettings& s) noexcept
{
    auto env = envelope;

    for (int i = 0; i < numSamples; ++i)
        u[i] = shapeSample (u[i], env, s);

    envelope = env;
}
} // namespace

float enhanceStereo (EnhancerChannel l, EnhancerChannel r, const float* dryL, const float* dryR, float* eL, float* eR,
                     int numSamples, const EnhancerSettings& s) noexcept
{
    std::copy (dryL, dryL + numSamples, eL);
    std::copy (dryR, dryR + numSamples, eR);

    runFilters ({ { l.band, eL }, { r.band, eR }, { l.low1, eL }, { r.low1, eR }, { l.low2, eL }, { r.low2, eR } }, numSamples);
    shape (eL, l.env, numSamples, s);
    shape (eR, r.env, numSamples, s);
    runFilters ({ { l.high1, eL }, { r.high1, eR }, { l.high2, eL }, { r.high2, eR },
                  { l.top1, eL }, { r.top1, eR }, { l.top2, eL }, { r.top2, eR } }, numSamples);

    auto peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        eL[i] = eL[i] * s.amount * 0.7f;
        eR[i] = eR[i] * s.amount * 0.7f;
        peak = juce::jmax (peak, std::abs (eL[i]), std::abs (eR[i]));
    }

    return peak;
}
} // namespace lumbra
