// The block chain as a whole: the two crossovers, solo, bypass, output gain and channel handling.

#include "Harness.h"
#include "support/Levels.h"
#include "support/Signals.h"
#include "support/Spectrum.h"
#include "plugin/dsp/Crossover.h"
#include "plugin/dsp/CrossoverKernel.h"

#include <gtest/gtest.h>

#include <array>

#include <map>
#include <string>

TEST (Chain, LinearBandsSumToTheDelayedInput)
{
    struct Case { double rate; int block; float below; };
    const Case cases[] { { 48000.0, 512, 90.0f }, { 44100.0, 100, 30.0f }, { 96000.0, 256, 300.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        LumbraProcessor p;
        harness::allSectionsBypassed (p);
        harness::set (p, "below", c.below);
        p.prepareToPlay (c.rate, c.block);

        const auto in = signals::noise (2, 20000, 0.5f, 1);
        const auto out = harness::process (p, in, c.block);
        EXPECT_LT (harness::maxAbsDifference (out, signals::delayed (in, p.firLatency)), 1e-6f);
    }
}

TEST (Chain, ZeroLatencyBandsSumToAnAllPass)
{
    // The summed bands' magnitude response, one sine at a time after the filters settle. The
    // framework designs the sections in single precision, which near 30 Hz at 48 kHz leaves a
    // few hundredths of a dB; elsewhere the sum is flat within 0.01 dB.
    struct Case { float below; double toleranceDb; };
    const Case cases[] { { 30.0f, 0.05 }, { 90.0f, 0.01 }, { 300.0f, 0.01 } };

    for (const auto [below, toleranceDb] : cases)
    {
        LumbraProcessor p;
        harness::allSectionsBypassed (p);
        harness::set (p, { { "phase", 1 }, { "below", below } });
        p.prepareToPlay (48000.0, 512);

        for (double f : { 20.0, 45.0, 90.0, 150.0, 300.0, 1000.0, 5000.0 })
        {
            SCOPED_TRACE (juce::String (f) + " Hz, crossover at " + juce::String (below));
            const auto out = harness::process (p, signals::sine (2, 48000, f, 48000.0, 0.5f), 512);
            const auto gainDb = levels::toDb (spectrum::amplitudeOverWholePeriods (out, 0, f, 48000.0, 24000, 24000) / 0.5);
            EXPECT_NEAR (gainDb, 0.0, toleranceDb);
        }
    }
}

TEST (Chain, ZeroLatencyLowBandIsAFourthOrderLowPass)
{
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "solo", 1 }, { "ctlbyp", 1 }, { "enhbyp", 1 }, { "resbyp", 1 } });
    p.prepareToPlay (48000.0, 512);

    struct Case { double f, gainDb, tolerance; };
    const Case cases[] { { 20.0, 0.0, 0.1 }, { 90.0, -6.02, 0.05 }, { 900.0, -80.0, 1.0 } };

    for (const auto& c : cases)
    {
        const auto out = harness::process (p, signals::sine (2, 48000, c.f, 48000.0, 0.5f), 512);
        const auto gainDb = levels::toDb (spectrum::amplitudeOverWholePeriods (out, 1, c.f, 48000.0, 24000, 24000) / 0.5);
        EXPECT_NEAR (gainDb, c.gainDb, c.tolerance) << c.f << " Hz";
    }
}

