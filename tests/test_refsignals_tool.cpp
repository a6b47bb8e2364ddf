// lumbra-refsignals run as a user would: the WAVs it writes hold exactly the signals the tests make
// in memory, and it refuses what it cannot do with a message and exit status 1.

#include "presets/FactoryPresets.h"
#include "refsignals/Corpus.h"
#include "support/RenderTool.h"

#include <gtest/gtest.h>

using namespace lumbra::refsignals;

namespace
{
testing_support::RenderRun runRefsignals (const juce::StringArray& args)
{
    juce::ChildProcess child;
    juce::StringArray command { LUMBRA_REFSIGNALS_PATH };
    command.addArray (args);

    testing_support::RenderRun run;

    if (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = child.readAllProcessOutput();
        child.waitForProcessToFinish (120000);
        run.exitCode = (int) child.getExitCode();
    }

    return run;
}

struct RefsignalsTool : public ::testing::Test
{
    juce::TemporaryFile folder;

    void TearDown() override { folder.getFile().deleteRecursively(); }
};
} // namespace

TEST_F (RefsignalsTool, WritesEverySignalAs48kHzFloatWavWithTheSamplesTheTestsUse)
{
    const auto dir = folder.getFile().getChildFile ("refs");
    const auto run = runRefsignals ({ "--write", dir.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    for (const auto& signal : referenceSignals())
    {
        SCOPED_TRACE (signal.name);
        double rate = 0;
        const auto audio = testing_support::readAudio (dir.getChildFile (juce::String (signal.name) + ".wav"), &rate);
        const auto expected = make (signal.material);

        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (audio.getNumChannels(), 2);
        ASSERT_EQ (audio.getNumSamples(), expected.getNumSamples());

        float worst = 0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                worst = juce::jmax (worst, std::abs (audio.getSample (c, i) - expected.getSample (c, i)));

        EXPECT_EQ (worst, 0.0f);
    }
}

TEST_F (RefsignalsTool, RefusesWhatItCannotDo)
{
    // A folder that cannot be made because a file stands where its parent should be.
    const auto blocker = folder.getFile().getChildFile ("a-file");
    ASSERT_TRUE (folder.getFile().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    struct Case { juce::StringArray args; const char* says; };
    const Case cases[] {
        { { "--write", blocker.getChildFile ("refs").getFullPathName() }, "cannot create" },
        { { "--preset", "No Such Preset" }, "unknown preset \"No Such Preset\"" },
        { {}, "usage:" },
        { { "--bogus" }, "usage:" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runRefsignals (c.args);
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
    }
}

TEST_F (RefsignalsTool, MeasuresAPresetWithValuesTriedOnTop)
{
    // The solo plays only the low band; with solo off the same preset is the plain crossover, which
    // leaves the loudness where it was.
    const auto solo = runRefsignals ({ "--preset", "Low Band Solo" });
    const auto open = runRefsignals ({ "--preset", "Low Band Solo", "--set", "solo=0" });
    ASSERT_EQ (solo.exitCode, 0) << solo.output;
    ASSERT_EQ (open.exitCode, 0) << open.output;

    auto loudnessChange = [] (const juce::String& output)
    {
        return output.fromFirstOccurrenceOf ("LUFS ->", false, false).upToFirstOccurrenceOf ("LU", false, false).trim().getDoubleValue();
    };

    EXPECT_TRUE (solo.output.startsWith ("Low Band Solo on bass-mix")) << solo.output;
    EXPECT_LT (loudnessChange (solo.output), -1.0);
    EXPECT_NEAR (loudnessChange (open.output), 0.0, 0.05);

    // The quiet sines and the response are measured with the values tried too: soloed, 1 kHz is
    // far below the bass, so every low sine stands far above it; open, the response is flat.
    auto figuresAfter = [] (const juce::String& output, const char* label)
    {
        juce::StringArray numbers;
        numbers.addTokens (output.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false), " ", "");
        numbers.removeEmptyStrings();
        juce::Array<double> values;

        for (const auto& n : numbers)
            values.add (n.getDoubleValue());

        return values;
    };

    const auto soloSines = figuresAfter (solo.output, "15/40/50/60/70 Hz");
    const auto openSines = figuresAfter (open.output, "15/40/50/60/70 Hz");
    ASSERT_EQ (soloSines.size(), 5) << solo.output;
    ASSERT_EQ (openSines.size(), 5) << open.output;

    for (int k = 1; k < 5; ++k) // 40 to 70 Hz
    {
        EXPECT_GT (soloSines[k], 15.0) << solo.output;
        EXPECT_LT (std::abs (openSines[k]), 0.5) << open.output;
    }

    EXPECT_GT (figuresAfter (solo.output, "largest deviation from 40 Hz up")[0], 15.0) << solo.output;
    EXPECT_LT (figuresAfter (open.output, "largest deviation from 40 Hz up")[0], 0.5) << open.output;
}

TEST_F (RefsignalsTool, CorpusFiguresAreTheWorstAndMedianOfEveryTakeWithValuesTriedOnTop)
{
    // One preset on its own kind: a line per take, and spreads that are those lines' extremes.
    auto takeLoudness = [] (const juce::String& output)
    {
        std::vector<double> values;

        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.contains (" dBFS ") && line.contains ("loudness "))
                values.push_back (line.fromFirstOccurrenceOf ("loudness ", false, false).upToFirstOccurrenceOf ("LU", false, false).trim().getDoubleValue());

        return values;
    };

    auto spreadLine = [] (const juce::String& output, const juce::String& what)
    {
        const auto line = output.fromFirstOccurrenceOf (what, false, false).upToFirstOccurrenceOf ("\n", false, false);
        auto figures = juce::StringArray::fromTokens (line.upToFirstOccurrenceOf ("(", false, false).replace ("median", " "), " ", "");
        figures.removeEmptyStrings();
        return figures;
    };

    // Without the ceiling, so that a louder output is louder by exactly as much.
    const auto plain = runRefsignals ({ "--corpus", "--preset", "Whole Mix Glue", "--own-kind", "--every-take", "--set", "ceiling=0" });
    ASSERT_EQ (plain.exitCode, 0) << plain.output;
    const auto takes = takeLoudness (plain.output);
    ASSERT_EQ (takes.size(), corpusOf (Material::bassMix).size() * std::size (corpusPeaksDb));

    const auto spread = spreadLine (plain.output, "loudness change on mix, LU");
    ASSERT_EQ (spread.size(), 3);
    EXPECT_NEAR (spread[0].getDoubleValue(), *std::min_element (takes.begin(), takes.end()), 0.006);
    EXPECT_NEAR (spread[2].getDoubleValue(), *std::max_element (takes.begin(), takes.end()), 0.006);

    // Three more dB of output than the preset's own: every take 3 LU louder.
    const auto* glue = lumbra::findFactoryPreset ("Whole Mix Glue");
    ASSERT_NE (glue, nullptr);
    const auto presetOut = std::find_if (glue->values.begin(), glue->values.end(), [] (const auto& v) { return v.first == "out"; });
    ASSERT_NE (presetOut, glue->values.end());
    const auto louderOut = "out=" + juce::String (presetOut->second + 3.0f, 1);
    const auto louder = runRefsignals ({ "--corpus", "--preset", "Whole Mix Glue", "--own-kind", "--every-take", "--set", louderOut, "--set", "ceiling=0" });
    ASSERT_EQ (louder.exitCode, 0) << louder.output;
    const auto louderTakes = takeLoudness (louder.output);
    ASSERT_EQ (louderTakes.size(), takes.size());

    for (size_t k = 0; k < takes.size(); ++k)
        EXPECT_NEAR (louderTakes[k] - takes[k], 3.0, 0.02) << k;
}
