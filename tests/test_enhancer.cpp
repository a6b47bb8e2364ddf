// The harmonic enhancer: its filters, its shaper and what it adds to the output.

#include "Harness.h"
#include "support/Levels.h"
#include "support/Signals.h"
#include "support/Spectrum.h"

#include "plugin/dsp/EnhancerWide.h"
#include "plugin/dsp/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <utility>

namespace
{
struct EnhancerRig
{
    lumbra::FilterPair band, low1, low2, high1, high2, top1, top2;
    float env = 0.0f, envRight = 0.0f;

    lumbra::EnhancerChannel channel() { return { band[0], low1[0], low2[0], high1[0], high2[0], top1[0], top2[0], env }; }
    lumbra::EnhancerChannel channelRight() { return { band[1], low1[1], low2[1], high1[1], high2[1], top1[1], top2[1], envRight }; }
};

double magnitude (const lumbra::Filter& f, double freq, double rate)
{
    return f.coefficients->getMagnitudeForFrequency (freq, rate);
}

/** The stereo block path over the input in blocks of changing sizes, against enhanceSample on a
    second rig sample by sample: every sample and the envelopes must be equal to the bit. */
void expectBlocksAsSampleBySample (EnhancerRig& blockRig, EnhancerRig& sampleRig, const juce::AudioBuffer<float>& in,
                                   const lumbra::EnhancerSettings& settings,
                                   lumbra::EnhancerLanes lanes = lumbra::EnhancerLanes::widest)
{
    const auto n = in.getNumSamples();
    juce::AudioBuffer<float> block (2, n);
    const int sizes[] { 512, 7, 100, 1, 3, 4096 };

    for (int pos = 0, k = 0; pos < n; ++k)
    {
        const auto num = juce::jmin (sizes[k % 6], n - pos);
        lumbra::enhanceStereo (blockRig.channel(), blockRig.channelRight(), in.getReadPointer (0, pos), in.getReadPointer (1, pos),
                               block.getWritePointer (0, pos), block.getWritePointer (1, pos), num, settings, nullptr, lanes);
        pos += num;
    }

    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (block.getSample (0, i), lumbra::enhanceSample (sampleRig.channel(), in.getSample (0, i), settings)) << i;
        ASSERT_EQ (block.getSample (1, i), lumbra::enhanceSample (sampleRig.channelRight(), in.getSample (1, i), settings)) << i;
    }

    EXPECT_EQ (blockRig.env, sampleRig.env);
    EXPECT_EQ (blockRig.envRight, sampleRig.envRight);
}
} // namespace

TEST (Enhancer, FiltersSitAtTheirMultiplesOfTheFrequency)
{
    struct Case { float f; double rate; double low, high, top; };
    const Case cases[] { { 80.0f, 48000.0, 104.0, 128.0, 320.0 },
                         { 300.0f, 48000.0, 390.0, 480.0, 1200.0 },
                         { 300.0f, 2000.0, 390.0, 480.0, 900.0 } }; // the top stays below 0.45 x rate

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.f) + " Hz at " + juce::String (c.rate));
        EnhancerRig rig;
        lumbra::designEnhancerChannel (rig.channel(), c.f, c.rate);

        // A band-pass of Q 0.8 peaks at unity at f; second-order Butterworth-like sections of
        // Q 0.7071 are 3 dB down at their corner.
        EXPECT_NEAR (magnitude (rig.band[0], c.f, c.rate), 1.0, 1e-3);
        if (c.rate > 40000.0) // far enough below Nyquist for the analogue prototype's skirt to hold
        {
            EXPECT_NEAR (magnitude (rig.band[0], c.f * 0.5, c.rate), 1.0 / std::sqrt (1.0 + std::pow (0.8 * 1.5, 2.0)), 1e-2);
        }
        EXPECT_NEAR (magnitude (rig.low1[0], c.low, c.rate), 0.7071, 1e-3);
        EXPECT_NEAR (magnitude (rig.high1[0], c.high, c.rate), 0.7071, 1e-3);
        EXPECT_NEAR (magnitude (rig.top1[0], c.top, c.rate), 0.7071, 1e-3);

        // Stages of a pair have the same design.
        auto sameDesign = [] (const lumbra::Filter& a, const lumbra::Filter& b)
        {
            return a.coefficients->coefficients == b.coefficients->coefficients;
        };

        EXPECT_TRUE (sameDesign (rig.low1[0], rig.low2[0]));
        EXPECT_TRUE (sameDesign (rig.high1[0], rig.high2[0]));
        EXPECT_TRUE (sameDesign (rig.top1[0], rig.top2[0]));
    }
}

