// lumbra-bench: how fast MV Lumbra's processBlock runs, in process, for the settings that matter.
// Prints x realtime and ns per stereo sample, each the median of several runs.

#include "BenchSignal.h"

#include "plugin/LumbraProcessor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{
struct Config
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings; // real units or choice indices
};

const Config kConfigs[] {
    { "defaults (Linear)", {} },
    { "Zero Latency", { { "phase", 1 } } },
    { "compressing only", { { "thr", -24 } } },
    { "enhancer only", { { "enhance", 100 } } },
    { "every section, Linear", { { "thr", -24 }, { "enhance", 100 }, { "resamt", 6 }, { "resmode", 1 }, { "lowgain", 3 } } },
    { "every section, Zero Latency", { { "thr", -24 }, { "enhance", 100 }, { "resamt", 6 }, { "resmode", 1 }, { "lowgain", 3 }, { "phase", 1 } } },
};

void setParameter (LumbraProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

int intOption (const juce::StringArray& args, const char* name, int fallback)
{
    const auto at = args.indexOf (name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1].getIntValue() : fallback;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.contains ("--help"))
    {
        std::printf ("usage: lumbra-bench [--seconds S] [--runs R] [--block N] [--rate HZ] [--only NAME]\n"
                     "  --only NAME  runs only the configurations whose name holds NAME (to profile one)\n");
        return 0;
    }

    const auto seconds = intOption (args, "--seconds", 10);
    const auto runs = juce::jmax (1, intOption (args, "--runs", 5));
    const auto blockSize = juce::jmax (1, intOption (args, "--block", 512));
    const auto onlyRate = intOption (args, "--rate", 0);
    const auto onlyAt = args.indexOf ("--only");
    const auto only = onlyAt >= 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : juce::String();

    std::printf ("MV Lumbra processBlock, %d s of stereo audio in %d-sample blocks, median of %d runs\n", seconds, blockSize, runs);
    std::printf ("%-30s %8s %12s %14s %10s\n", "configuration", "rate", "x realtime", "ns/st.sample", "fastest");

    for (const auto rate : { 48000.0, 96000.0 })
    {
        if (onlyRate > 0 && (int) rate != onlyRate)
            continue;

        const auto signal = bench::makeSignal (rate, seconds);

        for (const auto& config : kConfigs)
        {
            if (only.isNotEmpty() && ! juce::String (config.name).contains (only))
                continue;

            LumbraProcessor p;

            for (const auto& [id, value] : config.settings)
                setParameter (p, id, value);

            p.setRateAndBufferSizeDetails (rate, blockSize);
            p.prepareToPlay (rate, blockSize);
            bench::timeRun (p, signal, blockSize); // warm-up: designs, caches, the compressor settles

            std::vector<double> times;

            for (int r = 0; r < runs; ++r)
                times.push_back (bench::timeRun (p, signal, blockSize));

            const auto t = bench::median (times);
            const auto samples = (double) (signal.getNumSamples() / blockSize * blockSize);
            const auto fastest = *std::min_element (times.begin(), times.end());
            std::printf ("%-30s %8.0f %12.1f %14.1f %10.1f\n", config.name, rate, samples / rate / t, t * 1e9 / samples,
                         fastest * 1e9 / samples);
        }
    }

    return 0;
}
