#pragma once

#include "plugin/dsp/Filters.h"

#include <complex>

namespace lumbra
{
/** How far a section's response may stray from its design, from half to twice its frequency, and
    still run in single precision. A section whose poles sit close to 1 (low frequencies, high
    rates, a high Q) misses its design by far more once its coefficients are rounded to single
    precision; it runs in double precision instead. The limit leaves room within the 0.05 dB the
    sections are held to, and keeps the factory presets at 44.1 and 48 kHz on exactly the
    arithmetic they always had. */
constexpr double singlePrecisionToleranceDb = 0.04;

/** A design's response at a frequency, from its coefficients as the section would hold them
    (divided by a0 in their own precision), evaluated in double precision. */
template <typename T>
std::complex<double> designResponse (const std::array<T, 6>& design, double frequencyHz, double sampleRate) noexcept
{
    const auto a0Inv = (T) 1 / design[3];
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / sampleRate);
    const auto coefficient = [&] (int i) { return (double) (design[(size_t) i] * a0Inv); };
    const auto num = coefficient (0) + z * (coefficient (1) + z * coefficient (2));
    const auto den = 1.0 + z * (coefficient (4) + z * coefficient (5));
    return num / den;
}

template <typename T>
double designMagnitude (const std::array<T, 6>& design, double frequencyHz, double sampleRate) noexcept
{
    return std::abs (designResponse (design, frequencyHz, sampleRate));
}

/** The points a design is checked at: nine from half to twice its frequency, a quarter octave apart. */
template <typename Check>
void forDesignPoints (double frequencyHz, double sampleRate, Check&& check)
{
    for (int k = -4; k <= 4; ++k)
    {
        const auto f = frequencyHz * std::exp2 (0.25 * k);

        if (f < 0.5 * sampleRate)
            check (f);
    }
}

/** The largest difference in dB between the single-precision design and the exact one over the
    design points. */
inline double roundingErrorDb (const Design& single, const PreciseDesign& exact, double frequencyHz, double sampleRate) noexcept
{
    auto worst = 0.0;

    forDesignPoints (frequencyHz, sampleRate, [&] (double f)
    {
        const auto ratio = designMagnitude (single, f, sampleRate) / designMagnitude (exact, f, sampleRate);
        worst = juce::jmax (worst, std::abs (20.0 * std::log10 (ratio)));
    });

    return worst;
}

/** Above this rate every section runs in double precision: there even a section whose rounded
    coefficients hold its design strays from it in single-precision arithmetic, its poles so close
    to 1 that the rounding of each step adds up. */
constexpr double highestSinglePrecisionRate = 48000.0;

inline bool singlePrecisionHolds (const Design& single, const PreciseDesign& exact, double frequencyHz, double sampleRate) noexcept
{
    return sampleRate <= highestSinglePrecisionRate
           && roundingErrorDb (single, exact, frequencyHz, sampleRate) <= singlePrecisionToleranceDb;
}

/** Designs with `make`, called with a float or a double zero to choose the precision, and writes
    the design into every filter given: the single-precision one where it holds the exact design
    around `frequencyHz`, otherwise the double-precision one. `make` uses the same formulas in
    both, so the single-precision design is exactly what the section has always run. */
template <typename MakeDesign>
void setDesigns (std::initializer_list<std::reference_wrapper<Filter>> filters, double sampleRate, double frequencyHz,
                 MakeDesign&& make) noexcept
{
    const Design single = make (0.0f);
    const PreciseDesign exact = make (0.0);
    const auto holds = singlePrecisionHolds (single, exact, frequencyHz, sampleRate);

    for (auto& f : filters)
    {
        if (holds)
            f.get().setDesign (single);
        else
            f.get().setDesign (exact);
    }
}
} // namespace lumbra
