// Moving a setting while audio runs: no click of its own, heard from the block that reads the
// change, a gain moving along its 30 ms curve, complete within 50 ms; a host's bypass fades like
// the product's; a state restored before audio runs, or a setting moved between two streams,
// applies at once.

#include "Harness.h"
#include "support/ClickProbe.h"
#include "support/Levels.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{
using click_probe::changeAt;
using click_probe::clickDb;
using click_probe::rate;
using click_probe::window;

using Settings = std::vector<std::pair<const char*, float>>;

/** The settings around a switch: compression, harmonics and resonance all at work. */
const Settings busy { { "thr", -24.0f }, { "enhance", 60.0f }, { "resamt", 6.0f } };

struct Probe
{
    Settings around;
    const char* id;
    float from, to;
    bool hostBypass = false; // the host's own bypass from the change on, instead of a parameter
};

/** A 55 Hz sine at -6 dBFS, stereo, through the processor in blocks; the change is made before
    the block that holds 2 s. Returns the output and where that block starts. */
std::pair<juce::AudioBuffer<float>, int> render (const Probe& probe, int blockSize, bool change = true, int length = changeAt + window + 4096)
{
    LumbraProcessor p;

    for (const auto& [id, value] : probe.around)
        harness::set (p, id, value);

    if (probe.id != nullptr)
        harness::set (p, probe.id, probe.from);

    p.prepareToPlay (rate, blockSize);

    auto out = click_probe::sine (length);
    const auto changeBlock = changeAt / blockSize * blockSize;
    juce::MidiBuffer midi;

    for (int pos = 0; pos < length; pos += blockSize)
    {
        const auto num = juce::jmin (blockSize, length - pos);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, pos, num);
        const auto changed = change && pos >= changeBlock;

        if (changed && pos == changeBlock && probe.id != nullptr)
            harness::set (p, probe.id, probe.to);

        if (changed && probe.hostBypass)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
    }

    return { std::move (out), changeBlock };
}

void printFigure (const std::string& row, double value, const char* unit = "dBFS")
{
    if (std::getenv ("LUMBRA_GLIDE_FIGURES") != nullptr)
        std::printf ("%-44s %8.1f %s\n", row.c_str(), value, unit);
}
} // namespace

TEST (Glides, NoChangeClicks)
{
    struct Case
    {
        const char* name;
        Probe probe;
        double limitDb;
    };

    const Settings busyZeroLatency { { "thr", -24.0f }, { "enhance", 60.0f }, { "resamt", 6.0f }, { "phase", 1.0f } };

    const Case cases[] {
        { "Low Gain 0 -> +12 dB", { {}, "lowgain", 0, 12 }, -80 },
        { "Low Gain -12 -> +24 dB", { busy, "lowgain", -12, 24 }, -80 },
        { "Output 0 -> -12 dB", { {}, "out", 0, -12 }, -80 },
        { "Output -12 -> +12 dB", { busy, "out", -12, 12 }, -80 },
        { "Bypass on", { busy, "bypass", 0, 1 }, -80 },
        { "Bypass off", { busy, "bypass", 1, 0 }, -80 },
        { "Bypass on, Zero Latency", { busyZeroLatency, "bypass", 0, 1 }, -80 },
        { "host bypass", { busy, nullptr, 0, 0, true }, -80 },
        { "Control (bypass) on", { busy, "ctlbyp", 0, 1 }, -80 },
        { "Enhance (bypass) on", { busy, "enhbyp", 0, 1 }, -80 },
        { "Enhance (bypass) off", { busy, "enhbyp", 1, 0 }, -80 },
        { "Enhance 0 -> 100 %", { busy, "enhance", 0, 100 }, -80 },
        { "Enhance Freq 30 -> 300 Hz", { busy, "enhfreq", 30, 300 }, -80 },
        { "Resonance (bypass) on", { busy, "resbyp", 0, 1 }, -80 },
        { "Resonance (bypass) off", { busy, "resbyp", 1, 0 }, -80 },
        { "Resonance 0 -> 12 dB", { {}, "resamt", 0, 12 }, -80 },
        { "Resonance Freq 20 -> 200 Hz", { busy, "resfreq", 20, 200 }, -80 },
        { "Resonance Mode Flat -> Tight", { busy, "resmode", 0, 1 }, -80 },
        { "Resonance Mode Tight -> Flat", { busy, "resmode", 1, 0 }, -80 },
        { "Solo Low on", { busy, "solo", 0, 1 }, -80 },
        { "Solo Low off", { busy, "solo", 1, 0 }, -80 },
        { "Compress Below 30 -> 300 Hz, Linear", { busy, "below", 30, 300 }, -80 },
        { "Compress Below 300 -> 30 Hz, Linear", { busy, "below", 300, 30 }, -80 },
        { "Compress Below 30 -> 300 Hz, Zero Latency", { busyZeroLatency, "below", 30, 300 }, -80 },
        { "Threshold -24 -> -40 dB", { busy, "thr", -24, -40 }, -80 },
        { "Punch 60 -> 0 %", { busy, "punch", 60, 0 }, -80 },
        { "Phase Linear -> Zero Latency", { busy, "phase", 0, 1 }, -60 },
        { "Phase Zero Latency -> Linear", { busy, "phase", 1, 0 }, -60 },
    };

    for (const auto blockSize : { 64, 512, 4096 })
        for (const auto& c : cases)
        {
            const auto row = std::string (c.name) + ", blocks of " + std::to_string (blockSize);
            SCOPED_TRACE (row);
            const auto [out, changeBlock] = render (c.probe, blockSize);
            const auto db = clickDb (out, changeBlock);
            printFigure (row, db);
            EXPECT_LE (db, c.limitDb);
            EXPECT_TRUE (harness::allFinite (out));
        }
}

