// lumbra-render's outputs: the paths it must not replace, links it writes through, write errors
// (a full disk, simulated by a file-size limit) and interrupts, each leaving every target as it was
// and no temporary file behind.

#include "support/RenderTool.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace testing_support;

namespace
{
struct RefusedCase;

/** Waits until no process is left whose HOME lies inside `folder`; false if one still runs after
    `timeoutMs`. The framework gives up waiting for a program it starts (the desktop-theme query of
    a window) after 200 ms and leaves it running, so such a program can outlive the render. */
bool waitForProgramsAtHomeIn (const juce::File& folder, int timeoutMs)
{
    const auto prefix = "HOME=" + folder.getFullPathName().toStdString() + "/";
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        bool found = false;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            if (! entry.getFile().getFileName().containsOnly ("0123456789"))
                continue;

            std::ifstream environ (entry.getFile().getChildFile ("environ").getFullPathName().toStdString(), std::ios::binary);
            std::string variable;

            while (! found && std::getline (environ, variable, '\0'))
                found = variable.compare (0, prefix.size(), prefix) == 0;
        }

        if (! found)
            return true;

        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (20);
    }
}

class RenderOutputs : public RenderFolderTest
{
protected:
    // Outputs as the three options name them, each with a way to check that what landed is whole.
    struct Option
    {
        const char* flag;
        const char* fileName;
    };

    static constexpr Option audio { "-o", "out.wav" }, state { "--save-state", "out.state" }, snapshot { "--snapshot", "out.png" };

    /** The arguments of a render of `input` that writes `path` through `option`, and the audio to a
        plain file of its own when the option is not -o. */
    juce::StringArray renderArgs (const juce::File& input, const Option& option, const juce::String& path) const
    {
        juce::StringArray args { input.getFullPathName(), "-q", option.flag, path };

        if (juce::String (option.flag) != "-o")
            args.addArray ({ "-o", file ("plain.wav").getFullPathName() });

        return args;
    }

    static bool holdsWhole (const Option& option, const juce::File& f)
    {
        if (juce::String (option.flag) == "-o")
            return readAudio (f).getNumSamples() == 22050;

        if (juce::String (option.flag) == "--snapshot")
            return juce::ImageFileFormat::loadFrom (f).getWidth() == 676;

        juce::MemoryBlock data;
        auto xml = f.loadFileAsData (data) ? juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize()) : nullptr;
        return xml != nullptr && xml->hasTagName ("MVLumbra");
    }

    void expectRefused (const juce::File& input, const juce::MemoryBlock& inputBytes, const Option&, const RefusedCase&);
};

