// The filters' block forms (several sections in the lanes of one register, a cascade's sections
// a sample apart) against the framework's own filter run sample by sample: the same bits, at any
// block size and across block edges.

#include "Harness.h"

#include "plugin/dsp/Crossover.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using Framework = juce::dsp::IIR::Filter<float>;
using juce::dsp::IIR::ArrayCoefficients;

/** The designs the product runs through these forms, at 48 kHz: the crossover's and the
    enhancer's Butterworth sections, the enhancer's band-pass and the two resonance shapes. */
std::vector<lumbra::Design> designs()
{
    constexpr double rate = 48000.0;
    return { ArrayCoefficients<float>::makeBandPass (rate, 80.0f, 0.8f),
             ArrayCoefficients<float>::makeLowPass (rate, 104.0f, 0.7071f),
             ArrayCoefficients<float>::makeLowPass (rate, 30.0f, 0.7071f),
             ArrayCoefficients<float>::makeHighPass (rate, 128.0f, 0.7071f),
             ArrayCoefficients<float>::makeLowPass (rate, 320.0f, 0.7071f),
             ArrayCoefficients<float>::makeHighPass (rate, 300.0f, 0.7071f),
             ArrayCoefficients<float>::makePeakFilter (rate, 55.0f, 1.4f, 4.0f),
             ArrayCoefficients<float>::makeHighPass (rate, 20.0f, 4.0f) };
}

void design (lumbra::Filter& f, const lumbra::Design& d)
{
    lumbra::ownSecondOrder (f);
    f.setDesign (d);
}

Framework framework (const lumbra::Design& d)
{
    Framework f;
    f.coefficients = new juce::dsp::IIR::Coefficients<float> (d[0], d[1], d[2], d[3], d[4], d[5]);
    f.reset();
    return f;
}

/** Bass notes with a sharp onset and a stretch of silence, so the sections ring and decay. */
std::vector<float> signal (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) length);

    for (int i = 0; i < length; ++i)
        x[(size_t) i] = i % 3000 < 2000 ? 0.8f * std::sin (0.0072f * (float) i) + 0.2f * (random.nextFloat() - 0.5f) : 0.0f;

    return x;
}

/** Block sizes that put the pipeline's head and tail everywhere: shorter than a cascade, odd,
    a host's usual ones and one larger than them. */
const std::vector<std::vector<int>> blockPatterns { { 1 }, { 2 }, { 3, 1, 2 }, { 5, 7, 1 }, { 64 }, { 511 }, { 512 }, { 4096 } };

template <typename Run>
void inBlocks (const std::vector<int>& pattern, int length, Run&& run)
{
    for (int start = 0, k = 0; start < length; ++k)
    {
        const auto n = std::min (pattern[(size_t) k % pattern.size()], length - start);
        run (start, n);
        start += n;
    }
}

/** The first sample whose bits differ, or -1. */
int firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (int) i;

    return a.size() == b.size() ? -1 : (int) a.size();
}
} // namespace

TEST (FilterLanes, CascadesGiveTheFrameworksBitsAtEveryBlockSize)
{
    constexpr int length = 12000;
    const auto d = designs();

    // The enhancer's two cascades, and others from the same designs.
    const std::vector<std::vector<size_t>> cascades { { 0, 1, 1 }, { 3, 3, 4, 4 }, { 6, 2, 5 }, { 7, 5, 2, 1 } };

    for (const auto& cascade : cascades)
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE (juce::String (cascade.size()) + " sections, first " + juce::String ((int) cascade[0])
                          + ", blocks of " + juce::String (pattern[0]));
            const auto inL = signal (length, 1), inR = signal (length, 2);

            // The framework's filters, sample by sample.
            std::vector<Framework> refL, refR;

            for (const auto k : cascade)
            {
                refL.push_back (framework (d[k]));
                refR.push_back (framework (d[k]));
            }

            auto expectedL = inL, expectedR = inR;

            for (int i = 0; i < length; ++i)
                for (size_t s = 0; s < cascade.size(); ++s)
                {
                    expectedL[(size_t) i] = refL[s].processSample (expectedL[(size_t) i]);
                    expectedR[(size_t) i] = refR[s].processSample (expectedR[(size_t) i]);
                }

            std::array<lumbra::FilterPair, 4> sections;

            for (size_t s = 0; s < cascade.size(); ++s)
            {
                design (sections[s][0], d[cascade[s]]);
                design (sections[s][1], d[cascade[s]]);
            }

            auto outL = inL, outR = inR;

            inBlocks (pattern, length, [&] (int start, int n)
            {
                if (cascade.size() == 3)
                    lumbra::runCascades ({ sections[0][0], sections[1][0], sections[2][0] },
                                         { sections[0][1], sections[1][1], sections[2][1] }, outL.data() + start,
                                         outR.data() + start, n);
                else
                    lumbra::runCascades ({ sections[0][0], sections[1][0], sections[2][0], sections[3][0] },
                                         { sections[0][1], sections[1][1], sections[2][1], sections[3][1] },
                                         outL.data() + start, outR.data() + start, n);
            });

            EXPECT_EQ (firstDifference (outL, expectedL), -1);
            EXPECT_EQ (firstDifference (outR, expectedR), -1);

            // The sections were left where the framework's are: the next sample agrees too.
            for (size_t s = 0; s < cascade.size(); ++s)
            {
                const auto x = 0.25f;
                const auto left = sections[s][0].processSample (x), right = sections[s][1].processSample (x);
                EXPECT_EQ (left, refL[s].processSample (x)) << "section " << s;
                EXPECT_EQ (right, refR[s].processSample (x)) << "section " << s;
            }
        }
}

