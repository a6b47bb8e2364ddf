#include "plugin/dsp/Crossover.h"

#include "plugin/dsp/DesignPrecision.h"

namespace lumbra
{
namespace
{
/** How far the two bands' sum may stray from flat and still run in single precision: half the
    0.02 dB the sum is held to. The sum is the finer test: two sections that each hold their
    design can still leave it bumped where the bands cross. */
constexpr double sumToleranceDb = 0.01;

/** Whether the single-precision sections hold their designs and their bands still sum flat, from
    a quarter of the cutoff to four times it, where the bands overlap. */
bool singlePrecisionSplits (const Design& low, const Design& high, const PreciseDesign& exactLow, const PreciseDesign& exactHigh,
                            double cutoffHz, double sampleRate) noexcept
{
    if (! singlePrecisionHolds (low, exactLow, cutoffHz, sampleRate) || ! singlePrecisionHolds (high, exactHigh, cutoffHz, sampleRate))
        return false;

    for (int k = -8; k <= 8; ++k)
    {
        const auto f = cutoffHz * std::exp2 (0.25 * k);

        if (f >= 0.5 * sampleRate)
            break;

        const auto l = designResponse (low, f, sampleRate), h = designResponse (high, f, sampleRate);

        if (std::abs (20.0 * std::log10 (std::abs (l * l + h * h))) > sumToleranceDb)
            return false;
    }

    return true;
}
} // namespace

void designIirCrossover (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                         float cutoffHz, double sampleRate)
{
    using juce::dsp::IIR::ArrayCoefficients;

    const auto low = ArrayCoefficients<float>::makeLowPass (sampleRate, cutoffHz, 0.7071f);
    const auto high = ArrayCoefficients<float>::makeHighPass (sampleRate, cutoffHz, 0.7071f);
    const auto exactLow = ArrayCoefficients<double>::makeLowPass (sampleRate, (double) cutoffHz, 0.7071);
    const auto exactHigh = ArrayCoefficients<double>::makeHighPass (sampleRate, (double) cutoffHz, 0.7071);

    // Both bands in one precision, so they stay each other's complement.
    const auto write = [&] (const auto& lowDesign, const auto& highDesign)
    {
        for (auto* pair : { &low1, &low2 })
            for (auto& f : *pair)
                f.setDesign (lowDesign);

        for (auto* pair : { &high1, &high2 })
            for (auto& f : *pair)
                f.setDesign (highDesign);
    };

    if (singlePrecisionSplits (low, high, exactLow, exactHigh, (double) cutoffHz, sampleRate))
        write (low, high);
    else
        write (exactLow, exactHigh);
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
/** The split in double precision: each section of the left and the right channel together in
    one register, the second section of a band taking the first one's output of the same sample. */
void splitInPairs (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                   float* lowL, float* lowR, float* highL, float* highR, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    using Vec = SectionPair::Vec;
    SectionPair l1 ({ &low1[0], &low1[1] }), l2 ({ &low2[0], &low2[1] });
    SectionPair h1 ({ &high1[0], &high1[1] }), h2 ({ &high2[0], &high2[1] });

    // The second sections run a sample behind the first, so the two recursions of a step do not
    // wait on each other; each takes what the first made a step before, so the bits are unchanged.
    Vec x { lowL[0], lowR[0] };
    auto low = SectionPair::handOn (l1.step (x));
    auto high = SectionPair::handOn (h1.step (x));

    const auto finish = [&] (int i) noexcept
    {
        const auto lowOut = l2.step (low);
        const auto highOut = h2.step (high);
        lowL[i] = (float) lowOut[0];
        lowR[i] = (float) lowOut[1];
        highL[i] = (float) highOut[0];
        highR[i] = (float) highOut[1];
    };

    for (int i = 1; i < numSamples; ++i)
    {
        x = Vec { lowL[i], lowR[i] };
        finish (i - 1);
        low = SectionPair::handOn (l1.step (x));
        high = SectionPair::handOn (h1.step (x));
    }

    finish (numSamples - 1);
}
} // namespace

void splitIirBlock (FilterPair& low1, FilterPair& low2, FilterPair& high1, FilterPair& high2,
                    float* lowL, float* lowR, float* highL, float* highR, int numSamples) noexcept
{
    const auto precise = countDoublePrecision ({ low1[0], low2[0], high1[0], high2[0], low1[1], low2[1], high1[1], high2[1] });

    if (precise == 8)
    {
        splitInPairs (low1, low2, high1, high2, lowL, lowR, highL, highR, numSamples);
        return;
    }

    if (precise != 0)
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
