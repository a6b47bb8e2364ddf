#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace lumbra
{
/** Loudness after EBU R128, measured by libebur128. A mono signal counts as one channel (a 1 kHz
    sine at 0 dBFS reads -3.01 LUFS mono and 0.0 LUFS on both sides of a stereo signal). The
    integrated loudness is read from libebur128's histogram, which keeps memory flat however long
    the render: it lands on a 0.1 LU grid (within 0.05 LU of the exact figure). All three figures
    are NaN when libebur128 could not measure at all (it refused the sample rate or ran out of
    memory). */
struct LoudnessFigures
{
    double integratedLufs = -HUGE_VAL; // EBU R128 integrated loudness; -inf when gated out (silence)
    double rangeLu = 0.0;              // loudness range (LRA)
    double truePeakDbtp = -HUGE_VAL;   // max over channels of the true peak, in dBTP
};

/** A loudness or level figure as text with its unit: one decimal, "-inf" where the signal was
    too quiet to read, "n/a" where it could not be measured. */
juce::String figureText (double value, const char* unit);

/** Over the blocks the processor reported; a block is active at 0.5 dB of reduction or more. */
struct GainReductionStats
{
    float maxDb = 0;
    float meanDb = 0;
    double activeFraction = 0;
};

/** The long-term average spectrum on log-spaced points, 24 to the octave, from 20 Hz up to 20 kHz
    or the Nyquist frequency if lower. Each point reads the power in its 1/24-octave band (widened
    to three FFT bins where that is narrower), relative to a full-scale sine: a sine in the band
    reads its level in dBFS wherever it lies in the band, a full-scale one 0 dB, and broadband
    noise rises 3 dB per octave as the bands widen, as on a fractional-octave analyser. Bands with
    no energy read minimumDb. */
struct SpectrumCurve
{
    std::vector<float> hz, db;

    static constexpr float minimumDb = -200.0f;
};

/** One step of the timeline, every 20 ms (the nearest whole number of samples): the low band's
    RMS level over the step, floored at -120 dB, and the gain reduction last reported in it (or
    before it). */
struct TimePoint
{
    float seconds, grDb, lowInDb, lowOutDb; // seconds: where the step starts

    static constexpr float floorDb = -120.0f;
};

struct AnalysisResult
{
    LoudnessFigures in, out;
    double lowShareIn = 0, lowShareOut = 0;   // the low band's share of the total energy, 0..1 (silence: 0)
    SpectrumCurve spectrumIn, spectrumOut;
    std::vector<TimePoint> timeline;
    GainReductionStats gr;
};

/** Collects what a render did, fed in render order: the dry input, the rendered output and the
    processor's gain reduction. The low band is what a 4th-order Linkwitz-Riley low-pass at the
    crossover frequency passes. NaN or infinite samples count as silence.

    Not real-time code, but it allocates in its constructor only, apart from the timeline's growth,
    so memory does not grow with the length of the render otherwise; results do not depend on how
    the audio is cut into blocks. */
class RenderAnalysis
{
public:
    /** numChannels: 1 or 2 (more are measured too); crossoverHz is kept below 0.45 of the rate;
        withSpectrum: measure the long-term spectra too (the costliest part; only a plot shows them),
        else they stay empty. */
    RenderAnalysis (double sampleRate, int numChannels, float crossoverHz, bool withSpectrum = true);
    ~RenderAnalysis();

    /** The dry input, in order; channels beyond the analysis' count are ignored, missing ones are silent. */
    void addInput (const juce::AudioBuffer<float>&, int start, int num);

    /** The rendered output, in order and lined up with the input (the caller handles latency). */
    void addOutput (const juce::AudioBuffer<float>&, int start, int num);

    /** Once per processed block, the processor's published gain reduction (dB, 0 or more) and when
        the block starts. Negative or non-finite values count as 0. */
    void addGainReduction (double seconds, float grDb);

    /** Once, at the end; later calls return the same result. */
    AnalysisResult finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (RenderAnalysis)
};
} // namespace lumbra
