// lumbra-render's paths: names reach the file system byte for byte or are refused, files are told
// apart as files rather than by spelling, and a file the user may not write is left alone.

#include "support/RenderTool.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <sys/stat.h>

using namespace testing_support;

namespace
{
class RenderPaths : public RenderFolderTest
{
protected:
    /** The names in the test's folder as raw bytes: a name that is not valid UTF-8 stays as it is. */
    std::set<std::string> rawNames (const std::string& folderPath = {}) const
    {
        std::set<std::string> names;

        if (auto* folder = ::opendir (folderPath.empty() ? dir.getFullPathName().toRawUTF8() : folderPath.c_str()))
        {
            while (auto* entry = ::readdir (folder))
                if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                    names.insert (entry->d_name);

            ::closedir (folder);
        }

        return names;
    }

    std::string path (const std::string& name) const { return dir.getFullPathName().toStdString() + "/" + name; }

    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return data;
    }
};

BackgroundRender::End renderBytes (const std::vector<std::string>& args, const std::string& workingFolder = {})
{
    BackgroundRender render (args, -1, {}, workingFolder);
    return render.wait();
}
} // namespace

TEST_F (RenderPaths, NamesThatAreNotValidUtf8AreRefusedBeforeAnythingIsWritten)
{
    const auto input = makeInput();
    const auto take = file ("take01.wav"), mix = file ("mix");
    ASSERT_TRUE (take.replaceWithText ("the user's take"));
    ASSERT_TRUE (mix.replaceWithText ("the user's mix"));

    // An input of its own whose name holds a Latin-1 byte, as an older system writes "café".
    const auto latin1 = path ("caf\xe9.wav");
    ASSERT_EQ (::rename (makeInput ("cafe.wav").getFullPathName().toRawUTF8(), latin1.c_str()), 0);
    ASSERT_EQ (::mkdir (path ("odd\xff").c_str(), 0777), 0);

    const auto before = rawNames();
    const auto in = input.getFullPathName().toStdString();

    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::string workingFolder, shown;
    };

    const Case cases[] {
        { "a stray byte read as a digit", { in, "-o", path ("take\xb0" "1.wav") }, {}, "take\\xB01.wav" },
        { "a lone continuation byte", { in, "-o", path ("mix\x80.wav") }, {}, "mix\\x80.wav" },
        { "a Latin-1 input", { latin1 }, {}, "caf\\xE9.wav" },
        { "an overlong encoding of a slash", { in, "-o", path ("a\xc0\xaf" "b.wav") }, {}, "a\\xC0\\xAFb.wav" },
        { "an encoded surrogate", { in, "-o", path ("s\xed\xa0\x80.wav") }, {}, "s\\xED\\xA0\\x80.wav" },
        { "a state to save", { in, "-o", path ("fine.wav"), "--save-state", path ("s\xb0.state") }, {}, "s\\xB0.state" },
        { "an output folder", { in, "--out-dir", path ("out\xb0") }, {}, "out\\xB0" },
        { "a report", { in, "-o", path ("fine.wav"), "--report", "json", path ("r\xe9.json") }, {}, "r\\xE9.json" },
        { "a relative name in a folder whose name is not UTF-8", { in, "-o", "out.wav" }, path ("odd\xff"), "odd\\xFF" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = renderBytes (c.args, c.workingFolder);

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("not valid UTF-8")) << run.output;
        EXPECT_TRUE (run.output.contains (c.shown)) << run.output;
        EXPECT_EQ (rawNames(), before);
        EXPECT_EQ (take.loadFileAsString(), "the user's take");
        EXPECT_EQ (mix.loadFileAsString(), "the user's mix");
        EXPECT_TRUE (rawNames (path ("odd\xff")).empty());
    }
}