TEST (Chain, SoloWithEverySectionBypassedIsExactlyTheLowBand)
{
    const auto in = signals::noise (2, 12000, 0.5f, 7);

    // "Linear": the low band is the convolver's output, which the processor leaves in lowBuffer.
    {
        LumbraProcessor solo, probe;
        harness::allSectionsBypassed (solo);
        harness::allSectionsBypassed (probe);
        harness::set (solo, "solo", 1);
        solo.prepareToPlay (48000.0, 512);
        probe.prepareToPlay (48000.0, 512);

        const auto low = harness::process (solo, in, 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;

        for (int pos = 0; pos + 512 <= in.getNumSamples(); pos += 512)
        {
            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, in, c, pos, 512);

            probe.processBlock (block, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (low.getSample (c, pos + i), probe.lowBuffer.getSample (c, i)) << pos + i;
        }
    }

    // "Zero Latency": the low band is the two cascaded low-pass sections.
    {
        LumbraProcessor solo;
        harness::allSectionsBypassed (solo);
        harness::set (solo, { { "solo", 1 }, { "phase", 1 } });
        solo.prepareToPlay (48000.0, 512);
        const auto low = harness::process (solo, in, 512);

        lumbra::FilterPair low1, low2, high1, high2;
        lumbra::designIirCrossover (low1, low2, high1, high2, 90.0f, 48000.0);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
            {
                const auto bands = lumbra::splitIir (low1[(size_t) c], low2[(size_t) c], high1[(size_t) c],
                                                     high2[(size_t) c], in.getSample (c, i));
                ASSERT_EQ (low.getSample (c, i), bands.low) << c << ", " << i;
            }
    }
}

TEST (Chain, BypassOutputsTheTimeAlignedInput)
{
    struct Case { int phase; int delay; };
    const Case cases[] { { 0, 2047 }, { 1, 0 } };

    for (const auto& c : cases)
    {
        LumbraProcessor p;
        // Every section working hard, so a leak of the processed signal would show.
        harness::set (p, { { "bypass", 1 }, { "phase", (float) c.phase }, { "thr", -40.0f }, { "lowgain", 12.0f },
                           { "enhance", 100.0f }, { "resamt", 12.0f }, { "out", 12.0f } });
        p.prepareToPlay (48000.0, 512);

        const auto in = signals::noise (2, 10000, 0.5f, 3);
        const auto out = harness::process (p, in, 512);
        EXPECT_EQ (harness::maxAbsDifference (out, signals::delayed (in, c.delay)), 0.0f) << "phase " << c.phase;
        EXPECT_EQ (p.getLatencySamples(), c.delay);
    }
}

TEST (Chain, OutputGainScalesTheResult)
{
    LumbraProcessor p;
    harness::allSectionsBypassed (p);
    harness::set (p, { { "phase", 1 }, { "out", -12.0f } });
    p.prepareToPlay (48000.0, 512);

    const auto out = harness::process (p, signals::sine (2, 48000, 1000.0, 48000.0, 0.5f), 512);
    EXPECT_NEAR (spectrum::amplitudeOverWholePeriods (out, 0, 1000.0, 48000.0, 24000, 24000), 0.5 * std::pow (10.0, -12.0 / 20.0), 1e-3);
}

TEST (Chain, MonoIsProcessedLikeTheLeftOfAStereoPair)
{
    for (int phase : { 0, 1 })
    {
        LumbraProcessor mono, stereo;

        for (auto* p : { &mono, &stereo })
            harness::set (*p, { { "phase", (float) phase }, { "thr", -30.0f }, { "enhance", 80.0f }, { "resamt", 6.0f } });

        mono.prepareToPlay (48000.0, 256);
        stereo.prepareToPlay (48000.0, 256);

        const auto left = signals::noise (1, 8000, 0.5f, 11);
        juce::AudioBuffer<float> both (2, 8000);
        both.copyFrom (0, 0, left, 0, 0, 8000);
        both.copyFrom (1, 0, left, 0, 0, 8000);

        const auto outMono = harness::process (mono, left, 256);
        const auto outStereo = harness::process (stereo, both, 256);

        ASSERT_EQ (outMono.getNumChannels(), 1);
        EXPECT_EQ (harness::maxAbsDifference (outMono, outStereo), 0.0f) << "phase " << phase;
        EXPECT_EQ (mono.grDb, stereo.grDb);
        EXPECT_EQ (mono.enhanceNow.load(), stereo.enhanceNow.load());
    }
}

TEST (Chain, ClearsChannelsBeyondTheSecond)
{
    LumbraProcessor p;
    p.prepareToPlay (48000.0, 256);
    auto in = signals::noise (4, 256, 0.5f, 5);
    const auto twoChannels = [&]
    {
        LumbraProcessor q;
        q.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> b (2, 256);
        b.copyFrom (0, 0, in, 0, 0, 256);
        b.copyFrom (1, 0, in, 1, 0, 256);
        return harness::process (q, b, 256);
    }();

    const auto out = harness::process (p, in, 256);

    for (int c : { 2, 3 })
        EXPECT_EQ (out.getMagnitude (c, 0, 256), 0.0f) << "channel " << c;

    EXPECT_EQ (harness::maxAbsDifference (out, twoChannels), 0.0f); // the first two as a stereo pair
}

TEST (Chain, ZeroLengthBlockTouchesNothing)
{
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "thr", -30.0f }, { "below", 150.0f } });
    p.prepareToPlay (48000.0, 256);
    harness::process (p, signals::noise (2, 1000, 0.5f, 9), 256);

    const auto before = std::make_tuple (p.grDb, p.lowPower, p.slowLevelDb, p.tickCount, p.historyIndex.load(),
                                         p.grNow.load(), p.grHold.load(), p.grHoldCount, p.phaseModeNow, p.xoverCutoff);
    const auto designsAndMeters = std::make_tuple (p.enhFreqDesigned, p.resAmtDesigned, p.enhEnv, p.tickInDb, p.tickGr,
                                                   p.enhanceNow.load(), p.dryDelayWrite, p.levelInHistory.values());
    harness::set (p, { { "phase", 0 }, { "below", 60.0f } }); // a change the empty block must not act on
    harness::set (p, { { "enhfreq", 200.0f }, { "resamt", 3.0f } });

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    juce::AudioBuffer<float> noChannels (0, 64);
    p.processBlock (noChannels, midi);

    const auto after = std::make_tuple (p.grDb, p.lowPower, p.slowLevelDb, p.tickCount, p.historyIndex.load(),
                                        p.grNow.load(), p.grHold.load(), p.grHoldCount, p.phaseModeNow, p.xoverCutoff);
    EXPECT_EQ (before, after);
    EXPECT_TRUE (designsAndMeters == std::make_tuple (p.enhFreqDesigned, p.resAmtDesigned, p.enhEnv, p.tickInDb, p.tickGr,
                                                      p.enhanceNow.load(), p.dryDelayWrite, p.levelInHistory.values()));
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.firCutoff, 150.0f) ;
}

