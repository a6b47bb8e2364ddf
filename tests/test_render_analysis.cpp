// What the renderer measures of a render: loudness and true peak (EBU R128, through libebur128),
// the low band's share of the energy, the long-term spectrum and the 20 ms timeline, checked
// against figures known from the signals, at the rates the renderer accepts and whatever the
// block size.

#include "render/Analysis.h"
#include "render/DemoSignal.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using lumbra::AnalysisResult;
using lumbra::RenderAnalysis;

namespace
{
/** `seconds` of a sine of this level (dBFS of its peak) on every channel. */
juce::AudioBuffer<float> sine (int channels, double rate, double seconds, double hz, double dbfs, double phase = 0.0)
{
    return signals::sine (channels, (int) std::lround (seconds * rate), hz, rate, (float) std::pow (10.0, dbfs / 20.0), phase);
}

/** Pieces of 1 kHz stereo sine, one after another: { seconds, dBFS }. */
juce::AudioBuffer<float> sineSegments (double rate, std::initializer_list<std::pair<double, double>> segments)
{
    juce::AudioBuffer<float> all (2, 0);

    for (const auto& [seconds, dbfs] : segments)
    {
        const auto piece = sine (2, rate, seconds, 1000.0, dbfs);
        const auto at = all.getNumSamples();
        all.setSize (2, at + piece.getNumSamples(), true);

        for (int c = 0; c < 2; ++c)
            all.copyFrom (c, at, piece, c, 0, piece.getNumSamples());
    }

    return all;
}

juce::AudioBuffer<float> sum (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> s (a);

    for (int c = 0; c < s.getNumChannels(); ++c)
        s.addFrom (c, 0, b, c, 0, juce::jmin (a.getNumSamples(), b.getNumSamples()));

    return s;
}

/** Feeds input and output (either may be empty) block by block, as the renderer does, with a
    gain reduction per block from grAt (seconds of the block's start). */
AnalysisResult analyse (double rate, int channels, float crossoverHz, const juce::AudioBuffer<float>& in,
                        const juce::AudioBuffer<float>& out, int block = 512,
                        const std::function<float (double)>& grAt = nullptr, bool withSpectrum = true)
{
    RenderAnalysis analysis (rate, channels, crossoverHz, withSpectrum);
    const auto length = juce::jmax (in.getNumSamples(), out.getNumSamples());

    for (int pos = 0; pos < length; pos += block)
    {
        if (pos < in.getNumSamples())
            analysis.addInput (in, pos, juce::jmin (block, in.getNumSamples() - pos));

        if (grAt != nullptr)
            analysis.addGainReduction (pos / rate, grAt (pos / rate));

        if (pos < out.getNumSamples())
            analysis.addOutput (out, pos, juce::jmin (block, out.getNumSamples() - pos));
    }

    return analysis.finish();
}

/** |H|^2 of a 4th-order Linkwitz-Riley low-pass: a squared 2nd-order Butterworth. */
double lowPassPower (double hz, double crossoverHz)
{
    const auto butterworth = 1.0 / (1.0 + std::pow (hz / crossoverHz, 4.0));
    return butterworth * butterworth;
}

size_t loudestPoint (const lumbra::SpectrumCurve& curve)
{
    return (size_t) std::distance (curve.db.begin(), std::max_element (curve.db.begin(), curve.db.end()));
}

void expectAllFinite (const AnalysisResult& r)
{
    EXPECT_FALSE (std::isnan (r.in.integratedLufs) || std::isnan (r.out.integratedLufs));
    EXPECT_TRUE (std::isfinite (r.in.rangeLu) && std::isfinite (r.out.rangeLu));
    EXPECT_FALSE (std::isnan (r.in.truePeakDbtp) || std::isnan (r.out.truePeakDbtp));
    EXPECT_TRUE (std::isfinite (r.lowShareIn) && std::isfinite (r.lowShareOut));

    for (const auto* curve : { &r.spectrumIn, &r.spectrumOut })
        for (auto db : curve->db)
            ASSERT_TRUE (std::isfinite (db));

    for (const auto& p : r.timeline)
        ASSERT_TRUE (std::isfinite (p.grDb) && std::isfinite (p.lowInDb) && std::isfinite (p.lowOutDb));
}
} // namespace

