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
    followParameters (hostBypassed);

    // With nothing gliding the block is one piece; a moving filter or the end of a phase fade-out
    // cuts it where the design or the crossover type changes.
    auto blockGr = 0.0f, blockEnhance = 0.0f;

    for (int start = 0; start < n;)
    {
        const auto length = segmentLength (n - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), nCh, start, length);
        const auto [gr, enhanced] = processSegment (piece);
        blockGr = juce::jmax (blockGr, gr);
        blockEnhance = juce::jmax (blockEnhance, enhanced);
        advanceFilterGlides (length);
        finishResonanceModeFade();
        switchPhaseWhenFadedOut();
        start += length;
    }

    publishMeters (n, blockGr, blockEnhance, bypassGlide.target() > 0.5f);

    // An LV2 wrapper sends what it is told during the block at the end of the block.
    announcer.announcePending();
}

std::pair<float, float> LumbraProcessor::processSegment (juce::AudioBuffer<float>& buffer)
{
    const auto n = buffer.getNumSamples();
    const auto mode = phaseModeNow;

    designCrossover (mode);
    designEnhancer();
    splitLowBand (buffer, n, mode);
    designResonance();

    const auto s = readBlockSettings();

    // The linear stages run a block at a time; only the compressor's detector and gain, which
    // feed back on themselves, go sample by sample.
    alignDryAndHighBand (buffer, n, mode);
    const auto blockEnhance = enhance (n, s.enhancer);
    const auto blockGr = compressLowBand (n, s);
    mixOutput (buffer, n, buffer.getNumChannels(), s);

    return { blockGr, blockEnhance };
}

void LumbraProcessor::alignDryAndHighBand (const juce::AudioBuffer<float>& input, int numSamples, int mode)
{
    if (mode == 0)
    {
        // The dry signal delayed by the kernel's centre; the bands sum back exactly to it.
        for (int c = 0; c < 2; ++c)
        {
            const auto* x = input.getReadPointer (juce::jmin (c, input.getNumChannels() - 1));
            auto* dry = workBuffer.getWritePointer (dryChannel + c);
            lumbra::delayDryBlock (dryDelay[(size_t) c], dryDelayWrite, firLatency, x, dry, numSamples);
            juce::FloatVectorOperations::subtract (workBuffer.getWritePointer (highChannel + c), dry,
                                                   lowBuffer.getReadPointer (c), numSamples);
        }

        dryDelayWrite = (dryDelayWrite + numSamples) % (int) dryDelay[0].size();
        return;
    }

    // The dry line keeps running, so a switch back to "Linear" finds it full of this signal.
    for (int c = 0; c < 2; ++c)
        lumbra::writeDryLine (dryDelay[(size_t) c], dryDelayWrite,
                              input.getReadPointer (juce::jmin (c, input.getNumChannels() - 1)), numSamples);

    dryDelayWrite = (dryDelayWrite + numSamples) % (int) dryDelay[0].size();

    // "Zero Latency": both bands of both channels, from the input copied into the low band.
    const auto* xL = input.getReadPointer (0);
    const auto* xR = input.getReadPointer (juce::jmin (1, input.getNumChannels() - 1));
    auto* lowL = lowBuffer.getWritePointer (0);
    auto* lowR = lowBuffer.getWritePointer (1);
    auto* highL = workBuffer.getWritePointer (highChannel);
    auto* highR = workBuffer.getWritePointer (highChannel + 1);
    lumbra::splitIirBlock (xoverLow1, xoverLow2, xoverHigh1, xoverHigh2, lowL, lowR, highL, highR, numSamples);

    workBuffer.copyFrom (dryChannel, 0, xL, numSamples);
    workBuffer.copyFrom (dryChannel + 1, 0, xR, numSamples);
}

