#include "plugin/LumbraProcessor.h"

#include "plugin/SavedStateCheck.h"
#include "plugin/dsp/CrossoverKernel.h"

#include <cmath>
#include <optional>

LumbraProcessor::LumbraProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "MVLumbra", layout())
{
    // Until audio runs, the level history shows silence, as the meters measure it.
    levelInHistory.fill (silenceDb);
    levelOutHistory.fill (silenceDb);
    grHistory.fill (0.0f);

    auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id); };

    bypassParam = raw ("bypass");
    ctlbypParam = raw ("ctlbyp");
    thrParam = raw ("thr");
    belowParam = raw ("below");
    lowgainParam = raw ("lowgain");
    punchParam = raw ("punch");
    enhbypParam = raw ("enhbyp");
    enhanceParam = raw ("enhance");
    enhfreqParam = raw ("enhfreq");
    resbypParam = raw ("resbyp");
    resamtParam = raw ("resamt");
    resfreqParam = raw ("resfreq");
    resmodeParam = raw ("resmode");
    phaseParam = raw ("phase");
    soloParam = raw ("solo");
    outParam = raw ("out");
    ceilingParam = raw ("ceiling");

    // A host may ask for the latency, and a window may show it, before anything is prepared (the
    // Standalone without an audio device never prepares): report the default rate and its latency
    // now, as prepareToPlay would.
    setRateAndBufferSizeDetails (sampleRate, getBlockSize());
    reportLatency (juce::roundToInt (phaseParam->load()) == 0 ? firLatency : 0);
}

LumbraProcessor::~LumbraProcessor() = default;

const juce::String LumbraProcessor::getName() const { return "MV Lumbra"; }
double LumbraProcessor::getTailLengthSeconds() const { return 0.0; }

juce::AudioProcessorParameter* LumbraProcessor::getBypassParameter() const
{
    return wrapperType == wrapperType_VST3 ? apvts.getParameter ("bypass") : nullptr;
}
bool LumbraProcessor::acceptsMidi() const { return false; }
bool LumbraProcessor::producesMidi() const { return false; }
bool LumbraProcessor::hasEditor() const { return true; }
int LumbraProcessor::getNumPrograms() { return 1; }
int LumbraProcessor::getCurrentProgram() { return 0; }
void LumbraProcessor::setCurrentProgram (int) {}
const juce::String LumbraProcessor::getProgramName (int) { return {}; }
void LumbraProcessor::changeProgramName (int, const juce::String&) {}
void LumbraProcessor::releaseResources() {}

bool LumbraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void LumbraProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;
    firLength = lumbra::crossoverKernelLength (sampleRate);
    firLatency = firLength / 2;

    const auto maxBlock = juce::jmax (1, samplesPerBlock);

    // Kernel changes cross-fade over 50 ms, at every rate.
    convolution.prepare (firLength, juce::roundToInt (0.05 * sampleRate));

    // The convolver is fresh, so the kernel takes over at once: the first block already uses it.
    firCutoff = -1.0f;
    designFir (belowParam->load());

    // Every filter gets a coefficient set of its own, which later designs overwrite in place: a
    // setting that moves while audio runs allocates nothing.
    for (auto* pair : { &xoverLow1, &xoverLow2, &xoverHigh1, &xoverHigh2, &enhBand, &enhHigh1, &enhHigh2,
                        &enhLow1, &enhLow2, &enhTop1, &enhTop2, &resFilter, &resFilterNext })
        for (auto& filter : *pair)
            lumbra::ownSecondOrder (filter);

    resFreqDesigned = -1.0f;
    resAmtDesigned = -1.0f;
    resModeDesigned = -1;
    xoverCutoff = -1.0f;
    enhFreqDesigned = -1.0f;

    for (auto& line : dryDelay)
        line.assign ((size_t) (firLength + 8), 0.0f);

    dryDelayWrite = 0;

    lowBuffer.setSize (2, 2 * maxBlock);
    lowBuffer.clear();
    workBuffer.setSize (workChannels, 2 * maxBlock);
    workBuffer.clear();

    lowPower = 0.0f;
    grDb = 0.0f;
    slowLevelDb = lumbra::silenceLevelDb();

    // A bounce repeated on the same instance must give the same bytes: nothing of the last
    // stream stays in the enhancer either.
    enhEnv = {};

    phaseModeNow = juce::roundToInt (phaseParam->load());
    reportLatency (phaseModeNow == 0 ? firLatency : 0);

    enhancerRunning = true;
    ceiling.prepare (sampleRate);
    loudnessMatch.prepare (sampleRate);
    prepareGlides();
}

void LumbraProcessor::reset()
{
    // The host starts a new stream (a jump in its timeline, another bounce): nothing of the old
    // audio is heard in it, and the next block takes every setting at once. Clears in place,
    // allocating nothing.
    for (auto* pair : { &xoverLow1, &xoverLow2, &xoverHigh1, &xoverHigh2, &enhBand, &enhHigh1, &enhHigh2,
                        &enhLow1, &enhLow2, &enhTop1, &enhTop2, &resFilter, &resFilterNext })
        for (auto& filter : *pair)
            filter.reset();

    if (convolution.isPrepared())
        convolution.reset();

    for (auto& line : dryDelay)
        std::fill (line.begin(), line.end(), 0.0f);

    dryDelayWrite = 0;
    lowPower = 0.0f;
    grDb = 0.0f;
    slowLevelDb = lumbra::silenceLevelDb();
    ceiling.reset();
    loudnessMatch.reset();
    enhEnv = {};
    streamStarted = false;
}

