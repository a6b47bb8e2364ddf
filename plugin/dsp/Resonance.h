#pragma once

#include "plugin/dsp/Filters.h"

namespace lumbra
{
/** The resonance filter on the summed output. "Flat" (mode 0) is a bell of Q 1.4 boosting by
    amountDb; "Tight" (mode 1) is a high-pass whose Q grows with amountDb, so it cuts the rumble
    below the frequency and resonates at it. */
Design makeResonance (int mode, float freqHz, float amountDb, double sampleRate);

/** The same design with every step in double precision, for the settings that run it so. */
PreciseDesign makePreciseResonance (int mode, float freqHz, float amountDb, double sampleRate);

/** Writes the resonance design into both channels' filters: in single precision where that holds
    the design, otherwise in double precision. */
void setResonance (FilterPair&, int mode, float freqHz, float amountDb, double sampleRate) noexcept;
} // namespace lumbra
