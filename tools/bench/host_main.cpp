// lumbra-bench-host: MV Lumbra's VST3 and LV2 builds side by side with peer plug-ins, all hosted
// through JUCE as a DAW would, timed on the same audio in alternating runs.

#include "BenchSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, const char*>>; // parameter name, value text

struct Entry
{
    Entry (juce::String l, juce::String f, juce::String loc, Settings s = {})
        : label (std::move (l)), format (std::move (f)), location (std::move (loc)), settings (std::move (s)) {}

    juce::String label;
    juce::String format;   // "VST3" or "LV2"
    juce::String location; // bundle path or URI
    Settings settings;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::vector<double> times;
    std::vector<double> smallBlockTimes; // at smallBlock samples a block
};

/** The block size a live set runs at: instances per core are counted at this size. */
constexpr int smallBlock = 128;

const Settings kEverySection {
    { "Threshold", "-24" }, { "Enhance", "100" }, { "Resonance", "6" }, { "Resonance Mode", "Tight" }, { "Low Gain", "3" }
};

Settings withZeroLatency (Settings s)
{
    s.emplace_back ("Phase", "Zero Latency");
    return s;
}

/** Our configurations, each in both formats. */
const std::pair<const char*, Settings> kConfigs[] { { "defaults", {} },
                                                    { "every section", kEverySection },
                                                    { "Zero Latency", withZeroLatency ({}) },
                                                    { "every section, Zero Latency", withZeroLatency (kEverySection) } };

std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& manager, const Entry& e, double rate, int blockSize)
{
    for (auto* format : manager.getFormats())
    {
        if (format->getName() != e.format)
            continue;

        if (e.format == "LV2")
            format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true);

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, e.location);

        if (found.isEmpty())
            return {};

        juce::String error;
        return manager.createPluginInstance (*found[0], rate, blockSize, error);
    }

    return {};
}

void applySettings (juce::AudioPluginInstance& p, const Settings& settings)
{
    for (const auto& [name, value] : settings)
        for (auto* param : p.getParameters())
            if (param->getName (100) == name)
                param->setValueNotifyingHost (param->getValueForText (value));
}

void settle (juce::AudioPluginInstance& p, int blockSize)
{
    juce::AudioBuffer<float> silence (juce::jmax (2, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 8; ++i)
    {
        silence.clear();
        p.processBlock (silence, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

int intOption (const juce::StringArray& args, const char* name, int fallback)
{
    const auto at = args.indexOf (name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].getIntValue() : fallback;
}

/** JUCE 7.0.5 finds LV2 bundles only under ~/.lv2 and the system folders: a throwaway HOME whose
    .lv2 links to our freshly built bundle lets it find ours next to the installed peers. */
juce::File linkOwnLv2Bundle()
{
    const auto home = juce::File::createTempFile ("lumbra-bench-home");
    home.getChildFile (".lv2").createDirectory();
    juce::File (LUMBRA_LV2_PATH).createSymbolicLink (home.getChildFile (".lv2").getChildFile ("MV Lumbra.lv2"), true);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.contains ("--help"))
    {
        std::printf ("usage: lumbra-bench-host [--seconds S] [--runs R] [--block N] [--plugin VST3-PATH|LV2-URI ...]\n");
        return 0;
    }

    const auto home = linkOwnLv2Bundle();

    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto seconds = intOption (args, "--seconds", 10);
        const auto runs = juce::jmax (1, intOption (args, "--runs", 7));
        const auto blockSize = juce::jmax (1, intOption (args, "--block", 512));

        juce::AudioPluginFormatManager manager;
        manager.addDefaultFormats();

        for (const auto rate : { 48000.0, 96000.0 })
        {
            std::vector<Entry> entries;

            for (const auto* format : { "VST3", "LV2" })
                for (const auto& [name, settings] : kConfigs)
                    entries.emplace_back (juce::String ("MV Lumbra ") + format + ", " + name, format,
                                          juce::String (format) == "VST3" ? LUMBRA_VST3_PATH : LUMBRA_LV2_URI, settings);

            entries.emplace_back ("Calf BassEnhancer", "LV2", "http://calf.sourceforge.net/plugins/BassEnhancer");
            entries.emplace_back ("LSP MB Compressor Stereo", "LV2", "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo");

            for (int i = 0; i + 1 < args.size(); ++i)
                if (args[i] == "--plugin")
                    entries.emplace_back (args[i + 1], args[i + 1].endsWith (".vst3") ? "VST3" : "LV2", args[i + 1]);

            const auto signal = bench::makeSignal (rate, seconds);

            for (auto& e : entries)
            {
                e.instance = load (manager, e, rate, blockSize);

                if (e.instance == nullptr)
                {
                    std::printf ("could not load %s (%s)\n", e.label.toRawUTF8(), e.location.toRawUTF8());
                    continue;
                }

                applySettings (*e.instance, e.settings);
                e.instance->prepareToPlay (rate, blockSize);
                settle (*e.instance, blockSize);
                bench::timeRun (*e.instance, signal, blockSize); // warm-up
            }

            // Alternating runs, so that whatever else the machine does falls on every plug-in alike.
            const auto timeAll = [&] (int size, auto member)
            {
                for (int r = 0; r < runs; ++r)
                    for (auto& e : entries)
                        if (e.instance != nullptr)
                            (e.*member).push_back (bench::timeRun (*e.instance, signal, size));
            };

            timeAll (blockSize, &Entry::times);

            // Then again at small blocks, prepared for them as a host would, to count how many
            // instances one core keeps in real time.
            for (auto& e : entries)
            {
                if (e.instance == nullptr)
                    continue;

                e.instance->releaseResources();
                e.instance->prepareToPlay (rate, smallBlock);
                settle (*e.instance, smallBlock);
                bench::timeRun (*e.instance, signal, smallBlock);
            }

            timeAll (smallBlock, &Entry::smallBlockTimes);

            const auto samples = (double) (signal.getNumSamples() / blockSize * blockSize);
            double calf = 0.0;

            for (auto& e : entries)
                if (e.label.startsWith ("Calf") && ! e.times.empty())
                    calf = bench::median (e.times);

            std::printf ("\n%d s of %g kHz stereo in %d-sample blocks, median of %d alternating runs (thread CPU time);\n"
                         "instances/core: how many one core keeps in real time at this rate in %d-sample blocks\n",
                         seconds, rate / 1000.0, blockSize, runs, smallBlock);
            std::printf ("%-44s %12s %14s %10s %16s\n", "plug-in", "x realtime", "ns/st.sample", "vs Calf",
                         "instances/core");

            for (auto& e : entries)
            {
                if (e.times.empty())
                    continue;

                // x realtime at small blocks, whole instances only: what one core keeps running.
                const auto t = bench::median (e.times);
                const auto smallSamples = (double) (signal.getNumSamples() / smallBlock * smallBlock);
                const auto instances = std::floor (smallSamples / rate / bench::median (e.smallBlockTimes));
                std::printf ("%-44s %12.1f %14.1f %10.2f %16.0f\n", e.label.toRawUTF8(), samples / rate / t, t * 1e9 / samples,
                             calf > 0.0 ? t / calf : 0.0, instances);
                e.instance->releaseResources();
                e.instance.reset();
            }
        }
    }

    home.deleteRecursively();
    return 0;
}
