// What each factory preset's description promises, measured on the reference signal it is made
// for: every preset rendered in-process exactly as a host loads it, compared with its input. The
// presets are level-matched, so switching between them compares sound rather than loudness.

#include "presets/FactoryPresets.h"
#include "refsignals/CorpusMeasures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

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

/** A reference signal and a preset's rendering of it, made once and shared by the tests. */
struct Take
{
    juce::AudioBuffer<float> in;
    Rendered rendered;

    const juce::AudioBuffer<float>& out() const { return rendered.out; }
};

const Take& take (const juce::String& presetName, Material material)
{
    static std::map<std::pair<juce::String, Material>, Take> takes;
    const auto key = std::make_pair (presetName, material);

    if (auto found = takes.find (key); found != takes.end())
        return found->second;

    Take t;
    t.in = make (material);
    t.rendered = render (presetNamed (presetName), t.in);
    return takes.emplace (key, std::move (t)).first->second;
}

/** The presets whose output is level-matched to their input, each with the signal it is made for. */
const std::pair<const char*, Material> levelMatched[] {
    { "Tight Kick", Material::kickPattern },     { "808 Sub", Material::sub808 },
    { "Bass Guitar", Material::diBass },         { "Synth Bass", Material::synthBass },
    { "Whole Mix Glue", Material::bassMix },     { "Live Zero Latency", Material::diBass },
    { "Small Speaker Lift", Material::sub808 },  { "Dub Weight", Material::diBass },
};

double decayRatio (const Take& t, double dropDb)
{
    const auto hits = events (Material::kickPattern);
    return decayTimeMs (t.out(), hits, dropDb) / decayTimeMs (t.in, hits, dropDb);
}
} // namespace

TEST (PresetLoudness, EveryPresetButTheSoloLeavesItsSignalWithinOneLu)
{
    for (const auto& [name, material] : levelMatched)
    {
        SCOPED_TRACE (juce::String (name) + " on " + describe (material).name);
        const auto& t = take (name, material);
        EXPECT_NEAR (loudnessChangeLu (t.in, t.out()), 0.0, 1.0);
    }

    // A preset added later is either listed above or is the solo.
    for (const auto& preset : lumbra::factoryPresets())
    {
        const auto listed = std::any_of (std::begin (levelMatched), std::end (levelMatched),
                                         [&] (const auto& entry) { return preset.name == entry.first; });
        EXPECT_TRUE (listed || preset.name == "Low Band Solo") << preset.name << " has no level check";
    }
}