void LumbraProcessor::designFir (float cutoffHz)
{
    // Written into the convolver's own storage and transformed there: nothing is allocated, so
    // this may run at the start of a block on the audio thread.
    if (convolution.maxKernelLength() < firLength)
        return;

    lumbra::writeCrossoverKernel (cutoffHz, sampleRate, convolution.kernelStorage(), firLength);
    convolution.loadKernel (firLength);
    firCutoff = cutoffHz;
}

namespace
{
const juce::Identifier paramType { "PARAM" }, idAttribute { "id" }, valueAttribute { "value" };

/** A stored value counts only when it is a plain decimal number (an optional sign, digits with an
    optional fraction and exponent, nothing around them) that is finite: "nan", "inf", hex, text, an
    empty or missing value must neither reach the audio nor be saved again. */
std::optional<double> cleanNumber (const juce::var& stored)
{
    if (stored.isDouble() || stored.isInt() || stored.isInt64())
    {
        const auto v = (double) stored;
        return std::isfinite (v) ? std::optional<double> (v) : std::nullopt;
    }

    if (! stored.isString())
        return std::nullopt;

    const auto text = stored.toString();
    auto p = text.getCharPointer();

    auto digits = [&p]
    {
        int n = 0;

        for (; p.isDigit(); ++p)
            ++n;

        return n;
    };

    if (*p == '-' || *p == '+')
        ++p;

    auto mantissa = digits();

    if (*p == '.')
    {
        ++p;
        mantissa += digits();
    }

    if (mantissa == 0)
        return std::nullopt;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        if (digits() == 0)
            return std::nullopt;
    }

    if (! p.isEmpty())
        return std::nullopt;

    const auto v = text.getDoubleValue();
    return std::isfinite (v) ? std::optional<double> (v) : std::nullopt;
}
} // namespace

void LumbraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();

    // A restore only ever leaves clean numbers in the tree; this keeps the promise for anything else
    // that may reach a parameter (a host sending NaN): such a value is saved as the default instead.
    for (auto child : state)
    {
        if (! child.hasType (paramType) || cleanNumber (child[valueAttribute]))
            continue;

        if (auto* param = apvts.getParameter (child[idAttribute].toString()))
        {
            const auto live = apvts.getRawParameterValue (param->paramID)->load();
            child.setProperty (valueAttribute, std::isfinite (live) ? live : param->convertFrom0to1 (param->getDefaultValue()), nullptr);
        }
    }

    // The other of the A and B settings, when it differs from the one playing.
    session.writeState (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

juce::ValueTree LumbraProcessor::cleanRestoredState (const juce::ValueTree& restored) const
{
    // One PARAM per parameter with an id and a clean value, in the order the state gave them; the
    // last PARAM of an ID wins, as the framework would apply it. A value that is not a clean number
    // (or no value) keeps the parameter's current value, an out-of-range one is clamped; a parameter
    // the state does not mention goes to its default, as the framework does; unknown IDs, other
    // elements and other attributes are dropped.
    juce::ValueTree clean (apvts.state.getType());

    auto addParam = [&] (juce::RangedAudioParameter& param, const juce::ValueTree& stored)
    {
        double value = apvts.getRawParameterValue (param.paramID)->load();

        if (! stored.isValid())
            value = param.convertFrom0to1 (param.getDefaultValue());
        else if (const auto number = cleanNumber (stored[valueAttribute]))
        {
            const auto& range = param.getNormalisableRange();
            value = juce::jlimit ((double) range.start, (double) range.end, *number);

            // A value between steps (a choice of 0.5, a frequency of 80.3 Hz where whole hertz
            // are the steps) plays as the step the parameter takes, and is saved as that step,
            // so the state says what plays; a value on its step stays exactly as it was given.
            const auto held = (double) param.convertFrom0to1 (param.convertTo0to1 ((float) value));

            if (std::abs (held - value) > 1.0e-3 * range.interval)
                value = held;
        }

        clean.appendChild (juce::ValueTree (paramType, { { idAttribute, param.paramID }, { valueAttribute, value } }), nullptr);
    };

    // Where each parameter's last PARAM is, found in one pass, so a restore takes time in
    // proportion to the state however many entries repeat.
    std::vector<int> lastIndex ((size_t) getParameters().size(), -1);
    const auto parameterOf = [this] (const juce::ValueTree& child) -> juce::RangedAudioParameter*
    {
        return child.hasType (paramType) ? apvts.getParameter (child[idAttribute].toString()) : nullptr;
    };

    for (int i = 0; i < restored.getNumChildren(); ++i)
        if (auto* param = parameterOf (restored.getChild (i)))
            lastIndex[(size_t) param->getParameterIndex()] = i;

    for (int i = 0; i < restored.getNumChildren(); ++i)
    {
        const auto child = restored.getChild (i);

        if (auto* param = parameterOf (child))
            if (lastIndex[(size_t) param->getParameterIndex()] == i)
                addParam (*param, child);
    }

    for (auto* p : getParameters())
        if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (lastIndex[(size_t) param->getParameterIndex()] < 0)
                addParam (*param, {});

    return clean;
}

void LumbraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A state far larger or deeper than ours, or not text, never reaches the XML reader; the
    // settings stay as they are, as for any state that is not ours.
    if (checkSavedState (data, sizeInBytes).isNotEmpty())
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        {
            const auto restored = juce::ValueTree::fromXml (*xml);
            apvts.replaceState (cleanRestoredState (restored));
            session.restoreState (restored);
        }
}
