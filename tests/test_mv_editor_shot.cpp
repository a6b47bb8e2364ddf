// lumbra-editor-shot: the reviewer's picture of the generic editor, rendered by the project's tool.

#include "MvTestSupport.h"
#include "support/TestFolder.h"

using namespace mvtest;

namespace
{
// Runs the tool and returns its exit code, or -1 if it could not be started. output receives
// stdout and stderr together, so a failed assertion can print the tool's message.
int runShot (const juce::StringArray& args, juce::String& output)
{
    juce::ChildProcess child;
    juce::StringArray command { LUMBRA_EDITOR_SHOT_PATH };
    command.addArray (args);

    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

    // Read before waiting: the read drains the pipe until the child closes it. A child with a full
    // pipe would block, and the wait would run into its 60 second limit.
    output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    return (int) child.getExitCode();
}
} // namespace

TEST (MvEditorShot, RendersTheProductEditorWithMeterAndLatency)
{
    juce::TemporaryFile png (".png");
    juce::String output;
    ASSERT_EQ (runShot ({ "-o", png.getFile().getFullPathName(), "--gr", "9", "--hold", "12", "--latency", "1024" }, output), 0)
        << output;

    const auto image = juce::ImageFileFormat::loadFrom (png.getFile());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 676);
    EXPECT_EQ (image.getHeight(), 710);

    // Gain reduction 9 of 18 dB hangs half-way down the bar; the hold marker sits at 12 dB.
    EXPECT_TRUE (near (image.getPixelAt (641, 66 + 300), mv::kCyan));
    EXPECT_TRUE (near (image.getPixelAt (641, 66 + 320), mv::kPanel));
    EXPECT_TRUE (near (image.getPixelAt (628, 66 + 412), mv::kOrange, 30));

    // The accents of the product: an orange threshold arc, violet enhancer arcs.
    EXPECT_GT (countNear (image, { 190, 96, 104, 84 }, mv::kOrange, 20), 50);
    EXPECT_GT (countNear (image, { 294, 428, 104, 104 }, mv::kViolet, 20), 50);
}

TEST (MvEditorShot, RejectsBadArguments)
{
    const testing_support::TestFolder scratch ("lumbra-editor-shot");
    ASSERT_TRUE (scratch.folder().isDirectory());
    // Named as the output of rejected calls; the empty folder at the end shows that none of them
    // wrote a picture.
    const auto never = scratch.folder().getChildFile ("never.png").getFullPathName();

    juce::String output;
    EXPECT_EQ (runShot ({ "--gr", "x", "-o", never }, output), 2);
    EXPECT_EQ (runShot ({ "--gr", "3" }, output), 2); // no output file
    EXPECT_EQ (runShot ({ "-o", never, "--set", "nosuch=1" }, output), 2);
    // A path that cannot be written rather than a bad argument, so the exact code is left open.
    EXPECT_NE (runShot ({ "-o", "/proc/no/such/dir/x.png" }, output), 0);
    EXPECT_EQ (runShot ({ "-o", never, "--window", "90" }, output), 2);   // not one of the window's sizes
    EXPECT_EQ (runShot ({ "-o", never, "--window", "150.5" }, output), 2);
    EXPECT_EQ (runShot ({ "-o", never, "--strip" }, output), 2);          // a strip of no window
    EXPECT_EQ (scratch.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (MvEditorShot, RendersTheWholeWindowOrItsStripAtAWindowSize)
{
    const testing_support::TestFolder scratch ("lumbra-editor-shot-window");
    ASSERT_TRUE (scratch.folder().isDirectory());

    struct Case
    {
        juce::StringArray args;
        int w, h;
    };

    // The widths are 676 * 0.75 = 507 and 676 * 2 = 1352. The strip is 26 high at 75 and 52 at
    // 200, so in the smaller window it stays at scale 1.
    const Case cases[] { { { "--window", "75" }, 507, 708 },
                         { { "--window", "75", "--strip" }, 507, 26 },
                         { { "--window", "200", "--strip" }, 1352, 52 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto png = scratch.folder().getChildFile ("w.png");
        juce::StringArray args { "-o", png.getFullPathName() };
        args.addArray (c.args);

        juce::String output;
        ASSERT_EQ (runShot (args, output), 0) << output;
        const auto image = juce::ImageFileFormat::loadFrom (png);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.w);
        EXPECT_EQ (image.getHeight(), c.h);

        // The size button's face at the strip's right end, at the strip's scale.
        const auto k = c.h == 52 ? 2 : 1;
        EXPECT_TRUE (near (image.getPixelAt (c.w - 28 * k, 6 * k), mv::kPanel, 12)) << image.getPixelAt (c.w - 28 * k, 6 * k).toDisplayString (true);
    }
}
