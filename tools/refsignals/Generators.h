#pragma once

// One generator per kind of material, each driven by a small spec: the reference signals are one
// spec of each, the corpus a table of them.

#include "ReferenceSignals.h"
#include "Voices.h"

#include <optional>

namespace lumbra::refsignals
{
/** A signal and the notes or hits it is made of, in time order. */
struct Made
{
    juce::AudioBuffer<float> audio;
    std::vector<Event> events;
};

struct KickPatternSpec
{
    voices::KickTone tone;
    double spacing = 0.8; // seconds from one hit to the next; each hit's event lasts this long
    std::vector<double> velocities { 1.0, 0.9, 1.0, 0.85, 1.0, 0.9 };
    double rumble = 0.012; // faint noise under 25 Hz under the whole pattern
    std::uint64_t seed = 11;
    std::optional<double> peakDb = -3.0;
};

/** A note of a sub (808) line: a sine, driven a little, with an optional glide to a second pitch. */
struct SubNote
{
    Event event;
    double amp, glideToHz, glideStart, glideSeconds, decay; // decay 0: held at full level
};

struct SubLineSpec
{
    std::vector<SubNote> notes;
    double drive = 1.2;  // tanh drive; the peak of each note stays at its amp
    double seconds = 5.8;
    std::optional<double> peakDb; // none: the notes' amps are the levels
};

struct PluckedBassSpec
{
    std::vector<int> line; // MIDI notes in eighths
    double bpm = 110.0;
    double gate = 0.85;            // share of the eighth a note sounds
    double quietest = 0.4, loudest = 1.0; // picking strength, linear
    bool pickingInDb = false;      // quietest and loudest are decibels, spread evenly between them
    double toneHz = 2500.0;        // a one-pole low-pass: the pickup and cable
    double pluckAt = 0.2;          // where along the string it is plucked (every 1/pluckAt-th partial missing)
    double pluck = 0.15;           // the noise of the pick
    std::uint64_t seed = 23;
    double seconds = 4.7;
    std::optional<double> peakDb = -6.0;
};

struct SynthStep
{
    int note; // -1: rest
    int steps;
};

struct SynthBassSpec
{
    enum class Wave { blep, fm };

    std::vector<SynthStep> line;
    double stepSeconds = 0.125;
    double gate = 0.9;
    Wave wave = Wave::blep;
    double squareFrom = 2.1;   // blep: notes from this time on are squares, the earlier ones saws
    double fmRatio = 1.0, fmIndex = 0.0; // fm: modulator ratio and index, decaying with the envelope
    double cutoffHz = 180.0, cutoffSweepHz = 1800.0, sweepSeconds = 0.08, q = 1.5;
    double seconds = 4.3;
    std::optional<double> peakDb = -6.0;
};

struct MixSpec
{
    double busDriveDb = 6.0;  // the peak the bus is driven to before its soft clipper
    double kick = 0.9, snare = 1.0, hats = 0.12, bass = 0.55, pads = 0.07, rumble = 0.02;
    double bassCutoffHz = 420.0;
    double busLowPassHz = 0.0; // after the clipper, two one-pole low-passes: a mastering chain's band limit (0: none)
    voices::KickTone kickTone { 55.0, 0.12 };
    std::uint64_t seed = 101;
    std::optional<double> peakDb = -1.0;
};

Made makeKicks (const KickPatternSpec&);
Made makeSubLine (const SubLineSpec&);
Made makePluckedBass (const PluckedBassSpec&);
Made makeSynthBass (const SynthBassSpec&);
Made makeMix (const MixSpec&);
} // namespace lumbra::refsignals
