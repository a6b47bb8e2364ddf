// Every second-order section of the bass band against its analogue design, at every rate a host
// may ask for: the processor designs the crossover, the enhancer and the resonance for a table of
// settings, and each section it made is measured with sines at half, once and twice its
// frequency; the chain itself is measured on its output (the low band, the bands' sum, the
// resonance) from its impulse response. Each rate runs as a test of its own.

#include "Harness.h"
#include "support/Analogue.h"
#include "support/Levels.h"
#include "support/Spectrum.h"

#include <gtest/gtest.h>

#include <complex>
#include <string>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

const double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0 };

/** Frequencies the knobs reach: every hertz near the bottom, where the poles sit closest to 1 and
    neighbouring hertz differ most, then wider steps up to the top. */
std::vector<float> knobFrequencies (float lowest, float highest)
{
    std::vector<float> fs;

    for (auto f = lowest; f < lowest + 16.0f; f += 1.0f)
        fs.push_back (f);

    for (auto f = 10.0f * std::ceil ((lowest + 16.0f) / 10.0f); f <= highest; f += 10.0f)
        fs.push_back (f);

    return fs;
}

const float resonanceAmounts[] { 0.0f, 3.1f, 6.0f, 9.0f, 11.4f, 11.9f, 12.0f };

/** The spectrum of a response at a few frequencies, summed in double precision as it arrives. */
struct Spectrum
{
    Spectrum (std::vector<double> frequencies, double rate) : freqs (std::move (frequencies)), sums (freqs.size())
    {
        for (auto f : freqs)
        {
            turn.push_back (std::polar (1.0, -juce::MathConstants<double>::twoPi * f / rate));
            phasor.push_back (1.0);
        }
    }

    void add (double x)
    {
        for (size_t k = 0; k < freqs.size(); ++k)
        {
            sums[k] += x * phasor[k];
            phasor[k] *= turn[k];
        }
    }

    double gainDb (size_t k) const { return levels::toDb (std::abs (sums[k])); }

    std::vector<double> freqs;
    std::vector<std::complex<double>> sums, turn, phasor;
};

/** How long a response with poles of quality q at f0 takes to fall by about 140 dB. */
int decayLength (double f0, double q, double rate)
{
    const auto seconds = 16.0 * 2.0 * juce::jmax (0.5, q) / (juce::MathConstants<double>::twoPi * f0);
    return (int) std::ceil ((seconds + 0.01) * rate);
}

/** A section's gain at each of the frequencies, measured as a listener's sines would show it:
    the tones, 0.1 each, through the section (cleared first) until its start has died away, then
    each tone's level over whole periods of the lowest. Cleared again after, for the silence the
    processor runs through it next. */
std::vector<double> sectionGainsDb (lumbra::Section& section, const std::vector<double>& freqs, double f0, double q, double rate)
{
    const auto settle = juce::roundToInt (20.0 * 2.0 * juce::jmax (0.5, q) / (juce::MathConstants<double>::twoPi * f0) * rate);
    const auto num = spectrum::wholePeriodsWithin ((int) (0.2 * rate), freqs[0], rate);
    std::vector<std::complex<double>> turn, phasor (freqs.size(), 1.0), sums (freqs.size());

    for (auto f : freqs)
        turn.push_back (std::polar (1.0, juce::MathConstants<double>::twoPi * f / rate));

    section.reset();

    for (int i = 0; i < settle + num; ++i)
    {
        auto x = 0.0;

        for (size_t k = 0; k < freqs.size(); ++k)
            x += 0.1 * phasor[k].imag();

        const auto y = (double) section.processSample ((float) x);

        for (size_t k = 0; k < freqs.size(); ++k)
        {
            if (i >= settle)
                sums[k] += y * std::conj (phasor[k]);

            phasor[k] *= turn[k];
        }
    }

    section.reset();
    std::vector<double> gains;

    for (const auto& sum : sums)
        gains.push_back (levels::toDb (2.0 * std::abs (sum) / num / 0.1));

    return gains;
}