TEST (Glides, ChangeStartsInItsBlockAndEndsWithin50ms)
{
    // Low Gain feeds nothing back, so once the glide is over the output is the one a constant
    // setting gives; before the change block it is untouched.
    const Probe probe { {}, "lowgain", 0, 12 };

    for (const auto blockSize : { 64, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        const auto [changed, changeBlock] = render (probe, blockSize);
        const auto [unchanged, unused] = render (probe, blockSize, false);
        const auto [constant, unused2] = render ({ { { "lowgain", 12 } }, nullptr, 0, 0 }, blockSize);
        const auto settled = changeBlock + (int) (0.05 * rate);

        double before = 0, inFirstBlock = 0, after = 0;

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < changed.getNumSamples(); ++i)
            {
                const auto d = std::abs (changed.getSample (c, i) - unchanged.getSample (c, i));

                if (i < changeBlock)
                    before = juce::jmax (before, (double) d);
                else if (i < changeBlock + juce::jmin (blockSize, 64))
                    inFirstBlock = juce::jmax (inFirstBlock, (double) d);
            }

            for (int i = settled; i < changed.getNumSamples(); ++i)
                after = juce::jmax (after, (double) std::abs (changed.getSample (c, i) - constant.getSample (c, i)));
        }

        EXPECT_EQ (before, 0.0);
        EXPECT_GT (inFirstBlock, 0.0);   // already moving within the block that holds the change
        EXPECT_LT (after, 1e-5);         // and arrived 50 ms later
    }
}

TEST (Glides, StateRestoredBeforeAudioAppliesAtOnce)
{
    // A preset loaded (or a host's project restored) after prepareToPlay, or across a reset,
    // gives exactly what the same settings give from the start: nothing glides in from before.
    LumbraProcessor source;
    harness::set (source, { { "lowgain", 9 }, { "out", -6 }, { "bypass", 0 }, { "solo", 1 }, { "resbyp", 1 },
                            { "enhance", 70 }, { "enhfreq", 150 }, { "resamt", 8 }, { "resmode", 1 }, { "phase", 1 } });
    juce::MemoryBlock state;
    source.getStateInformation (state);

    const auto in = signals::sine (2, 24000, 55.0, rate, 0.5f);

    LumbraProcessor reference;
    reference.setStateInformation (state.getData(), (int) state.getSize());
    reference.prepareToPlay (rate, 512);
    const auto expected = harness::process (reference, in, 512);

    LumbraProcessor restoredAfterPrepare;
    restoredAfterPrepare.prepareToPlay (rate, 512);
    restoredAfterPrepare.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (harness::maxAbsDifference (harness::process (restoredAfterPrepare, in, 512), expected), 0.0f);

    // Played with other settings, then the host restores the state and resets (a jump in its
    // timeline).
    LumbraProcessor restoredAtReset;
    restoredAtReset.prepareToPlay (rate, 512);
    harness::process (restoredAtReset, in, 512);
    restoredAtReset.setStateInformation (state.getData(), (int) state.getSize());
    restoredAtReset.reset();
    const auto out = harness::process (restoredAtReset, in, 512);

    // A reset forgets the earlier audio too, so this is the fresh instance's output exactly.
    EXPECT_EQ (harness::maxAbsDifference (out, expected), 0.0f);
}

