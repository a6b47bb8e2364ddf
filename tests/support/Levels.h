#pragma once

// Levels as the product speaks of them: in dB.

#include <cmath>

namespace levels
{
/** An amplitude ratio (or an amplitude against full scale) in dB. */
inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace levels
