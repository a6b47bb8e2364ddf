// What each factory preset's description promises, measured on every variant of the corpus at every
// level: every preset rendered in-process exactly as a host loads it, compared with its input. A
// promise holds on the worst variant, so it holds on a user's own track of the same kind.

#include "presets/FactoryPresets.h"
#include "refsignals/CorpusMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumbra::refsignals;

namespace
{
const lumbra::FactoryPreset& presetNamed (const juce::String& name)
{
    const auto* preset = lumbra::findFactoryPreset (name);

    if (preset == nullptr)
        throw std::runtime_error ("no factory preset named " + name.toStdString());

    return *preset;
}

} // namespace

TEST (PresetPromises, SmallSpeakerLiftHarmonicsLeadTheFundamentalAtAnyLevel)
{
    // The held 808 note and a pure 50 Hz sine, loud and at -20 dBFS, where the compressor barely
    // works and the low gain alone must bring the fundamental under the harmonics.
    const Event sineNote { 0.0, 3.0, 50.0 };
    auto pureSine = [&] (double peakDb)
    {
        const auto amplitude = juce::Decibels::decibelsToGain (peakDb);
        juce::AudioBuffer<float> b (2, (int) (sineNote.length * sampleRate));

        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 50.0 * i / sampleRate)));

        return b;
    };

    auto quiet808 = make (Material::sub808);
    quiet808.applyGain (juce::Decibels::decibelsToGain (-14.0f));

    struct Case { const char* what; juce::AudioBuffer<float> in; Event note; };
    const Case cases[] {
        { "808 note at -20 dBFS", quiet808, held50HzNote() },
        { "sine at -6 dBFS", pureSine (-6.0), sineNote },
        { "sine at -20 dBFS", pureSine (-20.0), sineNote },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = render (presetNamed ("Small Speaker Lift"), c.in).out;
        EXPECT_LT (harmonicsOverFundamentalDb (c.in, c.note), -15.0);
        EXPECT_GE (harmonicsOverFundamentalDb (out, c.note), 0.0);
    }
}

TEST (PresetPromises, WholeMixGlueHoldsItsControlOnMixesDeliveredLouderOrQuieter)
{
    // The reference mix reads -10.4 LUFS; mixes arrive from about -11.5 LUFS up.
    for (const auto gainDb : { -1.1f, 0.5f })
    {
        SCOPED_TRACE ("mix played " + juce::String (gainDb) + " dB");
        auto in = make (Material::bassMix);
        in.applyGain (juce::Decibels::decibelsToGain (gainDb));
        const auto rendered = render (presetNamed ("Whole Mix Glue"), in);

        EXPECT_GE (rendered.meanGainReductionDb, 1.0);
        EXPECT_LE (rendered.meanGainReductionDb, 3.0);
        EXPECT_NEAR (loudnessChangeLu (in, rendered.out), 0.0, 1.0);
    }
}