namespace
{
/** What the user hears of a stream at `streamRate`: a 55 Hz bass note at -10 dBFS and a 1 kHz tone
    at -20 dBFS on both channels, so the low band, the high band and every section have work. */
juce::AudioBuffer<float> bassAndTone (double streamRate, int n)
{
    return signals::makeSignal (2, n, [streamRate] (int, int i)
    {
        const auto t = juce::MathConstants<double>::twoPi * i / streamRate;
        return (float) (0.3 * std::sin (55.0 * t) + 0.1 * std::sin (1000.0 * t));
    });
}

/** The largest difference between two outputs over samples [from, to), in dB of full scale. */
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    float worst = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return worst > 0.0f ? levels::toDb (worst) : -std::numeric_limits<double>::infinity();
}
} // namespace

TEST (Glides, SettingsMovedBetweenStreamsHoldFromTheNextStreamsFirstSample)
{
    // The host stops, the user moves a setting, the host starts another stream: prepared again
    // (at the same rate or another one, released first or not) or only reset. Nothing of the old
    // stream's settings is heard in the new one: from its first sample it is what an instance
    // that never played anything else gives with these settings, not a glide from the old value.
    struct Change
    {
        const char* name;
        Settings around;
        const char* id;
        float played, now;
    };

    // "Zero Latency" plays the new stream from its first sample, where a glide from the old
    // value would be heard; "Linear" delays it past the glides' end and is left to its own rows.
    const auto heard = [] (Settings s)
    {
        s.emplace_back ("phase", 1.0f);
        return s;
    };

    // The crossover moves what the low band's gain applies to; the output keeps busy around the
    // switches, so each of them changes what is heard.
    const Settings lowBandLouder { { "lowgain", 6.0f } };
    const Change changes[] {
        { "Output -12 -> +6 dB", heard ({}), "out", -12, 6 },
        { "Low Gain 0 -> +12 dB", heard ({}), "lowgain", 0, 12 },
        { "Threshold 0 -> -40 dB", heard ({}), "thr", 0, -40 },
        { "Compress Below 60 -> 250 Hz", heard (lowBandLouder), "below", 60, 250 },
        { "Compress Below 60 -> 250 Hz, Linear", lowBandLouder, "below", 60, 250 },
        { "Enhance 0 -> 100 %", heard ({}), "enhance", 0, 100 },
        { "Enhance Freq 40 -> 250 Hz", heard ({ { "enhance", 80.0f } }), "enhfreq", 40, 250 },
        { "Resonance 0 -> 12 dB", heard ({}), "resamt", 0, 12 },
        { "Resonance Freq 30 -> 150 Hz", heard ({ { "resamt", 9.0f } }), "resfreq", 30, 150 },
        { "Resonance Mode Flat -> Tight", heard ({ { "resamt", 9.0f } }), "resmode", 0, 1 },
        { "Bypass on", heard (busy), "bypass", 0, 1 },
        { "Bypass off", heard (busy), "bypass", 1, 0 },
        { "Solo Low on", heard ({}), "solo", 0, 1 },
        { "Control (bypass) on", heard ({ { "lowgain", 12.0f } }), "ctlbyp", 0, 1 },
        { "Enhance (bypass) on", heard ({ { "enhance", 80.0f } }), "enhbyp", 0, 1 },
        { "Resonance (bypass) on", heard ({ { "resamt", 9.0f } }), "resbyp", 0, 1 },
        { "Phase Linear -> Zero Latency", {}, "phase", 0, 1 },
        { "Phase Zero Latency -> Linear", {}, "phase", 1, 0 },
    };

    enum class Restart { prepare, releaseAndPrepare, reset };

    struct Route
    {
        const char* name;
        Restart how;
        double rate; // of the new stream; the first one runs at 48 kHz
    };

    const Route routes[] { { "prepared again", Restart::prepare, 48000.0 },
                           { "prepared at 96 kHz", Restart::prepare, 96000.0 },
                           { "released, prepared at 44.1 kHz", Restart::releaseAndPrepare, 44100.0 },
                           { "reset", Restart::reset, 48000.0 } };
    constexpr int blockSize = 512;

    for (const auto& route : routes)
        for (const auto& c : changes)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + route.name);
            const auto n = (int) (0.1 * route.rate); // three times the longest glide

            const auto in = bassAndTone (route.rate, n);

            // What an instance prepared with the setting at `value`, playing nothing before, gives.
            const auto fromTheStart = [&] (float value)
            {
                LumbraProcessor fresh;

                for (const auto& [id, v] : c.around)
                    harness::set (fresh, id, v);

                harness::set (fresh, c.id, value);
                fresh.prepareToPlay (route.rate, blockSize);
                return harness::process (fresh, in, blockSize);
            };

            const auto expected = fromTheStart (c.now);

            // The move is one a glide from the old value would be heard in.
            ASSERT_GT (differenceDb (expected, fromTheStart (c.played), 0, n), -40.0);

            LumbraProcessor played;

            for (const auto& [id, value] : c.around)
                harness::set (played, id, value);

            harness::set (played, c.id, c.played);
            played.prepareToPlay (48000.0, blockSize);
            harness::process (played, bassAndTone (48000.0, 12000), blockSize);

            harness::set (played, c.id, c.now);

            if (route.how == Restart::reset)
            {
                played.reset();
            }
            else
            {
                if (route.how == Restart::releaseAndPrepare)
                    played.releaseResources();

                played.prepareToPlay (route.rate, blockSize);
            }

            const auto out = harness::process (played, in, blockSize);
            const auto firstBlockDb = differenceDb (out, expected, 0, blockSize);
            printFigure (std::string (c.name) + ", " + route.name + ", first block", firstBlockDb);
            EXPECT_EQ (harness::maxAbsDifference (out, expected), 0.0f) << "first block off by " << firstBlockDb << " dBFS";
        }
}

