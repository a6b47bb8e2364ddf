#pragma once

// The latency a host is told, per sample rate and crossover type: the in-process tests and the
// host tests check against this one table. The "Linear" kernel doubles its length above 60 kHz,
// and above 96 kHz keeps the span it has at 48 and 96 kHz (about 85 ms), so the split still
// reaches down to 30 Hz; "Zero Latency" adds none at any rate.

#include <gtest/gtest.h>

namespace latency_table
{
struct Row
{
    double rate;
    int linear, zeroLatency;
};

inline constexpr Row rows[] { { 44100.0, 2047, 0 },  { 48000.0, 2047, 0 },  { 60000.0, 2047, 0 },
                              { 60001.0, 4095, 0 },  { 88200.0, 4095, 0 },  { 96000.0, 4095, 0 },
                              { 96001.0, 8191, 0 },  { 176400.0, 8191, 0 }, { 192000.0, 8191, 0 },
                              { 192001.0, 16383, 0 },
                              { 384000.0, 16383, 0 }, { 705600.0, 32767, 0 }, { 768000.0, 32767, 0 } };

/** The latency at one of the table's rates; a rate the table lacks fails the calling test. */
inline int expected (double rate, bool zeroLatency)
{
    for (const auto& row : rows)
        if (row.rate == rate)
            return zeroLatency ? row.zeroLatency : row.linear;

    ADD_FAILURE() << "no latency known for " << rate << " Hz";
    return -1;
}
} // namespace latency_table
