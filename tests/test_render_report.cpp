// lumbra-render's report: loudness, true peak and the low band's share, on the console and as JSON.

#include "support/RenderTool.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using testing_support::runRender;

namespace
{
class RenderReport : public testing_support::RenderFolderTest
{
protected:
    juce::File sine (const char* name, float hz, float dbfs, double seconds = 3.0)
    {
        const double rate = 48000.0;
        const auto audio = signals::sine (2, (int) (seconds * rate), hz, rate, juce::Decibels::decibelsToGain (dbfs));
        const auto f = file (name);
        EXPECT_TRUE (testing_support::writeWav (f, audio, rate));
        return f;
    }

    juce::var reportOf (const juce::File& input, juce::StringArray extra, juce::String* console = nullptr)
    {
        const auto json = file ("report.json");
        juce::StringArray args { input.getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--report", "json",
                                 json.getFullPathName() };
        args.addArray (extra);
        const auto run = runRender (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;

        if (console != nullptr)
            *console = run.output;

        return juce::JSON::parse (json);
    }
};
} // namespace

TEST_F (RenderReport, LoudnessTruePeakAndLowBandShareOfKnownSignals)
{
    // The low band is what a 4th-order Linkwitz-Riley low-pass at the crossover passes: a sine at f
    // keeps 1 / (1 + (f / fc)^4)^2 of its energy there.
    auto lr4Share = [] (double f, double fc) { return 1.0 / std::pow (1.0 + std::pow (f / fc, 4.0), 2.0); };

    struct Case
    {
        float hz, dbfs, below;
        double lufs; // of the input; NAN where the K-weighting's low cut makes it no round figure
    };

    // A stereo 1 kHz sine reads its level in LUFS (both channels count).
    const Case cases[] {
        { 1000.0f, -20.0f, 90.0f, -20.0 },
        { 1000.0f, -6.0f, 300.0f, -6.0 },
        { 60.0f, -12.0f, 90.0f, NAN },
        { 60.0f, -12.0f, 30.0f, NAN },
        { 200.0f, -12.0f, 200.0f, NAN },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz at " + juce::String (c.dbfs) + " dBFS, low band below " + juce::String (c.below));

        // bypassed, the output is the input delayed: the same figures on both sides
        const auto report = reportOf (sine ("sine.wav", c.hz, c.dbfs),
                                      { "--set", "bypass=Bypass", "--set", "below=" + juce::String (c.below) });

        for (auto* side : { "in", "out" })
        {
            SCOPED_TRACE (side);
            const auto& levels = report[side];

            if (! std::isnan (c.lufs))
            {
                EXPECT_NEAR ((double) levels["loudness"]["integratedLufs"], c.lufs, 0.1);
            }

            EXPECT_NEAR ((double) levels["loudness"]["truePeakDbtp"], c.dbfs, 0.2);
            EXPECT_NEAR ((double) levels["loudness"]["rangeLu"], 0.0, 0.5);
            EXPECT_NEAR ((double) levels["lowBandShare"], lr4Share (c.hz, c.below), 0.01);
        }
    }
}

TEST_F (RenderReport, TheLowBandGainShowsInTheShareAndTheLoudness)
{
    // A 60 Hz sine and a 1 kHz sine of equal level, the low band below 120 Hz: the input's low band
    // holds 0.886 / 2 of the energy; 12 dB more low band must raise that share and the loudness.
    const double rate = 48000.0;
    const auto audio = signals::sines (2, (int) (4 * rate), { 60.0, 1000.0 }, rate, 0.1f);

    const auto input = file ("mix.wav");
    ASSERT_TRUE (testing_support::writeWav (input, audio, rate));

    juce::String console;
    const auto report = reportOf (input, { "--set", "lowgain=12", "--set", "below=120" }, &console);

    EXPECT_NEAR ((double) report["in"]["lowBandShare"], 0.886 / 2, 0.01);
    EXPECT_GT ((double) report["out"]["lowBandShare"], 0.8);
    EXPECT_GT ((double) report["out"]["loudness"]["integratedLufs"], (double) report["in"]["loudness"]["integratedLufs"] + 3.0);
    EXPECT_EQ ((double) report["lowBandBelowHz"], 120.0);
    EXPECT_TRUE (console.contains ("low band share: 44.")) << console;
    EXPECT_TRUE (console.contains ("of the energy (below 120 Hz)")) << console;
    EXPECT_TRUE (console.contains (" LUFS (range ")) << console;
}

TEST_F (RenderReport, JsonHoldsTheSettingsTheLatencyAndTheAutomation)
{
    const auto input = makeInput ("in.wav", 1, 1.0);
    const auto report = reportOf (input, { "--set", "thr=-30", "--set", "phase=Zero Latency", "--at", "0.5", "out=-3",
                                           "--at", "100smp", "solo=Solo Low" });

    EXPECT_EQ (report["input"].toString(), input.getFullPathName());
    EXPECT_EQ (report["output"].toString(), file ("out.wav").getFullPathName());
    EXPECT_EQ ((int) report["latencySamples"], 0);
    EXPECT_EQ ((int) report["channels"], 1);
    EXPECT_EQ ((int) report["samples"], 44100);
    EXPECT_EQ (report["settings"]["thr"].toString(), "-30.0 dB");
    EXPECT_EQ (report["settings"]["phase"].toString(), "Zero Latency");
    EXPECT_EQ (report["settings"]["out"].toString(), "0.0 dB"); // as the render started
    EXPECT_EQ (report["settings"].getDynamicObject()->getProperties().size(), 17);

    const auto* automation = report["automation"].getArray();
    ASSERT_NE (automation, nullptr);
    ASSERT_EQ (automation->size(), 2);
    EXPECT_EQ ((int) (*automation)[0]["sample"], 22050);
    EXPECT_EQ ((*automation)[0]["id"].toString(), "out");
    EXPECT_EQ ((int) (*automation)[1]["sample"], 100);
    EXPECT_EQ ((*automation)[1]["value"].toString(), "Solo Low");

    // A steady sine 20 dB over the threshold: the reduction holds near its largest value all through.
    const auto maxDb = (double) report["gainReduction"]["maxDb"];
    const auto meanDb = (double) report["gainReduction"]["meanDb"];
    EXPECT_GT (maxDb, 1.0);
    EXPECT_GT (meanDb, 0.8 * maxDb);
    EXPECT_LE (meanDb, maxDb);
}

TEST_F (RenderReport, SilenceHasNoLoudness)
{
    const auto input = file ("silence.wav");
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    ASSERT_TRUE (testing_support::writeWav (input, silence, 48000.0));

    juce::String console;
    const auto report = reportOf (input, {}, &console);

    for (auto* side : { "in", "out" })
    {
        EXPECT_TRUE (report[side]["loudness"]["integratedLufs"].isVoid()) << side;
        EXPECT_TRUE (report[side]["loudness"]["truePeakDbtp"].isVoid()) << side;
        EXPECT_EQ ((double) report[side]["lowBandShare"], 0.0) << side;
    }

    EXPECT_TRUE (console.contains ("loudness:       -inf LUFS / -inf LUFS")) << console;
}

TEST_F (RenderReport, ControlCharactersInNamesGiveValidJson)
{
    // JSON allows a backslash only before one of these; the framework's own writer also uses \a.
    auto strictEscapes = [] (const juce::String& text)
    {
        for (int i = text.indexOfChar ('\\'); i >= 0; i = text.indexOfChar (i + 2, '\\'))
            if (! juce::String ("\"\\/bfnrtu").containsChar (text[i + 1]))
                return false;

        return true;
    };

    for (const auto* name : { "bell\a.wav", "escape\x1b.wav", "delete\x7f.wav", "tab\tand\nline.wav", "back\\slash\a.wav" })
    {
        SCOPED_TRACE (juce::String (name).replace ("\a", "<BEL>"));
        const auto input = makeInput (name, 1, 0.2);
        const auto report = reportOf (input, {});
        const auto text = file ("report.json").loadFileAsString();

        EXPECT_TRUE (strictEscapes (text)) << text;
        EXPECT_EQ (report["input"].toString(), input.getFullPathName());

        // raw, only the white space between tokens
        for (juce::juce_wchar c = 1; c < 0x20; ++c)
        {
            if (c != '\t' && c != '\n' && c != '\r')
            {
                EXPECT_FALSE (text.containsChar (c)) << "raw control character " << (int) c;
            }
        }
    }
}

TEST_F (RenderReport, ClippingInAFixedPointFileIsReportedWithHowMuch)
{
    const auto input = sine ("in.wav", 1000.0f, -1.0f, 1.0);

    // the same render in float is the reference: every sample beyond full scale there is clipped in 24-bit
    ASSERT_EQ (runRender ({ input.getFullPathName(), "-q", "--float", "-o", file ("float.wav").getFullPathName(), "--set", "out=3" }).exitCode, 0);
    const auto reference = testing_support::readAudio (file ("float.wav"));
    juce::int64 beyond = 0;
    float largest = 0.0f;

    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            if (std::abs (reference.getSample (ch, i)) > 1.0f)
            {
                ++beyond;
                largest = juce::jmax (largest, std::abs (reference.getSample (ch, i)));
            }

    ASSERT_GT (beyond, 1000);

    struct Case
    {
        const char* what;
        juce::StringArray extra;
        juce::int64 clipped;
    };

    const Case cases[] {
        { "24-bit, 3 dB too loud", { "--set", "out=3" }, beyond },
        { "float holds it", { "--set", "out=3", "--float" }, 0 },
        { "24-bit within full scale", {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String console;
        const auto report = reportOf (input, c.extra, &console);

        EXPECT_EQ ((juce::int64) report["clipped"]["samples"], c.clipped);
        EXPECT_EQ (testing_support::readAudio (file ("out.wav")).getNumSamples(), 48000); // written as before

        if (c.clipped == 0)
        {
            EXPECT_TRUE (report["clipped"]["byDb"].isVoid());
            EXPECT_EQ (report["warnings"].size(), 0) << console;
            continue;
        }

        const auto byDb = juce::Decibels::gainToDecibels (largest);
        EXPECT_NEAR ((double) report["clipped"]["byDb"], byDb, 0.005);
        const auto says = juce::String (beyond) + " samples of the 24-bit output exceed full scale, by up to " + juce::String (byDb, 2)
                          + " dB, and were clipped: write --float, or lower the Output by";
        ASSERT_EQ (report["warnings"].size(), 1);
        EXPECT_TRUE (report["warnings"][0].toString().contains (says)) << report["warnings"][0].toString();
        EXPECT_TRUE (console.contains ("lumbra-render: warning: " + says)) << console;
        EXPECT_TRUE (console.contains ("clipped:        " + juce::String (beyond) + " output samples")) << console;
    }
}

TEST_F (RenderReport, TimesPresetNamesAndSwitchWordsAreReadAsMeant)
{
    const auto input = makeInput ("in.wav", 1, 0.5);

    // milliseconds, in any case, next to seconds and samples
    const auto timed = reportOf (input, { "--at", "250ms", "out=-3", "--at", "2.5ms", "out=-2", "--at", "0.5MS", "out=-1", "--at", "0.1s", "out=-4" });
    const auto* automation = timed["automation"].getArray();
    ASSERT_NE (automation, nullptr);
    ASSERT_EQ (automation->size(), 4);
    EXPECT_EQ ((int) (*automation)[0]["sample"], 11025); // 0.25 s at 44.1 kHz
    EXPECT_EQ ((int) (*automation)[1]["sample"], 110);   // 110.25 samples, to the nearest
    EXPECT_EQ ((int) (*automation)[2]["sample"], 22);    // 22.05
    EXPECT_EQ ((int) (*automation)[3]["sample"], 4410);

    // the preset as it spells itself
    EXPECT_EQ (reportOf (input, { "--preset", "bass GUITAR" })["preset"].toString(), "Bass Guitar");

    // switches take on/off words; "on" is soloed or bypassed
    struct Case
    {
        const char* from; // the opposite, so the word has to move it
        const char* set;
        const char* id;
        const char* reads;
    };

    const Case cases[] {
        { "solo=Off", "solo=on", "solo", "Solo Low" },        { "solo=Off", "solo=TRUE", "solo", "Solo Low" },
        { "solo=Off", "solo=1", "solo", "Solo Low" },         { "solo=Solo Low", "solo=off", "solo", "Off" },
        { "solo=Solo Low", "solo=false", "solo", "Off" },     { "solo=Solo Low", "solo=0", "solo", "Off" },
        { "enhbyp=Active", "enhbyp=on", "enhbyp", "Bypass" }, { "resbyp=Active", "resbyp=1", "resbyp", "Bypass" },
        { "bypass=Bypass", "bypass=off", "bypass", "Active" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.set);
        EXPECT_EQ (reportOf (input, { "--set", c.from, "--set", c.set })["settings"][c.id].toString(), c.reads);
    }
}

TEST_F (RenderReport, NamesWhatWasRenderedAsThePlotsTitleDoes)
{
    const auto input = makeInput ("in.wav", 1, 0.3);

    struct Case
    {
        juce::StringArray args;
        const char* renderedWith;
    };

    const Case cases[] {
        { {}, "custom: defaults" },
        { { "--set", "thr=-24", "--set", "solo=Solo Low" }, "custom: thr -24.0 dB, solo Solo Low" },
        { { "--set", "thr=0" }, "custom: defaults" }, // set to its default: nothing differs
        { { "--preset", "bass guitar", "--set", "thr=-30", "--at", "0.1", "out=-3" }, "Bass Guitar: " },
        { { "--at", "0.1", "out=-3", "--at", "0.2", "out=-2" }, "custom: defaults; 2 timed changes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        juce::String console;
        const auto report = reportOf (input, c.args, &console);

        EXPECT_TRUE (report["renderedWith"].toString().startsWith (c.renderedWith)) << report["renderedWith"].toString();
        EXPECT_TRUE (console.contains ("rendered with:  " + report["renderedWith"].toString() + "\n")) << console;
    }

    // a preset names every value that differs from the defaults, its own and the user's
    const auto preset = reportOf (input, { "--preset", "Bass Guitar", "--set", "thr=-30", "--at", "0.1", "out=-3" })["renderedWith"].toString();
    EXPECT_TRUE (preset.contains ("thr -30.0 dB")) << preset;
    EXPECT_TRUE (preset.contains ("below 140 Hz")) << preset;
    EXPECT_FALSE (preset.contains ("phase")) << preset; // Linear, the default
    EXPECT_TRUE (preset.endsWith ("; 1 timed change")) << preset;
}

TEST_F (RenderReport, TheConsoleLinesGiveTheInputsFigureFirstAndTheOutputsSecond)
{
    // A 1 kHz sine leaves the low band empty, so nothing compresses: the Output gain alone moves
    // every figure of the output, by exactly its amount.
    const auto input = sine ("tone.wav", 1000.0f, -20.0f);

    struct Case
    {
        const char* out;
        double gainDb;
    };

    const Case cases[] { { "out=-6", -6.0 }, { "out=4.5", 4.5 } };

    // "label: IN UNIT / OUT UNIT ..." -> the two numbers.
    const auto sides = [] (const juce::String& console, const juce::String& label)
    {
        const auto line = console.fromFirstOccurrenceOf ("\n" + label, false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto in = line.upToFirstOccurrenceOf ("/", false, false).trim().getDoubleValue();
        const auto out = line.fromFirstOccurrenceOf ("/", false, false).trim().getDoubleValue();
        return std::make_pair (in, out);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out);
        juce::String console;
        const auto report = reportOf (input, { "--set", c.out }, &console);

        const double expectedIn[] { -20.0, -23.01, -20.0, -20.0 }; // peak, RMS, loudness (stereo), true peak

        int row = 0;

        for (const auto* label : { "peak in / out:", "RMS in / out:", "loudness:", "true peak:" })
        {
            SCOPED_TRACE (label);
            const auto [in, out] = sides (console, label);
            EXPECT_NEAR (in, expectedIn[row], 0.15) << console;
            EXPECT_NEAR (out, expectedIn[row] + c.gainDb, 0.15) << console;
            ++row;
        }

        // The JSON says the same.
        EXPECT_NEAR ((double) report["in"]["loudness"]["integratedLufs"], -20.0, 0.1);
        EXPECT_NEAR ((double) report["out"]["loudness"]["integratedLufs"], -20.0 + c.gainDb, 0.1);
    }
}

TEST_F (RenderReport, ASampleAtExactlyFullScaleIsNotClipped)
{
    // Bypassed, the output is the input's samples unchanged, so the samples placed here reach the
    // 24-bit writer as they are. +-1.0 is full scale itself; only what lies beyond it is clipped.
    const float justBeyond = std::nextafter (1.0f, 2.0f);

    struct Case
    {
        const char* what;
        std::vector<float> placed; // written into both channels, among a -6 dBFS sine
        juce::int64 clipped;
        float byDb;
    };

    const Case cases[] {
        { "exactly +1 and -1", { 1.0f, -1.0f, 1.0f, -1.0f }, 0, 0.0f },
        { "one step beyond +1", { 1.0f, justBeyond }, 2, juce::Decibels::gainToDecibels (justBeyond) },
        { "-1.5 beside full scale", { -1.0f, -1.5f, 1.0f }, 2, juce::Decibels::gainToDecibels (1.5f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double rate = 48000.0;
        auto audio = signals::sine (2, 24000, 440.0f, rate, 0.5f);

        for (size_t k = 0; k < c.placed.size(); ++k)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, 5000 + 1000 * (int) k, c.placed[k]);

        const auto input = file ("edge.wav");
        ASSERT_TRUE (testing_support::writeWav (input, audio, rate));

        const auto report = reportOf (input, { "--set", "bypass=Bypass" });
        EXPECT_EQ ((juce::int64) report["clipped"]["samples"], c.clipped);

        if (c.clipped == 0)
            EXPECT_TRUE (report["clipped"]["byDb"].isVoid());
        else
            EXPECT_NEAR ((double) report["clipped"]["byDb"], c.byDb, 1e-4);

        // The bypassed output really holds the samples placed, so the count was made on them.
        const auto out = testing_support::readAudio (file ("out.wav"));
        EXPECT_NEAR (out.getSample (0, 5000), juce::jlimit (-1.0f, 8388607.0f / 8388608.0f, c.placed[0]), 1e-6f);
    }
}
