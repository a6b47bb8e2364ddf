#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "plugin/EditSession.h"
#include "plugin/LatencyHandover.h"
#include "plugin/ParameterAnnouncer.h"
#include "plugin/dsp/Compressor.h"
#include "plugin/dsp/Enhancer.h"
#include "plugin/dsp/PartitionedConvolver.h"
#include "plugin/dsp/Ceiling.h"
#include "plugin/dsp/LoudnessMatch.h"
#include "plugin/dsp/Ramp.h"

#include <array>
#include <atomic>
#include <vector>

/** MV Lumbra's audio processor: splits off the bass band, compresses it, adds
    harmonics, shapes the sum with a resonance filter and publishes meters. */
class LumbraProcessor final : public juce::AudioProcessor
{
public:
    static constexpr int historySize = 200;
    /** The level the meters give a silent low band: 10 log10 of their 1e-12 floor. */
    static constexpr float silenceDb = -120.0f;

    LumbraProcessor();
    ~LumbraProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void reset() override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** In a VST3, "Bypass" is the host's bypass, so hosts show one switch. Not in the LV2: its
        wrapper would set the parameter from its "enabled" port before every block. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    /** The tree a restore applies: the stored values that are clean finite numbers (clamped to their
        ranges), the current value for every parameter whose stored value is not, and the default
        for a parameter the state does not mention. */
    juce::ValueTree cleanRestoredState (const juce::ValueTree& restored) const;

    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    /** Designs the linear-phase low-pass kernel for a cutoff and hands it to the convolver. */
    void designFir (float cutoffHz);

    juce::AudioProcessorValueTreeState apvts;

    /** A meter history, one value per 20 ms tick. The audio thread writes a slot while the window
        may be painting it, so every slot is an atomic; each value stands alone, so relaxed loads
        and stores are enough. */
    struct MeterHistory : std::array<std::atomic<float>, historySize>
    {
        void fill (float value) noexcept
        {
            for (auto& slot : *this)
                slot.store (value, std::memory_order_relaxed);
        }

        /** The values as they are now, to keep or compare. */
        std::array<float, historySize> values() const noexcept
        {
            std::array<float, historySize> result;

            for (size_t k = 0; k < result.size(); ++k)
                result[k] = (*this)[k].load (std::memory_order_relaxed);

            return result;
        }
    };

    // Published for the editor; written only by the audio thread.
    MeterHistory levelInHistory {};
    MeterHistory levelOutHistory {};
    MeterHistory grHistory {};
    std::atomic<int> historyIndex { 0 };
    std::atomic<float> grNow { 0.0f };
    std::atomic<float> enhanceNow { 0.0f };
    std::atomic<float> grHold { 0.0f };

    // Raw parameter values, looked up once so the audio thread never searches by ID.
    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* ctlbypParam = nullptr;
    std::atomic<float>* thrParam = nullptr;
    std::atomic<float>* belowParam = nullptr;
    std::atomic<float>* lowgainParam = nullptr;
    std::atomic<float>* punchParam = nullptr;
    std::atomic<float>* enhbypParam = nullptr;
    std::atomic<float>* enhanceParam = nullptr;
    std::atomic<float>* enhfreqParam = nullptr;
    std::atomic<float>* resbypParam = nullptr;
    std::atomic<float>* resamtParam = nullptr;
    std::atomic<float>* resfreqParam = nullptr;
    std::atomic<float>* resmodeParam = nullptr;
    std::atomic<float>* phaseParam = nullptr;
    std::atomic<float>* soloParam = nullptr;
    std::atomic<float>* outParam = nullptr;
    std::atomic<float>* ceilingParam = nullptr;

    double sampleRate = 48000.0;

    /** Applies the linear-phase kernel: 512-sample head partition, no added latency; kernel
        changes are taken up at the block that reads them, through a 50 ms cross-fade. */
    lumbra::PartitionedConvolver convolution;
    int firLength = 4095;
    int firLatency = 2047;
    float firCutoff = -1.0f;
    std::array<std::vector<float>, 2> dryDelay;
    int dryDelayWrite = 0;
    juce::AudioBuffer<float> lowBuffer;