TEST_F (RenderPaths, NamesReachedThroughLinksAreCheckedLikeTypedOnes)
{
    // A link's target and a folder's resolved name are bytes from the file system, not typed by
    // anyone: read as the framework's text, 0xB0 is "0", and 0xAE and 0xAF are "." and "/".
    const auto input = makeInput();
    const auto in = input.getFullPathName().toStdString();
    ASSERT_TRUE (file ("0.wav").replaceWithText ("keep"));
    ASSERT_TRUE (file ("victim.wav").replaceWithText ("the victim"));
    ASSERT_EQ (::mkdir (path ("sub").c_str(), 0777), 0);
    ASSERT_EQ (::mkdir (path ("0").c_str(), 0777), 0);
    ASSERT_EQ (::mkdir (path ("\xb0").c_str(), 0777), 0);
    ASSERT_EQ (::symlink ("\xb0.wav", path ("out.wav").c_str()), 0);
    ASSERT_EQ (::symlink ("\xae\xae\xafvictim.wav", path ("sub/up.wav").c_str()), 0);
    ASSERT_EQ (::symlink ("\xb0", path ("L").c_str()), 0);
    ASSERT_EQ (::symlink ("../out.wav", path ("sub/twice.wav").c_str()), 0); // a link to the first link

    const auto before = rawNames();

    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::string shown;
    };

    const Case cases[] {
        { "a link to a stray byte", { in, "-o", path ("out.wav") }, "\\xB0.wav" },
        { "a link that climbs out of its folder", { in, "-o", path ("sub/up.wav") }, "\\xAE\\xAE\\xAFvictim.wav" },
        { "a link to a link", { in, "-o", path ("sub/twice.wav") }, "\\xB0.wav" },
        { "an output in a linked folder", { in, "-o", path ("L/out.wav") }, "\\xB0/out.wav" },
        { "an output folder that is a link", { in, "--out-dir", path ("L") }, "\\xB0/in-lumbra.wav" },
        { "a state saved through a link", { in, "-o", path ("fine.wav"), "--save-state", path ("out.wav") }, "\\xB0.wav" },
        { "a picture in a linked folder", { in, "-o", path ("fine.wav"), "--plot", path ("L/new/p.png") }, "\\xB0/new/p.png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = renderBytes (c.args);

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("not valid UTF-8")) << run.output;
        EXPECT_TRUE (run.output.contains (c.shown)) << run.output;
        EXPECT_EQ (rawNames(), before);
        EXPECT_EQ (file ("0.wav").loadFileAsString(), "keep");
        EXPECT_EQ (file ("victim.wav").loadFileAsString(), "the victim");
        EXPECT_TRUE (rawNames (path ("0")).empty());
        EXPECT_TRUE (rawNames (path ("\xb0")).empty());
    }
}

TEST_F (RenderPaths, NamesInAnyScriptReachTheFileSystemByteForByte)
{
    const auto input = makeInput ("caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb8.wav");
    const auto run = renderBytes ({ input.getFullPathName().toStdString(), "-q", "--save-state", path ("\xe7\x8a\xb6\xe6\x85\x8b.state") });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (rawNames(), (std::set<std::string> { "caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb8.wav",
                                                     "caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x8e\xb8-lumbra.wav",
                                                     "\xe7\x8a\xb6\xe6\x85\x8b.state" }));
}

TEST_F (RenderPaths, NoRenderReplacesAnInputOrTheStateItReadsByAnyName)
{
    ASSERT_TRUE (file ("a").createDirectory());
    ASSERT_TRUE (file ("b").createDirectory());
    ASSERT_TRUE (file ("c").createDirectory());
    ASSERT_EQ (::symlink ("c", path ("c-link").c_str()), 0);

    const auto ax = makeInput ("a/x.wav"), by = makeInput ("b/y.wav"), cx = makeInput ("c/x.wav");
    const auto rendered = makeInput ("c/x-lumbra.wav", 1, 0.2); // an earlier render, now an input
    const auto state = file ("s.state");
    ASSERT_EQ (runRender ({ ax.getFullPathName(), "-q", "-o", file ("first.wav").getFullPathName(), "--save-state",
                            state.getFullPathName() })
                   .exitCode,
               0);
    ASSERT_TRUE (file ("first.wav").deleteFile());

    // Every file as it was before any of the cases ran.
    std::vector<std::pair<juce::File, juce::MemoryBlock>> files;

    for (const auto& f : { ax, by, cx, rendered, state })
        files.emplace_back (f, bytesOf (f));

    const auto a = ax.getFullPathName(), b = by.getFullPathName(), s = state.getFullPathName();
    const auto viaLink = file ("c-link").getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* mentions;
    };

    const Case cases[] {
        { "a batch's report over the state", { a, b, "--state", s, "--report", "json", s }, "report path is the --state path" },
        { "a batch's output over the state", { a, b, "--state", file ("a/x-lumbra.wav").getFullPathName() }, "would replace the --state file" },
        { "a batch's report over the state by another name", { a, b, "--state", s, "--report", "json", file ("a/../s.state").getFullPathName() }, "report path is the --state path" },
        { "a batch's output over an input through a linked folder", { cx.getFullPathName(), viaLink + "/x-lumbra.wav" }, "would replace the input" },
        { "one input twice through a linked folder", { cx.getFullPathName(), viaLink + "/x.wav" }, "would both write" },
        { "a single output over the state through a linked folder", { a, "--state", file ("c/x-lumbra.wav").getFullPathName(), "-o", viaLink + "/x-lumbra.wav" }, "output path is the --state path" },
        { "a single report over the input through a linked folder", { cx.getFullPathName(), "-o", file ("o.wav").getFullPathName(), "--report", "json", viaLink + "/x.wav" }, "report path is the input path" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runRender (c.args);

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;

        for (const auto& [f, bytes] : files)
            EXPECT_TRUE (bytesOf (f) == bytes) << f.getFullPathName();

        EXPECT_FALSE (file ("o.wav").exists());
        EXPECT_FALSE (file ("b/y-lumbra.wav").exists());
    }
}

