// Every rate a host may ask for, 22.05 to 768 kHz: the chain stays finite and bounded for every
// setting, the sections run in double precision where single precision would miss their design,
// and at the highest rates the filters give the responses they are designed for.

#include "Harness.h"
#include "support/Analogue.h"
#include "support/Levels.h"
#include "support/Signals.h"
#include "support/Spectrum.h"
#include "plugin/dsp/Filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

const double allRates[] { 22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 705600.0, 768000.0 };
const double highestRates[] { 384000.0, 705600.0, 768000.0 };

/** Nothing on but what a case turns on, "Zero Latency" and the output at 0 dB. */
void plainChain (LumbraProcessor& p)
{
    harness::allSectionsBypassed (p);
    harness::set (p, { { "phase", 1 }, { "out", 0 } });
}

/** The plain chain with a case's settings on top, prepared at a rate in blocks of 1024. */
template <typename Settings>
void prepareCase (LumbraProcessor& p, const Settings& settings, double rate)
{
    plainChain (p);

    for (const auto& [id, value] : settings)
        harness::set (p, id, value);

    p.prepareToPlay (rate, 1024);
}

float peak (const juce::AudioBuffer<float>& b, int start)
{
    auto worst = 0.0f;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < b.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (b.getSample (c, i)));

    return worst;
}
} // namespace

TEST (HighRates, SectionsRunInDoublePrecisionWhereRoundingMissesTheirDesign)
{
    // Single precision where the rounded coefficients still give the design (within 0.04 dB from
    // half to twice the frequency), which at 48 kHz is every factory preset's setting; double
    // precision where they do not: a resonance near 20 Hz with a high Q misses by 0.2 dB at
    // 48 kHz; above 48 kHz every section runs in double precision.
    struct Case
    {
        const char* name;
        double rate;
        Settings settings;
        const lumbra::FilterPair LumbraProcessor::*pair;
        bool expectDouble;
    };

    const Case cases[] {
        { "Tight 30 Hz, 0 dB at 48 kHz", 48000.0, { { "resmode", 1 }, { "resfreq", 30 }, { "resamt", 0 } }, &LumbraProcessor::resFilter, false },
        { "Flat 60 Hz, 4 dB at 48 kHz", 48000.0, { { "resmode", 0 }, { "resfreq", 60 }, { "resamt", 4 } }, &LumbraProcessor::resFilter, false },
        { "Tight 21 Hz, 11.9 dB at 48 kHz", 48000.0, { { "resmode", 1 }, { "resfreq", 21 }, { "resamt", 11.9f } }, &LumbraProcessor::resFilter, true },
        { "Flat 20 Hz, 3.1 dB at 48 kHz", 48000.0, { { "resmode", 0 }, { "resfreq", 20 }, { "resamt", 3.1f } }, &LumbraProcessor::resFilter, true },
        { "Tight 20 Hz, 12 dB at 768 kHz", 768000.0, { { "resmode", 1 }, { "resfreq", 20 }, { "resamt", 12 } }, &LumbraProcessor::resFilter, true },
        { "crossover 100 Hz at 44.1 kHz", 44100.0, { { "below", 100 } }, &LumbraProcessor::xoverHigh2, false },
        { "crossover 32 Hz at 48 kHz", 48000.0, { { "below", 32 } }, &LumbraProcessor::xoverLow1, true },
        { "crossover 300 Hz at 768 kHz", 768000.0, { { "below", 300 } }, &LumbraProcessor::xoverHigh1, true },
        { "enhancer 80 Hz at 48 kHz", 48000.0, { { "enhfreq", 80 } }, &LumbraProcessor::enhTop2, false },
        { "enhancer 30 Hz at 768 kHz", 768000.0, { { "enhfreq", 30 } }, &LumbraProcessor::enhTop1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumbraProcessor p;
        harness::set (p, { { "phase", 1 }, { "enhance", 50 } });
        prepareCase (p, c.settings, c.rate);
        harness::process (p, signals::sines (2, 512, { 50.0 }, c.rate, 0.25f), 512);

        for (const auto& filter : p.*c.pair)
            EXPECT_EQ (filter.isDoublePrecision(), c.expectDouble);
    }
}

TEST (HighRates, EverySettingStaysFiniteAndBounded)
{
    // A bass note and a tone above it, 0.25 each, for 0.7 s: long enough for the settings that
    // ran away in single precision at 705.6 and 768 kHz (from 0.53 s) to show it. The loudest
    // case, a 12 dB resonance on the 50 Hz note, stays below 1.5; a runaway passes 4 (+12 dBFS).
    struct Case
    {
        const char* name;
        Settings settings;
    };

    const Case cases[] {
        { "Tight 20 Hz, 0 dB", { { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 20 }, { "resamt", 0 } } },
        { "Tight 21 Hz, 12 dB", { { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 21 }, { "resamt", 12 } } },
        { "Tight 39 Hz, 6 dB", { { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 39 }, { "resamt", 6 } } },
        { "Tight 200 Hz, 12 dB", { { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 200 }, { "resamt", 12 } } },
        { "Flat 20 Hz, 12 dB", { { "resbyp", 0 }, { "resmode", 0 }, { "resfreq", 20 }, { "resamt", 12 } } },
        { "Flat 50 Hz, 12 dB", { { "resbyp", 0 }, { "resmode", 0 }, { "resfreq", 50 }, { "resamt", 12 } } },
        { "Zero Latency 30 Hz, compressing", { { "below", 30 }, { "ctlbyp", 0 }, { "thr", -30 } } },
        { "Zero Latency 40 Hz, compressing", { { "below", 40 }, { "ctlbyp", 0 }, { "thr", -30 } } },
        { "Zero Latency 300 Hz, soloed", { { "below", 300 }, { "solo", 1 } } },
        { "Linear 30 Hz, compressing", { { "phase", 0 }, { "below", 30 }, { "ctlbyp", 0 }, { "thr", -30 } } },
        { "enhancer 30 Hz, 100 %", { { "enhbyp", 0 }, { "enhance", 100 }, { "enhfreq", 30 } } },
        { "enhancer 300 Hz, 100 %", { { "enhbyp", 0 }, { "enhance", 100 }, { "enhfreq", 300 } } },
    };

    for (auto rate : allRates)
    {
        const auto in = signals::sines (2, (int) (0.7 * rate), { 50.0, 1000.0 }, rate, 0.25f);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + c.name);
            LumbraProcessor p;
            prepareCase (p, c.settings, rate);
            const auto out = harness::process (p, in, 1024);

            ASSERT_TRUE (harness::allFinite (out));
            EXPECT_LT (peak (out, 0), 1.5f);
            // Still carrying the signal at the end, not decayed or stuck.
            EXPECT_GT (peak (out, out.getNumSamples() - (int) (0.05 * rate)), 0.1f);
        }
    }
}