    using Filter = lumbra::Filter;
    using FilterPair = lumbra::FilterPair;

    FilterPair xoverLow1, xoverLow2, xoverHigh1, xoverHigh2;
    float xoverCutoff = -1.0f;

    float lowPower = 0.0f;
    float grDb = 0.0f;
    float slowLevelDb = 0.0f;

    FilterPair enhBand, enhHigh1, enhHigh2, enhLow1, enhLow2, enhTop1, enhTop2;
    float enhFreqDesigned = -1.0f;
    std::array<float, 2> enhEnv {};

    FilterPair resFilter;
    float resFreqDesigned = -1.0f;
    float resAmtDesigned = -1.0f;
    int resModeDesigned = -1;

    /** The other resonance mode while the output cross-fades to it; it then becomes resFilter. */
    FilterPair resFilterNext;
    int resModeNext = -1;

    int phaseModeNow = -1;

    float grHoldValue = 0.0f;
    int grHoldCount = 0;
    float tickInDb = -120.0f;
    float tickOutDb = -120.0f;
    float tickGr = 0.0f;
    int tickCount = 0;

    /** Per-block working signals beside lowBuffer, each a channel: the aligned dry signal and the
        high band (left, right), the enhancer's harmonics (left, right), the low band's gain, two
        glides' values for the block, the resonance's outputs (left, right) of the present and,
        while the mode cross-fades, the next mode, and the detector's power and gain reduction. */
    static constexpr int dryChannel = 0, highChannel = 2, harmonicsChannel = 4, gainChannel = 6, glideChannel = 7,
                         resonanceChannel = 9, resonanceNextChannel = 11, powerChannel = 13, reductionChannel = 14,
                         workChannels = 15;
    juce::AudioBuffer<float> workBuffer;

    /** Every setting that would step at a block edge glides instead, starting in the block that
        reads the change. Gains and mixes: glideSeconds; the phase switch fades the output out in
        the old mode and in in the new one, phaseFadeSeconds each. While a filter's setting glides,
        the block runs in pieces of designInterval samples, each with the filter designed anew. */
    static constexpr double glideSeconds = 0.03, phaseFadeSeconds = 0.01;
    static constexpr int designInterval = 8;

    lumbra::Ramp lowGainGlide;    // low-band gain, linear (1 while the control section is bypassed)
    lumbra::Ramp outGainGlide;    // output gain, linear
    lumbra::Ramp bypassGlide;     // 0 processed, 1 the aligned dry signal
    lumbra::Ramp highBandGlide;   // 1 the high band in the sum, 0 soloed low band
    lumbra::Ramp resonanceGlide;  // 0 the sum as it is, 1 through the resonance filter
    lumbra::Ramp resModeGlide;    // 0 resFilter, 1 resFilterNext
    lumbra::Ramp enhanceGlide;    // the enhancer's amount, 0 to 1
    lumbra::Ramp resFreqGlide, resAmtGlide, enhFreqGlide, xoverFreqGlide; // filter settings
    lumbra::Ramp phaseFade;       // output level around a change of the crossover type

    /** Keeps the processed output under its ceiling while the Ceiling switch is on. */
    lumbra::Ceiling ceiling;

    /** Match: trims the processed output to the loudness of the bypassed signal. Switched by the
        window (matchOn, never saved: not a host parameter) and read once per block; the trim it
        applies is published for the window as matchTrimNow, in dB. */
    lumbra::LoudnessMatch loudnessMatch;
    std::atomic<bool> matchOn { false };
    std::atomic<float> matchTrimNow { 0.0f };
    /** Whether Match measured in the last block; it measures only while on or while its trim returns. */
    bool matchMeasuring = false;

    /** False from prepareToPlay or reset until the first block: that block takes every setting at
        once, so a state restored before audio runs does not glide in from the defaults. */
    bool streamStarted = false;
    /** The phase mode the parameter asks for; the chain switches to it when the fade-out ends. */
    int phaseWanted = 0;
    /** Whether the enhancer ran in the previous block; coming back from rest it starts clean. */
    bool enhancerRunning = true;

    /** The latency the chain has now, for readers on other threads: the framework's own value is
        a plain int that only the host's side reads, and a VST3 host hears of a change a little
        later (see LatencyHandover). */
    std::atomic<int> latencyNow { 0 };
    LatencyHandover latency { *this, latencyNow };

