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
} // namespace lumbra