TEST (Chain, LatencyFollowsThePhaseModeWhereItsFadeOutEnds)
{
    // The framework's value and the copy published for the window always agree. A new crossover
    // type fades the output out for 10 ms in the old one and switches there, within the block.
    LumbraProcessor p;
    auto expectLatency = [&p] (int samples)
    {
        EXPECT_EQ (p.getLatencySamples(), samples);
        EXPECT_EQ (p.latencyNow.load(), samples);
    };

    expectLatency (2047); // from construction, for the default rate
    p.prepareToPlay (96000.0, 128);
    expectLatency (4095);

    // A change before the first block applies at once, as a restored state does.
    harness::set (p, "phase", 1);
    harness::process (p, signals::noise (2, 128, 0.5f, 1), 128);
    expectLatency (0);

    struct Step { float phase; int latencyAfter; };
    const Step steps[] { { 0, 4095 }, { 1, 0 } };

    for (const auto& step : steps)
    {
        harness::set (p, "phase", step.phase);
        const auto before = p.getLatencySamples();

        // 960 samples of fade-out at 96 kHz: seven blocks of 128 and a part of the eighth.
        for (int b = 0; b < 7; ++b)
        {
            harness::process (p, signals::noise (2, 128, 0.5f, 1), 128);
            expectLatency (before);
        }

        harness::process (p, signals::noise (2, 128, 0.5f, 1), 128);
        expectLatency (step.latencyAfter);
    }
}

namespace
{
/** The chain written out step by step from the product's rules, with the framework's filters and
    none of the processor's helpers: per-block quantities, cached designs with their redesign
    rules, the per-sample chain and the meters. The processor must follow it sample for sample.
    It repeats the processor's constants, so it guards a rewrite of the chain but cannot catch a
    wrong constant; tests/test_behaviour.cpp measures the figures themselves. */
/** Which of the processor's sections run in double precision: the reference runs each in the
    precision the processor chose for it. Which one holds a design is measured in
    test_high_rates.cpp and test_section_accuracy.cpp. */
struct Precision
{
    bool crossoverLow = false, crossoverHigh = false, band = false, low = false, high = false, top = false, resonance = false;

    static Precision of (const LumbraProcessor& p)
    {
        return { p.xoverLow1[0].isDoublePrecision(), p.xoverHigh1[0].isDoublePrecision(), p.enhBand[0].isDoublePrecision(),
                 p.enhLow1[0].isDoublePrecision(),   p.enhHigh1[0].isDoublePrecision(),   p.enhTop1[0].isDoublePrecision(),
                 p.resFilter[0].isDoublePrecision() };
    }
};

/** A section of the reference: the framework's filter, in single or in double precision. */
struct ReferenceSection
{
    juce::dsp::IIR::Filter<float> single;
    juce::dsp::IIR::Filter<double> exact;
    bool precise = false;