TEST (FilterLanes, ZeroLatencySplitGivesTheFrameworksBitsAtEveryBlockSize)
{
    constexpr int length = 12000;

    // Cutoffs whose sections run in single precision at 48 kHz (the lowest ones run in double
    // precision there, which DoublePrecisionPairsGiveTheSectionsOwnBits covers).
    for (const auto cutoff : { 60.0f, 120.0f, 300.0f })
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE (juce::String (cutoff) + " Hz, blocks of " + juce::String (pattern[0]));
            const auto lowPass = ArrayCoefficients<float>::makeLowPass (48000.0, cutoff, 0.7071f);
            const auto highPass = ArrayCoefficients<float>::makeHighPass (48000.0, cutoff, 0.7071f);
            const std::vector<float> in[2] { signal (length, 3), signal (length, 4) };

            std::vector<float> expectedLow[2], expectedHigh[2];

            for (int c = 0; c < 2; ++c)
            {
                auto l1 = framework (lowPass), l2 = framework (lowPass), h1 = framework (highPass), h2 = framework (highPass);

                for (const auto x : in[c])
                {
                    expectedLow[c].push_back (l2.processSample (l1.processSample (x)));
                    expectedHigh[c].push_back (h2.processSample (h1.processSample (x)));
                }
            }

            lumbra::FilterPair low1, low2, high1, high2;

            for (auto* pair : { &low1, &low2, &high1, &high2 })
                for (auto& f : *pair)
                    lumbra::ownSecondOrder (f);

            lumbra::designIirCrossover (low1, low2, high1, high2, cutoff, 48000.0);

            std::vector<float> low[2] { in[0], in[1] };
            std::vector<float> high[2] { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };

            inBlocks (pattern, length, [&] (int start, int n)
            {
                lumbra::splitIirBlock (low1, low2, high1, high2, low[0].data() + start, low[1].data() + start,
                                       high[0].data() + start, high[1].data() + start, n);
            });

            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (firstDifference (low[c], expectedLow[c]), -1) << "channel " << c;
                EXPECT_EQ (firstDifference (high[c], expectedHigh[c]), -1) << "channel " << c;
            }
        }
}

TEST (FilterLanes, SideBySideSectionsGiveTheFrameworksBits)
{
    constexpr int length = 6000;
    const auto d = designs();

    for (size_t lanes = 1; lanes <= 4; ++lanes)
        for (const auto& pattern : { blockPatterns[2], blockPatterns[6] })
        {
            SCOPED_TRACE (juce::String ((int) lanes) + " lanes, blocks of " + juce::String (pattern[0]));
            std::array<lumbra::Filter, 4> sections;
            std::vector<Framework> reference;
            std::array<std::vector<float>, 4> data, expected;

            for (size_t k = 0; k < lanes; ++k)
            {
                design (sections[k], d[4 + k]);
                reference.push_back (framework (d[4 + k]));
                data[k] = signal (length, 10 + (int) k);
                expected[k] = data[k];

                for (auto& x : expected[k])
                    x = reference[k].processSample (x);
            }

            inBlocks (pattern, length, [&] (int start, int n)
            {
                switch (lanes)
                {
                    case 1: lumbra::runSideBySide ({ { sections[0], data[0].data() + start } }, n); break;
                    case 2: lumbra::runSideBySide ({ { sections[0], data[0].data() + start }, { sections[1], data[1].data() + start } }, n); break;
                    case 3: lumbra::runSideBySide ({ { sections[0], data[0].data() + start }, { sections[1], data[1].data() + start },
                                                     { sections[2], data[2].data() + start } }, n); break;
                    default: lumbra::runSideBySide ({ { sections[0], data[0].data() + start }, { sections[1], data[1].data() + start },
                                                      { sections[2], data[2].data() + start }, { sections[3], data[3].data() + start } }, n);
                }
            });

            for (size_t k = 0; k < lanes; ++k)
                EXPECT_EQ (firstDifference (data[k], expected[k]), -1) << "lane " << k;
        }
}

