// The sound as a listener would measure it: real signals through processBlock, each figure against
// the number the product promises (compressor times and curve, the enhancer's harmonics, the
// resonance's peak and width, the crossover's split), not against the processor's own helpers.

#include "Harness.h"
#include "support/Levels.h"
#include "support/Signals.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

/** A processor with every section off except what the settings turn on. The settings are made
    before prepareToPlay, so the first block takes them at once instead of gliding to them. */
struct Rig
{
    explicit Rig (const Settings& settings, double sampleRate = 48000.0, int blockSize = 512)
        : rate (sampleRate), block (blockSize)
    {
        harness::allSectionsBypassed (p);

        for (const auto& [id, value] : settings)
            harness::set (p, id, value);

        p.prepareToPlay (rate, block);
    }

    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& in) { return harness::process (p, in, block); }

    /** A steady sine's gain in dB through the processor: 0.25 s to settle (and cover the latency),
        then measured over whole periods of the next 0.25 s. */
    double sineGainDb (double f)
    {
        const auto n = (int) (0.5 * rate);
        const auto out = run (signals::sine (2, n, f, rate, 0.25f));
        return levels::toDb (spectrum::amplitudeOverWholePeriods (out, 0, f, rate, n / 2, n / 2) / 0.25);
    }

    LumbraProcessor p;
    double rate;
    int block;
};

juce::AudioBuffer<float> dc (float level, int n)
{
    return signals::makeSignal (2, n, [=] (int, int) { return level; });
}
} // namespace

//==============================================================================
// The compressor, on a DC input: it passes entirely into the low band, so the detector reads its
// level exactly (20 log10 of the amplitude) and the soloed output is the low band times the gain.

TEST (Behaviour, CompressorCurveIsFourToOneWithASixDbSoftKnee)
{
    // Level -6 dB (an amplitude of 10^(-6/20)); the threshold sets how far above it the level is.
    struct Case { float overDb, gainDb; };
    const Case cases[] {
        { -6.0f, 0.0f },     // well below: untouched
        { -3.0f, 0.0f },     // where the knee begins
        { -2.0f, -0.0625f }, // inside the knee: 0.75 x 1^2 / 12
        { 0.0f, -0.5625f },  // on the threshold: 0.75 x 3^2 / 12
        { 3.0f, -2.25f },    // the knee meets the 4:1 line
        { 12.0f, -9.0f },    // 4:1
        { 24.0f, -18.0f },
    };

    const auto level = (float) std::pow (10.0, -6.0 / 20.0);
    const auto in = dc (level, 48000);

    Rig uncompressed ({ { "solo", 1 }, { "ctlbyp", 1 } });
    const auto reference = uncompressed.run (in).getSample (0, in.getNumSamples() - 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.overDb) + " dB over the threshold");
        Rig rig ({ { "solo", 1 }, { "ctlbyp", 0 }, { "thr", -6.0f - c.overDb } });
        const auto out = rig.run (in);
        EXPECT_NEAR (levels::toDb (out.getSample (0, in.getNumSamples() - 1) / reference), c.gainDb, 0.005);
        EXPECT_NEAR (levels::toDb (out.getSample (1, in.getNumSamples() - 1) / reference), c.gainDb, 0.005);
    }
}

namespace
{
/** Times a move of the gain. A DC input of 0.5 (level -6.02 dB) runs with the threshold at `from`
    until the gain has settled, then the threshold steps to `to`, which moves the gain computer's
    target at once: the time the gain takes from there is the ballistics alone, not the
    detector's averaging nor the crossover's rise. Returns the seconds until the gain has gone
    63 % (1 - 1/e) of the way from where it was to where it settles. */
double timeTo63Percent (float punch, float fromThr, float toThr, double rate)
{
    constexpr int block = 32;
    Rig rig ({ { "solo", 1 }, { "ctlbyp", 0 }, { "punch", punch }, { "thr", 0.0f } }, rate, block);

    // The uncompressed level first: -6.02 dB is far enough below a 0 dB threshold.
    const auto settle = dc (0.5f, (int) (0.5 * rate));
    const auto open = rig.run (settle).getSample (0, settle.getNumSamples() - 1);

    const auto gainDb = [open] (float y) { return levels::toDb (y / open); };

    harness::set (rig.p, "thr", fromThr);
    const auto before = rig.run (dc (0.5f, (int) (2.0 * rate)));
    const auto startDb = gainDb (before.getSample (0, before.getNumSamples() - 1));

    harness::set (rig.p, "thr", toThr);
    const auto after = rig.run (dc (0.5f, (int) (4.0 * rate)));
    const auto endDb = gainDb (after.getSample (0, after.getNumSamples() - 1));
    const auto mark = startDb + (endDb - startDb) * (1.0 - std::exp (-1.0));

    for (int i = 0; i < after.getNumSamples(); ++i)
    {
        const auto g = gainDb (after.getSample (0, i));

        if ((endDb < startDb && g <= mark) || (endDb > startDb && g >= mark))
            return (i + 1) / rate;
    }

    return -1.0;
}
} // namespace

