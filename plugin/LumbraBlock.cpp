// The audio path: the block preamble, then the chain of split, enhancer, compressor, mix,
// resonance and output, feeding the meters.

#include "plugin/LumbraProcessor.h"

#include "plugin/dsp/Crossover.h"
#include "plugin/dsp/Resonance.h"

void LumbraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processChain (buffer, false);
}

void LumbraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processChain (buffer, true);
}

void LumbraProcessor::processChain (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const auto nIn = buffer.getNumChannels();
    const auto n = buffer.getNumSamples();
    const auto nCh = juce::jmin (nIn, 2);

    for (auto ch = 2; ch < nIn; ++ch)
        buffer.clear (ch, 0, n);

    if (nIn == 0 || n == 0)
        return;

    // Not prepared yet: there is no delay line or kernel to run, so the audio passes untouched.
    if (dryDelay[0].empty())
        return;

    silenceUnusableInput (buffer, nCh);

    const auto mode = juce::roundToInt (phaseParam->load());
    reportLatencyFor (mode);
    designCrossover (mode);
    designEnhancer();
    splitLowBand (buffer, n, mode);
    designResonance();

    const auto s = readBlockSettings (hostBypassed);

    // The linear stages run a block at a time; only the compressor's detector and gain, which
    // feed back on themselves, go sample by sample.
    alignDryAndHighBand (buffer, n, mode);
    const auto blockEnhance = enhance (n, s.enhancer);
    const auto blockGr = compressLowBand (n, s);
    mixOutput (buffer, n, nCh, s);

    publishMeters (n, blockGr, blockEnhance, s.bypassOn);
}

void LumbraProcessor::alignDryAndHighBand (const juce::AudioBuffer<float>& input, int numSamples, int mode)
{
    for (int c = 0; c < 2; ++c)
    {
        const auto* x = input.getReadPointer (juce::jmin (c, input.getNumChannels() - 1));
        auto* dry = workBuffer.getWritePointer (dryChannel + c);
        auto* high = workBuffer.getWritePointer (highChannel + c);

        if (mode == 0)
        {
            // The dry signal delayed by the kernel's centre; the bands sum back exactly to it.
            lumbra::delayDryBlock (dryDelay[(size_t) c], dryDelayWrite, firLatency, x, dry, numSamples);
            juce::FloatVectorOperations::subtract (high, dry, lowBuffer.getReadPointer (c), numSamples);
        }
        else
        {
            std::copy (x, x + numSamples, dry);
            std::copy (x, x + numSamples, high);
            lumbra::runFilter (xoverHigh1[(size_t) c], high, numSamples);
            lumbra::runFilter (xoverHigh2[(size_t) c], high, numSamples);
        }
    }

    if (mode == 0)
        dryDelayWrite = (dryDelayWrite + numSamples) % (int) dryDelay[0].size();
}

float LumbraProcessor::enhance (int numSamples, const lumbra::EnhancerSettings& settings)
{
    auto peak = 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        auto* e = workBuffer.getWritePointer (harmonicsChannel + c);

        if (settings.amount > 0.0f)
            peak = juce::jmax (peak, lumbra::enhanceBlock (enhancerChannel (c), workBuffer.getReadPointer (dryChannel + c),
                                                           e, numSamples, settings));
        else
            juce::FloatVectorOperations::clear (e, numSamples);
    }

    return peak;
}

float LumbraProcessor::compressLowBand (int numSamples, const BlockSettings& s) noexcept
{
    const auto* lowL = lowBuffer.getReadPointer (0);
    const auto* lowR = lowBuffer.getReadPointer (1);
    auto* gain = workBuffer.getWritePointer (gainChannel);
    auto blockGr = 0.0f;
    TickPeaks peaks;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto power = juce::jmax (lowL[i] * lowL[i], lowR[i] * lowR[i]);
        const auto levelDb = lumbra::detectLevelDb (power, lowPower, slowLevelDb, s.times);
        const auto targetDb = s.controlOn ? lumbra::compressorTargetDb (levelDb, s.thrDb) : 0.0f;
        lumbra::moveGainDb (grDb, targetDb, slowLevelDb, s.thrDb, s.times);
        const auto lowTotal = lumbra::dbToGain (grDb) * s.lowGain;

        gain[i] = lowTotal;
        blockGr = juce::jmax (blockGr, -grDb);
        meterSample (peaks, power, lowTotal, s.bypassOn, s.tickLen);
    }

    foldTick (peaks);
    return blockGr;
}

void LumbraProcessor::mixOutput (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels, const BlockSettings& s)
{
    const auto* gain = workBuffer.getReadPointer (gainChannel);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* low = lowBuffer.getReadPointer (c);
        const auto* high = workBuffer.getReadPointer (highChannel + c);
        const auto* e = workBuffer.getReadPointer (harmonicsChannel + c);

        if (s.soloOn)
            for (int i = 0; i < numSamples; ++i)
                out[i] = low[i] * gain[i] + e[i];
        else
            for (int i = 0; i < numSamples; ++i)
                out[i] = low[i] * gain[i] + high[i] + e[i];

        if (s.resonanceOn)
            lumbra::runFilter (resFilter[(size_t) c], out, numSamples);

        // Bypassed, the chain above still runs so nothing jumps when it comes back.
        if (s.bypassOn)
            juce::FloatVectorOperations::copy (out, workBuffer.getReadPointer (dryChannel + c), numSamples);
        else
            juce::FloatVectorOperations::multiply (out, s.outGain, numSamples);
    }
}