float LumbraProcessor::enhance (int numSamples, const lumbra::EnhancerSettings& settings)
{
    auto* eL = workBuffer.getWritePointer (harmonicsChannel);
    auto* eR = workBuffer.getWritePointer (harmonicsChannel + 1);

    if (enhanceGlide.isSteady() && settings.amount <= 0.0f)
    {
        juce::FloatVectorOperations::clear (eL, numSamples);
        juce::FloatVectorOperations::clear (eR, numSamples);
        enhancerRunning = false;
        return 0.0f;
    }

    // Back from rest the filters and envelopes start from silence, not from whatever they last held.
    if (! enhancerRunning)
    {
        for (auto* pair : { &enhBand, &enhHigh1, &enhHigh2, &enhLow1, &enhLow2, &enhTop1, &enhTop2 })
            for (auto& filter : *pair)
                filter.reset();

        enhEnv = {};
        enhancerRunning = true;
    }

    float* amounts = nullptr;

    if (! enhanceGlide.isSteady())
    {
        amounts = workBuffer.getWritePointer (glideChannel);
        enhanceGlide.fill (amounts, numSamples);
    }

    return lumbra::enhanceStereo (enhancerChannel (0), enhancerChannel (1), workBuffer.getReadPointer (dryChannel),
                                  workBuffer.getReadPointer (dryChannel + 1), eL, eR, numSamples, settings, amounts);
}

float LumbraProcessor::compressLowBand (int numSamples, const BlockSettings& s) noexcept
{
    auto* power = workBuffer.getWritePointer (powerChannel);
    auto* gr = workBuffer.getWritePointer (reductionChannel);
    auto* gain = workBuffer.getWritePointer (gainChannel);

    // The detector's and the gain's recursions, their logarithms and the gain's powers in passes of
    // their own, every value computed as a sample-by-sample loop would.
    lumbra::detectAndMoveGains (lowBuffer.getReadPointer (0), lowBuffer.getReadPointer (1), power, gr, lowPower, slowLevelDb,
                                grDb, s.thrDb, s.controlOn, s.times, numSamples);

    auto blockGr = 0.0f;
    const auto lowGainMoves = ! lowGainGlide.isSteady();

    for (int i = 0; i < numSamples; ++i)
    {
        gain[i] = lumbra::dbToGain (gr[i]) * (lowGainMoves ? lowGainGlide.next() : s.lowGain);
        blockGr = juce::jmax (blockGr, -gr[i]);
    }

    meterBlock (power, gain, gr, numSamples, s.bypassOn, s.tickLen);
    return blockGr;
}

void LumbraProcessor::mixOutput (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels, const BlockSettings& s)
{
    const auto* gain = workBuffer.getReadPointer (gainChannel);
    auto* glide = workBuffer.getWritePointer (glideChannel);
    auto* glide2 = workBuffer.getWritePointer (glideChannel + 1);

    // The bands summed; Solo Low fades the high band out rather than dropping it.
    const auto highMoves = ! highBandGlide.isSteady();

    if (highMoves)
        highBandGlide.fill (glide, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* low = lowBuffer.getReadPointer (c);
        const auto* high = workBuffer.getReadPointer (highChannel + c);
        const auto* e = workBuffer.getReadPointer (harmonicsChannel + c);

        if (highMoves)
            for (int i = 0; i < numSamples; ++i)
                out[i] = low[i] * gain[i] + high[i] * glide[i] + e[i];
        else if (s.soloOn)
            for (int i = 0; i < numSamples; ++i)
                out[i] = low[i] * gain[i] + e[i];
        else
            for (int i = 0; i < numSamples; ++i)
                out[i] = low[i] * gain[i] + high[i] + e[i];
    }

    resonate (buffer, numSamples, numChannels);

    // Output gain, then the ceiling; or the aligned dry signal when bypassed, which the ceiling
    // leaves alone. A switch of Bypass cross-fades the two.
    const auto bypassMoves = ! bypassGlide.isSteady();
    const auto outMoves = ! outGainGlide.isSteady();
    const auto processedHeard = bypassMoves || ! s.bypassOn;

    if (outMoves)
        outGainGlide.fill (glide2, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = buffer.getWritePointer (c);

        // Bypassed, the chain above still runs so nothing jumps when it comes back.
        if (! processedHeard)
            juce::FloatVectorOperations::copy (out, workBuffer.getReadPointer (dryChannel + c), numSamples);
        else if (outMoves)
            juce::FloatVectorOperations::multiply (out, glide2, numSamples);
        else
            juce::FloatVectorOperations::multiply (out, s.outGain, numSamples);
    }

    // Unheard while bypassed, so it comes back at rest rather than with the gain it had.
    if (! processedHeard)
        ceiling.reset();
    else if (! ceiling.isIdle (s.ceilingOn))
        ceiling.process (buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr, numSamples, s.ceilingOn);

    // After the ceiling: what is compared is exactly what a bounce holds, only at another level.
    matchLoudness (buffer, numSamples, numChannels, processedHeard);

    if (bypassMoves)
    {
        bypassGlide.fill (glide, numSamples);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = buffer.getWritePointer (c);
            const auto* dry = workBuffer.getReadPointer (dryChannel + c);

            for (int i = 0; i < numSamples; ++i)
                out[i] = out[i] * (1.0f - glide[i]) + dry[i] * glide[i];
        }
    }

    // Around a change of the crossover type.
    if (! phaseFade.isSteady())
    {
        phaseFade.fill (glide, numSamples);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), glide, numSamples);
    }
}