TEST (Behaviour, CompressorAttackFollowsPunch)
{
    // From no reduction to 22.5 dB of it (the threshold from 0 to -36 dB).
    struct Case { float punch; double rate, seconds; };
    const Case cases[] {
        { 0.0f, 48000.0, 0.001 },    // 1 ms
        { 60.0f, 48000.0, 0.0244 },  // 24.4 ms, the default
        { 100.0f, 48000.0, 0.040 },  // 40 ms
        { 0.0f, 96000.0, 0.001 },    // the same times at another rate
        { 100.0f, 44100.0, 0.040 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("punch " + juce::String (c.punch) + " % at " + juce::String (c.rate) + " Hz");
        const auto t = timeTo63Percent (c.punch, 0.0f, -36.0f, c.rate);
        EXPECT_NEAR (t, c.seconds, juce::jmax (1.5 / c.rate, 0.01 * c.seconds));
    }
}

TEST (Behaviour, CompressorReleaseIsSlowWhileTheBassStaysAboveTheThreshold)
{
    // From 22.5 dB of reduction (threshold -36 dB) back up. To a threshold of 0 dB the level is
    // below it and the release takes 60 ms; to -10 dB the level (-6 dB) stays above it and the
    // release, to the 3 dB of reduction left, takes 450 ms, whatever the punch.
    struct Case { float punch, toThr; double seconds; };
    const Case cases[] { { 60.0f, 0.0f, 0.060 }, { 0.0f, 0.0f, 0.060 }, { 60.0f, -10.0f, 0.450 }, { 100.0f, -10.0f, 0.450 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("punch " + juce::String (c.punch) + " %, threshold to " + juce::String (c.toThr) + " dB");
        const auto t = timeTo63Percent (c.punch, -36.0f, c.toThr, 48000.0);
        EXPECT_NEAR (t, c.seconds, 0.01 * c.seconds);
    }
}

TEST (Behaviour, CompressorAttackOnANoteFromSilence)
{
    // A real level step: silence, then a DC "note" of 0.5, 54 dB over a -60 dB threshold, in
    // "Zero Latency" at 300 Hz. Against the same run with the control section off, the output's
    // ratio is the gain itself. The low band's rise (about 1 ms) and the detector's 5 ms power
    // average (about 0.7 ms for a 54 dB step) come before the attack, so the gain gets 63 % of
    // the way a little later than the attack time, never earlier and by no more than 3 ms.
    struct Case { float punch; double seconds; };
    const Case cases[] { { 60.0f, 0.0244 }, { 100.0f, 0.040 } };

    const auto rate = 48000.0;
    const auto onset = 4800;
    const auto in = signals::makeSignal (2, 48000, [] (int, int i) { return i < 4800 ? 0.0f : 0.5f; });
    const Settings common { { "solo", 1 }, { "phase", 1 }, { "below", 300 }, { "thr", -60 } };

    auto withControl = [&common] (float control, float punch)
    {
        auto s = common;
        s.push_back ({ "ctlbyp", control });
        s.push_back ({ "punch", punch });
        return s;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("punch " + juce::String (c.punch) + " %");
        Rig open (withControl (1, c.punch), rate, 64), compressed (withControl (0, c.punch), rate, 64);
        const auto reference = open.run (in);
        const auto out = compressed.run (in);
        const auto gainDb = [&] (int i) { return levels::toDb (out.getSample (0, i) / reference.getSample (0, i)); };

        const auto endDb = gainDb (in.getNumSamples() - 1);
        EXPECT_NEAR (endDb, -0.75 * (60.0 + levels::toDb (0.5)), 0.05); // 4:1 on 53.98 dB

        auto reached = -1;

        for (int i = onset; i < in.getNumSamples() && reached < 0; ++i)
            if (reference.getSample (0, i) > 0.01f && gainDb (i) <= endDb * (1.0 - std::exp (-1.0)))
                reached = i;

        const auto t = (reached - onset) / rate;
        EXPECT_GE (t, c.seconds);
        EXPECT_LE (t, c.seconds + 0.003);
    }
}

//==============================================================================

namespace
{
/** Butterworth magnitudes of a second-order low- or high-pass at w, relative to its frequency. */
double butterworthLow (double w) { return 1.0 / std::sqrt (1.0 + w * w * w * w); }
double butterworthHigh (double w) { return w * w / std::sqrt (1.0 + w * w * w * w); }
} // namespace

TEST (Behaviour, EnhancerAddsSecondAndThirdHarmonicsAtTheirLevels)
{
    // A 0.5 sine at the enhancer's frequency f, amount 100 %. The band around f passes it at 0 dB
    // and the two low-passes at 1.3 f take 2.6 dB, so the envelope E of the isolated fundamental
    // is 0.37. The shaper makes 0.75 E at 2 f and 0.35 E at 3 f; the high-passes at 1.6 f and the
    // low-passes at 4 f (two of each) pass 2 f at -3.5 dB and 3 f at -3.1 dB; 0.7 of that comes out:
    // 2 f at -11.7 dB and 3 f at -17.9 dB against the input. The envelope follower rides a little
    // below the fundamental's peaks and the shaper clips their tips, which takes up to 1 dB off
    // (at 60 Hz: -12.0 and -18.7 dB). Everything else is bypassed in "Linear" mode, so the input
    // comes out delayed and unchanged beside the harmonics.
    struct Case { double f, rate; };
    const Case cases[] { { 60.0, 48000.0 }, { 100.0, 48000.0 }, { 250.0, 44100.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.f) + " Hz at " + juce::String (c.rate) + " Hz");
        Rig rig ({ { "enhbyp", 0 }, { "enhance", 100 }, { "enhfreq", (float) c.f } }, c.rate);
        const auto n = (int) c.rate;
        const auto out = rig.run (signals::sine (2, n, c.f, c.rate, 0.5f));
        const auto levelDb = [&] (double f) { return levels::toDb (spectrum::amplitudeOverWholePeriods (out, 0, f, c.rate, n / 2, n / 2) / 0.5); };

        const auto envelope = std::pow (butterworthLow (1.0 / 1.3), 2.0);
        const auto after = [] (double w) { return std::pow (butterworthHigh (w / 1.6) * butterworthLow (w / 4.0), 2.0); };
        const auto secondDb = levels::toDb (0.75 * envelope * after (2.0) * 0.7);
        const auto thirdDb = levels::toDb (0.35 * envelope * after (3.0) * 0.7);

        EXPECT_NEAR (levelDb (c.f), 0.0, 0.05);

        for (const auto& [harmonic, expectedDb] : { std::pair { 2.0, secondDb }, std::pair { 3.0, thirdDb } })
        {
            SCOPED_TRACE ("harmonic " + juce::String (harmonic));
            EXPECT_LE (levelDb (harmonic * c.f), expectedDb + 0.1);
            EXPECT_GE (levelDb (harmonic * c.f), expectedDb - 1.0);
        }
    }
}

//==============================================================================
// The resonance, measured on sines through the whole processor in "Linear" mode with every other
// section off: the bands sum back exactly to the delayed input, so what changes a sine's level
// is the resonance filter alone.

namespace
{
/** The frequency between `inside` (above the level) and `outside` (below it) where the measured
    gain crosses levelDb, by bisection to within 0.05 % of the frequency. */
double crossing (const Settings& settings, double inside, double outside, double levelDb)
{
    while (std::abs (outside - inside) > 5e-4 * inside)
    {
        const auto mid = std::sqrt (inside * outside);
        (Rig (settings).sineGainDb (mid) > levelDb ? inside : outside) = mid;
    }

    return std::sqrt (inside * outside);
}

/** The bandwidth, 3 dB below the peak, of a bell of gain factor a^2 and quality q, relative to its
    frequency: on the analogue prototype the two edges satisfy |1 - w^2| = w a / (q sqrt(a^4 - 2)). */
double bellBandwidth (double amountDb, double q)
{
    // Both edges solve w^2 -+ k w - 1 = 0: their product is 1 and their difference k.
    const auto a = std::pow (10.0, amountDb / 40.0);
    return a / (q * std::sqrt (a * a * a * a - 2.0));
}

/** A second-order high-pass of quality q: gain at w (relative to its frequency), its peak, the
    peak's place, and the edges 3 dB below the peak found on the prototype. */
double highPassGain (double w, double q) { return w * w / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + w * w / (q * q)); }

double highPassPeakAt (double q) { return 1.0 / std::sqrt (1.0 - 1.0 / (2.0 * q * q)); }

double highPassBandwidth (double q)
{
    const auto peakW = highPassPeakAt (q);
    const auto target = highPassGain (peakW, q) / std::sqrt (2.0);
    auto edge = [&] (double inside, double outside)
    {
        for (int i = 0; i < 100; ++i)
        {
            const auto mid = 0.5 * (inside + outside);
            (highPassGain (mid, q) > target ? inside : outside) = mid;
        }

        return inside;
    };

    return edge (peakW, 100.0) - edge (peakW, 0.01);
}
} // namespace

