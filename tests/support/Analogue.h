#pragma once

// The analogue prototypes the bass band's sections are made from, evaluated where the bilinear
// transform puts them: the designers pre-warp the design frequency f0, so a section's response at
// f is its prototype's at tan(pi f / rate) / tan(pi f0 / rate). Gains in dB.

#include "support/Levels.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>

namespace analogue
{
/** The prototype's normalised frequency for f, relative to the design frequency f0. */
inline double warped (double f, double f0, double rate)
{
    return std::tan (juce::MathConstants<double>::pi * f / rate) / std::tan (juce::MathConstants<double>::pi * f0 / rate);
}

inline std::complex<double> at (double f, double f0, double rate) { return { 0.0, warped (f, f0, rate) }; }

inline double lowPassDb (double f, double f0, double q, double rate)
{
    const auto s = at (f, f0, rate);
    return levels::toDb (std::abs (1.0 / (s * s + s / q + 1.0)));
}

inline double highPassDb (double f, double f0, double q, double rate)
{
    const auto s = at (f, f0, rate);
    return levels::toDb (std::abs (s * s / (s * s + s / q + 1.0)));
}

inline double bandPassDb (double f, double f0, double q, double rate)
{
    const auto s = at (f, f0, rate);
    return levels::toDb (std::abs ((s / q) / (s * s + s / q + 1.0)));
}

/** A bell of quality q lifting f0 by gainDb. */
inline double bellDb (double f, double f0, double q, double gainDb, double rate)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto s = at (f, f0, rate);
    return levels::toDb (std::abs ((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0)));
}

/** The fourth-order Linkwitz-Riley low band: a Butterworth low-pass squared. */
inline double linkwitzRileyLowDb (double f, double cutoff, double rate)
{
    const auto w = warped (f, cutoff, rate);
    return levels::toDb (1.0 / (1.0 + w * w * w * w));
}
} // namespace analogue