TEST (Enhancer, ShaperTurnsANormalisedCosineIntoSecondAndThirdHarmonics)
{
    for (double theta = 0.0; theta < 6.3; theta += 0.1)
    {
        const auto v = (float) std::cos (theta);
        const auto expected = 0.5 * (0.75 * std::cos (2.0 * theta) + 0.35 * std::cos (3.0 * theta));
        EXPECT_NEAR (lumbra::chebyshevShape (v, 0.5f), expected, 1e-6) << theta;
    }
}

TEST (Enhancer, HarmonicsFollowTheAmount)
{
    // The amount is the level of what the enhancer adds: on an 80 Hz tone, half the amount adds
    // harmonics 6 dB lower, none or the section switched off adds nothing at all.
    struct Case
    {
        bool on;
        float percent;
    };

    const Case cases[] { { true, 100.0f }, { true, 75.0f }, { true, 50.0f }, { true, 25.0f }, { true, 1.0f },
                         { true, 0.0f }, { false, 100.0f } };
    const auto in = signals::sine (1, 48000, 80.0, 48000.0, 0.5f);

    // The second and third harmonics over the last half second, in dB of full scale.
    const auto harmonicsDb = [&] (const Case& c)
    {
        EnhancerRig rig;
        lumbra::designEnhancerChannel (rig.channel(), 80.0f, 48000.0);
        const auto settings = lumbra::EnhancerSettings::make (48000.0f, c.on, c.percent);
        juce::AudioBuffer<float> out (1, in.getNumSamples());

        for (int i = 0; i < in.getNumSamples(); ++i)
            out.setSample (0, i, lumbra::enhanceSample (rig.channel(), in.getSample (0, i), settings));

        return std::pair { levels::toDb (spectrum::amplitudeOverWholePeriods (out, 0, 160.0, 48000.0, 24000, 24000)),
                           levels::toDb (spectrum::amplitudeOverWholePeriods (out, 0, 240.0, 48000.0, 24000, 24000)) };
    };

    const auto [fullSecond, fullThird] = harmonicsDb (cases[0]);
    EXPECT_GT (fullSecond, -30.0);
    EXPECT_GT (fullThird, -40.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.percent) + " %" + (c.on ? "" : ", switched off"));
        const auto [second, third] = harmonicsDb (c);
        const auto expectedDb = c.on && c.percent > 0.0f ? levels::toDb (c.percent / 100.0) : -INFINITY;

        if (std::isinf (expectedDb))
        {
            EXPECT_EQ (second, expectedDb);
            EXPECT_EQ (third, expectedDb);
        }
        else
        {
            EXPECT_NEAR (second - fullSecond, expectedDb, 0.01);
            EXPECT_NEAR (third - fullThird, expectedDb, 0.01);
        }
    }
}

TEST (Enhancer, FollowsTheLevelWithin4msUpAnd60msDown)
{
    // What the harmonics are scaled by follows the band's level with a 4 ms rise and a 60 ms fall:
    // a step up covers 1 - 1/e of itself in 4 ms, a step down falls to 1/e in 60 ms, at every rate.
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        const auto settings = lumbra::EnhancerSettings::make ((float) rate, true, 100.0f);
        const auto samplesUntil = [&] (float level, auto reached)
        {
            float env = level > 0.0f ? 0.0f : 0.5f;

            for (int n = 1; n < (int) rate; ++n)
            {
                lumbra::shapeSample (level, env, settings);

                if (reached (env))
                    return 1000.0 * n / rate;
            }

            return -1.0;
        };

        const auto riseMs = samplesUntil (0.5f, [] (float env) { return env >= 0.5f * (1.0f - std::exp (-1.0f)); });
        const auto fallMs = samplesUntil (0.0f, [] (float env) { return env <= 0.5f * std::exp (-1.0f); });
        // Within two samples: the float envelope rounds its way down over thousands of them.
        const auto twoSamplesMs = 2000.0 / rate;
        EXPECT_NEAR (riseMs, 4.0, twoSamplesMs);
        EXPECT_NEAR (fallMs, 60.0, twoSamplesMs);
    }
}

