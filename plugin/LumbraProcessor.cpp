#include "plugin/LumbraProcessor.h"

#include "plugin/dsp/FftwAllocator.h"

#include "plugin/dsp/CrossoverKernel.h"

LumbraProcessor::LumbraProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "MVLumbra", layout())
{
    juce::ignoreUnused (lumbra::dsp::usesRecyclingFftwAllocator());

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
    setLatencySamples (juce::roundToInt (phaseParam->load()) == 0 ? firLatency : 0);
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

    preparedBlockSize = juce::jmax (1, samplesPerBlock);

    // Queued before the convolver is prepared, because prepare runs the queued kernel and builds
    // its engine on this thread: the first block already uses the designed kernel instead of
    // cross-fading from a unit impulse, and two offline bounces of the same audio are identical.
    firCutoff = -1.0f;
    designFir (belowParam->load());
    convolution.prepare ({ sampleRate, (juce::uint32) preparedBlockSize, 2 });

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

    lowBuffer.setSize (2, 2 * preparedBlockSize);
    lowBuffer.clear();

    lowPower = 0.0f;
    grDb = 0.0f;
    slowLevelDb = 0.0f;

    phaseModeNow = juce::roundToInt (phaseParam->load());
    setLatencySamples (phaseModeNow == 0 ? firLatency : 0);
}

void LumbraProcessor::designFir (float cutoffHz)
{
    auto kernel = lumbra::makeCrossoverKernel (cutoffHz, sampleRate, firLength);
    convolution.loadImpulseResponse (std::move (kernel.taps), sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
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
