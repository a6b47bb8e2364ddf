// lumbra-refsignals: writes the reference signals as 48 kHz WAVs for listening and rendering, and
// measures what each factory preset does on the signal it is made for, so preset values are chosen
// by measurement: `--preset NAME --set ID=VALUE` tries other values on top of a preset.

#include "refsignals/CorpusMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <thread>
#include <iostream>

using namespace lumbra::refsignals;

namespace
{
// Goes to stderr with exit code 0 for --help or -h, and with 1 for an argument main cannot parse
// or a command line that asks for no work.
const char* const usage =
    "usage: lumbra-refsignals [--write FOLDER] [--measure] [--corpus] [--preset NAME [--set ID=VALUE]... [--on SIGNAL] [--gain DB]]\n"
    "  --write FOLDER   write every reference signal as FOLDER/NAME.wav (48 kHz, 32-bit float)\n"
    "  --measure        every factory preset's figures on its reference signal, input -> output\n"
    "  --preset NAME    one preset's figures; --set ID=VALUE (real units, a choice by its index)\n"
    "                   changes a value on top of it, --on SIGNAL measures on another signal,\n"
    "                   --gain DB plays the signal louder or quieter\n"
    "  --corpus         the corpus (every variant of every kind), then each preset (or --preset NAME,\n"
    "                   with its --set values) on it: worst and median of every figure over every\n"
    "                   variant at every level, its loudness on every kind and its true peaks;\n"
    "                   --own-kind: on the kind it is made for only; --every-take: each variant\n"
    "                   and level of that kind on a line of its own\n";

// Returns false as soon as the stream does not open, the format gives no writer or the samples
// cannot be written.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // A JUCE file stream opens an existing file at its end, so without this a second run would
    // append a new WAV after the old one.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    // For WAV, 32 bits means float samples in JUCE, so peaks above full scale are kept. The writer
    // takes over the stream only when it is created; on failure the unique_ptr still owns and
    // closes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer now deletes the stream, so the unique_ptr has to let go of it or it would be
    // deleted twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Renders the preset once and takes the table's figures from that single input and output pair;
// only the quiet-sine rows at the end run the preset separately. An empty or unmatched signalName
// leaves the preset's own kind of material in place.
void printFigures (const lumbra::FactoryPreset& preset, const Settings& extra, const juce::String& signalName = {}, float gainDb = 0.0f)
{
    auto material = kindFor (preset);

    for (const auto& signal : referenceSignals())
        if (signalName == signal.name)
            material = signal.material;

    auto in = make (material);
    // The gain comes before the render, so it changes how far the signal reaches over the preset's
    // thresholds, and every "before" figure includes it.
    in.applyGain (juce::Decibels::decibelsToGain (gainDb));
    const auto rendered = render (preset, in, extra);
    const auto& out = rendered.out;
    // The notes are found from the material alone, so input and output are measured at the same
    // places whatever the gain or the preset.
    const auto notes = events (material);

    auto line = [] (const char* what, double before, double after)
    { std::printf ("  %-42s %8.2f -> %8.2f\n", what, before, after); };

    std::printf ("%s on %s\n", preset.name.toRawUTF8(), describe (material).name);
    std::printf ("  %-42s %8.2f LUFS -> %+.2f LU\n", "loudness", integratedLufs (in), loudnessChangeLu (in, out));
    std::printf ("  %-42s %8.2f dB\n", "mean gain reduction", rendered.meanGainReductionDb);
    std::printf ("  %-42s %8d samples\n", "latency", rendered.latencySamples);
    std::printf ("  %-42s %8.2f dB\n", "below 100 Hz, loudness matched", lowEndGainDb (in, out, 100.0));
    std::printf ("  %-42s %8.2f dB\n", "through a 150 Hz high-pass, matched", smallSpeakerGainDb (in, out));
    std::printf ("  %-42s %8.2f dB\n", "first 10 ms of each hit or note, matched", attackLevelChangeDb (in, out, notes, 0.01));
    std::printf ("  %-42s %8.2f\n", "note-to-note differences kept, < 150 Hz", noteDynamicsKept (in, out, notes, 150.0, 0.03, 0.6));
    line ("note level spread < 150 Hz (dB)", noteLevelSpreadDb (in, notes, 150.0, 0.03, 0.6), noteLevelSpreadDb (out, notes, 150.0, 0.03, 0.6));
    line ("decay to -10 dB (ms)", decayTimeMs (in, notes, 10.0), decayTimeMs (out, notes, 10.0));
    line ("decay to -20 dB (ms)", decayTimeMs (in, notes, 20.0), decayTimeMs (out, notes, 20.0));
    line ("decay to -30 dB (ms)", decayTimeMs (in, notes, 30.0), decayTimeMs (out, notes, 30.0));
    // Only this row of the three matches the output's loudness first, so a preset that is merely
    // louder does not read as adding rumble. The next two show the levels as rendered.
    line ("below 25 Hz, matched (dBFS)", levelDb (lowPassed (in, 25.0)), levelDb (lowPassed (loudnessMatched (in, out), 25.0)));
    line ("below 60 Hz (dBFS)", levelDb (lowPassed (in, 60.0)), levelDb (lowPassed (out, 60.0)));
    line ("above 250 Hz (dBFS)", levelDb (highPassed (in, 250.0)), levelDb (highPassed (out, 250.0)));

    if (material == Material::sub808)
    {
        const auto note = held50HzNote();
        line ("held 50 Hz note: 2nd + 3rd over fundamental", harmonicsOverFundamentalDb (in, note), harmonicsOverFundamentalDb (out, note));
    }

    // Quiet sines, below every threshold: what the filters alone do, against the gain at 1 kHz.
    const auto at1k = quietSineGainDb (preset, 1000.0, extra);
    std::printf ("  %-42s", "quiet sines re 1 kHz: 15/40/50/60/70 Hz");

    // Subtracting the 1 kHz gain cancels any constant output gain: +2.5 dB at 40 Hz and +2.0 dB at
    // 1 kHz print as +0.50.
    for (auto hz : { 15.0, 40.0, 50.0, 60.0, 70.0 })
        std::printf (" %+.2f", quietSineGainDb (preset, hz, extra) - at1k);

    // The leading line break ends the row of sine figures, which the loop above leaves open.
    std::printf ("\n  %-42s %8.2f dB\n", "largest deviation from 40 Hz up", responseDeviationDb (preset, 40.0, extra));
}

void printSpread (const char* what, const Spread& s)
{
    std::printf ("  %-44s %+8.2f  median %+8.2f  %+8.2f   (lowest %s, highest %s)\n", what, s.lowest, s.median, s.highest,
                 s.lowestAt.toRawUTF8(), s.highestAt.toRawUTF8());
}

// Every variant is scaled to the same sample peak, so the LUFS column compares their density. The
// true peak can still read above -1, as it also counts what lies between samples.
void printCorpus()
{
    std::printf ("%-20s %-11s %10s %8s  %s\n", "variant", "kind", "LUFS", "dBTP", "at a -1 dBFS peak");

    for (const auto& v : corpus())
    {
        const auto in = atPeak (v, -1.0);
        std::printf ("%-20s %-11s %10.2f %8.2f  %s\n", v.name.c_str(), kindName (v.kind), integratedLufs (in), truePeakDb (in),
                     v.description.c_str());
    }
}

// Prints the preset's promised figures on its own kind, over all levels and then level by level,
// then optionally each take, then loudness and true peak kind by kind.
void printCorpusFigures (const lumbra::FactoryPreset& preset, const Settings& extra, bool ownKindOnly, bool everyTake)
{
    // hardware_concurrency may return 0 when the count is unknown, and the render needs at least
    // one thread.
    const auto threads = (int) juce::jmax (1u, std::thread::hardware_concurrency());
    const auto own = kindFor (preset);
    std::printf ("%s, made for %s\n", preset.name.toRawUTF8(), kindName (own));

    // Rendered once and used three times: for the promises, for the single takes and for the own
    // kind in the last loop.
    const auto ownTakes = renderCorpus (preset, own, extra, threads);

    for (const auto& promise : promises())
    {
        // Promises are tied to presets by name, so a renamed preset silently loses its rows here
        // unless its promises are renamed too.
        if (preset.name != promise.preset)
            continue;

        printSpread (promise.figure, spreadOf (ownTakes, promise.measure));

        for (const auto peakDb : corpusPeaksDb)
        {
            std::vector<CorpusTake> atLevel;

            // This compares floating-point levels exactly, so a take must carry the very value
            // from corpusPeaksDb; a recomputed one could miss and leave its level empty.
            for (const auto& t : ownTakes)
                if (t.peakDb == peakDb)
                    atLevel.push_back (t);

            // The temporary String lives until the whole call ends, which keeps the raw pointer
            // valid; kept in a variable for later use, the pointer would dangle.
            printSpread (("    at " + juce::String (peakDb, 0) + " dBFS").toRawUTF8(), spreadOf (atLevel, promise.measure));
        }
    }

    if (everyTake)
    {
        for (const auto& t : ownTakes)
        {
            std::printf ("    %-32s loudness %+6.2f LU, true peak %+6.2f dBTP, gain reduction %5.2f dB", t.label().toRawUTF8(),
                         loudnessChangeLu (t.in, t.out()), truePeakDb (t.out()), t.rendered.meanGainReductionDb);

            // These columns carry no names; they follow the order of the promise rows printed
            // above.
            for (const auto& promise : promises())
                if (preset.name == promise.preset)
                    std::printf (", %+.2f", promise.measure (t));

            std::printf ("\n");
        }
    }

    auto loudness = [] (const CorpusTake& t) { return loudnessChangeLu (t.in, t.out()); };
    auto truePeak = [] (const CorpusTake& t) { return truePeakDb (t.out()); };

    for (auto kind : { Material::kickPattern, Material::sub808, Material::diBass, Material::synthBass, Material::bassMix })
    {
        // Skipped before rendering, so --own-kind also saves the time the other kinds would take.
        if (ownKindOnly && kind != own)
            continue;

        const auto takes = kind == own ? ownTakes : renderCorpus (preset, kind, extra, threads);
        printSpread ((juce::String ("loudness change on ") + kindName (kind) + ", LU").toRawUTF8(), spreadOf (takes, loudness));

        std::vector<CorpusTake> loudest;

        // The label below says -1 dBFS in plain text, so the first entry of corpusPeaksDb has to
        // stay that level.
        for (const auto& t : takes)
            if (t.peakDb == corpusPeaksDb[0])
                loudest.push_back (t);

        printSpread ((juce::String ("true peak from -1 dBFS, ") + kindName (kind) + ", dBTP").toRawUTF8(), spreadOf (loudest, truePeak));
    }
}

// Returns the exit code, so main can report and leave in one statement.
int fail (const juce::String& message)
{
    std::cerr << "lumbra-refsignals: " << message << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's message manager running until main returns; being declared first, it is
    // destroyed after every other local.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String folder, presetName, signalName;
    Settings extra;
    bool measure = false, onCorpus = false, ownKindOnly = false, everyTake = false;
    float gainDb = 0.0f;

    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        // False for the last argument, so an option that lacks its value matches no branch below
        // and ends in the usage text.
        const auto hasValue = i + 1 < argc;

        if (arg == "--write" && hasValue)
            folder = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--preset" && hasValue)
            presetName = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--set" && hasValue && juce::String (argv[i + 1]).containsChar ('='))
        {
            // The increment consumes the value, so the loop does not read it as an option. A --set
            // value without "=" never gets here and ends in the usage text.
            const auto setting = juce::String::fromUTF8 (argv[++i]);
            // Splits at the first "=": "x=4.5" becomes the pair "x" and 4.5. Text that is not a
            // number reads as 0, and repeated options are kept in the order given.
            extra.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false),
                                setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
        }
        else if (arg == "--gain" && hasValue)
            gainDb = juce::String (argv[++i]).getFloatValue();
        else if (arg == "--on" && hasValue)
            signalName = juce::String::fromUTF8 (argv[++i]);
        else if (arg == "--measure")
            measure = true;
        else if (arg == "--corpus")
            onCorpus = true;
        else if (arg == "--own-kind")
            ownKindOnly = true;
        else if (arg == "--every-take")
            everyTake = true;
        else
        {
            std::cerr << usage;
            return arg == "--help" || arg == "-h" ? 0 : 1;
        }
    }

    // --set, --on, --gain, --own-kind and --every-take only modify other work, so on their own
    // they end here.
    if (folder.isEmpty() && presetName.isEmpty() && ! measure && ! onCorpus)
    {
        std::cerr << usage;
        return 1;
    }

    if (folder.isNotEmpty())
    {
        // A relative folder is resolved against the working directory; an absolute one is taken as
        // it is.
        const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (folder));

        if (! dir.createDirectory())
            return fail ("cannot create " + dir.getFullPathName());

        for (const auto& signal : referenceSignals())
        {
            const auto file = dir.getChildFile (juce::String (signal.name) + ".wav");

            // The first failure ends the run; files written before it stay on disk.
            if (! writeWav (file, make (signal.material)))
                return fail ("cannot write " + file.getFullPathName());

            std::cout << file.getFullPathName() << ": " << signal.description << "\n";
        }
    }

    if (presetName.isNotEmpty())
    {
        const auto* preset = lumbra::findFactoryPreset (presetName);

        if (preset == nullptr)
            return fail ("unknown preset \"" + presetName + "\"");

        // --on and --gain act only on the single-signal table, --own-kind and --every-take only on
        // the corpus.
        if (onCorpus)
            printCorpusFigures (*preset, extra, ownKindOnly, everyTake);
        else
            printFigures (*preset, extra, signalName, gainDb);
    }
    else if (onCorpus)
    {
        printCorpus();

        // The empty settings mean that --set has no effect when every preset is run.
        for (const auto& preset : lumbra::factoryPresets())
            printCorpusFigures (preset, {}, ownKindOnly, everyTake);
    }

    // Independent of the branches above, so --measure adds its tables after a --preset or --corpus
    // report, again with the presets' own values.
    if (measure)
        for (const auto& preset : lumbra::factoryPresets())
            printFigures (preset, {});

    return 0;
}