TEST (HighRates, FiltersHoldTheirDesignedResponses)
{
    // Three tones at once, at half, once and twice the filter's frequency, through the
    // processor; each tone's gain against the filter type's own formula. Within 0.1 dB at the
    // highest rates (single precision there missed by up to 22 dB).
    struct Case
    {
        const char* name;
        Settings settings;
        double f0;
        std::function<double (double f, double rate)> expectedDb;
    };

    const auto tight = [] (double f0, double amountDb)
    {
        return [=] (double f, double rate)
        { return analogue::highPassDb (f, f0, juce::jmax (0.7071, std::pow (10.0, amountDb / 20.0)), rate); };
    };

    const auto lowBand = [] (double cutoff) { return [=] (double f, double rate) { return analogue::linkwitzRileyLowDb (f, cutoff, rate); }; };

    const Case cases[] {
        { "low band at 30 Hz", { { "below", 30 }, { "solo", 1 } }, 30.0, lowBand (30.0) },
        { "low band at 90 Hz", { { "below", 90 }, { "solo", 1 } }, 90.0, lowBand (90.0) },
        { "low band at 300 Hz", { { "below", 300 }, { "solo", 1 } }, 300.0, lowBand (300.0) },
        { "Tight 20 Hz, 0 dB", { { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 20 }, { "resamt", 0 } }, 20.0, tight (20.0, 0.0) },
        { "Tight 20 Hz, 12 dB", { { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 20 }, { "resamt", 12 } }, 20.0, tight (20.0, 12.0) },
        { "Tight 38 Hz, 6 dB", { { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 38 }, { "resamt", 6 } }, 38.0, tight (38.0, 6.0) },
        { "Tight 200 Hz, 12 dB", { { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 200 }, { "resamt", 12 } }, 200.0, tight (200.0, 12.0) },
        { "Flat 20 Hz, 12 dB", { { "resbyp", 0 }, { "resmode", 0 }, { "resfreq", 20 }, { "resamt", 12 } }, 20.0,
          [] (double f, double rate) { return analogue::bellDb (f, 20.0, 1.4, 12.0, rate); } },
        { "Flat 200 Hz, 6 dB", { { "resbyp", 0 }, { "resmode", 0 }, { "resfreq", 200 }, { "resamt", 6 } }, 200.0,
          [] (double f, double rate) { return analogue::bellDb (f, 200.0, 1.4, 6.0, rate); } },
    };

    for (auto rate : highestRates)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + c.name);
            LumbraProcessor p;
            prepareCase (p, c.settings, rate);

            // Settled after 0.8 s (the slowest, Tight at 20 Hz with Q 4, decays by 60 dB in
            // 0.45 s); measured over whole periods of the lowest tone, about 0.2 s.
            const auto freqs = std::vector<double> { 0.5 * c.f0, c.f0, 2.0 * c.f0 };
            const auto num = spectrum::wholePeriodsWithin ((int) (0.2 * rate), freqs[0], rate);
            const auto start = (int) (0.8 * rate);
            const auto out = harness::process (p, signals::sines (2, start + num, freqs, rate, 0.1f), 1024);

            for (auto f : freqs)
            {
                const auto gainDb = levels::toDb (spectrum::amplitudeOver (out, 0, f, rate, start, num) / 0.1);
                EXPECT_NEAR (gainDb, c.expectedDb (f, rate), 0.1) << f << " Hz";
            }
        }
    }
}

TEST (HighRates, LinearKernelKeepsItsSpanAbove96kHz)
{
    // The kernel of the "Linear" crossover spans about 85 ms at 96 kHz; a kernel of the same length
    // at 192 kHz would span 43 ms, too short to split at 30 Hz. Above 96 kHz it grows with the rate.
    struct Case { double rate; int length; };
    const Case cases[] { { 96000.0, 8191 },    { 176400.0, 16383 }, { 192000.0, 16383 }, { 352800.0, 32767 },
                         { 384000.0, 32767 }, { 705600.0, 65535 }, { 768000.0, 65535 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz");
        LumbraProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.firLength, c.length);
        EXPECT_EQ (p.firLatency, c.length / 2);
        EXPECT_EQ (p.getLatencySamples(), c.length / 2);
    }
}