mode_t kindOf (const juce::File& f)
{
    struct stat info;
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

juce::String linkText (const juce::File& f)
{
    char text[4096] {};
    const auto length = ::readlink (f.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
    return length > 0 ? juce::String::fromUTF8 (text, (int) length) : juce::String();
}

bool makeLink (const juce::String& linkTo, const juce::File& at)
{
    return ::symlink (linkTo.toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0;
}

enum class Target { folder, fifo, device, theInput, linkToInput, hardLinkToInput, linkToFolder, linkLoop };

struct RefusedCase
{
    const char* what;
    Target target;
    const char* mentions;
};

/** A character device like /dev/null at the file's path; 0, or -1 with errno set (it needs root). */
int makeDevice (const juce::File& at)
{
    return ::mknod (at.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3));
}
} // namespace

/** Renders onto a target of the case's kind through one option, and checks the render is refused
    with the case's one-line message, leaving the target, the input and the folder as they were. */
void RenderOutputs::expectRefused (const juce::File& input, const juce::MemoryBlock& inputBytes, const Option& option,
                                   const RefusedCase& c)
{
    SCOPED_TRACE (juce::String (option.flag) + " onto " + c.what);
    auto target = file ("target");
    const auto targetPath = target.getFullPathName().toStdString();
    const auto* path = targetPath.c_str();

    switch (c.target)
    {
        case Target::folder: ASSERT_TRUE (target.createDirectory()); break;
        case Target::fifo: ASSERT_EQ (::mkfifo (path, 0644), 0); break;
        case Target::device: ASSERT_EQ (makeDevice (target), 0) << std::strerror (errno); break;
        case Target::theInput: target = input; break;
        case Target::linkToInput: ASSERT_TRUE (makeLink ("in.wav", target)); break;
        case Target::hardLinkToInput: ASSERT_EQ (::link (input.getFullPathName().toRawUTF8(), path), 0); break;
        case Target::linkToFolder:
            ASSERT_TRUE (file ("folder").createDirectory());
            ASSERT_TRUE (makeLink ("folder", target));
            break;
        case Target::linkLoop: ASSERT_TRUE (makeLink ("target", target)); break;
    }

    const auto kindBefore = kindOf (target);
    const auto linkBefore = linkText (target);
    const auto namesBefore = namesInFolder();

    const auto run = runRender (renderArgs (input, option, target.getFullPathName()));

    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.startsWith ("lumbra-render: ")) << run.output;
    EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
    EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;

    // the target is what it was, and nothing else was written: no other output, no temporary file
    EXPECT_EQ (kindOf (target), kindBefore);
    EXPECT_EQ (linkText (target), linkBefore);
    EXPECT_EQ (namesInFolder(), namesBefore);
    juce::MemoryBlock now;
    EXPECT_TRUE (input.loadFileAsData (now) && now == inputBytes);

    if (c.target == Target::folder || c.target == Target::linkToFolder)
    {
        EXPECT_EQ (file ("folder").getNumberOfChildFiles (juce::File::findFilesAndDirectories)
                       + target.getNumberOfChildFiles (juce::File::findFilesAndDirectories),
                   0);
    }

    if (c.target != Target::theInput && ::unlink (path) != 0)
        ::rmdir (path);

    file ("folder").deleteRecursively();
}

TEST_F (RenderOutputs, RefusesFoldersPipesAndTheInputForEveryOutput)
{
    const auto input = makeInput();
    juce::MemoryBlock inputBytes;
    ASSERT_TRUE (input.loadFileAsData (inputBytes));

    const RefusedCase cases[] {
        { "an empty folder", Target::folder, "it is a folder" },
        { "a named pipe", Target::fifo, "not a regular file" },
        { "the input itself", Target::theInput, "path is the input path" },
        { "a link to the input", Target::linkToInput, "path is the input path" },
        { "a hard link to the input", Target::hardLinkToInput, "path is the input path" },
        { "a link to a folder", Target::linkToFolder, "it is a folder" },
        { "a link to itself", Target::linkLoop, "too many levels of symbolic links" },
    };

    for (const auto& option : { audio, state, snapshot })
        for (const auto& c : cases)
            expectRefused (input, inputBytes, option, c);
}

TEST_F (RenderOutputs, RefusesADeviceForEveryOutput)
{
    const auto probe = file ("device");

    if (makeDevice (probe) != 0)
        GTEST_SKIP() << "no character device can be made here (" << std::strerror (errno)
                     << "; mknod needs root): a render onto a device is not checked";

    ASSERT_TRUE (probe.deleteFile());

    const auto input = makeInput();
    juce::MemoryBlock inputBytes;
    ASSERT_TRUE (input.loadFileAsData (inputBytes));

    for (const auto& option : { audio, state, snapshot })
        expectRefused (input, inputBytes, option, { "a character device like /dev/null", Target::device, "not a regular file" });
}