void LumbraProcessor::silenceUnusableInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // One NaN or infinity would otherwise stay in the detector, the filter states, the delay
    // line and the convolver's history long after the input is clean again. So would a finite
    // sample so large that squaring or summing it overflows; anything beyond +120 dBFS is no
    // audio, and is silenced like a NaN.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! (std::abs (data[i]) <= maxInputMagnitude))
                data[i] = 0.0f;
    }
}

LumbraProcessor::BlockSettings LumbraProcessor::readBlockSettings (bool hostBypassed) const
{
    const auto rate = (float) sampleRate;

    BlockSettings s;
    s.bypassOn = hostBypassed || bypassParam->load() > 0.5f;
    s.controlOn = ctlbypParam->load() < 0.5f;
    s.resonanceOn = resbypParam->load() < 0.5f;
    s.soloOn = soloParam->load() > 0.5f;
    s.thrDb = thrParam->load();
    s.lowGain = s.controlOn ? lumbra::dbToGain (lowgainParam->load()) : 1.0f;
    s.outGain = lumbra::dbToGain (outParam->load());
    s.times = lumbra::CompressorTimes::make (rate, punchParam->load());
    s.enhancer = lumbra::EnhancerSettings::make (rate, enhbypParam->load() < 0.5f, enhanceParam->load());
    s.tickLen = juce::jmax (1, (int) (0.02 * sampleRate));
    return s;
}

void LumbraProcessor::reportLatencyFor (int mode)
{
    if (mode == phaseModeNow)
        return;

    phaseModeNow = mode;
    reportLatency (mode == 0 ? firLatency : 0);
}

void LumbraProcessor::reportLatency (int samples)
{
    latencyNow.store (samples);
    setLatencySamples (samples);
}

void LumbraProcessor::designCrossover (int mode)
{
    const auto f = belowParam->load();

    if (mode == 0)
    {
        // A change during a kernel cross-fade waits for its end; the latest value then wins.
        if (lumbra::movedBeyondHalfHertz (f, firCutoff) && ! convolution.isFading())
            designFir (f);
    }
    else if (lumbra::movedBeyondHalfHertz (f, xoverCutoff))
    {
        lumbra::designIirCrossover (xoverLow1, xoverLow2, xoverHigh1, xoverHigh2, f, sampleRate);
        xoverCutoff = f;
    }
}

void LumbraProcessor::designEnhancer()
{
    const auto f = enhfreqParam->load();

    if (! lumbra::movedBeyondHalfHertz (f, enhFreqDesigned))
        return;

    lumbra::designEnhancerChannel (enhancerChannel (0), f, sampleRate);
    lumbra::designEnhancerChannel (enhancerChannel (1), f, sampleRate);
    enhFreqDesigned = f;
}

void LumbraProcessor::designResonance()
{
    const auto freq = resfreqParam->load();
    const auto amount = resamtParam->load();
    const auto mode = juce::roundToInt (resmodeParam->load());

    if (freq == resFreqDesigned && amount == resAmtDesigned && mode == resModeDesigned)
        return;

    const auto coefficients = lumbra::makeResonance (mode, freq, amount, sampleRate);
    resFilter[0].coefficients = coefficients;
    resFilter[1].coefficients = coefficients;
    resFreqDesigned = freq;
    resAmtDesigned = amount;
    resModeDesigned = mode;
}

void LumbraProcessor::splitLowBand (const juce::AudioBuffer<float>& input, int numSamples, int mode)
{
    if (numSamples > lowBuffer.getNumSamples())
    {
        lowBuffer.setSize (2, numSamples, false, false, true);
        workBuffer.setSize (workChannels, numSamples, false, false, true);
    }

    lowBuffer.copyFrom (0, 0, input, 0, 0, numSamples);
    lowBuffer.copyFrom (1, 0, input, juce::jmin (1, input.getNumChannels() - 1), 0, numSamples);

    if (mode == 0)
    {
        convolveLowBand (numSamples);
        return;
    }

    for (size_t c = 0; c < 2; ++c)
    {
        lumbra::runFilter (xoverLow1[c], lowBuffer.getWritePointer ((int) c), numSamples);
        lumbra::runFilter (xoverLow2[c], lowBuffer.getWritePointer ((int) c), numSamples);
    }
}

void LumbraProcessor::convolveLowBand (int numSamples)
{
    convolution.process (lowBuffer.getArrayOfWritePointers(), 2, numSamples);
}

lumbra::EnhancerChannel LumbraProcessor::enhancerChannel (int channel)
{
    const auto c = (size_t) channel;
    return { enhBand[c], enhLow1[c], enhLow2[c], enhHigh1[c], enhHigh2[c], enhTop1[c], enhTop2[c], enhEnv[c] };
}
