#include "plugin/dsp/Crossover.h"

namespace lumbra
{
void designIirCrossover (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                         float cutoffHz, double sampleRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    for (size_t c = 0; c < 2; ++c)
    {
        const auto low = Coefficients::makeLowPass (sampleRate, cutoffHz, 0.7071f);
        const auto high = Coefficients::makeHighPass (sampleRate, cutoffHz, 0.7071f);
        low1[c].coefficients = low;
        low2[c].coefficients = low;
        high1[c].coefficients = high;
        high2[c].coefficients = high;
    }
}
} // namespace lumbra