    /** What a block reads from the parameters once, at its start; a change inside a block takes
        effect at the next one. Gains and switches are the values their glides arrive at. */
    struct BlockSettings
    {
        bool bypassOn = false, controlOn = true, resonanceOn = true, soloOn = false, ceilingOn = false;
        float thrDb = 0, lowGain = 1, outGain = 1;
        lumbra::CompressorTimes times;
        lumbra::EnhancerSettings enhancer;
        int tickLen = 1;
    };

    BlockSettings readBlockSettings() const;

    /** The whole chain; a host bypass runs it like the product's own bypass, so the output is the
        input delayed by the reported latency and every delay line and filter stays fed. */
    void processChain (juce::AudioBuffer<float>&, bool hostBypassed);

    /** One piece of a block, from the crossover designs to the output; returns its largest gain
        reduction and enhancer output. */
    std::pair<float, float> processSegment (juce::AudioBuffer<float>&);

    // The glides: their targets from the parameters once per block, how long the next piece of
    // the block may be, and the phase switch between pieces.
    void followParameters (bool hostBypassed);
    void jumpToTargets();
    int segmentLength (int remaining) const noexcept;
    void advanceFilterGlides (int numSamples) noexcept;
    void switchPhaseWhenFadedOut();
    void prepareGlides();

    // The steps of processBlock, each small enough to be driven on its own.
    /** Input samples beyond this (+120 dBFS) are treated like NaN: as silence. */
    static constexpr float maxInputMagnitude = 1.0e6f;
    static void silenceUnusableInput (juce::AudioBuffer<float>&, int numChannels) noexcept;
    /** From the audio thread: the latency of a phase mode, once the chain has switched to it. */
    void reportLatencyFor (int mode);
    /** Outside the audio thread (construction, prepareToPlay): the latency, at once. */
    void reportLatency (int samples);
    void designCrossover (int mode);
    void designEnhancer();
    void designResonance();
    void crossFadeResonanceMode (int mode, float freq, float amount);
    void finishResonanceModeFade() noexcept;
    void resonate (juce::AudioBuffer<float>&, int numSamples, int numChannels);
    void splitLowBand (const juce::AudioBuffer<float>& input, int numSamples, int mode);
    void convolveLowBand (int numSamples);
    void alignDryAndHighBand (const juce::AudioBuffer<float>& input, int numSamples, int mode);
    float enhance (int numSamples, const lumbra::EnhancerSettings&);
    float compressLowBand (int numSamples, const BlockSettings&) noexcept;
    void mixOutput (juce::AudioBuffer<float>&, int numSamples, int numChannels, const BlockSettings&);
    /** Match: measures the processed output as a bounce holds it (its gain and ceiling applied)
        against the aligned dry signal, then trims it (while on, or while the trim returns to 0 dB
        after). Trimmed up, its peaks may pass the ceiling: only while Match is on, which no bounce is. */
    void matchLoudness (juce::AudioBuffer<float>&, int numSamples, int numChannels, bool processedHeard) noexcept;
    lumbra::EnhancerChannel enhancerChannel (int channel);

    /** The current history tick's peaks as powers, turned into dB only when the tick or the block
        ends: the logarithm of the largest value instead of the largest logarithm. */
    struct TickPeaks
    {
        float inPower = 0.0f, outPower = 0.0f;
    };

    /** The history ticks of a block from the detector's power, the low band's total gain and the
        gain reduction of each sample. */
    void meterBlock (const float* power, const float* lowTotal, const float* gainReductionDb, int numSamples,
                     bool bypassOn, int tickLen) noexcept;
    void foldTick (TickPeaks&) noexcept;
    void publishMeters (int numSamples, float blockGr, float blockEnhance, bool bypassOn) noexcept;

    /** Tells an LV2 host every parameter's value after creation and after each state restore. */
    ParameterAnnouncer announcer { *this, apvts.state };

    /** What the window's strip works with: presets, A/B, undo, Match. Declared last, so it goes
        first, while the parameters it listens to are still there. */
    EditSession session { *this };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbraProcessor)
};
