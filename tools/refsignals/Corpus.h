#pragma once

#include "Generators.h"

#include <string>

namespace lumbra::refsignals
{
/** One signal of the corpus: a variant of the material a preset is made for. */
struct CorpusVariant
{
    Material kind;
    std::string name;        // "kick-short-hard-click"
    std::string description; // one line for listings
    Made made;               // peaking at -1 dBFS
};

/** At least six variants of each kind spanning what users bring, the kind's reference signal first;
    made once, the same samples on every run. */
const std::vector<CorpusVariant>& corpus();

/** The variants of one kind, in corpus order. */
std::vector<const CorpusVariant*> corpusOf (Material kind);

/** The peak levels each variant is played at, dBFS: a normalised bounce, a mix's track and a quiet one. */
constexpr double corpusPeaksDb[] { -1.0, -10.0, -20.0 };

/** The variant's samples scaled to peak at peakDb. */
juce::AudioBuffer<float> atPeak (const CorpusVariant&, double peakDb);

/** A short name of a kind for tables: "kick", "808", "DI bass", "synth bass", "mix". */
const char* kindName (Material);
} // namespace lumbra::refsignals
