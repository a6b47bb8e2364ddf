// The resonance filter on the summed output: "Flat" bell and "Tight" resonant high-pass.

#include "Harness.h"
#include "support/Levels.h"
#include "support/Spectrum.h"
#include "plugin/dsp/Resonance.h"

#include <gtest/gtest.h>

namespace
{
lumbra::CoefficientsPtr coefficientsOf (const lumbra::Design& design)
{
    return new juce::dsp::IIR::Coefficients<float> (design);
}

double gainDb (const lumbra::CoefficientsPtr& c, double freq, double rate)
{
    return levels::toDb (c->getMagnitudeForFrequency (freq, rate));
}
} // namespace

TEST (Resonance, FlatBellBoostsByTheAmountAtItsFrequency)
{
    struct Case { float freq, amountDb; double rate; };
    const Case cases[] { { 55.0f, 0.0f, 48000.0 }, { 55.0f, 6.0f, 48000.0 }, { 20.0f, 12.0f, 44100.0 },
                         { 200.0f, 3.5f, 96000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.freq) + " Hz, " + juce::String (c.amountDb) + " dB");
        const auto coefficients = coefficientsOf (lumbra::makeResonance (0, c.freq, c.amountDb, c.rate));

        EXPECT_NEAR (gainDb (coefficients, c.freq, c.rate), c.amountDb, 0.01);
        EXPECT_LT (std::abs (gainDb (coefficients, c.freq / 10.0, c.rate)), 0.1 * c.amountDb + 0.2); // flat below
        EXPECT_NEAR (gainDb (coefficients, 10000.0, c.rate), 0.0, 0.05);                           // and far above
        EXPECT_LE (gainDb (coefficients, c.freq * 2.0, c.rate), c.amountDb * 0.6 + 1e-6); // a bell, not a shelf
    }
}

TEST (Resonance, FlatAtZeroDbIsTransparent)
{
    const auto c = coefficientsOf (lumbra::makeResonance (0, 55.0f, 0.0f, 48000.0));
    const auto* raw = c->getRawCoefficients();
    // b equals a: the filter's output is its input.
    EXPECT_FLOAT_EQ (raw[0], 1.0f);
    EXPECT_FLOAT_EQ (raw[1], raw[3]);
    EXPECT_FLOAT_EQ (raw[2], raw[4]);
}

TEST (Resonance, TightIsAHighPassWhoseQGrowsWithTheAmount)
{
    struct Case { float amountDb; double q; };
    const Case cases[] { { 0.0f, 1.0 }, { 6.0f, 1.9953 }, { 12.0f, 3.9811 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.amountDb);
        const auto coefficients = coefficientsOf (lumbra::makeResonance (1, 55.0f, c.amountDb, 48000.0));
        // A second-order high-pass has gain Q at its corner, nothing at DC and unity far above.
        EXPECT_NEAR (coefficients->getMagnitudeForFrequency (55.0, 48000.0), c.q, 2e-3 * c.q);
        EXPECT_LT (coefficients->getMagnitudeForFrequency (5.0, 48000.0), 0.01 * c.q);
        EXPECT_NEAR (coefficients->getMagnitudeForFrequency (5000.0, 48000.0), 1.0, 1e-3);
    }
}

TEST (Resonance, ProcessorDesignsOnAnyChangeIntoItsOwnSets)
{
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "resmode", 1 } });
    p.prepareToPlay (48000.0, 128);
    harness::process (p, signals::sine (2, 128, 50.0, 48000.0, 0.5f), 128);

    auto raw = [&p] (size_t c)
    {
        const auto* r = p.resFilter[c].coefficients->getRawCoefficients();
        return std::vector<float> (r, r + 5);
    };

    EXPECT_EQ (raw (0), raw (1));
    EXPECT_EQ (p.resModeDesigned, 1);
    EXPECT_NEAR (p.resFilter[0].coefficients->getMagnitudeForFrequency (55.0, 48000.0), 1.0, 2e-3);

    const auto* set = p.resFilter[0].coefficients.get();
    const auto before = raw (0);
    harness::process (p, signals::sine (2, 128, 50.0, 48000.0, 0.5f), 128);
    EXPECT_EQ (raw (0), before); // nothing moved

    // Any change, however small, glides there and ends designed exactly for it, written into the
    // same coefficient set.
    p.resamtParam->store (0.1f);
    harness::process (p, signals::sine (2, 128 * 20, 50.0, 48000.0, 0.5f), 128);
    EXPECT_NE (raw (0), before);
    EXPECT_EQ (raw (0), raw (1));
    EXPECT_EQ (p.resAmtDesigned, 0.1f);
    EXPECT_EQ (p.resFilter[0].coefficients.get(), set);

    juce::dsp::IIR::Coefficients<float> expected (lumbra::makeResonance (1, 55.0f, 0.1f, 48000.0));
    EXPECT_EQ (raw (0), std::vector<float> (expected.getRawCoefficients(), expected.getRawCoefficients() + 5));
}

TEST (Resonance, TightCutsTheRumbleThroughTheProcessor)
{
    // Default settings with "Tight" at 0 dB: a high-pass at 55 Hz with Q 1 on the output.
    LumbraProcessor p;
    harness::set (p, { { "phase", 1 }, { "resmode", 1 } });
    p.prepareToPlay (48000.0, 512);

    struct Case { double f, gain, tolerance; };
    const Case cases[] { { 55.0, 1.0, 0.01 }, { 15.0, 0.0771, 0.005 }, { 2000.0, 1.0, 0.01 } };

    for (const auto& c : cases)
    {
        const auto out = harness::process (p, signals::sine (2, 48000, c.f, 48000.0, 0.1f), 512);
        EXPECT_NEAR (spectrum::amplitudeOverWholePeriods (out, 0, c.f, 48000.0, 24000, 24000) / 0.1, c.gain, c.tolerance) << c.f;
    }
}