TEST_F (RenderPaths, AFileNobodyMayWriteIsNotReplaced)
{
    // Root may write any file, so for root the rule is the file's own mode: no write bit for
    // anyone, as a user marks a file to keep. An ordinary user is also refused a file only root or
    // another user may write, which only a run as that user can show.
    const auto input = makeInput().getFullPathName();

    struct Case
    {
        const char* what;
        const char* flag;
        const char* name;
        mode_t mode;
    };

    const Case cases[] {
        { "audio over a read-only file", "-o", "kept.wav", 0444 },
        { "audio over a file with no permissions at all", "-o", "kept.wav", 0000 },
        { "a state over a read-only file", "--save-state", "kept.state", 0400 },
        { "a report over a read-only file", "--report", "kept.json", 0440 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto kept = file (c.name);
        ASSERT_TRUE (kept.replaceWithText ("keep me"));
        ASSERT_EQ (::chmod (kept.getFullPathName().toRawUTF8(), c.mode), 0);

        juce::StringArray args { input, "-q", c.flag };

        if (juce::String (c.flag) == "--report")
            args.add ("json");

        args.add (kept.getFullPathName());

        if (juce::String (c.flag) != "-o")
            args.addArray ({ "-o", file ("plain.wav").getFullPathName() });

        const auto run = runRender (args);

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains ("is read-only")) << run.output;
        ::chmod (kept.getFullPathName().toRawUTF8(), 0644);
        EXPECT_EQ (kept.loadFileAsString(), "keep me");
        EXPECT_FALSE (file ("plain.wav").exists());
        EXPECT_EQ (namesInFolder(), juce::StringArray ({ "in.wav", c.name }));
        ASSERT_TRUE (kept.deleteFile());
    }

    // through a link, the file it points to is what counts
    const auto target = file ("target.wav");
    ASSERT_TRUE (target.replaceWithText ("keep me"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::symlink ("target.wav", path ("link.wav").c_str()), 0);
    EXPECT_EQ (runRender ({ input, "-q", "-o", file ("link.wav").getFullPathName() }).exitCode, 1);
    EXPECT_EQ (target.loadFileAsString(), "keep me");
}

TEST_F (RenderPaths, AFileOnlyOthersMayWriteIsNotReplacedForAnOrdinaryUser)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, who may write a file others own: run as an ordinary user to check this";

    // Writable by its group but not by its owner: for the owner the owner's bits are the ones that
    // count, so the system would not let this user open it for writing.
    const auto kept = file ("kept.wav");
    ASSERT_TRUE (kept.replaceWithText ("keep me"));
    ASSERT_EQ (::chmod (kept.getFullPathName().toRawUTF8(), 0464), 0);

    const auto run = runRender ({ makeInput().getFullPathName(), "-q", "-o", kept.getFullPathName() });

    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("is read-only")) << run.output;
    ::chmod (kept.getFullPathName().toRawUTF8(), 0644);
    EXPECT_EQ (kept.loadFileAsString(), "keep me");
}

TEST_F (RenderPaths, LongNamesWorkOrAreRefusedBeforeRendering)
{
    const auto input = makeInput().getFullPathName().toStdString();

    // 179 ASCII bytes and then two-byte characters: the 180th byte is the first half of one.
    std::string longName (179, 'n');

    for (int i = 0; i < 20; ++i)
        longName += "\xc3\xa9";

    longName += ".wav";
    ASSERT_LT (longName.size(), 255u);

    auto run = renderBytes ({ input, "-q", "-o", path (longName) });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (rawNames(), (std::set<std::string> { "in.wav", longName }));
    EXPECT_EQ (readAudio (juce::File (path (longName))).getNumSamples(), 22050);

    // over the file system's limit: refused before any rendering, so at once and with nothing left
    const std::string tooLong (300, 'x');
    const auto started = juce::Time::getMillisecondCounterHiRes();
    run = renderBytes ({ input, "-q", "-o", path (tooLong + ".wav") });

    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("name is longer than the file system allows")) << run.output;
    EXPECT_EQ (rawNames(), (std::set<std::string> { "in.wav", longName }));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);
}