TEST (Enhancer, SteadySineGainsHarmonicsAndLosesTheFundamental)
{
    struct Case { double f; float enhfreq; };
    const Case cases[] { { 80.0, 80.0f }, { 60.0, 50.0f }, { 120.0, 120.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.f) + " Hz");
        EnhancerRig rig;
        lumbra::designEnhancerChannel (rig.channel(), c.enhfreq, 48000.0);
        const auto settings = lumbra::EnhancerSettings::make (48000.0f, true, 100.0f);

        const auto in = signals::sine (1, 96000, c.f, 48000.0, 0.5f);
        juce::AudioBuffer<float> out (1, 96000);

        for (int i = 0; i < 96000; ++i)
            out.setSample (0, i, lumbra::enhanceSample (rig.channel(), in.getSample (0, i), settings));

        const auto fundamental = spectrum::amplitudeOverWholePeriods (out, 0, c.f, 48000.0, 48000, 48000);
        const auto second = spectrum::amplitudeOverWholePeriods (out, 0, 2.0 * c.f, 48000.0, 48000, 48000);
        const auto third = spectrum::amplitudeOverWholePeriods (out, 0, 3.0 * c.f, 48000.0, 48000, 48000);

        EXPECT_GT (second, 0.02);
        EXPECT_GT (third, 0.01);
        EXPECT_LT (fundamental, 0.1 * second);
        EXPECT_GT (rig.env, 0.0f);
    }
}

TEST (Enhancer, SilenceStaysSilent)
{
    EnhancerRig rig;
    lumbra::designEnhancerChannel (rig.channel(), 80.0f, 48000.0);
    const auto settings = lumbra::EnhancerSettings::make (48000.0f, true, 100.0f);
    float worst = 0.0f;

    for (int i = 0; i < 48000; ++i)
        worst = juce::jmax (worst, std::abs (lumbra::enhanceSample (rig.channel(), 0.0f, settings)));

    EXPECT_EQ (worst, 0.0f);
    EXPECT_LT (rig.env, 1e-6f);
}

namespace
{
/** The processor's output minus the same setting without the enhancer: what the enhancer adds. */
struct EnhancedRun
{
    juce::AudioBuffer<float> out;
    float enhanceNow;
};

EnhancedRun runProcessor (float enhance, float enhbyp, float bypass = 0.0f)
{
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "enhance", enhance }, { "enhbyp", enhbyp }, { "bypass", bypass },
                       { "ctlbyp", 1 }, { "resbyp", 1 } });
    p.prepareToPlay (48000.0, 512);
    auto out = harness::process (p, signals::sine (2, 48000, 80.0, 48000.0, 0.5f), 512);
    return { out, p.enhanceNow.load() };
}
} // namespace

TEST (Enhancer, AddsItsOutputToTheMixAndPublishesItsPeak)
{
    const auto off = runProcessor (0.0f, 0.0f);
    const auto full = runProcessor (100.0f, 0.0f);
    const auto half = runProcessor (50.0f, 0.0f);
    const auto bypassed = runProcessor (100.0f, 1.0f);
    const auto wholeBypass = runProcessor (100.0f, 0.0f, 1.0f);

    EXPECT_EQ (off.enhanceNow, 0.0f);
    EXPECT_GT (full.enhanceNow, 0.01f);
    EXPECT_NEAR (half.enhanceNow, 0.5f * full.enhanceNow, 1e-4f);
    EXPECT_EQ (bypassed.enhanceNow, 0.0f);
    EXPECT_EQ (harness::maxAbsDifference (bypassed.out, off.out), 0.0f);
    EXPECT_EQ (wholeBypass.enhanceNow, 0.0f);

    // The added signal sits at the harmonics, and half the amount adds half of it.
    juce::AudioBuffer<float> addedFull (full.out), addedHalf (half.out);

    for (int c = 0; c < 2; ++c)
    {
        addedFull.addFrom (c, 0, off.out, c, 0, 48000, -1.0f);
        addedHalf.addFrom (c, 0, off.out, c, 0, 48000, -1.0f);
    }

    EXPECT_GT (spectrum::amplitudeOverWholePeriods (addedFull, 0, 160.0, 48000.0, 24000, 24000), 0.02);
    EXPECT_NEAR (spectrum::amplitudeOverWholePeriods (addedHalf, 0, 160.0, 48000.0, 24000, 24000),
                 0.5 * spectrum::amplitudeOverWholePeriods (addedFull, 0, 160.0, 48000.0, 24000, 24000), 1e-4);
}