    float processSample (float x) { return precise ? (float) exact.processSample ((double) x) : single.processSample (x); }

    void reset()
    {
        single.reset();
        exact.reset();
    }
};

struct ReferenceChain
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Exact = juce::dsp::IIR::Coefficients<double>;
    using F = ReferenceSection;

    double sr = 48000.0;
    F xl1[2], xl2[2], xh1[2], xh2[2], band[2], lo1[2], lo2[2], hi1[2], hi2[2], top1[2], top2[2], res[2];
    float env[2] {}, xc = -1, efd = -1, rfd = -1, rad = -1;
    bool enhancing = true;
    int rmd = -1;
    float lowPower = 0, grDb = 0, slow = 10.0f * std::log10 (1e-12f); // a stream starts where silence leaves it
    float tickIn = -120, tickOut = -120, tickGr = 0, holdValue = 0;
    int tickCount = 0, holdCount = 0, index = 0;
    // Level slots not yet written hold silence, as in a fresh processor.
    static std::array<float, 200> silentHistory()
    {
        std::array<float, 200> h;
        h.fill (-120.0f);
        return h;
    }

    std::array<float, 200> histIn = silentHistory(), histOut = silentHistory();
    float histGr[200] {};
    float grNow = 0, grHold = 0, enhanceNow = 0;
    std::vector<float> kernel; // empty: the "Zero Latency" crossover
    std::vector<float> history[2];

    // 10 to the power x / 20, with the framework's -100 dB floor and its way of computing it.
    static float db (float x) { return x > -100.0f ? std::pow (10.0f, x * 0.05f) : 0.0f; }