TEST_F (RenderOutputs, WritesThroughSymbolicLinksAndKeepsThem)
{
    const auto input = makeInput();
    const auto elsewhere = file ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    struct Case
    {
        const char* what;
        juce::String linkTo;    // as the link holds it, without the output's extension
        juce::String realFile;  // relative to the test folder: what must be replaced
        bool existsBefore;
    };

    const Case cases[] {
        { "absolute link to a file", elsewhere.getChildFile ("real").getFullPathName(), "elsewhere/real", true },
        { "relative link to a file", "elsewhere/real", "elsewhere/real", true },
        { "dangling link", "elsewhere/new", "elsewhere/new", false },
        { "link to a link to a file", "second", "elsewhere/real", true },
    };

    for (const auto& option : { audio, state, snapshot })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (option.flag) + " onto a " + c.what);

            // the real file is named like the output, so a reader knows it by its extension
            const auto extension = juce::File (option.fileName).getFileExtension();
            const auto real = dir.getChildFile (c.realFile + extension);
            const auto linkTo = c.linkTo + (c.linkTo == "second" ? "" : extension);
            const auto link = file ("link");

            if (c.existsBefore)
            {
                ASSERT_TRUE (real.replaceWithText ("what was there before"));
            }

            if (c.linkTo == "second")
            {
                ASSERT_TRUE (makeLink ("elsewhere/real" + extension, file ("second")));
            }

            ASSERT_TRUE (makeLink (linkTo, link));

            const auto run = runRender (renderArgs (input, option, link.getFullPathName()));
            ASSERT_EQ (run.exitCode, 0) << run.output;

            EXPECT_EQ (kindOf (link), (mode_t) S_IFLNK);
            EXPECT_EQ (linkText (link), linkTo);
            EXPECT_EQ (kindOf (real), (mode_t) S_IFREG);
            EXPECT_TRUE (holdsWhole (option, real));

            // no temporary file left in either folder
            EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

            link.deleteFile();
            file ("second").deleteFile();
            real.deleteFile();
            file ("plain.wav").deleteFile();
        }
    }

    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "elsewhere", "in.wav" }));
}

