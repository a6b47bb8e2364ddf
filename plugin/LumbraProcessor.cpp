#include "plugin/LumbraProcessor.h"

LumbraProcessor::LumbraProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "MVLumbra", layout())
{
    levelInHistory.fill (0.0f);
    levelOutHistory.fill (0.0f);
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

    const auto blockSize = juce::jmax (1, samplesPerBlock);
    convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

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

    lowBuffer.setSize (2, 2 * blockSize);
    lowBuffer.clear();

    lowPower = 0.0f;
    grDb = 0.0f;
    slowLevelDb = 0.0f;

    phaseModeNow = juce::roundToInt (phaseParam->load());
    setLatencySamples (phaseModeNow == 0 ? firLatency : 0);
}

void LumbraProcessor::designFir (float cutoffHz)
{
    const auto n = firLength;
    const auto m = firLatency;
    const auto w = 2.0 * (double) cutoffHz / sampleRate;

    juce::AudioBuffer<float> kernel (1, n);
    auto* taps = kernel.getWritePointer (0);
    double sum = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const auto d = (double) (i - m);
        const auto ideal = i == m ? w : std::sin (juce::MathConstants<double>::pi * w * d) / (juce::MathConstants<double>::pi * d);
        const auto phase = juce::MathConstants<double>::twoPi * (double) i / (double) (n - 1);
        const auto window = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase);

        taps[i] = (float) (ideal * window);
        sum += (double) taps[i];
    }

    for (int i = 0; i < n; ++i)
        taps[i] = (float) ((double) taps[i] / sum);

    convolution.loadImpulseResponse (std::move (kernel), sampleRate, juce::dsp::Convolution::Stereo::no,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    firCutoff = cutoffHz;
}

void LumbraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto ch = 2; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    const auto mode = juce::roundToInt (phaseParam->load());

    if (mode != phaseModeNow)
    {
        phaseModeNow = mode;
        setLatencySamples (mode == 0 ? firLatency : 0);
    }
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