    void process (juce::AudioBuffer<float>& b, const std::map<std::string, float>& v, const Precision& precision = {})
    {
        const int n = b.getNumSamples(), nCh = juce::jmin (2, b.getNumChannels());
        const auto rate = (float) sr;

        if (kernel.empty() && std::abs (v.at ("below") - xc) > 0.5f)
        {
            for (int c = 0; c < 2; ++c)
            {
                auto lp = Coefficients::makeLowPass (sr, v.at ("below"), 0.7071f);
                auto hp = Coefficients::makeHighPass (sr, v.at ("below"), 0.7071f);
                auto exactLp = Exact::makeLowPass (sr, (double) v.at ("below"), 0.7071);
                auto exactHp = Exact::makeHighPass (sr, (double) v.at ("below"), 0.7071);
                xl1[c].single.coefficients = xl2[c].single.coefficients = lp;
                xh1[c].single.coefficients = xh2[c].single.coefficients = hp;
                xl1[c].exact.coefficients = xl2[c].exact.coefficients = exactLp;
                xh1[c].exact.coefficients = xh2[c].exact.coefficients = exactHp;
                xl1[c].precise = xl2[c].precise = precision.crossoverLow;
                xh1[c].precise = xh2[c].precise = precision.crossoverHigh;
            }
            xc = v.at ("below");
        }

        if (std::abs (v.at ("enhfreq") - efd) > 0.5f)
        {
            const auto f = v.at ("enhfreq");
            const auto fd = (double) f;

            for (int c = 0; c < 2; ++c)
            {
                band[c].single.coefficients = Coefficients::makeBandPass (sr, f, 0.8f);
                lo1[c].single.coefficients = lo2[c].single.coefficients = Coefficients::makeLowPass (sr, 1.3f * f, 0.7071f);
                hi1[c].single.coefficients = hi2[c].single.coefficients = Coefficients::makeHighPass (sr, 1.6f * f, 0.7071f);
                top1[c].single.coefficients = top2[c].single.coefficients
                    = Coefficients::makeLowPass (sr, juce::jmin (4.0f * f, 0.45f * rate), 0.7071f);
                band[c].exact.coefficients = Exact::makeBandPass (sr, fd, 0.8);
                lo1[c].exact.coefficients = lo2[c].exact.coefficients = Exact::makeLowPass (sr, 1.3 * fd, 0.7071);
                hi1[c].exact.coefficients = hi2[c].exact.coefficients = Exact::makeHighPass (sr, 1.6 * fd, 0.7071);
                top1[c].exact.coefficients = top2[c].exact.coefficients
                    = Exact::makeLowPass (sr, juce::jmin (4.0 * fd, 0.45 * sr), 0.7071);
                band[c].precise = precision.band;
                lo1[c].precise = lo2[c].precise = precision.low;
                hi1[c].precise = hi2[c].precise = precision.high;
                top1[c].precise = top2[c].precise = precision.top;
            }
            efd = f;
        }

        const auto rf = v.at ("resfreq"), ra = v.at ("resamt");
        const auto rm = juce::roundToInt (v.at ("resmode"));
        if (rf != rfd || ra != rad || rm != rmd)
        {
            Coefficients::Ptr k;
            Exact::Ptr exact;
            const auto exactGain = std::pow (10.0, (double) ra / 20.0);
            if (rm == 1)
            {
                k = Coefficients::makeHighPass (sr, rf, juce::jmax (0.7071f, db (ra)));
                exact = Exact::makeHighPass (sr, (double) rf, juce::jmax (0.7071, exactGain));
            }
            else
            {
                const auto bell = [&] (double gain)
                {
                    const auto A = std::sqrt (juce::jmax (1e-15, gain));
                    const auto w = juce::MathConstants<double>::twoPi * juce::jmax (2.0, (double) rf) / sr;
                    const auto alpha = std::sin (w) / 2.8;
                    return std::array<double, 6> { 1 + alpha * A, -2 * std::cos (w), 1 - alpha * A, 1 + alpha / A, -2 * std::cos (w), 1 - alpha / A };
                };
                const auto single = bell ((double) db (ra));
                k = new Coefficients ((float) single[0], (float) single[1], (float) single[2], (float) single[3], (float) single[4],
                                      (float) single[5]);
                const auto e = bell (exactGain);
                exact = new Exact (e[0], e[1], e[2], e[3], e[4], e[5]);
            }
            res[0].single.coefficients = res[1].single.coefficients = k;
            res[0].exact.coefficients = res[1].exact.coefficients = exact;
            res[0].precise = res[1].precise = precision.resonance;
            rfd = rf; rad = ra; rmd = rm;
        }

        const bool bypassOn = v.at ("bypass") > 0.5f, controlOn = v.at ("ctlbyp") < 0.5f;
        const bool resOn = v.at ("resbyp") < 0.5f, soloOn = v.at ("solo") > 0.5f;
        const auto thr = v.at ("thr");
        const auto lowGain = controlOn ? db (v.at ("lowgain")) : 1.0f, outGain = db (v.at ("out"));
        auto coef = [rate] (float s) { return std::exp (-1.0f / (s * rate)); };
        const auto aPower = coef (0.005f), aSlow = coef (0.3f), aRel = coef (0.06f), aRelLong = coef (0.45f);
        const auto aAttack = coef (0.001f + 0.01f * (0.039f * v.at ("punch")));
        const auto amount = v.at ("enhbyp") < 0.5f ? 0.01f * v.at ("enhance") : 0.0f;
        const auto aEnvA = coef (0.004f), aEnvR = coef (0.06f);
        const int tickLen = juce::jmax (1, (int) (0.02 * sr));
        float blockGr = 0, blockEnh = 0;

        for (int i = 0; i < n; ++i)
        {
            const float in[2] { b.getSample (0, i), b.getSample (nCh - 1, i) };
            float x[2], low[2], high[2], e[2] { 0, 0 };
            for (int c = 0; c < 2; ++c)
            {
                if (kernel.empty())
                {
                    x[c] = in[c];
                    low[c] = xl2[c].processSample (xl1[c].processSample (in[c]));
                    high[c] = xh2[c].processSample (xh1[c].processSample (in[c]));
                    continue;
                }

                // "Linear": direct convolution with the kernel, the dry signal delayed by its centre.
                history[c].push_back (in[c]);
                const auto t = (int) history[c].size() - 1, centre = (int) kernel.size() / 2;
                double sum = 0;
                for (int k = 0; k < (int) kernel.size() && k <= t; ++k)
                    sum += (double) kernel[(size_t) k] * history[c][(size_t) (t - k)];
                x[c] = t >= centre ? history[c][(size_t) (t - centre)] : 0.0f;
                low[c] = (float) sum;
                high[c] = x[c] - low[c];
            }

            const auto p = juce::jmax (low[0] * low[0], low[1] * low[1]);
            lowPower = lowPower + (p - lowPower) * (1 - aPower);
            const auto levelDb = 10 * std::log10 (lowPower + 1e-12f);
            slow = slow + (levelDb - slow) * (1 - aSlow);
            const auto over = levelDb - thr;
            const auto target = ! controlOn ? 0.0f
                              : over > 3 ? -0.75f * over
                              : over > -3 ? -0.75f * (over + 3) * (over + 3) / 12 : 0.0f;
            auto cc = slow > thr ? aRelLong : aRel;
            if (grDb > target)
                cc = aAttack;
            grDb = grDb + (target - grDb) * (1 - cc);
            const auto lowTotal = db (grDb) * lowGain;

            // Back from rest the enhancer starts from silence.
            if (amount > 0 && ! enhancing)
            {
                for (auto* f : { band, lo1, lo2, hi1, hi2, top1, top2 })
                    f[0].reset(), f[1].reset();

                env[0] = env[1] = 0.0f;
            }

            enhancing = amount > 0;

            if (amount > 0)
                for (int c = 0; c < 2; ++c)
                {
                    const auto u = lo2[c].processSample (lo1[c].processSample (band[c].processSample (x[c])));
                    const auto a = std::abs (u);
                    const auto k = a > env[c] ? aEnvA : aEnvR;
                    env[c] = env[c] + (a - env[c]) * (1 - k);
                    const auto vv = juce::jlimit (-1.0f, 1.0f, u / (env[c] + 1e-6f));
                    const auto s = env[c] * (0.75f * (2 * vv * vv - 1) + 0.35f * (4 * vv * vv * vv - 3 * vv));
                    const auto t = top2[c].processSample (top1[c].processSample (hi2[c].processSample (hi1[c].processSample (s))));
                    e[c] = t * amount * 0.7f;
                    blockEnh = juce::jmax (blockEnh, std::abs (e[c]));
                }

            for (int c = 0; c < nCh; ++c)
            {
                auto y = low[c] * lowTotal + (soloOn ? 0.0f : high[c]) + e[c];
                if (resOn)
                    y = res[c].processSample (y);
                b.setSample (c, i, bypassOn ? x[c] : y * outGain);
            }

            const auto inDb = 10 * std::log10 (p + 1e-12f);
            const auto outDb = inDb + 20 * std::log10 (lowTotal + 1e-9f);
            tickIn = juce::jmax (tickIn, inDb);
            tickOut = juce::jmax (tickOut, outDb);
            tickGr = juce::jmax (tickGr, -grDb);
            blockGr = juce::jmax (blockGr, -grDb);
            if (++tickCount >= tickLen)
            {
                histIn[(size_t) index] = tickIn;
                histOut[(size_t) index] = bypassOn ? tickIn : tickOut;
                histGr[index] = bypassOn ? 0.0f : tickGr;
                index = (index + 1) % 200;
                tickIn = tickOut = -120;
                tickGr = 0;
                tickCount = 0;
            }
        }

        const auto g = bypassOn ? 0.0f : blockGr;
        grNow = g;
        if (g >= holdValue)
        {
            holdValue = g;
            holdCount = (int) (1.5 * sr);
        }
        else if ((holdCount -= n) <= 0)
            holdValue = juce::jmax (holdValue - 6.0f * (float) n / rate, g);
        grHold = holdValue;
        enhanceNow = bypassOn ? 0.0f : blockEnh;
    }
};
} // namespace