TEST_F (RenderOutputs, AReplacedFileKeepsItsPermissions)
{
    const auto input = makeInput();
    const auto out = file ("out.wav");
    ASSERT_TRUE (out.replaceWithText ("old"));
    ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), 0640), 0);

    ASSERT_EQ (runRender ({ input.getFullPathName(), "-q", "-o", out.getFullPathName() }).exitCode, 0);

    struct stat info;
    ASSERT_EQ (::stat (out.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_EQ (readAudio (out).getNumSamples(), 22050);
}

TEST_F (RenderOutputs, OutputsMayNotReplaceEachOtherOrTheStateRead)
{
    const auto input = makeInput();
    const auto in = input.getFullPathName();
    const auto loaded = file ("loaded.state");
    ASSERT_EQ (runRender ({ in, "-q", "-o", file ("first.wav").getFullPathName(), "--save-state", loaded.getFullPathName() }).exitCode, 0);
    ASSERT_TRUE (file ("first.wav").deleteFile());

    juce::MemoryBlock stateBefore;
    ASSERT_TRUE (loaded.loadFileAsData (stateBefore));
    const auto same = file ("same").getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* mentions;
    };

    const Case cases[] {
        { "audio and state to one file", { in, "-o", same, "--save-state", same }, "state file path is the output path" },
        { "audio and snapshot to one file", { in, "-o", same, "--snapshot", same }, "snapshot path is the output path" },
        { "state and snapshot to one file", { in, "-o", file ("o.wav").getFullPathName(), "--save-state", same, "--snapshot", same }, "snapshot path is the state file path" },
        { "audio over the state read", { in, "-o", loaded.getFullPathName(), "--state", loaded.getFullPathName() }, "output path is the --state path" },
        { "snapshot over the state read", { in, "-o", file ("o.wav").getFullPathName(), "--state", loaded.getFullPathName(), "--snapshot", loaded.getFullPathName() }, "snapshot path is the --state path" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runRender (c.args);

        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        EXPECT_EQ (namesInFolder(), juce::StringArray ({ "in.wav", "loaded.state" }));
        juce::MemoryBlock now;
        EXPECT_TRUE (loaded.loadFileAsData (now) && now == stateBefore);
    }

    // saving over the state just loaded is how a state is updated
    ASSERT_EQ (runRender ({ in, "-q", "-o", file ("o.wav").getFullPathName(), "--state", loaded.getFullPathName(),
                            "--set", "thr=-30", "--save-state", loaded.getFullPathName() })
                   .exitCode,
               0);
    juce::MemoryBlock updated;
    ASSERT_TRUE (loaded.loadFileAsData (updated));
    auto xml = juce::AudioProcessor::getXmlFromBinary (updated.getData(), (int) updated.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().contains ("id=\"thr\" value=\"-30")) << xml->toString();
}

TEST_F (RenderOutputs, AFullDiskFailsLoudlyAndLeavesEveryTargetAsItWas)
{
    // A very short input keeps the audio file smaller than the state, and both smaller than the
    // picture, so a file-size limit can fail each output alone.
    const auto tiny = file ("tiny.wav");
    ASSERT_TRUE (writeWav (tiny, testTone (1, 0.002), 44100.0));
    const auto longer = makeInput ("longer.wav", 2, 2.0);

    const auto out = file ("out.wav"), st = file ("out.state"), png = file ("out.png");

    // the sizes each output has when nothing stops it
    ASSERT_EQ (runRender ({ tiny.getFullPathName(), "-q", "-o", out.getFullPathName(), "--save-state", st.getFullPathName(),
                            "--snapshot", png.getFullPathName() })
                   .exitCode,
               0);
    const auto audioSize = out.getSize(), stateSize = st.getSize(), pictureSize = png.getSize();
    ASSERT_LT (audioSize, stateSize);
    ASSERT_LT (stateSize, pictureSize);

    struct Case
    {
        const char* what;
        const juce::File& input;
        juce::int64 limit;
        const char* failing;
    };

    const Case cases[] {
        { "nothing fits", tiny, 0, "output" },
        { "the audio header is cut", tiny, 20, "output" },
        { "only the last byte of the audio is missing", tiny, audioSize - 1, "output" },
        { "audio stops in the middle of a long render", longer, 100000, "output" },
        { "the state does not fit", tiny, stateSize - 1, "state file" },
        { "the picture is cut in the middle", tiny, pictureSize / 2, "snapshot" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto& f : { out, st, png })
            ASSERT_TRUE (f.replaceWithText ("what was there before"));

        const auto namesBefore = namesInFolder();
        BackgroundRender render ({ c.input.getFullPathName(), "-q", "-o", out.getFullPathName(), "--save-state",
                                   st.getFullPathName(), "--snapshot", png.getFullPathName() },
                                 c.limit);
        const auto end = render.wait();

        EXPECT_TRUE (end.exited) << "killed by signal " << end.signal;
        EXPECT_EQ (end.exitCode, 1) << end.output;
        EXPECT_TRUE (end.output.startsWith ("lumbra-render: cannot write " + juce::String (c.failing) + " ")) << end.output;
        EXPECT_TRUE (end.output.contains ("File too large")) << end.output;
        EXPECT_EQ (end.output.trim().indexOfChar ('\n'), -1) << end.output;

        for (const auto& f : { out, st, png })
            EXPECT_EQ (f.loadFileAsString(), "what was there before") << f.getFileName();

        EXPECT_EQ (namesInFolder(), namesBefore);
    }
}

TEST_F (RenderOutputs, TheReportAndThePlotFailWithTheAudioAsOne)
{
    // The JSON report and the plot are replaced in the same step as the audio: when one of them
    // cannot be written, the audio stays as it was too.
    const auto tiny = file ("tiny.wav");
    ASSERT_TRUE (writeWav (tiny, testTone (1, 0.002), 44100.0));
    const auto out = file ("out.wav"), json = file ("out.json"), png = file ("plot.png");
    const juce::StringArray args { tiny.getFullPathName(), "-q", "-o", out.getFullPathName(), "--report", "json",
                                   json.getFullPathName(), "--plot", png.getFullPathName() };

    ASSERT_EQ (runRender (args).exitCode, 0);
    const auto audioSize = out.getSize(), jsonSize = json.getSize(), plotSize = png.getSize();
    ASSERT_LT (audioSize, jsonSize / 2);
    ASSERT_LT (jsonSize, plotSize / 2);

    // the plot is written before the report, so each fails alone with a limit at half its size
    auto withoutPlot = args;
    withoutPlot.removeRange (args.size() - 2, 2);

    struct Case
    {
        juce::StringArray args;
        juce::int64 limit;
        const char* failing;
    };

    for (const auto& c : { Case { withoutPlot, jsonSize / 2, "report" }, Case { args, plotSize / 2, "plot" } })
    {
        SCOPED_TRACE (c.failing);

        for (const auto& f : { out, json, png })
            ASSERT_TRUE (f.replaceWithText ("what was there before"));

        const auto namesBefore = namesInFolder();
        BackgroundRender render (c.args, c.limit);
        const auto end = render.wait();

        EXPECT_EQ (end.exitCode, 1) << end.output;
        EXPECT_TRUE (end.output.startsWith ("lumbra-render: cannot write " + juce::String (c.failing) + " ")) << end.output;

        for (const auto& f : { out, json, png })
            EXPECT_EQ (f.loadFileAsString(), "what was there before") << f.getFileName();

        EXPECT_EQ (namesInFolder(), namesBefore);
    }
}

TEST_F (RenderOutputs, AnInterruptLeavesEveryTargetAsItWasAndNoTemporaryFile)
{
    // Small blocks make a render slow enough to be caught while it writes.
    const auto input = makeInput ("in.wav", 2, 6.0);
    const auto out = file ("out.wav"), st = file ("out.state"), png = file ("out.png");

    // where the renderer keeps scratch files of its own (the snapshot's private settings folder)
    const auto scratch = file ("scratch");
    ASSERT_TRUE (scratch.createDirectory());

    struct Case
    {
        const char* what;
        int signal;
        int afterMs;        // -1: as soon as the audio output has grown past 64 KB; -2: once the
                            // scratch folder for the snapshot exists
    };

    const Case cases[] {
        { "Ctrl-C while the audio is written", SIGINT, -1 },
        { "SIGTERM while the audio is written", SIGTERM, -1 },
        { "hang-up while the audio is written", SIGHUP, -1 },
        { "Ctrl-C at once", SIGINT, 0 },
        { "Ctrl-C after 50 ms", SIGINT, 50 },
        { "Ctrl-C after 300 ms", SIGINT, 300 },
        { "Ctrl-C while the window is pictured", SIGINT, -2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (const auto& f : { out, st, png })
            ASSERT_TRUE (f.replaceWithText ("what was there before"));

        const auto namesBefore = namesInFolder();
        BackgroundRender render ({ input.getFullPathName(), "-q", "--block", "16", "-o", out.getFullPathName(),
                                   "--save-state", st.getFullPathName(), "--snapshot", png.getFullPathName() },
                                 -1, scratch);

        if (c.afterMs >= 0)
            juce::Thread::sleep (c.afterMs);
        else if (c.afterMs == -2)
        {
            for (int i = 0; i < 6000 && scratch.getNumberOfChildFiles (juce::File::findDirectories) == 0 && ! render.hasEnded(); ++i)
                juce::Thread::sleep (5);

            ASSERT_EQ (scratch.getNumberOfChildFiles (juce::File::findDirectories), 1) << "the render ended before its snapshot";
        }
        else
        {
            // wait for a temporary file beside the targets that already holds some audio
            bool growing = false;

            for (int i = 0; i < 6000 && ! growing && ! render.hasEnded(); ++i)
            {
                for (const auto& name : namesInFolder())
                    growing = growing || (! namesBefore.contains (name) && file (name.toRawUTF8()).getSize() > 65536);

                juce::Thread::sleep (5);
            }

            ASSERT_TRUE (growing) << "the render ended before its output grew";
        }

        ASSERT_EQ (::kill (render.pid, c.signal), 0);
        const auto end = render.wait();

        EXPECT_FALSE (end.exited) << "the render was not interrupted: " << end.output;
        EXPECT_EQ (end.signal, c.signal);

        for (const auto& f : { out, st, png })
            EXPECT_EQ (f.loadFileAsString(), "what was there before") << f.getFileName();

        EXPECT_EQ (namesInFolder(), namesBefore);

        // Nothing the render started may write into its scratch folder after the clean-up either.
        EXPECT_TRUE (waitForProgramsAtHomeIn (scratch, 20000));
        EXPECT_EQ (scratch.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        // the next case starts clean whatever this one left
        ASSERT_TRUE (scratch.deleteRecursively() && scratch.createDirectory());
    }
}

TEST_F (RenderOutputs, AConsoleThatStopsListeningLeavesNoTemporaryFile)
{
    // NaN samples earn a warning, printed before the outputs are moved into place: that print meets
    // the closed pipe while every output is still a temporary file.
    const auto input = juce::File (LUMBRA_TEST_DATA_DIR).getChildFile ("render-inputs/nan-and-inf-samples.wav");
    const auto out = file ("out.wav"), png = file ("p.png");

    BackgroundRender render ({ input.getFullPathName(), "-o", out.getFullPathName(), "--plot", png.getFullPathName() });
    render.closeOutput();
    const auto end = render.wait();

    // not killed half way: the render is written whole, and the lost report fails the run
    EXPECT_TRUE (end.exited) << "ended by signal " << end.signal;
    EXPECT_EQ (end.exitCode, 1);
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "out.wav", "p.png" }));
    EXPECT_EQ (readAudio (out).getNumSamples(), 2205);
    EXPECT_GT (juce::ImageFileFormat::loadFrom (png).getWidth(), 0);
}

