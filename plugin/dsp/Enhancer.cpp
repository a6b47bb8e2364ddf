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

float enhanceBlock (EnhancerChannel ch, const float* dry, float* e, int numSamples, const EnhancerSettings& s) noexcept
{
    std::copy (dry, dry + numSamples, e);

    for (auto* f : { &ch.band, &ch.low1, &ch.low2 })
        runFilter (*f, e, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto u = e[i];
        const auto a = std::abs (u);
        const auto k = a > ch.env ? s.aEnvAttack : s.aEnvRelease;
        ch.env = ch.env + (a - ch.env) * (1.0f - k);

        const auto v = juce::jlimit (-1.0f, 1.0f, u / (ch.env + 1e-6f));
        e[i] = chebyshevShape (v, ch.env);
    }

    for (auto* f : { &ch.high1, &ch.high2, &ch.top1, &ch.top2 })
        runFilter (*f, e, numSamples);

    float peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        e[i] = e[i] * s.amount * 0.7f;
        peak = juce::jmax (peak, std::abs (e[i]));
    }

    return peak;
}
} // namespace lumbra