TEST (PresetPromises, EachDoesWhatItsDescriptionSaysOnItsSignal)
{
    struct Case
    {
        const char* preset;
        Material material;
        const char* figure;
        std::function<double (const Take&)> measure;
        double atLeast, atMost;
    };

    const auto big = 1.0e9;
    const Case cases[] {
        { "Tight Kick", Material::kickPattern, "decay to -20 dB, as a share of the input's",
          [] (const Take& t) { return decayRatio (t, 20.0); }, 0.0, 0.75 },
        { "Tight Kick", Material::kickPattern, "decay to -30 dB, as a share of the input's: the quiet tail about as long",
          [] (const Take& t) { return decayRatio (t, 30.0); }, 0.0, 1.03 },
        { "Tight Kick", Material::kickPattern, "first 10 ms of each hit (the click) at matched loudness, dB",
          [] (const Take& t) { return attackLevelChangeDb (t.in, t.out(), events (Material::kickPattern), 0.01); }, 1.0, big },
        { "Tight Kick", Material::kickPattern, "level under 25 Hz at matched loudness, dB",
          [] (const Take& t) { return levelDb (lowPassed (loudnessMatched (t.in, t.out()), 25.0)) - levelDb (lowPassed (t.in, 25.0)); }, -big, -4.0 },

        { "808 Sub", Material::sub808, "note-to-note level differences below 150 Hz kept",
          [] (const Take& t) { return noteDynamicsKept (t.in, t.out(), events (Material::sub808), 150.0, 0.03, 0.6); }, 0.0, 0.5 },
        { "808 Sub", Material::sub808, "gain through a 150 Hz high-pass at matched loudness, dB",
          [] (const Take& t) { return smallSpeakerGainDb (t.in, t.out()); }, 4.0, big },

        { "Bass Guitar", Material::diBass, "note-to-note level differences below 150 Hz kept",
          [] (const Take& t) { return noteDynamicsKept (t.in, t.out(), events (Material::diBass), 150.0, 0.03, 0.6); }, 0.0, 0.6 },
        { "Bass Guitar", Material::diBass, "gain above 150 Hz at matched loudness (growl), dB",
          [] (const Take& t) { return smallSpeakerGainDb (t.in, t.out()); }, 0.5, big },

        { "Synth Bass", Material::synthBass, "note-to-note level differences below 150 Hz kept",
          [] (const Take& t) { return noteDynamicsKept (t.in, t.out(), events (Material::synthBass), 150.0, 0.03, 0.6); }, 0.0, 0.4 },
        { "Synth Bass", Material::synthBass, "level below 100 Hz at matched loudness, dB",
          [] (const Take& t) { return lowEndGainDb (t.in, t.out(), 100.0); }, -1.0, 1.0 },

        { "Whole Mix Glue", Material::bassMix, "mean gain reduction, dB",
          [] (const Take& t) { return t.rendered.meanGainReductionDb; }, 1.0, 3.0 },

        { "Live Zero Latency", Material::diBass, "latency, samples",
          [] (const Take& t) { return t.rendered.latencySamples; }, 0.0, 0.0 },
        { "Live Zero Latency", Material::diBass, "mean gain reduction, dB",
          [] (const Take& t) { return t.rendered.meanGainReductionDb; }, 0.5, 2.0 },

        { "Small Speaker Lift", Material::sub808, "gain through a 150 Hz high-pass at matched loudness, dB",
          [] (const Take& t) { return smallSpeakerGainDb (t.in, t.out()); }, 6.0, big },
        { "Small Speaker Lift", Material::sub808, "held 50 Hz note at -6 dBFS: 2nd + 3rd harmonics over the fundamental, dB",
          [] (const Take& t) { return harmonicsOverFundamentalDb (t.out(), held50HzNote()); }, 0.0, big },

        { "Dub Weight", Material::diBass, "level below 100 Hz at matched loudness, dB",
          [] (const Take& t) { return lowEndGainDb (t.in, t.out(), 100.0); }, 1.0, big },
        { "Dub Weight", Material::diBass, "level above 150 Hz at matched loudness, dB",
          [] (const Take& t) { return smallSpeakerGainDb (t.in, t.out()); }, -big, -3.0 },

        { "Low Band Solo", Material::bassMix, "level above 250 Hz, dB",
          [] (const Take& t) { return levelDb (highPassed (t.out(), 250.0)) - levelDb (highPassed (t.in, 250.0)); }, -big, -20.0 },
        { "Low Band Solo", Material::bassMix, "level below 60 Hz, dB",
          [] (const Take& t) { return levelDb (lowPassed (t.out(), 60.0)) - levelDb (lowPassed (t.in, 60.0)); }, -1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.preset) + " on " + describe (c.material).name + ": " + c.figure);
        const auto figure = c.measure (take (c.preset, c.material));
        EXPECT_GE (figure, c.atLeast);
        EXPECT_LE (figure, c.atMost);
    }
}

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
        { "Synth Bass", 70.0, 2.0, 6.0, "a gentle lift at 70 Hz" },
        { "Dub Weight", 60.0, 4.0, 12.0, "a round bump at 60 Hz" },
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
class PresetPeaks : public ::testing::TestWithParam<int>
{
};

std::string presetTestName (const ::testing::TestParamInfo<int>& info)
{
    return lumbra::factoryPresetSlug (lumbra::factoryPresets()[(size_t) info.param]).replace ("-", "_").toStdString();
}
} // namespace

TEST_P (PresetPeaks, ANormalisedBounceOfAnyCorpusSignalStaysUnderTheTruePeakLimit)
{
    // Every variant of every kind peaking at -1 dBFS, as a normalised track or master arrives: no
    // sample passes the ceiling, and no peak between samples passes -0.1 dBTP, except where the
    // README names it (Small Speaker Lift's +7.1 dB output drives a bright mix's hats into the
    // ceiling faster than a reading without look-ahead can follow).
    const auto& preset = lumbra::factoryPresets()[(size_t) GetParam()];

    auto allowedDbtp = [&] (Material kind)
    {
        if (preset.name == "Small Speaker Lift")
            return kind == Material::bassMix ? 0.9 : (kind == Material::kickPattern ? 0.0 : -0.1);

        return -0.1;
    };

    for (const auto kind : { Material::kickPattern, Material::sub808, Material::diBass, Material::synthBass, Material::bassMix })
    {
        for (const auto& t : renderCorpusAt (preset, kind, -1.0))
        {
            SCOPED_TRACE (t.label());
            EXPECT_LE (juce::Decibels::gainToDecibels (t.out().getMagnitude (0, t.out().getNumSamples())), -0.999f);
            EXPECT_LE (truePeakDb (t.out()), allowedDbtp (kind));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Each, PresetPeaks, ::testing::Range (0, (int) lumbra::factoryPresets().size()), presetTestName);