TEST (Enhancer, FreezesWhileOffAndRedesignsOnlyWhenItsFrequencyMoves)
{
    LumbraProcessor p;
    harness::set (p, { { "enhance", 100.0f }, { "phase", 1 } });
    p.prepareToPlay (48000.0, 256);
    harness::process (p, signals::sine (2, 4800, 80.0, 48000.0, 0.5f), 256);
    EXPECT_GT (p.enhEnv[0], 0.0f);

    // Switched off, it fades out over its glide and then stands still.
    harness::set (p, "enhbyp", 1);
    harness::process (p, signals::sine (2, 4800, 80.0, 48000.0, 0.5f), 256);
    const auto env = p.enhEnv;
    EXPECT_GT (env[0], 0.0f);
    harness::process (p, signals::sine (2, 4800, 80.0, 48000.0, 0.5f), 256);
    EXPECT_EQ (p.enhEnv, env);

    const auto raw = [&p] (size_t c) { return p.enhBand[c].coefficients->coefficients; };
    const auto* set = p.enhBand[0].coefficients.get();
    const auto designed = raw (0);
    p.enhfreqParam->store (80.5f);
    harness::process (p, signals::sine (2, 2560, 80.0, 48000.0, 0.5f), 256);
    EXPECT_EQ (raw (0), designed); // designed even while off, but only beyond 0.5 Hz
    p.enhfreqParam->store (81.0f);
    harness::process (p, signals::sine (2, 2560, 80.0, 48000.0, 0.5f), 256);
    EXPECT_NE (raw (0), designed);
    EXPECT_EQ (p.enhFreqDesigned, 81.0f);
    EXPECT_EQ (raw (0), raw (1));
    EXPECT_EQ (p.enhBand[0].coefficients.get(), set);                  // written into its own set
    EXPECT_NE (p.enhBand[0].coefficients, p.enhBand[1].coefficients); // each channel its own object
}

TEST (Enhancer, StereoBlockIsBitIdenticalToSampleBySample)
{
    // The block path runs the channels' filters in register lanes, a sample apart, with four lanes
    // or (with AVX) eight; every sample must still come out exactly as enhanceSample makes it,
    // whatever the block sizes.
    juce::Random random (5);
    const auto in = signals::makeSignal (2, 9000, [&] (int, int i) { return (i < 3000 ? 0.0f : 0.6f) * (random.nextFloat() - 0.5f); });
    const auto settings = lumbra::EnhancerSettings::make (48000.0f, true, 70.0f);

    for (const auto lanes : { lumbra::EnhancerLanes::widest, lumbra::EnhancerLanes::four })
    {
        SCOPED_TRACE (lanes == lumbra::EnhancerLanes::four ? "four lanes" : "widest lanes");
        EnhancerRig blockRig, sampleRig;

        for (auto* rig : { &blockRig, &sampleRig })
            for (size_t c = 0; c < 2; ++c)
                lumbra::designEnhancerChannel ({ rig->band[c], rig->low1[c], rig->low2[c], rig->high1[c], rig->high2[c],
                                                 rig->top1[c], rig->top2[c], c == 0 ? rig->env : rig->envRight },
                                               90.0f, 48000.0);

        expectBlocksAsSampleBySample (blockRig, sampleRig, in, settings, lanes);
    }
}