/** The processor's output for an impulse (both channels), its left channel's gain at each frequency. */
Spectrum chainResponse (LumbraProcessor& p, std::vector<double> freqs, double rate, int length)
{
    juce::AudioBuffer<float> in (2, length);
    in.clear();
    in.setSample (0, 0, 0.5f);
    in.setSample (1, 0, 0.5f);
    const auto out = harness::process (p, in, 1024);
    Spectrum s (std::move (freqs), rate);

    for (int i = 0; i < length; ++i)
        s.add (2.0 * out.getSample (0, i));

    return s;
}

/** A processor at the rate with nothing on but what the settings turn on, "Zero Latency" and the output at 0 dB. */
void prepare (LumbraProcessor& p, const Settings& settings, double rate)
{
    harness::allSectionsBypassed (p);
    harness::set (p, { { "phase", 1 }, { "out", 0 } });

    for (const auto& [id, value] : settings)
        harness::set (p, id, value);

    p.prepareToPlay (rate, 1024);
}

float valueOf (LumbraProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

/** Runs silence until every filter is designed for the parameters' present values. */
void settle (LumbraProcessor& p, double rate)
{
    juce::AudioBuffer<float> silence (2, 1024);

    for (int block = 0; block * 1024 < 2.0 * rate; ++block)
    {
        silence.clear();
        harness::process (p, silence, 1024);

        if (p.resFreqDesigned == valueOf (p, "resfreq") && p.resAmtDesigned == valueOf (p, "resamt")
            && p.resModeDesigned == juce::roundToInt (valueOf (p, "resmode")) && p.enhFreqDesigned == valueOf (p, "enhfreq")
            && p.xoverCutoff == valueOf (p, "below"))
            return;
    }

    ADD_FAILURE() << "the filters never reached their settings";
}

constexpr double sectionToleranceDb = 0.05;

struct SectionCheck
{
    const char* name;
    lumbra::Section& section;
    double f0, q;
    std::function<double (double f)> expectedDb;
};

void expectHoldsDesign (const SectionCheck& c, double rate, double& worst)
{
    const std::vector<double> freqs { 0.5 * c.f0, c.f0, 2.0 * c.f0 };
    const auto gains = sectionGainsDb (c.section, freqs, c.f0, c.q, rate);

    for (size_t k = 0; k < freqs.size(); ++k)
    {
        const auto error = gains[k] - c.expectedDb (freqs[k]);
        worst = juce::jmax (worst, std::abs (error));
        EXPECT_NEAR (error, 0.0, sectionToleranceDb) << c.name << " at " << freqs[k] << " Hz";
    }
}

std::string rateName (const testing::TestParamInfo<double>& info) { return std::to_string ((int) info.param) + "Hz"; }

class SectionAccuracy : public testing::TestWithParam<double>
{
};
} // namespace

TEST_P (SectionAccuracy, CrossoverSectionsHoldTheirDesign)
{
    const auto rate = GetParam();
    LumbraProcessor p;
    prepare (p, {}, rate);
    auto worst = 0.0;

    for (auto cutoff : knobFrequencies (30.0f, 300.0f))
    {
        SCOPED_TRACE ("crossover at " + std::to_string (cutoff) + " Hz");
        harness::set (p, "below", cutoff);
        settle (p, rate);
        const auto f0 = (double) cutoff;

        expectHoldsDesign ({ "low-pass", p.xoverLow1[0], f0, 0.7071, [&] (double f) { return analogue::lowPassDb (f, f0, 0.7071, rate); } },
                           rate, worst);
        expectHoldsDesign ({ "high-pass", p.xoverHigh1[1], f0, 0.7071, [&] (double f) { return analogue::highPassDb (f, f0, 0.7071, rate); } },
                           rate, worst);
    }

    std::printf ("crossover sections at %.0f Hz: worst %.4f dB\n", rate, worst);
}