TEST (RenderAnalysis, IntegratedLoudnessMatchesKnownFigures)
{
    // A 1 kHz sine reads its level in LUFS on both channels of a stereo signal and 3.01 dB less on
    // a mono one. The gated cases are the standard's: the quiet pieces fall below the relative
    // gate (-36 dBFS around -23) or the absolute one (-72 dBFS) and must not pull the figure down.
    // The histogram keeps the figure within 0.05 LU of the exact one.
    struct Case
    {
        const char* name;
        double rate;
        int channels;
        juce::AudioBuffer<float> signal;
        double lufs;
    };

    const Case cases[] {
        { "stereo -23 dBFS", 48000.0, 2, sine (2, 48000.0, 20.0, 1000.0, -23.0), -23.0 },
        { "stereo -33 dBFS", 48000.0, 2, sine (2, 48000.0, 20.0, 1000.0, -33.0), -33.0 },
        { "mono -20 dBFS", 48000.0, 1, sine (1, 48000.0, 10.0, 1000.0, -20.0), -23.01 },
        { "stereo 0 dBFS at 44.1 kHz", 44100.0, 2, sine (2, 44100.0, 5.0, 1000.0, 0.0), 0.0 },
        { "stereo -20 dBFS at 8 kHz", 8000.0, 2, sine (2, 8000.0, 5.0, 1000.0, -20.0), -20.0 },
        { "mono -20 dBFS at 96 kHz", 96000.0, 1, sine (1, 96000.0, 5.0, 1000.0, -20.0), -23.01 },
        { "stereo -20 dBFS at 768 kHz", 768000.0, 2, sine (2, 768000.0, 3.0, 1000.0, -20.0), -20.0 },
        { "relative gate", 48000.0, 2, sineSegments (48000.0, { { 10.0, -36.0 }, { 60.0, -23.0 }, { 10.0, -36.0 } }), -23.0 },
        { "absolute gate", 48000.0, 2, sineSegments (48000.0, { { 10.0, -72.0 }, { 10.0, -36.0 }, { 20.0, -23.0 }, { 10.0, -36.0 }, { 10.0, -72.0 } }), -23.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = analyse (c.rate, c.channels, 120.0f, c.signal, c.signal, 4096);
        EXPECT_NEAR (r.in.integratedLufs, c.lufs, 0.1);
        EXPECT_EQ (r.out.integratedLufs, r.in.integratedLufs);
    }
}

TEST (RenderAnalysis, LoudnessRangeMatchesKnownFigures)
{
    // 20 s of 1 kHz stereo sine at one level, then 20 s at another: the range is about the step.
    struct Case
    {
        double first, second, rangeLu;
    };

    const Case cases[] { { -20.0, -30.0, 10.0 }, { -20.0, -15.0, 5.0 }, { -40.0, -20.0, 20.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.first) + " then " + juce::String (c.second) + " dBFS");
        const auto signal = sineSegments (48000.0, { { 20.0, c.first }, { 20.0, c.second } });
        const auto steady = sine (2, 48000.0, 40.0, 1000.0, c.first);
        const auto r = analyse (48000.0, 2, 120.0f, signal, steady, 4096);
        EXPECT_NEAR (r.in.rangeLu, c.rangeLu, 1.0);
        EXPECT_NEAR (r.out.rangeLu, 0.0, 0.1); // the output's steady sine has no range
    }
}

