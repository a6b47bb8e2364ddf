#include "LowBandMeter.h"

namespace lumbra
{
LowBandMeter::LowBandMeter (double sampleRate, int numChannels, float crossoverHz, int ticks, TickHandler handler)
    : channels ((size_t) juce::jmax (1, numChannels)),
      tickLength (juce::jmax (1, ticks)),
      onTick (std::move (handler))
{
    const auto coefficients = juce::dsp::IIR::Coefficients<double>::makeLowPass (sampleRate, (double) usableCrossover (sampleRate, crossoverHz));

    for (auto& c : channels)
    {
        c.first.coefficients = coefficients;
        c.second.coefficients = coefficients;
    }
}

float LowBandMeter::usableCrossover (double sampleRate, float crossoverHz) noexcept
{
    const auto highest = (float) (0.45 * sampleRate);
    return std::isfinite (crossoverHz) ? juce::jlimit (juce::jmin (1.0f, highest), highest, crossoverHz) : highest;
}

void LowBandMeter::add (const float* const* in, int num) noexcept
{
    const auto numChannels = (int) channels.size();

    for (int i = 0; i < num; ++i)
    {
        double low = 0.0;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = (double) in[c][i];
            auto& ch = channels[(size_t) c];
            const auto y = ch.second.processSample (ch.first.processSample (x));
            low += y * y;
            totalEnergy += x * x;
        }

        lowEnergy += low;
        tickEnergy += low;

        if (++tickFill == tickLength)
            endTick();
    }
}

void LowBandMeter::flush()
{
    if (tickFill > 0)
        endTick();
}

void LowBandMeter::endTick()
{
    const auto meanSquare = tickEnergy / ((double) tickFill * (double) channels.size());
    const auto db = meanSquare > 0.0 ? (float) (10.0 * std::log10 (meanSquare)) : floorDb;

    if (onTick != nullptr)
        onTick (tickIndex, juce::jmax (floorDb, db));

    ++tickIndex;
    tickEnergy = 0.0;
    tickFill = 0;
}

double LowBandMeter::lowShare() const noexcept
{
    return totalEnergy > 0.0 ? juce::jlimit (0.0, 1.0, lowEnergy / totalEnergy) : 0.0;
}
} // namespace lumbra
