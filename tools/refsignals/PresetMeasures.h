#pragma once

#include "ReferenceSignals.h"
#include "presets/FactoryPresets.h"

#include <utility>
#include <vector>

namespace lumbra::refsignals
{
using Settings = std::vector<std::pair<juce::String, float>>;

/** A signal rendered through the processor in-process, as a host's offline bounce would. */
struct Rendered
{
    juce::AudioBuffer<float> out; // lined up with the input: the latency is removed
    double meanGainReductionDb = 0; // the published gain reduction, averaged over every block
    int latencySamples = 0;         // what the processor reported to the host
};

/** Renders in at sampleRate through a fresh processor that loaded the preset's state (exactly what
    hosts load), with `extra` (real units, a choice by its index) set on top. */
Rendered render (const FactoryPreset&, const juce::AudioBuffer<float>& in, const Settings& extra = {});

/** EBU R128 integrated loudness of a stereo signal at sampleRate, through libebur128; -inf for
    silence. */
double integratedLufs (const juce::AudioBuffer<float>&);

/** The highest true peak (EBU R128's 4x oversampled peak, through libebur128) over both channels, in
    dBTP. */
double truePeakDb (const juce::AudioBuffer<float>&);

/** Fourth-order Butterworth filters, both channels. */
juce::AudioBuffer<float> highPassed (const juce::AudioBuffer<float>&, double hz);
juce::AudioBuffer<float> lowPassed (const juce::AudioBuffer<float>&, double hz);

/** RMS level over both channels from start to end (seconds), in dBFS (a full-scale sine: 0). */
double levelDb (const juce::AudioBuffer<float>&, double start = 0, double end = 1.0e9);

/** Amplitude of the component at hz between start and end (seconds) on the left channel, in dBFS
    of a sine (a single-bin DFT over whole periods). */
double componentDb (const juce::AudioBuffer<float>&, double hz, double start, double end);

//==============================================================================
// What a preset promises, as figures; each is read on a preset's output and on its input.

/** Output loudness minus input loudness, in LU. */
double loudnessChangeLu (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out);

/** The output brought to the input's loudness. */
juce::AudioBuffer<float> loudnessMatched (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out);

/** Mean over the hits of the time from a hit's start until its 5 ms RMS envelope last falls below
    its peak by dropDb, within the hit; in milliseconds. */
double decayTimeMs (const juce::AudioBuffer<float>&, const std::vector<Event>& hits, double dropDb);

/** Mean over the hits of the level change over each hit's first `seconds` (its attack and click),
    with the output matched to the input's loudness. */
double attackLevelChangeDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out,
                            const std::vector<Event>& hits, double seconds);

/** Level change between 20 Hz and `belowHz` with the output matched to the input's loudness. */
double lowEndGainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, double belowHz);

/** Level change through a small speaker (a 150 Hz high-pass) with the output matched to the input's
    full-range loudness. */
double smallSpeakerGainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out);

/** The 2nd and 3rd harmonics together against the fundamental on the steady part of a note. */
double harmonicsOverFundamentalDb (const juce::AudioBuffer<float>&, const Event& note);

/** Largest minus smallest note level, each note's level being its RMS below `belowHz` from `from`
    to `to` seconds into the note (or to its end if sooner): the attack can be left out. */
double noteLevelSpreadDb (const juce::AudioBuffer<float>&, const std::vector<Event>& notes, double belowHz, double from, double to);

/** How much of the note-to-note level differences below `belowHz` is left in the output: the slope
    of the output's note levels against the input's (levels as for noteLevelSpreadDb). 1 leaves the
    dynamics as they were, 0.5 halves every difference, 0 plays every note at one level. The slope
    compares each note with itself, so notes that differ in pitch do not count as unevenness. */
double noteDynamicsKept (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out,
                         const std::vector<Event>& notes, double belowHz, double from, double to);

/** The preset's steady-state response to quiet sines (-40 dBFS, where nothing compresses), from
    fromHz to 10 kHz, relative to its gain at 1 kHz: the largest deviation either way, in dB. With
    `extra`, of the preset with those values on top, as render() takes them. */
double responseDeviationDb (const FactoryPreset&, double fromHz, const Settings& extra = {});

/** The preset's gain for a quiet sine at hz (-40 dBFS), in dB; with `extra` on top of it. */
double quietSineGainDb (const FactoryPreset&, double hz, const Settings& extra = {});
} // namespace lumbra::refsignals