TEST_P (SectionAccuracy, EnhancerSectionsHoldTheirDesign)
{
    const auto rate = GetParam();
    LumbraProcessor p;
    prepare (p, { { "enhbyp", 0 }, { "enhance", 50 } }, rate);
    auto worst = 0.0;

    for (auto f : knobFrequencies (30.0f, 300.0f))
    {
        SCOPED_TRACE ("enhancer at " + std::to_string (f) + " Hz");
        harness::set (p, "enhfreq", f);
        settle (p, rate);
        const auto band = (double) f, low = 1.3 * f, high = 1.6 * f, top = juce::jmin (4.0 * f, 0.45 * rate);

        expectHoldsDesign ({ "band-pass", p.enhBand[0], band, 0.8, [&] (double x) { return analogue::bandPassDb (x, band, 0.8, rate); } },
                           rate, worst);
        expectHoldsDesign ({ "low-pass", p.enhLow2[1], low, 0.7071, [&] (double x) { return analogue::lowPassDb (x, low, 0.7071, rate); } },
                           rate, worst);
        expectHoldsDesign ({ "high-pass", p.enhHigh1[0], high, 0.7071, [&] (double x) { return analogue::highPassDb (x, high, 0.7071, rate); } },
                           rate, worst);
        expectHoldsDesign ({ "top low-pass", p.enhTop2[0], top, 0.7071, [&] (double x) { return analogue::lowPassDb (x, top, 0.7071, rate); } },
                           rate, worst);
    }

    std::printf ("enhancer sections at %.0f Hz: worst %.4f dB\n", rate, worst);
}

TEST_P (SectionAccuracy, ResonanceHoldsItsDesignInBothModes)
{
    const auto rate = GetParam();
    LumbraProcessor p;
    prepare (p, { { "resbyp", 0 } }, rate);

    for (int mode : { 1, 0 })
    {
        auto worst = 0.0;
        harness::set (p, "resmode", (float) mode);

        for (auto f : knobFrequencies (20.0f, 200.0f))
        {
            for (auto amount : resonanceAmounts)
            {
                SCOPED_TRACE ((mode == 1 ? "Tight " : "Flat ") + std::to_string (f) + " Hz, " + std::to_string (amount) + " dB");
                harness::set (p, { { "resfreq", f }, { "resamt", amount } });
                settle (p, rate);
                const auto f0 = (double) f, g = std::pow (10.0, valueOf (p, "resamt") / 20.0);

                if (mode == 1)
                {
                    const auto q = juce::jmax (0.7071, g);
                    expectHoldsDesign ({ "Tight", p.resFilter[0], f0, q, [&] (double x) { return analogue::highPassDb (x, f0, q, rate); } },
                                       rate, worst);
                }
                else
                {
                    const auto amountDb = (double) valueOf (p, "resamt");
                    expectHoldsDesign ({ "Flat", p.resFilter[1], f0, 1.4 * std::sqrt (g),
                                         [&] (double x) { return analogue::bellDb (x, f0, 1.4, amountDb, rate); } },
                                       rate, worst);
                }
            }
        }

        std::printf ("resonance %s at %.0f Hz: worst %.4f dB\n", mode == 1 ? "Tight" : "Flat", rate, worst);
    }
}

