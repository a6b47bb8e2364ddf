/*
 * Builds a fixed table of test signals, grouped by kind of material, from settings written out
 * here. Small helpers turn short argument lists into generator specs, makeCorpus runs the
 * generators and lists the variants in order, and corpus() keeps the one finished table for the
 * rest of the program. corpusOf hands out pointers into that table, while atPeak copies a
 * variant's audio before rescaling it, so the shared samples stay as they were made. Each kind's
 * group opens with its reference signal, and every variant is brought to a -1 dB peak so that
 * levels compare.
 */
#include "Corpus.h"

namespace lumbra::refsignals
{
namespace
{
using Wave = SynthBassSpec::Wave;
// In seconds, far beyond the end of any line. Used as squareFrom it keeps every note a saw, since
// a note turns square once its start reaches that time.
constexpr double never = 1.0e9;

// The samples and the events come from two separate calls for the same kind, so they match only as
// long as both describe the same signal.
Made reference (Material kind) { return { make (kind), events (kind) }; }

//==============================================================================
// Kicks: bodies from 80 ms to about 800 ms (to -40 dB, 4.6 time constants), end pitches 40 to 70 Hz,
// clicks from a soft thump to a hard beater.
KickPatternSpec kicks (voices::KickTone tone, double spacing, std::vector<double> velocities, double rumble)
{
    // The number of velocities is the number of hits, and with the spacing it sets the length: six
    // hits 0.5 s apart give 0.1 + 3.0 + 0.1 = 3.2 s. The seed keeps the spec's default.
    KickPatternSpec spec;
    spec.tone = tone;
    spec.spacing = spacing;
    spec.velocities = std::move (velocities);
    spec.rumble = rumble;
    spec.peakDb = -1.0;
    return spec;
}

//==============================================================================
// 808s: notes from 30 to 60 Hz and up, glides, long held notes, short driven ones.
SubLineSpec subLine (std::vector<SubNote> notes, double drive, double seconds)
{
    return { std::move (notes), drive, seconds, -1.0 };
}

//==============================================================================
// DI basses: picking dynamics of up to +-10 dB, bright and dark pickups, low B to the upper register.
PluckedBassSpec plucked (std::vector<int> line, double bpm, double quietestDb, double loudestDb, double toneHz,
                         double pluckAt, double pluck, std::uint64_t seed)
{
    PluckedBassSpec spec;
    spec.line = std::move (line);
    spec.bpm = bpm;
    spec.quietest = quietestDb;
    spec.loudest = loudestDb;
    // The picking range is read in decibels: -10 to 10 means gains from 0.32 to 3.16. The final
    // peak scaling removes the overall level, so only the differences between notes remain.
    spec.pickingInDb = true;
    spec.toneHz = toneHz;
    spec.pluckAt = pluckAt;
    spec.pluck = pluck;
    spec.seed = seed;
    // A lead-in of 0.1 s, one eighth note of 30 / bpm seconds per entry, and 0.3 s for the end: 14
    // notes at 96 bpm take 0.1 + 4.375 + 0.3 = 4.775 s. The count is read from spec.line because
    // line has been moved from by now.
    spec.seconds = 0.1 + (double) spec.line.size() * 30.0 / bpm + 0.3;
    spec.peakDb = -1.0;
    return spec;
}

//==============================================================================
// Synth basses: saw, square, FM, opened up and filtered down.
std::vector<SynthStep> synthLine (int root)
{
    // Pairs of MIDI note and length in steps, 26 steps in all; -1 is a rest. The root has to be at
    // least 2, because the line goes down to root - 2 and a negative note would turn into a rest.
    // The lowest root used below is 24, which reaches 22.
    return { { root, 2 }, { root, 1 }, { root + 12, 1 }, { -1, 1 }, { root, 1 }, { root + 3, 2 }, { root + 5, 2 },
             { root + 5, 1 }, { root + 17, 1 }, { -1, 1 }, { root + 3, 1 }, { root, 2 }, { root - 2, 2 }, { root - 2, 1 },
             { root + 10, 1 }, { -1, 1 }, { root - 2, 1 }, { root + 1, 2 }, { root + 3, 2 } };
}

SynthBassSpec synth (int root, Wave wave, double squareFrom, double cutoffHz, double sweepHz, double q,
                     double fmRatio = 1.0, double fmIndex = 0.0)
{
    // The sweep is added to the cutoff at a note's start and dies away: 600 and 2000 open at 2600
    // Hz and fall towards 600 Hz. squareFrom matters just for the blep wave, fmRatio and fmIndex
    // just for fm.
    SynthBassSpec spec;
    spec.line = synthLine (root);
    spec.wave = wave;
    spec.squareFrom = squareFrom;
    spec.cutoffHz = cutoffHz;
    spec.cutoffSweepHz = sweepHz;
    spec.q = q;
    spec.fmRatio = fmRatio;
    spec.fmIndex = fmIndex;
    spec.seconds = 3.4;
    spec.peakDb = -1.0;
    return spec;
}

//==============================================================================
// Mixes: from a dynamic mix near -16 LUFS to a master near -8 LUFS (at a -1 dBFS peak), bass-heavy
// and balanced.
MixSpec mix (double busDriveDb, double kick, double bass, double pads, double hats, std::uint64_t seed)
{
    MixSpec spec;
    // This is the peak level that goes into the soft clipper, so it sets density rather than final
    // peak. At 9 dB the peak is 2.82 and tanh flattens it to 0.99; at -6 dB it is 0.50 and comes
    // out as 0.46, hardly bent.
    spec.busDriveDb = busDriveDb;
    spec.kick = kick;
    spec.bass = bass;
    spec.pads = pads;
    spec.hats = hats;
    spec.seed = seed;
    spec.busLowPassHz = 12000.0;
    spec.peakDb = -1.0;
    return spec;
}

// The order of the add calls is the order corpusOf returns, so a kind's reference has to stay the
// first of its group.
std::vector<CorpusVariant> makeCorpus()
{
    // Reference signals arrive with whatever peak they were made at; this brings them to the level
    // the other variants get from their specs.
    auto ref = [] (Material kind)
    {
        auto made = reference (kind);
        voices::normalisePeak (made.audio, -1.0);
        return made;
    };

    std::vector<CorpusVariant> c;
    // Each signal is moved into the table, so its sample buffer is not copied on the way in.
    auto add = [&] (Material kind, const char* name, const char* description, Made made)
    { c.push_back ({ kind, name, description, std::move (made) }); };

    const auto kick = Material::kickPattern;
    add (kick, "kick-pattern", "the reference kick: 50 Hz, body about 780 ms, medium click", ref (kick));
    // In the tone's braces the first number is the end pitch and the second the body's time
    // constant in seconds. The described length is 4.6 time constants: 0.0175 s x 4.6 = 80 ms.
    add (kick, "kick-short-hard", "65 Hz, body 80 ms, hard click", makeKicks (kicks ({ 65.0, 0.0175, 0.8, 2000.0, 150.0 }, 0.5, { 1.0, 0.8, 0.95, 0.7, 1.0, 0.85 }, 0.0)));
    add (kick, "kick-long-40", "40 Hz, body 600 ms, soft click", makeKicks (kicks ({ 40.0, 0.13, 0.05, 2000.0, 80.0 }, 1.0, { 1.0, 0.7, 0.9, 0.6 }, 0.01)));
    add (kick, "kick-250ms", "55 Hz, body 250 ms, medium click", makeKicks (kicks ({ 55.0, 0.055, 0.3, 3000.0, 110.0 }, 0.6, { 1.0, 0.9, 1.0, 0.8, 1.0, 0.9 }, 0.0)));
    add (kick, "kick-70-punchy", "70 Hz, body 160 ms, bright click, four on the floor", makeKicks (kicks ({ 70.0, 0.035, 0.5, 4000.0, 130.0 }, 0.5, { 1.0, 1.0, 0.9, 1.0, 1.0, 0.9, 1.0, 0.8 }, 0.005)));
    add (kick, "kick-45-uneven", "45 Hz, body 400 ms, soft click, hits 6 dB apart", makeKicks (kicks ({ 45.0, 0.09, 0.15, 2500.0, 100.0 }, 0.75, { 1.0, 0.5, 0.9, 0.45, 1.0 }, 0.02)));
    add (kick, "kick-60-dry", "60 Hz, body 115 ms, soft click", makeKicks (kicks ({ 60.0, 0.025, 0.08, 1500.0, 90.0 }, 0.5, { 1.0, 0.85, 1.0, 0.9, 1.0, 0.85 }, 0.0)));

    const auto sub = Material::sub808;
    add (sub, "808-notes", "the reference 808 line: glides, uneven notes, a held 50 Hz note", ref (sub));
    // Each note reads: start, length and pitch in the inner braces, then amplitude, pitch to glide
    // to, glide start, glide length and decay time. A note that holds its pitch names the same
    // frequency twice.
    add (sub, "808-low", "long notes from 31 to 41 Hz, slow decay",
         makeSubLine (subLine ({ { { 0.1, 0.9, 30.9 }, 0.9, 30.9, 0.0, 0.0, 2.0 }, { { 1.05, 0.9, 32.7 }, 0.5, 32.7, 0.0, 0.0, 2.0 },
                                 { { 2.0, 0.9, 36.7 }, 0.7, 36.7, 0.0, 0.0, 2.0 }, { { 2.95, 0.9, 41.2 }, 0.6, 41.2, 0.0, 0.0, 2.0 } }, 1.2, 4.0)));
    add (sub, "808-glides", "octave glides down and up, 28 to 62 Hz",
         makeSubLine (subLine ({ { { 0.1, 0.8, 55.0 }, 1.0, 27.5, 0.1, 0.3, 1.2 }, { { 1.0, 0.8, 41.2 }, 0.6, 61.7, 0.2, 0.15, 1.2 },
                                 { { 1.9, 0.8, 49.0 }, 0.8, 36.7, 0.0, 0.6, 1.2 }, { { 2.8, 0.8, 36.7 }, 0.45, 55.0, 0.3, 0.05, 1.2 } }, 1.4, 3.8)));
    // A decay of 0 switches the decay off, which is what holds these notes level. The amplitude
    // 0.63 is 4 dB below 1.0.
    add (sub, "808-held", "two long held notes at 44 and 37 Hz, 4 dB apart",
         makeSubLine (subLine ({ { { 0.1, 1.8, 43.7 }, 1.0, 43.7, 0.0, 0.0, 0.0 }, { { 2.0, 1.8, 36.7 }, 0.63, 36.7, 0.0, 0.0, 0.0 } }, 1.5, 4.0)));
    add (sub, "808-trap", "short driven notes at 55 to 62 Hz, uneven",
         makeSubLine (subLine ({ { { 0.1, 0.3, 55.0 }, 1.0, 55.0, 0.0, 0.0, 0.4 }, { { 0.5, 0.2, 58.3 }, 0.5, 58.3, 0.0, 0.0, 0.4 },
                                 { { 0.8, 0.35, 55.0 }, 0.8, 55.0, 0.0, 0.0, 0.4 }, { { 1.25, 0.2, 61.7 }, 0.4, 61.7, 0.0, 0.0, 0.4 },
                                 { { 1.55, 0.5, 55.0 }, 0.9, 41.2, 0.25, 0.1, 0.4 }, { { 2.15, 0.3, 58.3 }, 0.6, 58.3, 0.0, 0.0, 0.4 },
                                 { { 2.55, 0.2, 55.0 }, 0.45, 55.0, 0.0, 0.0, 0.4 }, { { 2.85, 0.6, 49.0 }, 1.0, 49.0, 0.0, 0.0, 0.4 } }, 2.0, 3.6)));
    // A drive of 3 gives the near-square shape: where the sine is at 0.5, tanh (1.5) / tanh (3) is
    // already 0.91.
    add (sub, "808-distorted", "hard-driven notes at 46 to 58 Hz, near square",
         makeSubLine (subLine ({ { { 0.1, 0.7, 46.2 }, 1.0, 46.2, 0.0, 0.0, 1.0 }, { { 0.9, 0.7, 58.3 }, 0.55, 58.3, 0.0, 0.0, 1.0 },
                                 { { 1.7, 0.7, 51.9 }, 0.8, 51.9, 0.0, 0.0, 1.0 }, { { 2.5, 0.9, 46.2 }, 0.65, 38.9, 0.4, 0.2, 1.0 } }, 3.0, 3.6)));

    const auto di = Material::diBass;
    // MIDI notes, one per eighth: 28 is 41 Hz and 26 is 37 Hz. The dark and the bright variant
    // share the line, so they differ in sound, tempo and picking but not in pitches.
    const std::vector<int> lowStrings { 28, 28, 40, 28, 31, 33, 33, 35, 26, 26, 38, 26, 31, 33 };
    add (di, "di-bass", "the reference DI line: picking within 8 dB", ref (di));
    add (di, "di-dark", "dark pickup, picking within +-10 dB, 96 bpm", makePluckedBass (plucked (lowStrings, 96.0, -10.0, 10.0, 700.0, 0.3, 0.08, 31)));
    add (di, "di-bright", "bright pickup, hard pick, picking within +-10 dB, 128 bpm", makePluckedBass (plucked (lowStrings, 128.0, -10.0, 10.0, 5000.0, 0.12, 0.3, 37)));
    add (di, "di-low-b", "five-string line down to low B (31 Hz), picking within +-6 dB", makePluckedBass (plucked ({ 23, 23, 35, 23, 26, 28, 28, 30, 23, 23, 35, 26, 28, 30 }, 100.0, -6.0, 6.0, 1500.0, 0.2, 0.15, 41)));
    add (di, "di-upper", "upper register, 82 to 165 Hz, picking within +-10 dB", makePluckedBass (plucked ({ 40, 43, 45, 47, 52, 47, 45, 43, 40, 43, 45, 50, 52, 45 }, 110.0, -10.0, 10.0, 3000.0, 0.2, 0.15, 43)));
    add (di, "di-even", "even picking, fast, 140 bpm", makePluckedBass (plucked ({ 28, 28, 28, 28, 31, 31, 33, 33, 26, 26, 26, 26, 31, 31, 33, 35, 28, 28, 40, 28 }, 140.0, -1.0, 1.0, 2000.0, 0.25, 0.12, 47)));

    const auto syn = Material::synthBass;
    add (syn, "synth-bass", "the reference line: a saw bar, then a square bar, swept low-pass", ref (syn));
    add (syn, "synth-saw-open", "a saw with the filter open", makeSynthBass (synth (29, Wave::blep, never, 600.0, 2000.0, 0.9)));
    // A squareFrom of 0.0 makes every note square, as the first one starts at 0.1 s.
    add (syn, "synth-square-dark", "a square through a dark filter", makeSynthBass (synth (26, Wave::blep, 0.0, 150.0, 400.0, 0.7)));
    add (syn, "synth-fm", "an FM bass, 1:1 with a decaying index", makeSynthBass (synth (28, Wave::fm, never, 3000.0, 0.0, 0.7, 1.0, 2.5)));
    add (syn, "synth-filtered", "a saw filtered down to the sub, resonant", makeSynthBass (synth (24, Wave::blep, never, 90.0, 200.0, 2.5)));
    add (syn, "synth-fm-bright", "a bright FM bass, 2:1", makeSynthBass (synth (31, Wave::fm, never, 5000.0, 0.0, 0.7, 2.0, 4.0)));

    const auto m = Material::bassMix;
    add (m, "bass-mix", "the reference mix: bass-heavy, -10.4 LUFS at -1 dBFS", ref (m));
    add (m, "mix-dynamic", "balanced and dynamic, about -16 LUFS", makeMix (mix (-6.0, 0.6, 0.3, 0.12, 0.2, 201)));
    add (m, "mix-dynamic-heavy", "bass-heavy and dynamic, about -14 LUFS", makeMix (mix (-3.0, 1.0, 0.7, 0.07, 0.12, 211)));
    add (m, "mix-medium", "balanced, about -12 LUFS", makeMix (mix (3.0, 0.8, 0.4, 0.1, 0.15, 221)));
    add (m, "mix-master", "balanced master, about -9 LUFS", makeMix (mix (9.0, 0.7, 0.35, 0.12, 0.2, 231)));
    add (m, "mix-master-heavy", "bass-heavy master, about -8 LUFS", makeMix (mix (8.0, 1.0, 0.7, 0.07, 0.12, 241)));
    return c;
}
} // namespace

const std::vector<CorpusVariant>& corpus()
{
    // Made on the first call and kept until the program ends; C++ guarantees that the
    // initialisation runs once even when several threads arrive together. Later calls cost
    // nothing, and references into the table stay valid.
    static const auto variants = makeCorpus();
    return variants;
}

std::vector<const CorpusVariant*> corpusOf (Material kind)
{
    std::vector<const CorpusVariant*> of;

    // The loop has to take each variant by reference: the address of a loop copy would dangle,
    // while these point into the static table.
    for (const auto& v : corpus())
        if (v.kind == kind)
            of.push_back (&v);

    return of;
}

juce::AudioBuffer<float> atPeak (const CorpusVariant& v, double peakDb)
{
    // Scaling works on a copy because the corpus is shared. From -1 to -20 dB the gain is -19 dB,
    // a factor of 0.112, and nothing but the level changes.
    juce::AudioBuffer<float> b (v.made.audio);
    voices::normalisePeak (b, peakDb);
    return b;
}

const char* kindName (Material kind)
{
    switch (kind)
    {
        case Material::kickPattern: return "kick";
        case Material::sub808:      return "808";
        case Material::diBass:      return "DI bass";
        case Material::synthBass:   return "synth bass";
        case Material::bassMix:     return "mix";
    }

    // Reached only by a value that is none of the listed kinds; a new kind needs its own case
    // above or its name comes out empty.
    return "";
}
} // namespace lumbra::refsignals