void LumbraProcessor::resonate (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels)
{
    auto runPair = [numChannels, numSamples] (lumbra::FilterPair& pair, float* left, float* right)
    {
        if (numChannels == 2)
            lumbra::runSideBySide ({ { pair[0], left }, { pair[1], right } }, numSamples);
        else
            lumbra::runSideBySide ({ { pair[0], left } }, numSamples);
    };

    auto* outL = buffer.getWritePointer (0);
    auto* outR = buffer.getWritePointer (numChannels - 1);
    const auto modeMoves = resModeGlide.target() > 0.0f || ! resModeGlide.isSteady();

    // Steady and on: the filter in place, both channels interleaved so the two recursions overlap.
    if (resonanceGlide.isSteady() && resonanceGlide.target() > 0.5f && ! modeMoves)
    {
        runPair (resFilter, outL, outR);
        return;
    }

    // Otherwise the filter runs beside the sum, so it is warm whenever it comes in.
    auto* resL = workBuffer.getWritePointer (resonanceChannel);
    auto* resR = workBuffer.getWritePointer (resonanceChannel + 1);
    juce::FloatVectorOperations::copy (resL, outL, numSamples);
    juce::FloatVectorOperations::copy (resR, outR, numSamples);
    runPair (resFilter, resL, resR);

    if (modeMoves)
    {
        // The other mode's filter beside it, and the two cross-faded.
        auto* nextL = workBuffer.getWritePointer (resonanceNextChannel);
        auto* nextR = workBuffer.getWritePointer (resonanceNextChannel + 1);
        juce::FloatVectorOperations::copy (nextL, outL, numSamples);
        juce::FloatVectorOperations::copy (nextR, outR, numSamples);
        runPair (resFilterNext, nextL, nextR);

        auto* w = workBuffer.getWritePointer (glideChannel);
        resModeGlide.fill (w, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            resL[i] += (nextL[i] - resL[i]) * w[i];
            resR[i] += (nextR[i] - resR[i]) * w[i];
        }
    }

    if (resonanceGlide.isSteady())
    {
        if (resonanceGlide.target() > 0.5f)
        {
            juce::FloatVectorOperations::copy (outL, resL, numSamples);
            juce::FloatVectorOperations::copy (outR, resR, numSamples);
        }

        return;
    }

    auto* w = workBuffer.getWritePointer (glideChannel);
    resonanceGlide.fill (w, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        outL[i] += (resL[i] - outL[i]) * w[i];

        if (numChannels == 2)
            outR[i] += (resR[i] - outR[i]) * w[i];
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

        // Written as a choice rather than a branch, so the loop runs several samples at a time.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = std::abs (data[i]) <= maxInputMagnitude ? data[i] : 0.0f;
    }
}

LumbraProcessor::BlockSettings LumbraProcessor::readBlockSettings() const
{
    const auto rate = (float) sampleRate;

    BlockSettings s;
    // Gains and switches as they stand once their glides end; while one glides, the step that
    // uses it reads the glide instead.
    s.bypassOn = bypassGlide.target() > 0.5f;
    s.controlOn = ctlbypParam->load() < 0.5f;
    s.resonanceOn = resonanceGlide.target() > 0.5f;
    s.soloOn = highBandGlide.target() < 0.5f;
    s.thrDb = thrParam->load();
    s.lowGain = lowGainGlide.target();
    s.outGain = outGainGlide.target();
    s.ceilingOn = ceilingParam->load() > 0.5f;
    s.times = lumbra::CompressorTimes::make (rate, punchParam->load());
    s.enhancer = lumbra::EnhancerSettings::make (rate, enhbypParam->load() < 0.5f, enhanceParam->load());
    s.enhancer.amount = enhanceGlide.target();
    s.tickLen = juce::jmax (1, (int) (0.02 * sampleRate));
    return s;
}

void LumbraProcessor::reportLatencyFor (int mode)
{
    if (mode == phaseModeNow)
        return;

    phaseModeNow = mode;
    latency.changeFromAudioThread (mode == 0 ? firLatency : 0);
}

