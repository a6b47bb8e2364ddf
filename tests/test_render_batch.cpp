// lumbra-render with several inputs: parallel renders, one failing input, the summary and the JSON.

#include "support/RenderTool.h"

#include <gtest/gtest.h>

using testing_support::readAudio;
using testing_support::runRender;

namespace
{
// The fixture adds nothing to RenderFolderTest; it gives these tests a suite name of their own.
// The helpers file(), makeInput() and namesInFolder() are inherited.
class RenderBatch : public testing_support::RenderFolderTest
{
};

// Two outputs count as the same when both load, the first is not empty and the bytes match. The
// size check keeps two empty files from passing as equal renders.
bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock x, y;
    return a.loadFileAsData (x) && b.loadFileAsData (y) && x.getSize() > 0 && x == y;
}
} // namespace

TEST_F (RenderBatch, RendersEveryGoodInputAsASingleRenderWouldAndReportsTheBadOne)
{
    const auto a = makeInput ("a.wav", 2, 1.0);
    const auto b = makeInput ("b.wav", 1, 0.7);
    const auto c = makeInput ("c.wav", 2, 0.4);
    const auto broken = file ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio"));
    const auto outDir = file ("out"), json = file ("report.json");

    // The broken file stands second of four, so b and c still have to be rendered after a failure,
    // and the JSON has to keep a place for it between good entries.
    const auto run = runRender ({ a.getFullPathName(), broken.getFullPathName(), b.getFullPathName(), c.getFullPathName(),
                                  "--out-dir", outDir.getFullPathName(), "-j", "2", "--set", "thr=-18",
                                  "--report", "json", json.getFullPathName() });

    EXPECT_EQ (run.exitCode, 1) << run.output; // one input failed
    EXPECT_TRUE (run.output.contains ("3 of 4 rendered, 1 failed")) << run.output;
    EXPECT_TRUE (run.output.contains ("failed: ")) << run.output;
    EXPECT_TRUE (run.output.contains (broken.getFullPathName())) << run.output;

    // each output equals what a render of that input alone gives
    for (const auto& input : { a, b, c })
    {
        SCOPED_TRACE (input.getFileName());
        const auto batchOut = outDir.getChildFile (input.getFileNameWithoutExtension() + "-lumbra.wav");
        const auto single = file ("single.wav");
        // single.wav is replaced on each pass. The threshold must be the same as in the batch run,
        // or the bytes would differ for a reason that has nothing to do with batching.
        ASSERT_EQ (runRender ({ input.getFullPathName(), "-o", single.getFullPathName(), "-q", "--set", "thr=-18" }).exitCode, 0);
        EXPECT_TRUE (sameBytes (batchOut, single));
    }

    EXPECT_FALSE (outDir.getChildFile ("broken-lumbra.wav").exists());
    // Folders are counted too, so a leftover temporary file or directory beside the three outputs
    // fails here.
    EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    // the JSON holds one entry per input, in command-line order
    const auto parsed = juce::JSON::parse (json);
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 4);
    EXPECT_EQ (parsed[0]["input"].toString(), a.getFullPathName());
    EXPECT_TRUE (parsed[1]["error"].toString().isNotEmpty());
    // Index 2 is b, the one mono input. Had the failed entry been dropped or moved to the end, c
    // would stand here with 2 channels.
    EXPECT_EQ ((int) parsed[2]["channels"], 1);
    // c lasts 0.4 s, so 0.4 * 44100 = 17640 samples are expected.
    EXPECT_EQ ((int) parsed[3]["samples"], (int) (0.4 * 44100));
    EXPECT_EQ (parsed[3]["settings"]["thr"].toString(), "-18.0 dB");
}

TEST_F (RenderBatch, OneJobAndManyJobsGiveTheSameFiles)
{
    juce::StringArray inputs;

    // Five inputs are more than the larger job count of 4, so the work cannot be split as one file
    // per job.
    for (auto* name : { "1.wav", "2.wav", "3.wav", "4.wav", "5.wav" })
        inputs.add (makeInput (name, 2, 0.3).getFullPathName());

    // The job count doubles as the output folder's name, so the two runs land in "1" and "4" and
    // can be compared afterwards.
    for (auto* jobs : { "1", "4" })
    {
        // A fresh copy per pass keeps the first run's options out of the second command line.
        auto args = inputs;
        args.addArray ({ "--out-dir", file (jobs).getFullPathName(), "-j", jobs, "-q" });
        ASSERT_EQ (runRender (args).exitCode, 0);
    }

    for (auto* name : { "1-lumbra.wav", "2-lumbra.wav", "3-lumbra.wav", "4-lumbra.wav", "5-lumbra.wav" })
        EXPECT_TRUE (sameBytes (file ("1").getChildFile (name), file ("4").getChildFile (name))) << name;
}

TEST_F (RenderBatch, AnOutputFolderIsMadeForOneInputToo)
{
    const auto input = makeInput();
    // Neither "new" nor "sub" is created by the test, so the run has to make both levels.
    const auto run = runRender ({ input.getFullPathName(), "--out-dir", file ("new/sub").getFullPathName(), "-q" });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (file ("new/sub/in-lumbra.wav").existsAsFile());
}

TEST_F (RenderBatch, PlansThatCannotWorkAreRefusedBeforeAnythingIsWritten)
{
    const auto a = makeInput ("a.wav");
    ASSERT_TRUE (file ("sub").createDirectory());
    // The twin has the same file name in another folder. Output names come from the input's base
    // name, so both inputs would map to out/a-lumbra.wav.
    const auto twin = file ("sub/a.wav");
    ASSERT_TRUE (a.copyFileTo (twin));
    const auto b = makeInput ("b.wav");

    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };

    const Case cases[] {
        { { a.getFullPathName(), twin.getFullPathName(), "--out-dir", file ("out").getFullPathName() }, "would both write" },
        { { a.getFullPathName(), b.getFullPathName(), "-o", file ("x.wav").getFullPathName() }, "use --out-dir" },
        { { a.getFullPathName(), b.getFullPathName(), "--plot", file ("p.png").getFullPathName() }, "belong to a single input" },
        { { a.getFullPathName(), b.getFullPathName(), "-j", "0" }, "number of jobs" },
        { { a.getFullPathName(), b.getFullPathName(), "--state", "x", "--preset", "y" }, "use one of them" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runRender (c.args);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        // Exactly the three entries made above may remain. The cases share the folder, so a file
        // left by one case also fails those after it.
        EXPECT_EQ (namesInFolder(), juce::StringArray ({ "a.wav", "b.wav", "sub" }));
    }
}