TEST (PresetPromises, SteadyStateResponseOfQuietSignals)
{
    // Below every threshold, so only the filters speak: gain at hz minus gain at 1 kHz.
    struct Case { const char* preset; double hz, atLeast, atMost; const char* why; };
    const Case cases[] {
        { "Whole Mix Glue", 40.0, -0.5, 0.5, "flat from 40 Hz" },
        { "Whole Mix Glue", 60.0, -0.5, 0.5, "flat from 40 Hz" },
        { "Tight Kick", 15.0, -100.0, -9.0, "rumble cut" },
        { "Tight Kick", 50.0, -0.5, 1.5, "the kick's own body is not boosted much" },
        { "Tight Kick", 60.0, -0.5, 1.5, "the kick's own body is not boosted much" },
        { "808 Sub", 45.0, 1.5, 4.0, "a light lift at 45 Hz" },
        { "Synth Bass", 70.0, 1.0, 3.0, "a gentle lift at 70 Hz" },
        { "Dub Weight", 60.0, 2.0, 5.0, "a round bump at 60 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " at " + juce::String (c.hz) + " Hz: " + c.why);
        const auto& preset = presetNamed (c.preset);
        const auto gain = quietSineGainDb (preset, c.hz) - quietSineGainDb (preset, 1000.0);
        EXPECT_GE (gain, c.atLeast);
        EXPECT_LE (gain, c.atMost);
    }

    EXPECT_LE (responseDeviationDb (presetNamed ("Whole Mix Glue"), 40.0), 0.5);
}

namespace
{
class PresetOnTheCorpus : public ::testing::TestWithParam<int>
{
};

std::string presetTestName (const ::testing::TestParamInfo<int>& info)
{
    return lumbra::factoryPresetSlug (lumbra::factoryPresets()[(size_t) info.param]).replace ("-", "_").toStdString();
}

constexpr Material everyKind[] { Material::kickPattern, Material::sub808, Material::diBass, Material::synthBass, Material::bassMix };

/** A range a figure must stay in; `peakDb` 0 reads it at every corpus level, otherwise at that one. */
struct Bound
{
    const char* preset;
    const char* figure; // as promises() names it
    double peakDb, atLeast, atMost;
};

// The worst case of each promise over the preset's own kind, as the README states it.
const Bound promiseBounds[] {
    { "Tight Kick", "under 25 Hz at matched loudness, dB", 0, -100.0, -0.4 },
    { "Tight Kick", "decay to -20 dB, share of the input's", 0, 0.95, 1.10 },
    { "Tight Kick", "first 10 ms at matched loudness, dB", 0, -1.0, 1.0 },
    { "808 Sub", "note-to-note differences kept < 150 Hz", -1, 0.0, 0.98 },
    { "808 Sub", "note-to-note differences kept < 150 Hz", 0, 0.0, 1.10 },
    { "Bass Guitar", "note-to-note differences kept < 150 Hz", -1, 0.0, 1.02 },
    { "Bass Guitar", "note-to-note differences kept < 150 Hz", 0, -0.1, 1.06 },
    { "Synth Bass", "note-to-note differences kept < 150 Hz", 0, -0.6, 1.10 },
    { "Synth Bass", "below 100 Hz, matched, dB", 0, -0.3, 1.0 },
    { "Whole Mix Glue", "mean gain reduction, dB", -1, 0.05, 4.2 },
    { "Live Zero Latency", "note-to-note differences kept < 150 Hz", 0, 0.0, 1.12 },
    { "Small Speaker Lift", "through a 150 Hz high-pass, matched, dB", 0, 6.0, 100.0 },
    { "Dub Weight", "below 100 Hz, matched, dB", 0, -0.2, 100.0 },
    { "Dub Weight", "above 150 Hz, matched, dB", 0, -100.0, -0.1 },
    { "Low Band Solo", "above 250 Hz, dB", 0, -100.0, -25.0 },
    { "Low Band Solo", "below 60 Hz, dB", 0, -0.5, 0.5 },
};

/** Loudness change in LU on a kind: within 1 LU on the preset's own kind and 3 LU on the others,
    except where the README names a wider range. */
struct LoudnessRange
{
    const char* preset;
    Material kind;
    double lowest, highest;
};

const LoudnessRange wideLoudness[] {
    { "Tight Kick", Material::sub808, -5.4, 3.0 },       { "Tight Kick", Material::diBass, -3.4, 3.0 },
    { "Tight Kick", Material::synthBass, -4.6, 3.0 },    { "Whole Mix Glue", Material::sub808, -6.0, 3.0 },
    { "Small Speaker Lift", Material::sub808, -1.6, 1.6 }, { "Small Speaker Lift", Material::kickPattern, -3.0, 7.3 },
    { "Small Speaker Lift", Material::diBass, -3.0, 7.5 }, { "Small Speaker Lift", Material::synthBass, -3.0, 6.8 },
    { "Small Speaker Lift", Material::bassMix, -3.0, 5.5 },
    { "Low Band Solo", Material::kickPattern, -14.0, 0.0 }, { "Low Band Solo", Material::sub808, -14.0, 0.0 },
    { "Low Band Solo", Material::diBass, -14.0, 0.0 },      { "Low Band Solo", Material::synthBass, -14.0, 0.0 },
    { "Low Band Solo", Material::bassMix, -14.0, 0.0 },
};

std::pair<double, double> loudnessRange (const lumbra::FactoryPreset& preset, Material kind)
{
    for (const auto& range : wideLoudness)
        if (preset.name == range.preset && kind == range.kind)
            return { range.lowest, range.highest };

    return kind == kindFor (preset) ? std::make_pair (-1.0, 1.0) : std::make_pair (-3.0, 3.0);
}

/** Highest true peak a -1 dBFS input of a kind may leave: under -0.1 dBTP, so a normalised bounce
    never clips, except where the README names it (Small Speaker Lift's +6.8 dB output drives a
    bright mix's hats into the ceiling faster than a reading without look-ahead can follow). */
double allowedTruePeakDb (const lumbra::FactoryPreset& preset, Material kind)
{
    if (preset.name == "Small Speaker Lift")
        return kind == Material::bassMix ? 0.9 : (kind == Material::kickPattern ? 0.0 : -0.1);

    return -0.1;
}
} // namespace

TEST_P (PresetOnTheCorpus, KeepsItsLoudnessPeaksAndPromisesOnEveryVariantAtEveryLevel)
{
    const auto& preset = lumbra::factoryPresets()[(size_t) GetParam()];
    const auto own = kindFor (preset);
    int promisesChecked = 0;

    for (const auto kind : everyKind)
    {
        const auto takes = renderCorpus (preset, kind, {}, 2);
        const auto [lowest, highest] = loudnessRange (preset, kind);
        ASSERT_FALSE (takes.empty());

        for (const auto& t : takes)
        {
            SCOPED_TRACE (preset.name + " on " + t.label());
            const auto lu = loudnessChangeLu (t.in, t.out());
            EXPECT_GE (lu, lowest);
            EXPECT_LE (lu, highest);

            if (t.peakDb == corpusPeaksDb[0])
            {
                EXPECT_LE (juce::Decibels::gainToDecibels (t.out().getMagnitude (0, t.out().getNumSamples())), -0.999f);
                EXPECT_LE (truePeakDb (t.out()), allowedTruePeakDb (preset, kind));
            }

            if (kind != own)
                continue;

            for (const auto& promise : promises())
            {
                if (preset.name != promise.preset)
                    continue;

                for (const auto& bound : promiseBounds)
                {
                    if (juce::String (bound.figure) != promise.figure || preset.name != bound.preset
                        || (bound.peakDb != 0 && bound.peakDb != t.peakDb))
                        continue;

                    SCOPED_TRACE (promise.figure);
                    const auto figure = promise.measure (t);
                    EXPECT_GE (figure, bound.atLeast);
                    EXPECT_LE (figure, bound.atMost);
                    ++promisesChecked;
                }
            }
        }
    }

    // Every promise the tool measures has a bound here, and every bound names a promise.
    for (const auto& promise : promises())
    {
        if (preset.name == promise.preset)
        {
            EXPECT_TRUE (std::any_of (std::begin (promiseBounds), std::end (promiseBounds), [&] (const Bound& b)
                                      { return preset.name == b.preset && juce::String (b.figure) == promise.figure; }))
                << promise.figure << " has no bound";
        }
    }

    for (const auto& bound : promiseBounds)
    {
        if (preset.name == bound.preset)
        {
            EXPECT_TRUE (std::any_of (promises().begin(), promises().end(), [&] (const Promise& p)
                                      { return preset.name == p.preset && juce::String (p.figure) == bound.figure; }))
                << bound.figure << " is not a figure the tool measures";
        }
    }

    EXPECT_GT (promisesChecked, 0) << preset.name << " promises nothing measurable";
}

INSTANTIATE_TEST_SUITE_P (Each, PresetOnTheCorpus, ::testing::Range (0, (int) lumbra::factoryPresets().size()), presetTestName);
