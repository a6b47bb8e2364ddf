#include "plugin/LumbraProcessor.h"

#include "plugin/dsp/CrossoverKernel.h"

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

    // A host may ask for the latency, and a window may show it, before anything is prepared (the
    // Standalone without an audio device never prepares): report the default rate and its latency
    // now, as prepareToPlay would.
    setRateAndBufferSizeDetails (sampleRate, getBlockSize());
    reportLatency (juce::roundToInt (phaseParam->load()) == 0 ? firLatency : 0);
}

LumbraProcessor::~LumbraProcessor() = default;

const juce::String LumbraProcessor::getName() const { return "MV Lumbra"; }
double LumbraProcessor::getTailLengthSeconds() const { return 0.0; }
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
    firLength = sampleRate > 60000.0 ? 8191 : 4095;
    firLatency = firLength / 2;

    const auto maxBlock = juce::jmax (1, samplesPerBlock);

    // Kernel changes cross-fade over 50 ms, at every rate.
    convolution.prepare (firLength, juce::roundToInt (0.05 * sampleRate));

    // The convolver is fresh, so the kernel takes over at once: the first block already uses it.
    firCutoff = -1.0f;
    designFir (belowParam->load());

    for (auto* pair : { &xoverLow1, &xoverLow2, &xoverHigh1, &xoverHigh2, &enhBand, &enhHigh1, &enhHigh2,
                        &enhLow1, &enhLow2, &enhTop1, &enhTop2, &resFilter })
        for (auto& filter : *pair)
            filter.reset();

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
    slowLevelDb = 0.0f;

    phaseModeNow = juce::roundToInt (phaseParam->load());
    reportLatency (phaseModeNow == 0 ? firLatency : 0);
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

void LumbraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void LumbraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