TEST (Enhancer, WidestLanesGiveEachChannelWhatTheFourLanePassGives)
{
    // With AVX both channels share one register, a channel in each half: whatever each channel
    // plays, the other one silent or not, each comes out as the four-lane pass makes it, to the
    // bit and in blocks of any size, and a silent channel stays silent.
    if (lumbra::processorHasAvx())
    {
        ASSERT_NE (lumbra::wide::avxPass(), nullptr) << "the widest lanes would be the four-lane pass: nothing here would run the AVX one";
    }

    juce::Random random (9);
    const auto music = signals::makeSignal (1, 9000, [&] (int, int i)
    {
        return (i % 3000 < 2000 ? 0.7f : 0.0f) * (float) std::sin (0.011 * i) + 0.1f * (random.nextFloat() - 0.5f);
    });
    const auto silence = signals::makeSignal (1, 9000, [] (int, int) { return 0.0f; });
    const auto bass = signals::sine (1, 9000, 55.0, 48000.0, 0.8f);

    struct Case
    {
        const char* name;
        const juce::AudioBuffer<float>& left;
        const juce::AudioBuffer<float>& right;
    };

    const Case cases[] { { "music left, silence right", music, silence },
                         { "silence left, music right", silence, music },
                         { "music left, bass right", music, bass },
                         { "music on both", music, music } };
    const auto settings = lumbra::EnhancerSettings::make (48000.0f, true, 100.0f);
    const int sizes[] { 1, 2, 3, 4, 5, 6, 7, 8, 512, 100, 4096 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> widest (2, 9000), four (2, 9000);
        EnhancerRig widestRig, fourRig;

        for (auto [rig, out, lanes] : { std::tuple { &widestRig, &widest, lumbra::EnhancerLanes::widest },
                                        std::tuple { &fourRig, &four, lumbra::EnhancerLanes::four } })
        {
            for (size_t ch = 0; ch < 2; ++ch)
                lumbra::designEnhancerChannel ({ rig->band[ch], rig->low1[ch], rig->low2[ch], rig->high1[ch], rig->high2[ch],
                                                 rig->top1[ch], rig->top2[ch], ch == 0 ? rig->env : rig->envRight },
                                               70.0f, 48000.0);

            for (int pos = 0, k = 0; pos < 9000; ++k)
            {
                const auto num = juce::jmin (sizes[k % (int) std::size (sizes)], 9000 - pos);
                lumbra::enhanceStereo (rig->channel(), rig->channelRight(), c.left.getReadPointer (0, pos),
                                       c.right.getReadPointer (0, pos), out->getWritePointer (0, pos),
                                       out->getWritePointer (1, pos), num, settings, nullptr, lanes);
                pos += num;
            }
        }

        EXPECT_EQ (harness::maxAbsDifference (widest, four), 0.0f);
        EXPECT_EQ (widestRig.env, fourRig.env);
        EXPECT_EQ (widestRig.envRight, fourRig.envRight);
        EXPECT_GT (widest.getMagnitude (0, 9000) + widest.getMagnitude (1, 9000), 0.01f);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (&(ch == 0 ? c.left : c.right) == &silence)
            {
                EXPECT_EQ (widest.getMagnitude (ch, 0, 9000), 0.0f) << "channel " << ch;
            }
        }
    }
}

TEST (Enhancer, DoublePrecisionStagesGiveWhatSampleBySampleGives)
{
    // Where the enhancer's sections run in double precision (at every rate above 48 kHz), the
    // block runs each stage of both channels in one register, the stages a sample apart: every
    // sample still comes out exactly as enhanceSample makes it, also where only some stages run in
    // double precision and the rest in single.
    struct Case { float f; double rate; bool someSingle; };
    const Case cases[] { { 40.0f, 192000.0, false }, { 300.0f, 768000.0, false }, { 30.0f, 768000.0, false },
                         { 60.0f, 96000.0, true } };
    juce::Random random (9);
    const auto in = signals::makeSignal (2, 9000, [&] (int, int i) { return (i < 2000 ? 0.0f : 0.6f) * (random.nextFloat() - 0.5f); });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.f) + " Hz at " + juce::String (c.rate) + (c.someSingle ? ", some stages single" : ""));
        const auto settings = lumbra::EnhancerSettings::make ((float) c.rate, true, 70.0f);
        EnhancerRig blockRig, sampleRig;

        for (auto* rig : { &blockRig, &sampleRig })
        {
            for (size_t ch = 0; ch < 2; ++ch)
            {
                lumbra::designEnhancerChannel ({ rig->band[ch], rig->low1[ch], rig->low2[ch], rig->high1[ch], rig->high2[ch],
                                                 rig->top1[ch], rig->top2[ch], ch == 0 ? rig->env : rig->envRight },
                                               c.f, c.rate);

                if (c.someSingle)
                    for (auto* f : { &rig->low1[ch], &rig->high2[ch], &rig->top2[ch] })
                        lumbra::setDesign (*f, juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (c.rate, 900.0f, 0.7071f));
            }
        }

        ASSERT_TRUE (blockRig.band[0].isDoublePrecision());
        ASSERT_EQ (blockRig.top2[0].isDoublePrecision(), ! c.someSingle);

        expectBlocksAsSampleBySample (blockRig, sampleRig, in, settings);
    }
}