TEST (RenderAnalysis, TruePeakSeesPeaksBetweenSamples)
{
    // A sine at a quarter of the rate, 45 degrees off its peaks, never samples its crest: every
    // sample is at 0.707 of it, so the true peak is 3.01 dB over the sample peak. A 1 kHz sine
    // samples its crest closely, so its true peak is its level.
    struct Case
    {
        const char* name;
        double rate;
        double hz, phase, samplePeakDb, truePeakDb;
    };

    const auto quarterPi = juce::MathConstants<double>::pi / 4.0;
    const Case cases[] {
        { "fs/4 at 48 kHz", 48000.0, 12000.0, quarterPi, -6.0, -2.99 },
        { "fs/4 at 44.1 kHz", 44100.0, 11025.0, quarterPi, -9.0, -5.99 },
        { "1 kHz at 48 kHz", 48000.0, 1000.0, 0.0, -6.0, -6.0 },
        { "1 kHz at 8 kHz", 8000.0, 1000.0, 0.0, -1.0, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto amplitudeDb = c.samplePeakDb + (c.phase > 0.0 ? 20.0 * std::log10 (std::sqrt (2.0)) : 0.0);
        const auto signal = sine (2, c.rate, 2.0, c.hz, amplitudeDb, c.phase);
        const auto samplePeak = 20.0 * std::log10 ((double) signal.getMagnitude (0, signal.getNumSamples()));
        ASSERT_NEAR (samplePeak, c.samplePeakDb, 0.01);

        const auto r = analyse (c.rate, 2, 120.0f, signal, signal);
        EXPECT_NEAR (r.in.truePeakDbtp, c.truePeakDb, 0.15);
        EXPECT_EQ (r.out.truePeakDbtp, r.in.truePeakDbtp);
    }
}

TEST (RenderAnalysis, TruePeakIsTheLouderChannel)
{
    for (const auto louder : { 0, 1 })
    {
        auto signal = sine (2, 48000.0, 2.0, 1000.0, -12.0);
        signal.applyGain (1 - louder, 0, signal.getNumSamples(), 0.5f);
        const auto r = analyse (48000.0, 2, 120.0f, signal, {});
        EXPECT_NEAR (r.in.truePeakDbtp, -12.0, 0.1) << "louder channel " << louder;
    }
}

TEST (RenderAnalysis, SilenceGivesMinusInfinityAndNoShare)
{
    struct Case
    {
        const char* name;
        juce::int64 samples;
    };

    const Case cases[] { { "five seconds of silence", 5 * 48000 }, { "nothing at all", 0 }, { "one sample", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> silence (2, (int) c.samples);
        silence.clear();
        const auto r = analyse (48000.0, 2, 120.0f, silence, silence);

        for (const auto* f : { &r.in, &r.out })
        {
            EXPECT_TRUE (std::isinf (f->integratedLufs) && f->integratedLufs < 0.0);
            EXPECT_EQ (f->rangeLu, 0.0);
            EXPECT_TRUE (std::isinf (f->truePeakDbtp) && f->truePeakDbtp < 0.0);
        }

        EXPECT_EQ (r.lowShareIn, 0.0);
        EXPECT_EQ (r.lowShareOut, 0.0);
        ASSERT_FALSE (r.spectrumIn.db.empty());

        for (auto db : r.spectrumIn.db)
            ASSERT_EQ (db, lumbra::SpectrumCurve::minimumDb);

        EXPECT_EQ ((juce::int64) r.timeline.size(), (c.samples + 959) / 960);

        for (const auto& p : r.timeline)
        {
            ASSERT_EQ (p.lowInDb, lumbra::TimePoint::floorDb);
            ASSERT_EQ (p.lowOutDb, lumbra::TimePoint::floorDb);
        }

        expectAllFinite (r);
        EXPECT_EQ (r.gr.maxDb, 0.0f);
        EXPECT_EQ (r.gr.activeFraction, 0.0);
    }
}

TEST (RenderAnalysis, LowShareFollowsTheCrossover)
{
    // The share of a sine is the low-pass's power gain at its frequency: 1 / (1 + (f/fc)^4)^2,
    // a quarter at the crossover itself, next to nothing two octaves and more above it.
    struct Case
    {
        double rate;
        float crossoverHz;
        double hz;
    };

    const Case cases[] {
        { 48000.0, 120.0f, 50.0 },   { 48000.0, 120.0f, 120.0 }, { 48000.0, 120.0f, 2000.0 },
        { 48000.0, 120.0f, 240.0 },  { 44100.0, 300.0f, 100.0 }, { 8000.0, 120.0f, 60.0 },
        { 8000.0, 120.0f, 2000.0 },  { 96000.0, 30.0f, 20.0 },   { 768000.0, 120.0f, 50.0 },
        { 768000.0, 30.0f, 30.0 },   { 768000.0, 300.0f, 5000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz sine, crossover " + juce::String (c.crossoverHz) + " Hz at " + juce::String (c.rate));
        const auto signal = sine (2, c.rate, 2.0, c.hz, -6.0);
        const auto r = analyse (c.rate, 2, c.crossoverHz, signal, signal, 4096);
        const auto expected = lowPassPower (c.hz, c.crossoverHz);
        EXPECT_NEAR (r.lowShareIn, expected, 0.01);
        EXPECT_LE (r.lowShareIn, 1.0);
        EXPECT_EQ (r.lowShareOut, r.lowShareIn);
    }
}

TEST (RenderAnalysis, LowShareOfAMixAndOfEachSide)
{
    // Equal 50 Hz and 2 kHz sines: the 50 Hz half, less its small loss; input and output apart.
    const auto low = sine (2, 48000.0, 3.0, 50.0, -10.0);
    const auto high = sine (2, 48000.0, 3.0, 2000.0, -10.0);
    const auto r = analyse (48000.0, 2, 120.0f, sum (low, high), high);
    EXPECT_NEAR (r.lowShareIn, 0.5 * lowPassPower (50.0, 120.0), 0.01);
    EXPECT_LT (r.lowShareOut, 1.0e-6);
}

TEST (RenderAnalysis, SpectrumPeaksAtTheSineWithItsLevel)
{
    // A sine placed on a point of the curve reads its level there, and that point is the
    // loudest; an octave away on either side the curve is far below.
    struct Case
    {
        double rate;
        int point; // 0 is 20 Hz, 24 points an octave
        double dbfs;
        int channels;
    };

    const Case cases[] {
        { 48000.0, 6, -6.0, 2 },    // 23.8 Hz
        { 48000.0, 32, -20.0, 2 },  // 50.4 Hz
        { 48000.0, 57, -3.0, 1 },   // 103.7 Hz
        { 48000.0, 134, -12.0, 2 }, // 1.04 kHz
        { 48000.0, 229, -30.0, 2 }, // 14.8 kHz
        { 44100.0, 40, -6.0, 2 },   // 63.5 Hz
        { 8000.0, 30, -6.0, 1 },    // 47.6 Hz
        { 8000.0, 176, -6.0, 2 },   // 3.2 kHz
        { 96000.0, 20, -6.0, 2 },   // 35.6 Hz
        { 768000.0, 45, -6.0, 2 },  // 73.4 Hz
        { 768000.0, 200, 0.0, 1 },  // 6.4 kHz
    };

    for (const auto& c : cases)
    {
        const auto hz = 20.0 * std::pow (2.0, c.point / 24.0);
        SCOPED_TRACE (juce::String (hz, 1) + " Hz at " + juce::String (c.rate));
        const auto signal = sine (c.channels, c.rate, 3.0, hz, c.dbfs);
        const auto curve = analyse (c.rate, c.channels, 120.0f, signal, {}).spectrumIn;

        ASSERT_GT ((int) curve.hz.size(), c.point);
        EXPECT_NEAR (curve.hz[(size_t) c.point], hz, hz * 1.0e-4);
        EXPECT_EQ (loudestPoint (curve), (size_t) c.point);
        EXPECT_NEAR (curve.db[(size_t) c.point], c.dbfs, 0.25);

        for (const auto other : { c.point - 24, c.point + 24 })
        {
            if (other >= 0 && other < (int) curve.db.size())
            {
                EXPECT_LT (curve.db[(size_t) other], c.dbfs - 40.0) << "an octave away";
            }
        }
    }
}

TEST (RenderAnalysis, SpectrumSpansTheAudibleRangeOrUpToNyquist)
{
    struct Case
    {
        double rate, topHz;
    };

    const Case cases[] { { 48000.0, 20000.0 }, { 44100.0, 20000.0 }, { 8000.0, 4000.0 }, { 22050.0, 11025.0 }, { 768000.0, 20000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto curve = analyse (c.rate, 1, 120.0f, sine (1, c.rate, 0.5, 1000.0, -6.0), {}).spectrumIn;
        ASSERT_FALSE (curve.hz.empty());
        EXPECT_FLOAT_EQ (curve.hz.front(), 20.0f);
        EXPECT_LE (curve.hz.back(), c.topHz * 1.0001);
        EXPECT_GT (curve.hz.back() * std::pow (2.0, 1.0 / 24.0), c.topHz);
        EXPECT_EQ (curve.hz.size(), curve.db.size());

        for (size_t i = 1; i < curve.hz.size(); ++i)
            ASSERT_NEAR (curve.hz[i] / curve.hz[i - 1], std::pow (2.0, 1.0 / 24.0), 1.0e-4);
    }
}

TEST (RenderAnalysis, SpectrumAveragesChannelsAndKeepsInputAndOutputApart)
{
    // A sine on the left only reads 3 dB under its level: the power is averaged over channels.
    const auto hz = 20.0 * std::pow (2.0, 40 / 24.0);
    auto left = sine (2, 48000.0, 3.0, hz, -6.0);
    left.clear (1, 0, left.getNumSamples());
    const auto other = sine (2, 48000.0, 3.0, 20.0 * std::pow (2.0, 150 / 24.0), -6.0);

    const auto r = analyse (48000.0, 2, 120.0f, left, other);
    EXPECT_EQ (loudestPoint (r.spectrumIn), 40u);
    EXPECT_NEAR (r.spectrumIn.db[40], -6.0 - 3.01, 0.25);
    EXPECT_EQ (loudestPoint (r.spectrumOut), 150u);
    EXPECT_NEAR (r.spectrumOut.db[150], -6.0, 0.25);
}

TEST (RenderAnalysis, SpectrumOfASignalShorterThanOneFrame)
{
    // A tenth of a second is less than the 16384-sample frame; it is still placed and measured.
    const auto hz = 20.0 * std::pow (2.0, 100 / 24.0);
    const auto curve = analyse (48000.0, 2, 120.0f, sine (2, 48000.0, 0.1, hz, -10.0), {}).spectrumIn;
    const auto peak = loudestPoint (curve);
    EXPECT_NEAR ((double) peak, 100.0, 1.0);
    EXPECT_NEAR (curve.db[peak], -10.0, 0.5);
}

TEST (RenderAnalysis, TimelineStepsEveryTwentyMilliseconds)
{
    // Silence for the first second, then a 50 Hz sine at -10 dBFS into the input and a 2 kHz one
    // into the output: the low band's RMS is the sine's (-13.01 dB) less the low-pass's loss.
    struct Case
    {
        double rate;
        int stepSamples;
    };

    const Case cases[] { { 48000.0, 960 }, { 44100.0, 882 }, { 8000.0, 160 }, { 22050.0, 441 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto in = sine (2, c.rate, 3.0, 50.0, -10.0);
        auto out = sine (2, c.rate, 3.0, 2000.0, -10.0);
        const auto oneSecond = (int) c.rate;
        in.clear (0, oneSecond);
        out.clear (0, oneSecond);

        const auto r = analyse (c.rate, 2, 120.0f, in, out, 333);
        const auto length = in.getNumSamples();
        ASSERT_EQ ((int) r.timeline.size(), (length + c.stepSamples - 1) / c.stepSamples);

        const auto expectedIn = -10.0 - 3.0103 + 10.0 * std::log10 (lowPassPower (50.0, 120.0));

        for (size_t k = 0; k < r.timeline.size(); ++k)
        {
            const auto& p = r.timeline[k];
            const auto start = (double) k * c.stepSamples;
            ASSERT_NEAR (p.seconds, start / c.rate, 1.0e-5);

            if (start + c.stepSamples <= oneSecond)
            {
                ASSERT_EQ (p.lowInDb, lumbra::TimePoint::floorDb);
                ASSERT_EQ (p.lowOutDb, lumbra::TimePoint::floorDb);
            }
            else if (start >= oneSecond + 0.2 * c.rate && start + c.stepSamples <= length)
            {
                ASSERT_NEAR (p.lowInDb, expectedIn, 0.25) << "at " << p.seconds << " s";
                ASSERT_LT (p.lowOutDb, -80.0f) << "at " << p.seconds << " s";
            }
        }
    }
}

TEST (RenderAnalysis, TimelineHoldsTheLatestGainReduction)
{
    // Blocks report a reduction that steps with time. With blocks shorter than a step, each step
    // shows the last block that started in it; with longer blocks, a step that saw no block
    // start shows the one before.
    const auto reduction = [] (double seconds) { return seconds < 1.0 ? 0.0f : seconds < 2.0 ? 6.0f : (float) (10.0 * seconds); };
    const auto signal = sine (2, 48000.0, 3.0, 50.0, -10.0);

    for (const auto block : { 100, 4096 })
    {
        SCOPED_TRACE (block);
        const auto r = analyse (48000.0, 2, 120.0f, signal, signal, block, reduction);
        ASSERT_EQ (r.timeline.size(), 150u);

        for (size_t k = 0; k < r.timeline.size(); ++k)
        {
            // the last block that started before the step's end
            const auto stepEnd = (int) (k + 1) * 960;
            const auto lastBlock = (stepEnd - 1) / block * block;
            ASSERT_FLOAT_EQ (r.timeline[k].grDb, reduction (lastBlock / 48000.0)) << "step " << k;
        }
    }
}

TEST (RenderAnalysis, GainReductionFigures)
{
    // Ten blocks of 512 samples, two to a 20 ms step; a NaN and a negative report count as none.
    const float reports[] { 0.0f, 0.4f, 0.5f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), -3.0f, 8.0f, 0.0f, 3.0f };
    RenderAnalysis analysis (48000.0, 2, 120.0f);
    const auto block = sine (2, 48000.0, 512.0 / 48000.0, 50.0, -10.0);

    for (int i = 0; i < 10; ++i)
    {
        analysis.addInput (block, 0, 512);
        analysis.addGainReduction (i * 512 / 48000.0, reports[i]);
        analysis.addOutput (block, 0, 512);
    }

    // A report for the latency's tail, past the audio, counts but makes no step of its own; one
    // absurdly far ahead makes none either.
    analysis.addGainReduction (0.2, 5.0f);
    analysis.addGainReduction (1.0e9, 0.0f);

    const auto r = analysis.finish();
    EXPECT_FLOAT_EQ (r.gr.maxDb, 8.0f);
    EXPECT_NEAR (r.gr.meanDb, 19.9 / 12.0, 1.0e-5);
    EXPECT_NEAR (r.gr.activeFraction, 6.0 / 12.0, 1.0e-12);

    // 5120 samples: five whole steps and a part; the part saw no block start and holds the last.
    const float steps[] { 0.4f, 1.0f, 0.0f, 8.0f, 3.0f, 3.0f };
    ASSERT_EQ (r.timeline.size(), std::size (steps));

    for (size_t k = 0; k < std::size (steps); ++k)
        EXPECT_FLOAT_EQ (r.timeline[k].grDb, steps[k]) << "step " << k;

    expectAllFinite (r);

    // finish once; a second call gives the same and later audio changes nothing
    analysis.addInput (block, 0, 512);
    const auto again = analysis.finish();
    EXPECT_EQ (again.timeline.size(), r.timeline.size());
    EXPECT_EQ (again.lowShareIn, r.lowShareIn);
}

TEST (RenderAnalysis, BlockSizesDoNotChangeTheResults)
{
    const auto in = lumbra::makeDemoSignal();
    auto out = in;

    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (c, i, std::tanh (3.0f * out.getSample (c, i)) * 0.5f);

    const auto reference = analyse (lumbra::demoSampleRate, 2, 90.0f, in, out, in.getNumSamples());

    for (const auto block : { 1, 7, 512, 4096 })
    {
        SCOPED_TRACE (block);
        const auto r = analyse (lumbra::demoSampleRate, 2, 90.0f, in, out, block);

        for (const auto& [a, b] : { std::pair (r.in, reference.in), std::pair (r.out, reference.out) })
        {
            EXPECT_DOUBLE_EQ (a.integratedLufs, b.integratedLufs);
            EXPECT_DOUBLE_EQ (a.rangeLu, b.rangeLu);
            EXPECT_DOUBLE_EQ (a.truePeakDbtp, b.truePeakDbtp);
        }

        EXPECT_DOUBLE_EQ (r.lowShareIn, reference.lowShareIn);
        EXPECT_DOUBLE_EQ (r.lowShareOut, reference.lowShareOut);
        EXPECT_EQ (r.spectrumIn.db, reference.spectrumIn.db);
        EXPECT_EQ (r.spectrumOut.db, reference.spectrumOut.db);
        ASSERT_EQ (r.timeline.size(), reference.timeline.size());

        for (size_t k = 0; k < r.timeline.size(); ++k)
        {
            ASSERT_EQ (r.timeline[k].lowInDb, reference.timeline[k].lowInDb) << "step " << k;
            ASSERT_EQ (r.timeline[k].lowOutDb, reference.timeline[k].lowOutDb) << "step " << k;
        }
    }

    // Without the spectra (a render without a plot) every other figure stays the same.
    const auto plain = analyse (lumbra::demoSampleRate, 2, 90.0f, in, out, 512, nullptr, false);
    EXPECT_TRUE (plain.spectrumIn.db.empty() && plain.spectrumOut.db.empty() && plain.spectrumIn.hz.empty());
    EXPECT_DOUBLE_EQ (plain.in.integratedLufs, reference.in.integratedLufs);
    EXPECT_DOUBLE_EQ (plain.out.truePeakDbtp, reference.out.truePeakDbtp);
    EXPECT_DOUBLE_EQ (plain.lowShareOut, reference.lowShareOut);
    EXPECT_EQ (plain.timeline.size(), reference.timeline.size());

    // And the demo itself reads as made: peaks at -3 dBFS, mostly bass.
    EXPECT_GT (reference.in.truePeakDbtp, -3.01);
    EXPECT_LT (reference.in.truePeakDbtp, -2.0);
    EXPECT_GT (reference.lowShareIn, 0.5);
}

TEST (RenderAnalysis, NonFiniteSamplesCountAsSilence)
{
    // NaN and infinities, scattered and in a burst, give exactly what zeros in their place give.
    const auto clean = lumbra::makeDemoSignal();
    auto dirty = clean;
    auto zeroed = clean;
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity() };

    for (int i = 0, n = 0; i < clean.getNumSamples(); i += 997, ++n)
    {
        dirty.setSample (n % 2, i, bad[n % 3]);
        zeroed.setSample (n % 2, i, 0.0f);
    }

    for (int i = 100000; i < 100500; ++i)
        for (int c = 0; c < 2; ++c)
        {
            dirty.setSample (c, i, bad[(i + c) % 3]);
            zeroed.setSample (c, i, 0.0f);
        }

    const auto expected = analyse (lumbra::demoSampleRate, 2, 120.0f, zeroed, zeroed);
    const auto r = analyse (lumbra::demoSampleRate, 2, 120.0f, dirty, dirty);
    expectAllFinite (r);
    EXPECT_DOUBLE_EQ (r.in.integratedLufs, expected.in.integratedLufs);
    EXPECT_DOUBLE_EQ (r.out.truePeakDbtp, expected.out.truePeakDbtp);
    EXPECT_DOUBLE_EQ (r.in.rangeLu, expected.in.rangeLu);
    EXPECT_DOUBLE_EQ (r.lowShareIn, expected.lowShareIn);
    EXPECT_EQ (r.spectrumIn.db, expected.spectrumIn.db);
    ASSERT_EQ (r.timeline.size(), expected.timeline.size());

    for (size_t k = 0; k < r.timeline.size(); ++k)
        ASSERT_EQ (r.timeline[k].lowInDb, expected.timeline[k].lowInDb) << "step " << k;

    // a whole signal of NaN is silence
    juce::AudioBuffer<float> allNaN (1, 48000);

    for (int i = 0; i < allNaN.getNumSamples(); ++i)
        allNaN.setSample (0, i, std::numeric_limits<float>::quiet_NaN());

    const auto nan = analyse (48000.0, 1, 120.0f, allNaN, allNaN);
    expectAllFinite (nan);
    EXPECT_TRUE (std::isinf (nan.in.integratedLufs));
    EXPECT_EQ (nan.lowShareIn, 0.0);
}

TEST (RenderAnalysis, AMonoBlockIntoAStereoAnalysisLeavesTheOtherSideSilent)
{
    const auto mono = sine (1, 48000.0, 10.0, 1000.0, -20.0);
    const auto r = analyse (48000.0, 2, 120.0f, mono, {}, 4096);
    EXPECT_NEAR (r.in.integratedLufs, -23.01, 0.1);
}

TEST (RenderAnalysis, ARateTheLoudnessMeterRefusesLeavesTheRestMeasured)
{
    // libebur128 does not filter at 10 Hz: the loudness is not measured (NaN), the rest is.
    const auto signal = sine (1, 10.0, 100.0, 1.0, -6.0);
    const auto r = analyse (10.0, 1, 120.0f, signal, signal, 7);
    EXPECT_TRUE (std::isnan (r.in.integratedLufs) && std::isnan (r.in.rangeLu) && std::isnan (r.in.truePeakDbtp));
    EXPECT_TRUE (std::isnan (r.out.integratedLufs));
    EXPECT_GT (r.lowShareIn, 0.5); // the crossover sits at 4.5 Hz, 0.45 of the rate
    EXPECT_EQ (r.timeline.size(), 1000u);
}