TEST (FilterLanes, DoublePrecisionPairsGiveTheSectionsOwnBits)
{
    // Where the sections run in double precision (poles close to 1: here at 768 kHz), a register
    // holds the same section of both channels: the crossover's split and the resonance's pair give
    // the bits of each section run on its own, sample by sample, with single precision between
    // sections as a block has it.
    constexpr double rate = 768000.0;
    constexpr int length = 12000;
    const auto resonance = juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (rate, 20.0, 3.98);

    for (const auto& pattern : blockPatterns)
    {
        SCOPED_TRACE ("blocks of " + juce::String (pattern[0]));
        const auto inL = signal (length, 5), inR = signal (length, 6);

        // The "Zero Latency" split at 30 Hz, which runs in double precision at this rate.
        lumbra::FilterPair low1, low2, high1, high2, refLow1, refLow2, refHigh1, refHigh2;

        for (auto* pair : { &low1, &low2, &high1, &high2, &refLow1, &refLow2, &refHigh1, &refHigh2 })
            for (auto& f : *pair)
                lumbra::ownSecondOrder (f);

        lumbra::designIirCrossover (low1, low2, high1, high2, 30.0f, rate);
        lumbra::designIirCrossover (refLow1, refLow2, refHigh1, refHigh2, 30.0f, rate);
        ASSERT_TRUE (low1[0].isDoublePrecision() && high2[1].isDoublePrecision());
        std::vector<float> low[2] { inL, inR }, high[2] { std::vector<float> ((size_t) length), std::vector<float> ((size_t) length) };

        inBlocks (pattern, length, [&] (int start, int n)
        {
            lumbra::splitIirBlock (low1, low2, high1, high2, low[0].data() + start, low[1].data() + start,
                                   high[0].data() + start, high[1].data() + start, n);
        });

        for (size_t c = 0; c < 2; ++c)
        {
            const auto& in = c == 0 ? inL : inR;

            for (size_t i = 0; i < (size_t) length; ++i)
            {
                const auto bands = lumbra::splitIir (refLow1[c], refLow2[c], refHigh1[c], refHigh2[c], in[i]);
                ASSERT_EQ (bands.low, low[c][i]) << "channel " << c << ", sample " << i;
                ASSERT_EQ (bands.high, high[c][i]) << "channel " << c << ", sample " << i;
            }
        }

        // The resonance's two channels side by side, and one alone as for a mono bus.
        lumbra::FilterPair pair, ref;

        for (auto* p : { &pair, &ref })
            for (auto& f : *p)
            {
                lumbra::ownSecondOrder (f);
                f.setDesign (resonance);
            }

        auto left = inL, right = inR, mono = inL;
        lumbra::Filter monoSection;
        lumbra::ownSecondOrder (monoSection);
        monoSection.setDesign (resonance);

        inBlocks (pattern, length, [&] (int start, int n)
        {
            lumbra::runSideBySide ({ { pair[0], left.data() + start }, { pair[1], right.data() + start } }, n);
            lumbra::runSideBySide ({ { monoSection, mono.data() + start } }, n);
        });

        auto expectedL = inL, expectedR = inR;

        for (size_t i = 0; i < (size_t) length; ++i)
        {
            expectedL[i] = ref[0].processSample (expectedL[i]);
            expectedR[i] = ref[1].processSample (expectedR[i]);
        }

        EXPECT_EQ (firstDifference (left, expectedL), -1);
        EXPECT_EQ (firstDifference (right, expectedR), -1);
        EXPECT_EQ (firstDifference (mono, expectedL), -1);
    }
}