void LumbraProcessor::reportLatency (int samples)
{
    latency.changeNow (samples);
}

void LumbraProcessor::designCrossover (int mode)
{
    const auto f = belowParam->load();

    // Fading out towards the other type: this one is about to fall silent.
    if (mode != phaseWanted)
        return;

    if (mode == 0)
    {
        // A change during a kernel cross-fade waits for its end; the latest value then wins.
        if (lumbra::movedBeyondHalfHertz (f, firCutoff) && ! convolution.isFading())
            designFir (f);
    }
    else if (xoverFreqGlide.current() != xoverCutoff)
    {
        // Gliding, each piece of the block is designed for where the glide is at its start.
        const auto glided = xoverFreqGlide.current();
        lumbra::designIirCrossover (xoverLow1, xoverLow2, xoverHigh1, xoverHigh2, glided, sampleRate);
        xoverCutoff = glided;
    }
}

void LumbraProcessor::designEnhancer()
{
    const auto f = enhFreqGlide.current();

    if (f == enhFreqDesigned)
        return;

    lumbra::designEnhancerChannel (enhancerChannel (0), f, sampleRate);
    lumbra::designEnhancerChannel (enhancerChannel (1), f, sampleRate);
    enhFreqDesigned = f;
}

void LumbraProcessor::designResonance()
{
    const auto freq = resFreqGlide.current();
    const auto amount = resAmtGlide.current();
    const auto mode = juce::roundToInt (resmodeParam->load());

    if (resModeDesigned < 0)
    {
        // Nothing to fade from: this mode is designed at once.
        resModeDesigned = mode;
        resFreqDesigned = -1.0f;
    }
    else
        crossFadeResonanceMode (mode, freq, amount);

    if (freq == resFreqDesigned && amount == resAmtDesigned)
        return;

    lumbra::setResonance (resFilter, resModeDesigned, freq, amount, sampleRate);
    resFreqDesigned = freq;
    resAmtDesigned = amount;
}

void LumbraProcessor::crossFadeResonanceMode (int mode, float freq, float amount)
{
    // The modes are different filters: the new one comes in beside the present one, from silence,
    // and the output cross-fades from one to the other.
    if (resModeGlide.target() == 0.0f && resModeGlide.isSteady())
    {
        if (mode == resModeDesigned)
            return;

        resModeNext = mode;
        resFilterNext[0].reset();
        resFilterNext[1].reset();
        resModeGlide.setTarget (1.0f);
    }
    else
    {
        // Asked back during the fade: it turns round.
        resModeGlide.setTarget (mode == resModeNext ? 1.0f : 0.0f);

        if (freq == resFreqDesigned && amount == resAmtDesigned)
            return;
    }

    lumbra::setResonance (resFilterNext, resModeNext, freq, amount, sampleRate);
}

void LumbraProcessor::finishResonanceModeFade() noexcept
{
    if (! resModeGlide.isSteady())
        return;

    if (resModeGlide.target() > 0.5f)
    {
        std::swap (resFilter, resFilterNext);
        resModeDesigned = resModeNext;
    }

    resModeGlide.jumpTo (0.0f);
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
        convolveLowBand (numSamples);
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

void LumbraProcessor::matchLoudness (juce::AudioBuffer<float>& buffer, int numSamples, int numChannels,
                                     bool processedHeard) noexcept
{
    // Bypassed, the output is the reference itself: nothing to measure or trim, and the trim
    // waits where it was for the processed signal to come back.
    if (! processedHeard)
        return;

    const auto on = matchOn.load (std::memory_order_relaxed);

    // Off and back at 0 dB, Match costs nothing: measuring both signals all the time would cost
    // the whole chain about a third more. Switched on again, it measures from empty, and the trim
    // comes once there is enough signal to judge.
    if (loudnessMatch.isIdle (on))
    {
        if (matchMeasuring)
            loudnessMatch.reset();

        matchMeasuring = false;
        return;
    }

    matchMeasuring = true;
    const float* dry[2] { workBuffer.getReadPointer (dryChannel), workBuffer.getReadPointer (dryChannel + 1) };
    loudnessMatch.measure (buffer.getArrayOfReadPointers(), dry, numChannels, numSamples);
    loudnessMatch.apply (buffer.getArrayOfWritePointers(), numChannels, numSamples, on);
    matchTrimNow.store (loudnessMatch.currentTrimDb(), std::memory_order_relaxed);
}
