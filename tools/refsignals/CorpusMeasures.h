#pragma once

// A preset measured over the corpus: every variant of a kind at every level, so each promise can
// be stated as its worst case.

#include "Corpus.h"
#include "PresetMeasures.h"

#include <functional>

namespace lumbra::refsignals
{
/** One variant at one level, through one preset. */
struct CorpusTake
{
    const CorpusVariant* variant;
    double peakDb; // the input's peak
    juce::AudioBuffer<float> in;
    Rendered rendered;

    const juce::AudioBuffer<float>& out() const { return rendered.out; }
    const std::vector<Event>& events() const { return variant->made.events; }
    juce::String label() const;
};

/** Renders every variant of `kind` at every corpus level through the preset (with `extra` on top),
    on up to `threads` threads; in corpus order, each variant's levels in corpusPeaksDb's order. */
std::vector<CorpusTake> renderCorpus (const FactoryPreset&, Material kind, const Settings& extra = {}, int threads = 1);

/** The takes of one level only. */
std::vector<CorpusTake> renderCorpusAt (const FactoryPreset&, Material kind, double peakDb, const Settings& extra = {}, int threads = 1);

/** A figure read on a take. */
using TakeMeasure = std::function<double (const CorpusTake&)>;

struct Spread
{
    double lowest, median, highest;
    juce::String lowestAt, highestAt; // the takes' labels
};

Spread spreadOf (const std::vector<CorpusTake>&, const TakeMeasure&);

/** What each preset promises on its own kind: a figure, the kind it is read on, and whether a lower or a
    higher figure is the worse one. */
struct Promise
{
    const char* preset;
    const char* figure;
    TakeMeasure measure;
    bool lowerIsWorse;
};

const std::vector<Promise>& promises();

/** The kind of material each factory preset is made for. */
Material kindFor (const FactoryPreset&);

/** Decay to -dropDb of the output as a share of the input's, over the take's hits. */
double decayShare (const CorpusTake&, double dropDb);
} // namespace lumbra::refsignals