TEST (Behaviour, ResonancePeaksByItsAmountWithItsBandwidth)
{
    // At its frequency both modes give exactly the amount: the bell's gain factor there, the
    // high-pass's Q (the amount as a gain). The "Tight" high-pass peaks a little higher, a little
    // above its frequency. The width is measured 3 dB below the peak.
    struct Case { int mode; float freq, amountDb; };
    const Case cases[] { { 0, 55.0f, 12.0f }, { 0, 120.0f, 6.0f }, { 1, 55.0f, 12.0f }, { 1, 120.0f, 6.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.mode == 0 ? "Flat " : "Tight ") + juce::String (c.freq) + " Hz, " + juce::String (c.amountDb) + " dB");
        const Settings settings { { "resbyp", 0 }, { "resmode", (float) c.mode }, { "resfreq", c.freq }, { "resamt", c.amountDb } };
        const double f0 = c.freq;

        EXPECT_NEAR (Rig (settings).sineGainDb (f0), c.amountDb, 0.02);

        const auto q = std::pow (10.0, c.amountDb / 20.0);
        const auto peakAt = c.mode == 0 ? f0 : f0 * highPassPeakAt (q);
        const auto expectedPeakDb = c.mode == 0 ? (double) c.amountDb : levels::toDb (highPassGain (highPassPeakAt (q), q));
        const auto peakDb = Rig (settings).sineGainDb (peakAt);
        EXPECT_NEAR (peakDb, expectedPeakDb, 0.02);

        const auto low = crossing (settings, peakAt, peakAt / 4.0, peakDb - 3.0);
        const auto high = crossing (settings, peakAt, peakAt * 4.0, peakDb - 3.0);
        const auto expectedWidth = f0 * (c.mode == 0 ? bellBandwidth (c.amountDb, 1.4) : highPassBandwidth (q));
        EXPECT_NEAR (high - low, expectedWidth, 0.01 * expectedWidth);
    }
}

