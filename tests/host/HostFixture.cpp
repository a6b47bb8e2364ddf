/*
 * Finds a built plug-in through JUCE's format manager, creates an instance, and gives tests the
 * means to set its parameters, push audio through it and wait for what it reports. Loading ends in
 * an instance the caller owns, or in null with a test failure already recorded, so callers check
 * for null before going on. Parameters are addressed by one shared order, which productParameters
 * rebuilds for LV2 and setParameter relies on. Settling and waiting for latency both run JUCE's
 * message loop, so they belong on the message thread.
 */
#include "HostFixture.h"

#include <gtest/gtest.h>

namespace hosting
{
std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize)
{
    return loadFrom (format, format == Format::vst3 ? juce::String (LUMBRA_VST3_PATH) : juce::String (LUMBRA_LV2_URI),
                     sampleRate, blockSize);
}

std::unique_ptr<juce::AudioPluginInstance> loadFrom (Format format, const juce::String& location, double sampleRate, int blockSize)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();

    const juce::String formatName = name (format);

    for (auto* pluginFormat : manager.getFormats())
    {
        if (pluginFormat->getName() != formatName)
            continue;

        // An LV2 location is a URI, not a file, so the folders are scanned, subfolders included,
        // before the lookup; a VST3 is opened directly by its path.
        if (format == Format::lv2)
            pluginFormat->searchPathsForPlugins (pluginFormat->getDefaultLocationsToSearch(), true);

        juce::OwnedArray<juce::PluginDescription> found;
        pluginFormat->findAllTypesForFile (found, location);

        if (found.isEmpty())
        {
            ADD_FAILURE() << "no " << formatName << " plug-in found at " << location;
            return {};
        }

        juce::String error;
        auto instance = manager.createPluginInstance (*found[0], sampleRate, blockSize, error);

        if (instance == nullptr)
            ADD_FAILURE() << formatName << " failed to load: " << error;

        return instance;
    }

    ADD_FAILURE() << "JUCE hosting has no " << formatName << " format";
    return {};
}

juce::Array<juce::AudioProcessorParameter*> productParameters (juce::AudioPluginInstance& instance, Format format)
{
    // This is a copy of the array: removing and sorting below leave the instance's own order
    // alone, while the pointers still belong to the instance.
    auto params = instance.getParameters();

    // VST3: the product's Bypass is the host's bypass, so the list is ours alone.
    if (format == Format::vst3)
        return params;

    // LV2: the wrapper's "enabled" comes first, and JUCE's LV2 host orders the patch parameters by
    // URI; put them back into host order by the ID at the end of each URI.
    params.remove (0);

    auto rank = [] (juce::AudioProcessorParameter* p)
    {
        // A URI ending in ":thr" gives "thr", which ranks 2. An ID missing from productIds ranks
        // -1 and would sort to the front, shifting every position after it.
        const auto id = static_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID().fromLastOccurrenceOf (":", false, false);
        return juce::StringArray (productIds, (int) std::size (productIds)).indexOf (id);
    };

    std::sort (params.begin(), params.end(), [&] (auto* a, auto* b) { return rank (a) < rank (b); });
    return params;
}

void setParameter (juce::AudioPluginInstance& instance, Format format, int index, const juce::String& text)
{
    auto* p = productParameters (instance, format)[index];
    // The parameter itself turns the text into its normalised value, so callers can write "Bypass"
    // or "Linear"; the index must exist in the list.
    p->setValueNotifyingHost (p->getValueForText (text));
}

juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& in, int blockSize,
                                          const std::function<bool (int position)>& beforeBlock)
{
    juce::AudioBuffer<float> out (in);
    juce::AudioBuffer<float> block (out.getNumChannels(), blockSize);
    juce::MidiBuffer midi;

    // With 1300 samples and blocks of 512, this runs at 0 and 512 and leaves the last 276 samples
    // unprocessed.
    for (int pos = 0; pos + blockSize <= out.getNumSamples(); pos += blockSize)
    {
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, out, ch, pos, blockSize);

        // The block's audio is already copied here, so the callback can change settings but not
        // this block's input.
        if (beforeBlock != nullptr && beforeBlock (pos))
            plugin.processBlockBypassed (block, midi);
        else
            plugin.processBlock (block, midi);

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.copyFrom (ch, pos, block, ch, 0, blockSize);
    }

    return out;
}

void settle (juce::AudioPluginInstance& instance)
{
    const auto rate = instance.getSampleRate() > 0 ? instance.getSampleRate() : 48000.0;
    const auto block = instance.getBlockSize() > 0 ? instance.getBlockSize() : 512;
    instance.prepareToPlay (rate, block);

    // Processing is in place, so the buffer needs room for whichever side has more channels.
    juce::AudioBuffer<float> silence (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;

    for (int i = 0; i < 4; ++i)
    {
        // The last pass left its output here, so it is cleared again to keep the input silent.
        silence.clear();
        instance.processBlock (silence, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}
int latencyOnceItIs (juce::AudioPluginInstance& instance, int expected, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // A value that already matches returns at once; on a timeout the caller gets the differing
    // value and must compare it.
    while (instance.getLatencySamples() != expected && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return instance.getLatencySamples();
}

bool loadVstPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& data)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& d) : data (d) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }

        const juce::MemoryBlock& data;
        bool loaded = false;
    };

    // Only a VST3 instance calls visitVST3Client, so for other formats loaded keeps its initial
    // false.
    Visitor visitor (data);
    plugin.getExtensions (visitor);
    return visitor.loaded;
}
} // namespace hosting