TEST (Glides, AGainStepTakesTheDesigned30ms)
{
    // How fast a move is heard: a gain glides along the smoothstep 3x^2 - 2x^3 over 30 ms from
    // the block that reads the change, so it has covered 10 % of the step after 5.87 ms, half of
    // it after 15 ms, 90 % after 24.13 ms and all of it after 30 ms, at every rate.
    constexpr double designedMs[] { 5.87, 15.0, 24.13, 30.0 };
    constexpr double shares[] { 0.1, 0.5, 0.9, 1.0 };

    struct Case
    {
        const char* name;
        Settings around;
        const char* id;
        float from, to;
    };

    // On DC the chain's output is the input times its gains, so its ratio to the output of a run
    // without the change is the glide itself.
    const Settings sectionsOff { { "ctlbyp", 1.0f }, { "enhbyp", 1.0f }, { "resbyp", 1.0f } };
    const Settings soloLowBand { { "solo", 1.0f }, { "enhbyp", 1.0f }, { "resbyp", 1.0f } };
    const Case cases[] {
        { "Output 0 -> -12 dB", sectionsOff, "out", 0, -12 },
        { "Output -12 -> +12 dB, Zero Latency", { { "ctlbyp", 1.0f }, { "phase", 1.0f } }, "out", -12, 12 },
        { "Low Gain 0 -> +12 dB, soloed", soloLowBand, "lowgain", 0, 12 },
    };

    constexpr int blockSize = 480;

    for (const auto streamRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) streamRate) + " Hz");
            const auto changeBlock = (int) (0.5 * streamRate) / blockSize * blockSize;
            const auto n = changeBlock + (int) (0.05 * streamRate);

            const auto run = [&] (bool change)
            {
                LumbraProcessor p;

                for (const auto& [id, value] : c.around)
                    harness::set (p, id, value);

                harness::set (p, c.id, c.from);
                p.prepareToPlay (streamRate, blockSize);

                // -40 dBFS: far below the threshold, so the compressor keeps its gain at one.
                auto out = signals::makeSignal (2, n, [] (int, int) { return 0.01f; });
                juce::MidiBuffer midi;

                for (int pos = 0; pos < n; pos += blockSize)
                {
                    if (change && pos == changeBlock)
                        harness::set (p, c.id, c.to);

                    juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, pos, juce::jmin (blockSize, n - pos));
                    p.processBlock (block, midi);
                }

                return out;
            };

            const auto changed = run (true), unchanged = run (false);
            const auto step = juce::Decibels::decibelsToGain ((double) c.to - c.from) - 1.0;

            // The time after the change block's start at which the output has covered each share.
            double reachedMs[std::size (shares)];
            std::fill (std::begin (reachedMs), std::end (reachedMs), -1.0);

            for (int i = changeBlock; i < n; ++i)
            {
                const auto covered = ((double) changed.getSample (0, i) / unchanged.getSample (0, i) - 1.0) / step;

                for (size_t k = 0; k < std::size (shares); ++k)
                    if (reachedMs[k] < 0.0 && covered >= shares[k] - 1e-4)
                        reachedMs[k] = 1000.0 * (i + 1 - changeBlock) / streamRate;
            }

            for (size_t k = 0; k < std::size (shares); ++k)
            {
                printFigure (std::string (c.name) + " at " + std::to_string ((int) streamRate) + " Hz, "
                                 + std::to_string ((int) (100 * shares[k])) + " % after",
                             reachedMs[k], "ms");
                EXPECT_NEAR (reachedMs[k], designedMs[k], 0.5) << (int) (100 * shares[k]) << " % of the step";
            }
        }
}