namespace
{
using Settings = std::map<std::string, float>;
const Settings referenceDefaults { { "bypass", 0 }, { "ctlbyp", 0 }, { "thr", -24 }, { "below", 90 }, { "lowgain", 3 },
                                   { "punch", 30 }, { "enhbyp", 0 }, { "enhance", 100 }, { "enhfreq", 80 },
                                   { "resbyp", 0 }, { "resamt", 6 }, { "resfreq", 55 }, { "resmode", 1 },
                                   { "phase", 1 }, { "solo", 0 }, { "out", -2 } };
struct Step { int blocks; Settings changes; };
struct Case { const char* name; double rate; int channels; std::vector<int> blockSizes; std::vector<Step> steps; };

/** Runs each case through a processor prepared for 512-sample blocks and through the reference,
    block by block, comparing the output within `tolerance` and the published values. */
void runAgainstReference (const std::vector<Case>& cases, int phase, float tolerance)
{
    const auto& defaults = referenceDefaults;
    // The FFT convolution rounds differently from the direct sum: about 1e-4 of full scale.
    const auto dbTolerance = phase == 0 ? 0.02f : 1e-3f;
    for (const auto& c : cases)
    {
        LumbraProcessor p;
        ReferenceChain ref;
        ref.sr = c.rate;

        if (phase == 0)
        {
            const auto kernel = lumbra::makeCrossoverKernel (90.0f, c.rate, c.rate > 60000.0 ? 8191 : 4095);
            ref.kernel.assign (kernel.taps.getReadPointer (0), kernel.taps.getReadPointer (0) + kernel.taps.getNumSamples());
        }
        Settings settings;
        // The reference reads what the parameters hold after their range and step rounding.
        auto apply = [&] (const std::string& id, float value)
        {
            harness::set (p, id.c_str(), value);
            settings[id] = p.apvts.getRawParameterValue (id)->load();
            ASSERT_NEAR (settings[id], value, 1e-4f) << id;
        };

        for (const auto& [id, value] : defaults)
            apply (id, value);

        apply ("phase", (float) phase);

        p.prepareToPlay (c.rate, 512);

        juce::Random random (7);
        juce::MidiBuffer midi;
        int pos = 0, blockNo = 0;

        for (const auto& step : c.steps)
        {
            for (const auto& [id, value] : step.changes)
                apply (id, value);

            // The reference takes a change at the block edge; the processor glides to it, which
            // the glide tests measure. Here the change is taken at once, as the first block of a
            // stream takes its settings, so the chain's arithmetic is compared sample for sample.
            if (! step.changes.empty())
                p.streamStarted = false;

            for (int k = 0; k < step.blocks; ++k, ++blockNo)
            {
                const auto n = c.blockSizes[(size_t) blockNo % c.blockSizes.size()];
                auto in = signals::makeSignal (c.channels, n, [&] (int ch, int i)
                {
                    const auto t = (double) (pos + i) / c.rate;
                    const auto swell = 0.2 + 0.6 * std::abs (std::sin (juce::MathConstants<double>::pi * 1.5 * t));
                    return (float) (swell * std::sin (juce::MathConstants<double>::twoPi * (ch == 0 ? 55.0 : 70.0) * t)
                                    + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t))
                         + 0.01f * (random.nextFloat() - 0.5f);
                });
                auto expected = in;
                p.processBlock (in, midi);
                ref.process (expected, settings, Precision::of (p));
                pos += n;

                ASSERT_LE (harness::maxAbsDifference (in, expected), tolerance) << c.name << ", block " << blockNo;
                ASSERT_NEAR (p.grNow.load(), ref.grNow, 100 * tolerance) << c.name << ", block " << blockNo;
                ASSERT_NEAR (p.grHold.load(), ref.grHold, 100 * tolerance) << c.name << ", block " << blockNo;
                ASSERT_NEAR (p.enhanceNow.load(), ref.enhanceNow, tolerance) << c.name << ", block " << blockNo;
                ASSERT_EQ (p.historyIndex.load(), ref.index) << c.name << ", block " << blockNo;
            }
        }

        for (int k = 0; k < 200; ++k)
        {
            EXPECT_NEAR (p.levelInHistory[(size_t) k].load(), ref.histIn[(size_t) k], dbTolerance) << c.name << ", slot " << k;
            EXPECT_NEAR (p.levelOutHistory[(size_t) k].load(), ref.histOut[(size_t) k], dbTolerance) << c.name << ", slot " << k;
            EXPECT_NEAR (p.grHistory[(size_t) k].load(), ref.histGr[k], dbTolerance) << c.name << ", slot " << k;
        }
    }
}
} // namespace