TEST_F (RenderOutputs, AReaderThatQuitsAfterTheReportArrivedFailsNothing)
{
    // `| head -c1`: the report is handed to the pipe whole, then the reader takes one byte and
    // quits. Nothing was lost on the way, so the run succeeds, as any program's would.
    const auto input = makeInput();
    const auto out = file ("out.wav");
    juce::ChildProcess shell;
    ASSERT_TRUE (shell.start (juce::StringArray { "bash", "-c", "\"$0\" \"$1\" -o \"$2\" | head -c1; echo \" status ${PIPESTATUS[0]}\"",
                                                  LUMBRA_RENDER_PATH, input.getFullPathName(), out.getFullPathName() }));
    const auto printed = shell.readAllProcessOutput();
    ASSERT_TRUE (shell.waitForProcessToFinish (60000));

    EXPECT_EQ (printed, "i status 0\n");
    EXPECT_EQ (readAudio (out).getNumSamples(), 22050);
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "in.wav", "out.wav" }));
}

TEST_F (RenderOutputs, FoldersMadeForAFailedRunAreRemovedAgain)
{
    const auto silent = juce::File (LUMBRA_TEST_DATA_DIR).getChildFile ("render-inputs/empty-data.wav"); // fails: holds no audio
    const auto input = makeInput ("in.wav", 2, 6.0);
    ASSERT_TRUE (file ("kept").createDirectory());
    ASSERT_TRUE (file ("kept/mine.txt").replaceWithText ("the user's"));

    struct Case
    {
        const char* what;
        juce::StringArray args;
        int signal; // 0: the run fails by itself
    };

    const auto path = [this] (const char* name) { return file (name).getFullPathName(); };
    const Case cases[] {
        { "a failed render", { silent.getFullPathName(), "-o", path ("o.wav"), "--plot", path ("p/deep/p.png"), "--report", "json",
                               path ("r/r.json"), "--snapshot", path ("s/s.png") }, 0 },
        { "a refused pair of outputs", { input.getFullPathName(), "-o", path ("o.wav"), "--plot", path ("p/p.png"), "--report",
                                         "json", path ("p/p.png") }, 0 },
        { "a new folder beside the user's", { silent.getFullPathName(), "-o", path ("o.wav"), "--plot", path ("kept/new/p.png") }, 0 },
        { "a batch whose every input fails", { silent.getFullPathName(), silent.getSiblingFile ("no-data-chunk.wav").getFullPathName(), "--out-dir",
                                               path ("out/deep") }, 0 },
        { "an interrupted render", { input.getFullPathName(), "--block", "16", "-o", path ("o.wav"), "--plot", path ("p/deep/p.png"),
                                     "--report", "json", path ("r/r.json") }, SIGINT },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BackgroundRender render (c.args);

        if (c.signal != 0)
        {
            for (int i = 0; i < 2000 && ! file ("r").isDirectory() && ! render.hasEnded(); ++i)
                juce::Thread::sleep (5);

            juce::Thread::sleep (100);
            ASSERT_EQ (::kill (render.pid, c.signal), 0);
        }

        const auto end = render.wait();

        EXPECT_TRUE (c.signal != 0 ? end.signal == c.signal : end.exitCode == 1) << end.output;
        EXPECT_EQ (namesInFolder(), juce::StringArray ({ "in.wav", "kept" }));
        EXPECT_EQ (file ("kept").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}
