// The reference signals the factory presets are designed on, and the instruments that measure the
// presets' promises on them, each checked against a signal whose answer is known independently.

#include "Harness.h"
#include "refsignals/Corpus.h"
#include "refsignals/PresetMeasures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace lumbra::refsignals;

namespace
{
/** A stereo signal of the given length from a function of time in seconds. */
juce::AudioBuffer<float> signalOf (double seconds, const std::function<double (double)>& f)
{
    return harness::makeSignal (2, (int) (seconds * sampleRate), [&] (int, int i) { return (float) f (i / sampleRate); });
}

double sine (double hz, double t) { return std::sin (juce::MathConstants<double>::twoPi * hz * t); }

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace

TEST (ReferenceSignals, StereoAFewSecondsFiniteAndTheSameEveryTime)
{
    struct Case { Material material; double peakDb; };
    const Case cases[] { { Material::kickPattern, -3.0 }, { Material::diBass, -6.0 },
                         { Material::synthBass, -6.0 }, { Material::bassMix, -1.0 } };

    ASSERT_EQ (referenceSignals().size(), 5u);

    for (const auto& signal : referenceSignals())
    {
        SCOPED_TRACE (signal.name);
        const auto b = make (signal.material);
        EXPECT_EQ (b.getNumChannels(), 2);
        EXPECT_GE (b.getNumSamples(), (int) (3 * sampleRate));
        EXPECT_LE (b.getNumSamples(), (int) (8 * sampleRate));
        EXPECT_TRUE (harness::allFinite (b));
        EXPECT_LE (b.getMagnitude (0, b.getNumSamples()), 1.0f);
        EXPECT_TRUE (sameSamples (b, make (signal.material)));

        const auto notes = events (signal.material);
        ASSERT_FALSE (notes.empty());

        for (size_t k = 0; k < notes.size(); ++k)
        {
            EXPECT_GE (notes[k].start, 0.0);
            EXPECT_LE (notes[k].start + notes[k].length, b.getNumSamples() / sampleRate);
            EXPECT_TRUE (k == 0 || notes[k].start > notes[k - 1].start);
        }

        for (const auto& c : cases)
        {
            if (c.material == signal.material)
            {
                EXPECT_NEAR (juce::Decibels::gainToDecibels (b.getMagnitude (0, b.getNumSamples())), c.peakDb, 0.01);
            }
        }
    }
}

TEST (ReferenceSignals, EachHoldsWhatItsPresetsAreTestedOn)
{
    const auto kicks = make (Material::kickPattern);
    const auto sub = make (Material::sub808);
    const auto di = make (Material::diBass);
    const auto mix = make (Material::bassMix);

    // Kicks long enough for a tighter one to show, and rumble for a high-pass to clear.
    EXPECT_NEAR (decayTimeMs (kicks, events (Material::kickPattern), 20.0), 420.0, 60.0);
    EXPECT_GT (levelDb (lowPassed (kicks, 25.0)), -50.0);
    EXPECT_LT (levelDb (lowPassed (kicks, 25.0)), levelDb (kicks) - 15.0);

    // The held note: a steady 50 Hz at -6 dBFS, nearly pure, so its harmonics come from the preset.
    const auto held = held50HzNote();
    EXPECT_NEAR (held.hz, 50.0, 1e-9);
    EXPECT_NEAR (componentDb (sub, 50.0, held.start + 0.1, held.start + 0.6),
                 componentDb (sub, 50.0, held.start + held.length - 0.5, held.start + held.length), 0.05);
    const auto heldPeak = sub.getMagnitude (0, (int) ((held.start + 0.1) * sampleRate), (int) (0.5 * sampleRate));
    EXPECT_NEAR (juce::Decibels::gainToDecibels (heldPeak), -6.02, 0.05);
    EXPECT_LT (harmonicsOverFundamentalDb (sub, held), -15.0);

    // Uneven picking: an even-handed preset has note levels to pull together.
    std::vector<double> levels;

    for (const auto& note : events (Material::diBass))
        levels.push_back (levelDb (di, note.start + 0.03, note.start + note.length));

    EXPECT_GT (*std::max_element (levels.begin(), levels.end()) - *std::min_element (levels.begin(), levels.end()), 6.0);

    // A mix as loud as mixes are delivered, with most of its energy in the bass and real content
    // above it.
    EXPECT_NEAR (integratedLufs (mix), -10.5, 1.5);
    EXPECT_GT (levelDb (lowPassed (mix, 150.0)), levelDb (highPassed (mix, 150.0)));
    EXPECT_GT (levelDb (highPassed (mix, 250.0)), levelDb (mix) - 20.0);
}

TEST (Corpus, EachKindHasSixVariantsOrMoreTheReferenceFirstEachPeakingWhereAsked)
{
    std::set<std::string> names;

    for (const auto kind : { Material::kickPattern, Material::sub808, Material::diBass, Material::synthBass, Material::bassMix })
    {
        const auto variants = corpusOf (kind);
        SCOPED_TRACE (kindName (kind));
        ASSERT_GE (variants.size(), 6u);

        // The reference signal leads, only at another level.
        const auto reference = make (kind);
        const auto scale = variants.front()->made.audio.getMagnitude (0, reference.getNumSamples())
                         / reference.getMagnitude (0, reference.getNumSamples());
        EXPECT_NEAR (variants.front()->made.audio.getSample (0, 4800), reference.getSample (0, 4800) * scale, 1.0e-6);

        for (const auto* v : variants)
        {
            SCOPED_TRACE (v->name);
            EXPECT_TRUE (names.insert (v->name).second) << "two variants share a name";
            EXPECT_EQ (v->made.audio.getNumChannels(), 2);
            EXPECT_TRUE (harness::allFinite (v->made.audio));
            EXPECT_LE (v->made.audio.getNumSamples(), (int) (6.5 * sampleRate));
            ASSERT_FALSE (v->made.events.empty());
            EXPECT_LE (v->made.events.back().start + v->made.events.back().length, v->made.audio.getNumSamples() / sampleRate);

            for (const auto peakDb : corpusPeaksDb)
            {
                const auto b = atPeak (*v, peakDb);
                EXPECT_NEAR (juce::Decibels::gainToDecibels (b.getMagnitude (0, b.getNumSamples())), peakDb, 0.01);
            }

            // A normalised bounce as users deliver it: no peak between samples above -0.5 dBTP, so
            // whatever a preset adds to it is the preset's.
            EXPECT_LT (truePeakDb (atPeak (*v, -1.0)), -0.5);
        }
    }
}

TEST (Corpus, SpansWhatUsersBring)
{
    auto range = [] (Material kind, const std::function<double (const CorpusVariant&)>& measure)
    {
        std::vector<double> figures;

        for (const auto* v : corpusOf (kind))
            figures.push_back (measure (*v));

        return std::make_pair (*std::min_element (figures.begin(), figures.end()), *std::max_element (figures.begin(), figures.end()));
    };

    // Kicks: bodies (to -40 dB) from 80 ms to beyond 600 ms, ending at 40 to 70 Hz.
    const auto bodies = range (Material::kickPattern, [] (const CorpusVariant& v) { return decayTimeMs (v.made.audio, v.made.events, 40.0); });
    EXPECT_LT (bodies.first, 120.0);
    EXPECT_GT (bodies.second, 600.0);
    const auto kickPitch = range (Material::kickPattern, [] (const CorpusVariant& v) { return v.made.events.front().hz; });
    EXPECT_LE (kickPitch.first, 40.0);
    EXPECT_GE (kickPitch.second, 70.0);

    // 808s: notes from about 30 Hz to 60 Hz and above.
    const auto subPitch = range (Material::sub808, [] (const CorpusVariant& v)
    {
        auto lowest = 1.0e9;

        for (const auto& e : v.made.events)
            lowest = juce::jmin (lowest, e.hz);

        return lowest;
    });
    EXPECT_LT (subPitch.first, 32.0);
    EXPECT_GT (subPitch.second, 45.0);

    // DI basses: picking that spreads the notes by up to 20 dB, and one played evenly.
    const auto picking = range (Material::diBass, [] (const CorpusVariant& v) { return noteLevelSpreadDb (v.made.audio, v.made.events, 20000.0, 0.03, 0.1); });
    EXPECT_LT (picking.first, 4.0);
    EXPECT_GT (picking.second, 14.0);

    // Mixes at a -1 dBFS peak: from a dynamic mix near -16 LUFS to a master near -8 LUFS.
    const auto mixLoudness = range (Material::bassMix, [] (const CorpusVariant& v) { return integratedLufs (atPeak (v, -1.0)); });
    EXPECT_LT (mixLoudness.first, -15.0);
    EXPECT_GT (mixLoudness.second, -9.0);

    // Synth basses from a sub-heavy filtered saw to bright FM: the share above 150 Hz spans 10 dB.
    const auto brightness = range (Material::synthBass, [] (const CorpusVariant& v)
                                   { return levelDb (highPassed (v.made.audio, 150.0)) - levelDb (v.made.audio); });
    EXPECT_GT (brightness.second - brightness.first, 10.0);
}

TEST (ReferenceSignals, NoiseIsRepeatableUniformAndSeeded)
{
    Prng a (5), b (5), c (6);
    double sum = 0, sumSquares = 0;
    bool differs = false;
    constexpr int n = 100000;

    for (int i = 0; i < n; ++i)
    {
        const auto x = a.bipolar();
        EXPECT_EQ (x, b.bipolar());
        differs = differs || x != c.bipolar();
        ASSERT_GE (x, -1.0);
        ASSERT_LT (x, 1.0);
        sum += x;
        sumSquares += x * x;
    }

    EXPECT_TRUE (differs);
    EXPECT_NEAR (sum / n, 0.0, 0.01);
    EXPECT_NEAR (sumSquares / n, 1.0 / 3.0, 0.01); // the variance of a uniform [-1, 1)

    Prng d (9);

    for (int i = 0; i < 1000; ++i)
    {
        const auto x = d.between (0.4, 1.0);
        ASSERT_GE (x, 0.4);
        ASSERT_LT (x, 1.0);
    }
}

TEST (ReferenceMeasures, LoudnessReadsTheCalibrationTone)
{
    // EBU Tech 3341: a 1 kHz sine at -23 dBFS in both channels reads -23 LUFS.
    const auto amplitude = juce::Decibels::decibelsToGain (-23.0);
    const auto tone = signalOf (5.0, [=] (double t) { return amplitude * sine (1000.0, t); });
    EXPECT_NEAR (integratedLufs (tone), -23.0, 0.05);

    auto louder = tone;
    louder.applyGain (2.0f);
    EXPECT_NEAR (loudnessChangeLu (tone, louder), 6.02, 0.05);
    EXPECT_NEAR (integratedLufs (loudnessMatched (tone, louder)), -23.0, 0.05);
    EXPECT_NEAR (lowEndGainDb (tone, louder, 100.0), 0.0, 0.05);
}

TEST (ReferenceMeasures, TruePeakSeesBetweenTheSamples)
{
    // A full-scale sine at a quarter of the rate, sampled 45 degrees off its crests: every sample
    // at 0.707 (-3 dBFS), its peaks between them at 0 dBTP.
    const auto tone = signalOf (1.0, [] (double t) { return std::sin (juce::MathConstants<double>::twoPi * sampleRate / 4.0 * t + 0.25 * juce::MathConstants<double>::pi); });
    EXPECT_NEAR (juce::Decibels::gainToDecibels (tone.getMagnitude (0, tone.getNumSamples())), -3.01, 0.01);
    EXPECT_NEAR (truePeakDb (tone), 0.0, 0.2);

    // A slow sine reads its sample peak.
    const auto slow = signalOf (1.0, [] (double t) { return 0.5 * sine (50.0, t); });
    EXPECT_NEAR (truePeakDb (slow), -6.02, 0.05);
}

TEST (ReferenceMeasures, DecayTimeOfExponentialHits)
{
    // exp (-t / tau) falls by 20 dB at tau ln 10 and by 10 dB at half that; the 5 ms envelope
    // window adds up to its own length.
    struct Case { double tau, dropDb; };
    const Case cases[] { { 0.1, 20.0 }, { 0.1, 10.0 }, { 0.05, 20.0 } };
    const std::vector<Event> hits { { 0.1, 0.8, 0.0 }, { 0.9, 0.8, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tau " + juce::String (c.tau) + ", drop " + juce::String (c.dropDb));
        const auto b = signalOf (1.8, [&] (double t)
                                 {
                                     const auto since = t < 0.9 ? t - 0.1 : t - 0.9;
                                     return since < 0 ? 0.0 : 0.5 * std::exp (-since / c.tau) * sine (1000.0, since);
                                 });
        const auto expected = 1000.0 * c.tau * c.dropDb / 20.0 * std::log (10.0);
        EXPECT_NEAR (decayTimeMs (b, hits, c.dropDb), expected, 6.0);
    }
}

TEST (ReferenceMeasures, HarmonicsAndNoteDynamics)
{
    const Event note { 0.0, 2.0, 50.0 };
    const auto tone = signalOf (2.0, [] (double t) { return 0.5 * sine (50.0, t) + 0.3 * sine (100.0, t) + 0.4 * sine (150.0, t) + 0.2 * sine (200.0, t); });
    EXPECT_NEAR (harmonicsOverFundamentalDb (tone, note), 0.0, 0.05); // 0.3 and 0.4 make 0.5

    // Four notes whose output amplitudes are the square roots of the input's: every level
    // difference in dB is halved.
    const double amplitudes[] { 0.8, 0.4, 0.2, 0.6 };
    std::vector<Event> notes;

    for (int k = 0; k < 4; ++k)
        notes.push_back ({ 0.5 * k, 0.4, 60.0 });

    auto noteSignal = [&] (bool squareRoot)
    {
        return signalOf (2.0, [&, squareRoot] (double t)
                         {
                             const auto k = juce::jmin (3, (int) (t / 0.5));
                             const auto a = squareRoot ? std::sqrt (amplitudes[k]) : amplitudes[k];
                             return t - 0.5 * k < 0.4 ? a * sine (60.0, t) : 0.0;
                         });
    };

    EXPECT_NEAR (noteDynamicsKept (noteSignal (false), noteSignal (true), notes, 150.0, 0.05, 0.35), 0.5, 0.01);
    EXPECT_NEAR (noteDynamicsKept (noteSignal (false), noteSignal (false), notes, 150.0, 0.05, 0.35), 1.0, 1e-6);
}

TEST (ReferenceMeasures, RenderLinesTheOutputUpWithTheInput)
{
    // Bypassed, the plug-in outputs its input delayed by the latency it reports; the render takes
    // that delay away again.
    const auto in = make (Material::diBass);

    for (const auto phase : { 0.0f, 1.0f })
    {
        SCOPED_TRACE ("phase " + juce::String (phase));
        const lumbra::FactoryPreset bypassed { "Bypassed", {}, { { "bypass", 1.0f }, { "phase", phase } } };
        EXPECT_TRUE (sameSamples (render (bypassed, in).out, in));
    }
}