TEST (Chain, ZeroLatencyChainFollowsTheReferenceSampleForSample)
{
    // Within each run the parameters move between blocks: cutoffs by their 1 Hz step and by more,
    // the resonance by its smallest step, sections on and off.
    runAgainstReference ({
        { "every section on, moving", 48000.0, 2, { 512, 300, 97 },
          { { 20, {} }, { 20, { { "below", 91 }, { "enhfreq", 81 } } }, { 20, { { "below", 150 }, { "enhfreq", 200 } } },
            { 20, { { "resamt", 6.1f } } }, { 20, { { "resmode", 0 }, { "punch", 100 } } } } },
        { "flat bell, solo, control off", 44100.0, 2, { 441 },
          { { 30, { { "resmode", 0 }, { "resamt", 9 }, { "solo", 1 }, { "ctlbyp", 1 }, { "lowgain", 6 } } },
            { 30, { { "enhbyp", 1 } } }, { 30, { { "enhbyp", 0 }, { "ctlbyp", 0 } } } } },
        { "bypassed, then back", 96000.0, 2, { 256, 1024 },
          { { 60, { { "bypass", 1 } } }, { 60, { { "bypass", 0 }, { "thr", -40 } } } } },
        { "mono", 48000.0, 1, { 480 }, { { 40, { { "thr", -30 } } }, { 40, { { "enhance", 50 } } } } }
    }, 1, 1e-6f);
}