//==============================================================================

TEST (Behaviour, CrossoverSplitsAtItsFrequencyAndSumsFlatAtEveryRate)
{
    // Tones at half, once and twice the crossover frequency. Soloed, the low band is at -6.02 dB
    // at the frequency in both modes (half the amplitude: the two bands cross there); with the
    // high band back in, the sum has every tone at 0 dB ("Linear": the delayed input exactly;
    // "Zero Latency": an all-pass of it).
    const double rates[] { 8000.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0 };
    const float cutoffs[] { 30.0f, 90.0f, 300.0f };

    for (auto rate : rates)
        for (auto cutoff : cutoffs)
            for (int phase : { 0, 1 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (cutoff) + " Hz, "
                              + (phase == 0 ? "Linear" : "Zero Latency"));
                const std::vector<double> freqs { 0.5 * cutoff, (double) cutoff, 2.0 * cutoff };
                const auto start = (int) (0.3 * rate);
                const auto num = spectrum::wholePeriodsWithin ((int) (0.2 * rate), freqs[0], rate);
                const auto in = signals::sines (2, start + num, freqs, rate, 0.1f);

                for (int solo : { 1, 0 })
                {
                    Rig rig ({ { "phase", (float) phase }, { "below", cutoff }, { "solo", (float) solo } }, rate, 1024);
                    const auto out = rig.run (in);

                    for (auto f : freqs)
                    {
                        const auto gainDb = levels::toDb (spectrum::amplitudeOver (out, 0, f, rate, start, num) / 0.1);

                        if (solo == 0)
                        {
                            EXPECT_NEAR (gainDb, 0.0, 0.1) << "sum at " << f << " Hz";
                        }
                        else if (f == freqs[1])
                        {
                            EXPECT_NEAR (gainDb, -6.02, 0.1) << "low band at " << f << " Hz";
                        }
                    }
                }
            }
}