TEST_P (SectionAccuracy, ChainCarriesTheSectionsAsDesigned)
{
    // On the output: the "Zero Latency" low band soloed is the low-pass twice; the resonance, on
    // the "Linear" chain whose bands sum to the delayed input, is its section; the "Linear" low
    // band crosses at -6.02 dB. The worst cases of the section tables, at the knobs' lowest.
    const auto rate = GetParam();

    struct Case
    {
        const char* name;
        Settings settings;
        double f0, q;
        std::function<double (double f)> expectedDb;
        double toleranceDb;
        std::vector<double> ratios;
    };

    const auto lowBand = [rate] (double cutoff) { return [=] (double f) { return analogue::linkwitzRileyLowDb (f, cutoff, rate); }; };
    const auto tight = [rate] (double f0, double amountDb)
    {
        return [=] (double f) { return analogue::highPassDb (f, f0, juce::jmax (0.7071, std::pow (10.0, amountDb / 20.0)), rate); };
    };

    const std::vector<double> halfOnceTwice { 0.5, 1.0, 2.0 };
    const Case cases[] {
        { "Zero Latency low band at 30 Hz", { { "below", 30 }, { "solo", 1 } }, 30.0, 0.7071, lowBand (30.0), 2 * sectionToleranceDb, halfOnceTwice },
        { "Zero Latency low band at 33 Hz", { { "below", 33 }, { "solo", 1 } }, 33.0, 0.7071, lowBand (33.0), 2 * sectionToleranceDb, halfOnceTwice },
        { "Zero Latency low band at 300 Hz", { { "below", 300 }, { "solo", 1 } }, 300.0, 0.7071, lowBand (300.0), 2 * sectionToleranceDb, halfOnceTwice },
        { "Tight 21 Hz, 12 dB", { { "phase", 0 }, { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 21 }, { "resamt", 12 } }, 21.0, 3.98,
          tight (21.0, 12.0), sectionToleranceDb, halfOnceTwice },
        { "Tight 26 Hz, 11.9 dB", { { "phase", 0 }, { "resbyp", 0 }, { "resmode", 1 }, { "resfreq", 26 }, { "resamt", 11.9f } }, 26.0, 3.94,
          tight (26.0, 11.9), sectionToleranceDb, halfOnceTwice },
        { "Flat 20 Hz, 12 dB", { { "phase", 0 }, { "resbyp", 0 }, { "resmode", 0 }, { "resfreq", 20 }, { "resamt", 12 } }, 20.0, 2.8,
          [rate] (double f) { return analogue::bellDb (f, 20.0, 1.4, 12.0, rate); }, sectionToleranceDb, halfOnceTwice },
        { "Linear low band at 30 Hz", { { "phase", 0 }, { "below", 30 }, { "solo", 1 } }, 30.0, 0.5, [] (double) { return -6.02; }, 0.05, { 1.0 } },
        { "Linear low band at 90 Hz", { { "phase", 0 }, { "below", 90 }, { "solo", 1 } }, 90.0, 0.5, [] (double) { return -6.02; }, 0.05, { 1.0 } },
        { "Linear low band at 300 Hz", { { "phase", 0 }, { "below", 300 }, { "solo", 1 } }, 300.0, 0.5, [] (double) { return -6.02; }, 0.05, { 1.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumbraProcessor p;
        prepare (p, c.settings, rate);
        std::vector<double> freqs;

        for (auto r : c.ratios)
            freqs.push_back (r * c.f0);

        const auto s = chainResponse (p, freqs, rate, p.getLatencySamples() + 2 * p.firLength + decayLength (c.f0, c.q, rate));

        for (size_t k = 0; k < freqs.size(); ++k)
            EXPECT_NEAR (s.gainDb (k), c.expectedDb (freqs[k]), c.toleranceDb) << freqs[k] << " Hz";
    }
}

TEST_P (SectionAccuracy, ZeroLatencySumIsFlatFrom20HzTo20kHz)
{
    // The neutral chain in "Zero Latency" passes an all-pass of its input: flat within 0.02 dB
    // over the audible band, for splits across the knob (every hertz at the bottom).
    const auto rate = GetParam();
    std::vector<double> freqs;

    for (auto f = 20.0; f <= juce::jmin (20000.0, 0.45 * rate); f *= std::exp2 (1.0 / 24.0))
        freqs.push_back (f);

    auto worst = 0.0;

    for (auto cutoff : { 30.0f, 31.0f, 32.0f, 33.0f, 34.0f, 36.0f, 41.0f, 55.0f, 90.0f, 100.0f, 150.0f, 217.0f, 300.0f })
    {
        SCOPED_TRACE ("split at " + std::to_string (cutoff) + " Hz");
        LumbraProcessor p;
        prepare (p, { { "below", cutoff } }, rate);
        const auto s = chainResponse (p, freqs, rate, decayLength (0.25 * cutoff, 0.7071, rate));

        for (size_t k = 0; k < freqs.size(); ++k)
        {
            worst = juce::jmax (worst, std::abs (s.gainDb (k)));
            EXPECT_NEAR (s.gainDb (k), 0.0, 0.02) << freqs[k] << " Hz";
        }
    }

    std::printf ("Zero Latency sum at %.0f Hz: worst %.4f dB\n", rate, worst);
}

INSTANTIATE_TEST_SUITE_P (Rates, SectionAccuracy, testing::ValuesIn (rates), rateName);