TEST (Glides, AGlideTurnedMidwayBendsWithoutACorner)
{
    // A knob moved again before its last glide has arrived: the new glide leaves with the slope the
    // old one had, so the gain curve has no corner (a corner is a click's first derivative). Output
    // 0 -> -12 dB, turned to +6 dB 15 ms later, at several rates; on DC the output's ratio to a run
    // without the moves is the gain itself.
    for (const auto streamRate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) streamRate) + " Hz");
        const auto blockSize = juce::roundToInt (0.005 * streamRate);
        const auto firstMove = (int) (0.5 * streamRate) / blockSize * blockSize;
        const auto secondMove = firstMove + 3 * blockSize;
        const auto n = secondMove + (int) (0.05 * streamRate);

        const auto run = [&] (bool move)
        {
            LumbraProcessor p;
            harness::set (p, "ctlbyp", 1.0f);
            p.prepareToPlay (streamRate, blockSize);

            auto out = signals::makeSignal (2, n, [] (int, int) { return 0.01f; });
            juce::MidiBuffer midi;

            for (int pos = 0; pos < n; pos += blockSize)
            {
                if (move && pos == firstMove)
                    harness::set (p, "out", -12.0f);

                if (move && pos == secondMove)
                    harness::set (p, "out", 6.0f);

                juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, pos, juce::jmin (blockSize, n - pos));
                p.processBlock (block, midi);
            }

            return out;
        };

        const auto moved = run (true), still = run (false);
        auto gain = [&] (int i) { return (double) moved.getSample (0, i) / still.getSample (0, i); };
        auto slope = [&] (int i) { return gain (i) - gain (i - 1); };

        // How much the slope turns from one sample to the next anywhere else in the two glides.
        double largestBend = 0.0;

        for (int i = firstMove + 2; i < secondMove + (int) (0.03 * streamRate); ++i)
            if (i != secondMove)
                largestBend = std::max (largestBend, std::abs (slope (i) - slope (i - 1)));

        const auto bendAtTheTurn = std::abs (slope (secondMove) - slope (secondMove - 1));
        EXPECT_GT (std::abs (slope (secondMove - 1)), 100.0 * largestBend) << "the first glide is still moving at the turn";
        EXPECT_LE (bendAtTheTurn, 3.0 * largestBend) << "slope " << slope (secondMove - 1) << " before the turn, "
                                                     << slope (secondMove) << " after";
        EXPECT_NEAR (gain (n - 1), juce::Decibels::decibelsToGain (6.0), 1e-4) << "the second glide arrives";
    }
}
