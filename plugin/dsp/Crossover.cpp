#include "plugin/dsp/Crossover.h"

namespace lumbra
{
void designIirCrossover (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                         float cutoffHz, double sampleRate)
{
    const auto lowPass = [cutoffHz, sampleRate] (auto zero)
    {
        using T = decltype (zero);
        return juce::dsp::IIR::ArrayCoefficients<T>::makeLowPass (sampleRate, (T) cutoffHz, (T) 0.7071);
    };

    const auto highPass = [cutoffHz, sampleRate] (auto zero)
    {
        using T = decltype (zero);
        return juce::dsp::IIR::ArrayCoefficients<T>::makeHighPass (sampleRate, (T) cutoffHz, (T) 0.7071);
    };

    setDesigns ({ low1[0], low1[1], low2[0], low2[1] }, sampleRate, lowPass);
    setDesigns ({ high1[0], high1[1], high2[0], high2[1] }, sampleRate, highPass);
}

namespace
{
/** Lanes low1, low2, high1, high2: the first section of each band takes the input sample, the
    second the first one's output of the step before. */
struct SplitNetwork
{
    static constexpr int skew = 1;
    static SectionLanes::Mask delays() noexcept { return SectionLanes::Mask { 0, 1, 0, 1 }; }

    static SectionLanes::Vec feed (SectionLanes::Vec y, float x) noexcept
    {
        return __builtin_shufflevector (y, SectionLanes::Vec { x, 0.0f, 0.0f, 0.0f }, 4, 0, 4, 2);
    }

    template <bool atEdge>
    void emit (SectionLanes::Vec yL, SectionLanes::Vec yR, int t, int numSamples) noexcept
    {
        if (atEdge && (t < 1 || t > numSamples))
            return;

        lowL[t - 1] = yL[1];
        highL[t - 1] = yL[3];
        lowR[t - 1] = yR[1];
        highR[t - 1] = yR[3];
    }

    float* lowL;
    float* lowR;
    float* highL;
    float* highR;
};
} // namespace

void splitIirBlock (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                    float* lowL, float* lowR, float* highL, float* highR, int numSamples) noexcept
{
    if (low1[0].isDoublePrecision())
    {
        std::copy (lowL, lowL + numSamples, highL);
        std::copy (lowR, lowR + numSamples, highR);
        runFilters ({ { low1[0], lowL }, { low1[1], lowR }, { high1[0], highL }, { high1[1], highR },
                      { low2[0], lowL }, { low2[1], lowR }, { high2[0], highL }, { high2[1], highR } },
                    numSamples);
        return;
    }

    SectionLanes left ({ &low1[0], &low2[0], &high1[0], &high2[0] });
    SectionLanes right ({ &low1[1], &low2[1], &high1[1], &high2[1] });
    SplitNetwork network { lowL, lowR, highL, highR };
    runPipelined (left, right, network, lowL, lowR, numSamples);
}
} // namespace lumbra
