// The audio path: the block preamble, then the per-sample chain of split, compressor, enhancer,
// mix, resonance and output, feeding the meters.

#include "plugin/LumbraProcessor.h"

#include "plugin/dsp/Crossover.h"
#include "plugin/dsp/Resonance.h"

void LumbraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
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

    silenceNonFiniteInput (buffer, nCh);

    const auto mode = juce::roundToInt (phaseParam->load());
    reportLatencyFor (mode);
    designCrossover (mode);
    designEnhancer();
    splitLowBand (buffer, n, mode);
    designResonance();

    const auto s = readBlockSettings();

    auto* outL = buffer.getWritePointer (0);
    auto* outR = buffer.getWritePointer (nCh - 1);
    const auto* lowBufL = lowBuffer.getReadPointer (0);
    const auto* lowBufR = lowBuffer.getReadPointer (1);
    auto enhL = enhancerChannel (0);
    auto enhR = enhancerChannel (1);

    float blockGr = 0.0f, blockEnhance = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto xL = outL[i];
        const auto xR = outR[i];
        float dry[2], low[2], high[2], e[2] { 0.0f, 0.0f };

        if (mode == 0)
        {
            dry[0] = lumbra::delayDry (dryDelay[0], dryDelayWrite, firLatency, xL);
            dry[1] = lumbra::delayDry (dryDelay[1], dryDelayWrite, firLatency, xR);
            low[0] = lowBufL[i];
            low[1] = lowBufR[i];
            high[0] = dry[0] - low[0];
            high[1] = dry[1] - low[1];

            if (++dryDelayWrite == (int) dryDelay[0].size())
                dryDelayWrite = 0;
        }
        else
        {
            dry[0] = xL;
            dry[1] = xR;
            const auto bandsL = lumbra::splitIir (xoverLow1[0], xoverLow2[0], xoverHigh1[0], xoverHigh2[0], xL);
            const auto bandsR = lumbra::splitIir (xoverLow1[1], xoverLow2[1], xoverHigh1[1], xoverHigh2[1], xR);
            low[0] = bandsL.low;
            low[1] = bandsR.low;
            high[0] = bandsL.high;
            high[1] = bandsR.high;
        }

        const auto power = juce::jmax (low[0] * low[0], low[1] * low[1]);
        const auto levelDb = lumbra::detectLevelDb (power, lowPower, slowLevelDb, s.times);
        const auto targetDb = s.controlOn ? lumbra::compressorTargetDb (levelDb, s.thrDb) : 0.0f;
        lumbra::moveGainDb (grDb, targetDb, slowLevelDb, s.thrDb, s.times);
        const auto lowTotal = lumbra::dbToGain (grDb) * s.lowGain;

        if (s.enhancer.amount > 0.0f)
        {
            e[0] = lumbra::enhanceSample (enhL, dry[0], s.enhancer);
            e[1] = lumbra::enhanceSample (enhR, dry[1], s.enhancer);
            blockEnhance = juce::jmax (blockEnhance, std::abs (e[0]), std::abs (e[1]));
        }

        for (int c = 0; c < nCh; ++c)
        {
            auto y = s.soloOn ? low[c] * lowTotal + e[c] : low[c] * lowTotal + high[c] + e[c];

            if (s.resonanceOn)
                y = resFilter[(size_t) c].processSample (y);

            (c == 0 ? outL : outR)[i] = s.bypassOn ? dry[c] : y * s.outGain;
        }

        blockGr = juce::jmax (blockGr, -grDb);
        meterSample (power, lowTotal, s.bypassOn, s.tickLen);
    }

    publishMeters (n, blockGr, blockEnhance, s.bypassOn);
}

void LumbraProcessor::silenceNonFiniteInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    // One NaN or infinity would otherwise stay in the detector, the filter states, the delay
    // line and the convolver's history long after the input is clean again.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

LumbraProcessor::BlockSettings LumbraProcessor::readBlockSettings() const
{
    const auto rate = (float) sampleRate;

    BlockSettings s;
    s.bypassOn = bypassParam->load() > 0.5f;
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
    setLatencySamples (mode == 0 ? firLatency : 0);
}

void LumbraProcessor::designCrossover (int mode)
{
    const auto f = belowParam->load();

    if (mode == 0)
    {
        if (lumbra::movedBeyondHalfHertz (f, firCutoff))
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
        lowBuffer.setSize (2, numSamples, false, false, true);

    lowBuffer.copyFrom (0, 0, input, 0, 0, numSamples);
    lowBuffer.copyFrom (1, 0, input, juce::jmin (1, input.getNumChannels() - 1), 0, numSamples);

    if (mode == 0)
        convolveLowBand (numSamples);
}

void LumbraProcessor::convolveLowBand (int numSamples)
{
    // The convolver sizes its internal buffers to the prepared block size and would write past
    // them for a longer block; hosts do send those, so longer blocks go through in pieces.
    const juce::dsp::AudioBlock<float> whole (lowBuffer);

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        auto piece = whole.getSubBlock ((size_t) start, (size_t) juce::jmin (preparedBlockSize, numSamples - start));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (piece));
    }
}

lumbra::EnhancerChannel LumbraProcessor::enhancerChannel (int channel)
{
    const auto c = (size_t) channel;
    return { enhBand[c], enhLow1[c], enhLow2[c], enhHigh1[c], enhHigh2[c], enhTop1[c], enhTop2[c], enhEnv[c] };
}