TEST (Chain, LinearChainFollowsTheReferenceSampleForSample)
{
    // The same chain on the convolved low band and the delayed dry signal (which also feeds the
    // enhancer and the bypass); blocks longer than prepared included. The cutoff stays put: a new
    // kernel cross-fades inside the convolver. A structural fault (a wrong delay, the undelayed input
    // feeding the enhancer or the bypass) shows as errors of 0.01 and more.
    runAgainstReference ({
        { "every section on", 48000.0, 2, { 512, 1024, 97 },
          { { 12, {} }, { 12, { { "resamt", 6.1f }, { "enhfreq", 120 } } }, { 12, { { "resmode", 0 }, { "solo", 1 } } } } },
        { "bypassed at 96 kHz", 96000.0, 2, { 512 }, { { 20, { { "bypass", 1 } } }, { 20, { { "bypass", 0 } } } } },
        { "mono", 44100.0, 1, { 441 }, { { 30, { { "thr", -30 } } } } },
    }, 0, 5e-4f);
}

TEST (Chain, PhaseSwitchFadesOutAndInAndTheDryLineKeepsRunning)
{
    // Bypassed, the output is the aligned dry signal: the input delayed by 2047 in "Linear", the
    // input itself in "Zero Latency". A switch fades it out for 480 samples in the old type, takes
    // the new latency there and fades in for 480. The "Linear" dry line runs on through "Zero
    // Latency", so after the return the output is the input of 2047 samples ago, not a stale one.
    struct Case { int linearBefore, zeroLatency, block; };
    const Case cases[] { { 3000, 2000, 500 }, { 1024, 2048, 256 }, { 2047, 1300, 100 } };
    constexpr int fade = 480;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.block);
        LumbraProcessor p;
        harness::set (p, "bypass", 1);
        p.prepareToPlay (48000.0, c.block);

        const auto total = c.linearBefore + c.zeroLatency + 3000;
        const auto in = signals::noise (2, total, 0.5f, 3);
        juce::AudioBuffer<float> out (in);
        juce::MidiBuffer midi;
        int toZeroLatency = -1, toLinear = -1;

        for (int pos = 0; pos < total; pos += c.block)
        {
            if (toZeroLatency < 0 && pos >= c.linearBefore)
            {
                harness::set (p, "phase", 1);
                toZeroLatency = pos;
            }

            if (toLinear < 0 && pos >= c.linearBefore + c.zeroLatency)
            {
                harness::set (p, "phase", 0);
                toLinear = pos;
            }

            juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, pos, juce::jmin (c.block, total - pos));
            p.processBlock (block, midi);
        }

        auto delayed = [&] (int i, int latency) { return i >= latency ? in.getSample (0, i - latency) : 0.0f; };

        for (int i = 0; i < total; ++i)
        {
            const auto y = out.getSample (0, i);

            if (i < toZeroLatency || i >= toLinear + 2 * fade)
                ASSERT_EQ (y, delayed (i, 2047)) << i;
            else if (i >= toZeroLatency + 2 * fade && i < toLinear)
                ASSERT_EQ (y, delayed (i, 0)) << i;
            else if (i == toZeroLatency + fade - 1 || i == toLinear + fade - 1)
                ASSERT_EQ (y, 0.0f) << i; // silent at the switch itself
            else
                ASSERT_LE (std::abs (y), std::abs (delayed (i, i < toZeroLatency + fade || i >= toLinear + fade ? 2047 : 0))) << i;
        }
    }
}
