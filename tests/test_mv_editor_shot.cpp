// lumbra-editor-shot: the reviewer's picture of the generic editor, rendered by the project's tool.

#include "MvTestSupport.h"

using namespace mvtest;

namespace
{
int runShot (const juce::StringArray& args, juce::String& output)
{
    juce::ChildProcess child;
    juce::StringArray command { LUMBRA_EDITOR_SHOT_PATH };
    command.addArray (args);

    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;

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
    juce::String output;
    EXPECT_EQ (runShot ({ "--gr", "x", "-o", "/tmp/never.png" }, output), 2);
    EXPECT_EQ (runShot ({ "--gr", "3" }, output), 2); // no output file
    EXPECT_EQ (runShot ({ "-o", "/tmp/never.png", "--set", "nosuch=1" }, output), 2);
    EXPECT_NE (runShot ({ "-o", "/proc/no/such/dir/x.png" }, output), 0);
    EXPECT_FALSE (juce::File ("/tmp/never.png").exists());
}
