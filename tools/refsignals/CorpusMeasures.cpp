/*
 * Runs corpus signals through a preset and boils the results down to figures. renderCorpus and
 * renderCorpusAt both go through renderTakes, which first lists every input and then lets threads
 * fill in the outputs; spreadOf applies one measure to the finished takes and names the lowest and
 * highest. promises() and kindFor() tie presets to measures and material by the preset's name.
 * Measures read the rendered output, so a take has to be rendered before it is measured.
 */
#include "CorpusMeasures.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace lumbra::refsignals
{
juce::String CorpusTake::label() const
{
    return juce::String (variant->name) + " at " + juce::String (peakDb, 0) + " dBFS";
}

namespace
{
std::vector<CorpusTake> renderTakes (const FactoryPreset& preset, Material kind, const std::vector<double>& levels,
                                     const Settings& extra, int threads)
{
    std::vector<CorpusTake> takes;

    // The list is complete before a thread starts, because growing it later would move the takes
    // the threads write to. Seven kicks at three levels give 21 takes.
    for (const auto* variant : corpusOf (kind))
        for (auto peakDb : levels)
            takes.push_back ({ variant, peakDb, atPeak (*variant, peakDb), {} });

    std::atomic<size_t> next { 0 };
    auto work = [&]
    {
        // Each atomic increment hands out an index once, so no two threads render the same take
        // and the results need no lock. A thread that draws an index past the end stops.
        for (auto k = next++; k < takes.size(); k = next++)
            takes[k].rendered = render (preset, takes[k].in, extra);
    };

    std::vector<std::thread> pool;

    // Counting starts at 1 because the calling thread works too; with threads at 1 or less, no
    // extra one is started.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back (work);

    work();

    // The workers refer to this function's locals, so they all have to finish before it returns.
    for (auto& t : pool)
        t.join();

    return takes;
}
} // namespace

std::vector<CorpusTake> renderCorpus (const FactoryPreset& preset, Material kind, const Settings& extra, int threads)
{
    return renderTakes (preset, kind, { std::begin (corpusPeaksDb), std::end (corpusPeaksDb) }, extra, threads);
}

std::vector<CorpusTake> renderCorpusAt (const FactoryPreset& preset, Material kind, double peakDb, const Settings& extra, int threads)
{
    return renderTakes (preset, kind, { peakDb }, extra, threads);
}

Spread spreadOf (const std::vector<CorpusTake>& takes, const TakeMeasure& measure)
{
    std::vector<std::pair<double, size_t>> figures;

    // Each figure carries its take's index through the sort, so the extremes can be traced back to
    // their labels. Equal figures are ordered by index.
    for (size_t k = 0; k < takes.size(); ++k)
        figures.emplace_back (measure (takes[k]), k);

    // Without takes there is no first or last figure to read; the result is zeros with empty
    // labels.
    if (figures.empty())
        return { 0, 0, 0, {}, {} };

    std::sort (figures.begin(), figures.end());
    const auto n = figures.size();
    // An even count averages the middle two: 1, 2, 4, 9 gives 0.5 x (2 + 4) = 3.
    const auto median = n % 2 == 1 ? figures[n / 2].first : 0.5 * (figures[n / 2 - 1].first + figures[n / 2].first);
    return { figures.front().first, median, figures.back().first,
             takes[figures.front().second].label(), takes[figures.back().second].label() };
}

double decayShare (const CorpusTake& t, double dropDb)
{
    // An input that takes 250 ms and an output that takes 200 ms give 0.8; below 1 the preset has
    // shortened the decay.
    return decayTimeMs (t.out(), t.events(), dropDb) / decayTimeMs (t.in, t.events(), dropDb);
}

Material kindFor (const FactoryPreset& preset)
{
    // Matched by exact name. A preset renamed elsewhere has to be renamed here and in promises(),
    // or it falls through to the mix below.
    const std::pair<const char*, Material> table[] {
        { "Tight Kick", Material::kickPattern },    { "808 Sub", Material::sub808 },
        { "Bass Guitar", Material::diBass },        { "Synth Bass", Material::synthBass },
        { "Whole Mix Glue", Material::bassMix },    { "Live Zero Latency", Material::diBass },
        { "Small Speaker Lift", Material::sub808 }, { "Dub Weight", Material::diBass },
        { "Low Band Solo", Material::bassMix },
    };

    for (const auto& [name, kind] : table)
        if (preset.name == name)
            return kind;

    return Material::bassMix;
}

const std::vector<Promise>& promises()
{
    // These shared measures capture nothing, so the static list can keep them after this call has
    // returned.
    auto kept = [] (const CorpusTake& t) { return noteDynamicsKept (t.in, t.out(), t.events(), 150.0, 0.03, 0.6); };
    auto above150 = [] (const CorpusTake& t) { return smallSpeakerGainDb (t.in, t.out()); };
    auto below100 = [] (const CorpusTake& t) { return lowEndGainDb (t.in, t.out(), 100.0); };
    auto gainReduction = [] (const CorpusTake& t) { return t.rendered.meanGainReductionDb; };

    // The last field says which end of the spread is the worst case: true means the lowest figure,
    // false the highest. A decay share of 0.9 is thus worse than 0.7, while for mean gain
    // reduction the smaller value is the worse.
    static const std::vector<Promise> list {
        { "Tight Kick", "under 25 Hz at matched loudness, dB", [] (const CorpusTake& t) { return levelDb (lowPassed (loudnessMatched (t.in, t.out()), 25.0)) - levelDb (lowPassed (t.in, 25.0)); }, false },
        { "Tight Kick", "decay to -20 dB, share of the input's", [] (const CorpusTake& t) { return decayShare (t, 20.0); }, false },
        { "Tight Kick", "first 10 ms at matched loudness, dB", [] (const CorpusTake& t) { return attackLevelChangeDb (t.in, t.out(), t.events(), 0.01); }, true },
        { "808 Sub", "note-to-note differences kept < 150 Hz", kept, false },
        { "Bass Guitar", "note-to-note differences kept < 150 Hz", kept, false },
        { "Synth Bass", "note-to-note differences kept < 150 Hz", kept, false },
        { "Synth Bass", "below 100 Hz, matched, dB", below100, true },
        { "Whole Mix Glue", "mean gain reduction, dB", gainReduction, true },
        { "Live Zero Latency", "note-to-note differences kept < 150 Hz", kept, false },
        { "Small Speaker Lift", "through a 150 Hz high-pass, matched, dB", above150, true },
        { "Dub Weight", "below 100 Hz, matched, dB", below100, true },
        { "Dub Weight", "above 150 Hz, matched, dB", above150, false },
        { "Low Band Solo", "above 250 Hz, dB", [] (const CorpusTake& t) { return levelDb (highPassed (t.out(), 250.0)) - levelDb (highPassed (t.in, 250.0)); }, false },
        { "Low Band Solo", "below 60 Hz, dB", [] (const CorpusTake& t) { return levelDb (lowPassed (t.out(), 60.0)) - levelDb (lowPassed (t.in, 60.0)); }, true },
    };
    return list;
}
} // namespace lumbra::refsignals
