// MV Lumbra installed the three ways a user installs it (cmake --install, scripts/install.sh, the
// Debian package), each into a scratch folder of this test's own, then loaded from there as hosts
// load it: the LV2 through lilv's tools and JUCE's LV2 host, the VST3 through JUCE's VST3 host.

#include "HostFixture.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>

using hosting::Format;
using lumbra::factoryPresets;

namespace
{
struct Run
{
    int exitCode;
    juce::String output; // stdout and stderr
};

/** Runs a program with extra environment variables (NAME=value) and waits for it. */
Run run (const juce::StringArray& command, const juce::StringArray& environment = {})
{
    juce::StringArray args { "env" };
    args.addArray (environment);
    args.addArray (command);

    juce::ChildProcess process;

    if (! process.start (args))
        return { -1, "could not start: " + command.joinIntoString (" ") };

    const auto output = process.readAllProcessOutput();

    // The exit code is only known once the process has been reaped, not when its output ends.
    if (! process.waitForProcessToFinish (240000))
    {
        process.kill();
        return { -1, output + "\n(timed out)" };
    }

    return { (int) process.getExitCode(), output };
}

juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** A fresh folder inside the test's own throwaway home. */
juce::File scratchFolder (const juce::String& name)
{
    auto folder = home().getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** The VST3 bundle's architecture folder, as the build named it (x86_64-linux here). */
juce::String vst3Architecture()
{
    const auto contents = juce::File (LUMBRA_VST3_PATH).getChildFile ("Contents");
    const auto folders = contents.findChildFiles (juce::File::findDirectories, false);
    return folders.size() == 1 ? folders[0].getFileName() : juce::String ("(not one architecture folder)");
}

/** Everything an install puts under its prefix, relative to it, sorted. */
juce::StringArray expectedFiles()
{
    juce::StringArray files { "bin/lumbra-render",
                              "bin/mv-lumbra",
                              "lib/clap/Morvane Audio/MV Lumbra.clap",
                              "lib/lv2/MV Lumbra.lv2/dsp.ttl",
                              "lib/lv2/MV Lumbra.lv2/libMV Lumbra.so",
                              "lib/lv2/MV Lumbra.lv2/manifest.ttl",
                              "lib/lv2/MV Lumbra.lv2/presets.ttl",
                              "lib/lv2/MV Lumbra.lv2/ui.ttl",
                              "lib/vst3/MV Lumbra.vst3/Contents/" + vst3Architecture() + "/MV Lumbra.so",
                              "share/applications/mv-lumbra.desktop",
                              "share/doc/mv-lumbra/changelog.gz",
                              "share/doc/mv-lumbra/copyright",
                              "share/icons/hicolor/256x256/apps/mv-lumbra.png",
                              "share/man/man1/lumbra-render.1.gz",
                              "share/man/man1/mv-lumbra.1.gz" };

    for (const auto& preset : factoryPresets())
        files.add ("share/vst3/presets/Morvane Audio/MV Lumbra/" + preset.name + ".vstpreset");

    files.sort (false);
    return files;
}

/** Every file (or link) under a folder, relative to it, sorted. */
juce::StringArray filesUnder (const juce::File& root)
{
    juce::StringArray files;

    for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        files.add (file.getRelativePathFrom (root));

    files.sort (false);
    return files;
}

/** One item a line, for comparisons that print readably when they fail. */
std::string lines (const juce::StringArray& items)
{
    return items.joinIntoString ("\n").toStdString();
}

/** Every file and folder under a folder, each file with its size and a hash of its bytes: a tree
    left as it was gives the same text. */
std::string treeWithContents (const juce::File& root)
{
    juce::StringArray items;

    for (const auto& relative : filesUnder (root))
    {
        juce::MemoryBlock bytes;
        root.getChildFile (relative).loadFileAsData (bytes);
        juce::uint64 hash = 14695981039346656037ull; // FNV-1a

        for (size_t i = 0; i < bytes.getSize(); ++i)
            hash = (hash ^ (juce::uint8) bytes[i]) * 1099511628211ull;

        items.add (relative + " " + juce::String ((juce::int64) bytes.getSize()) + " " + juce::String::toHexString ((juce::int64) hash));
    }

    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
        items.add (folder.getRelativePathFrom (root) + "/");

    items.sort (false);
    return lines (items);
}

/** JUCE's LV2 host looks in ~/.lv2 (and the system's folders): make it hold only this bundle. */
void offerOnlyThisLv2Bundle (const juce::File& bundle)
{
    const auto lv2 = home().getChildFile (".lv2");
    ASSERT_TRUE (lv2.deleteRecursively());
    ASSERT_TRUE (lv2.createDirectory());
    ASSERT_TRUE (bundle.createSymbolicLink (lv2.getChildFile (bundle.getFileName()), true));
}

/** Loads both formats through JUCE's hosts, the VST3 from its bundle and the LV2 by its URI, and
    runs a bass tone through each: it comes out finite and audible, and the LV2 offers the nine
    factory presets as its programs. */
void expectJuceHostsLoad (const juce::File& vst3Bundle)
{
    // JUCE's LV2 host always reads the system's LV2 folders beside ~/.lv2 (it has no LV2_PATH), and
    // of two bundles of the same plug-in and version it mixes the descriptions: with MV Lumbra
    // installed for the whole machine, the LV2 loaded might not be the one under test. lilv's tools
    // (expectLilvFinds) look only where they are told and still run; the VST3 loads by its path.
    juce::StringArray shadowing;

    for (const auto* system : { "/usr/lib/lv2/MV Lumbra.lv2", "/usr/local/lib/lv2/MV Lumbra.lv2", "/usr/lib64/lv2/MV Lumbra.lv2" })
        if (juce::File (system).exists())
            shadowing.add (system);

    for (auto format : { Format::vst3, Format::lv2 })
    {
        SCOPED_TRACE (hosting::name (format));

        if (format == Format::lv2 && ! shadowing.isEmpty())
        {
            GTEST_SKIP() << "the LV2 through JUCE's host is not checked here: MV Lumbra is installed for the whole machine ("
                         << shadowing.joinIntoString (", ")
                         << ") and JUCE's LV2 host cannot be kept from reading it; everything else of this test ran";
        }

        auto plugin = hosting::loadFrom (format, format == Format::vst3 ? vst3Bundle.getFullPathName() : juce::String (LUMBRA_LV2_URI));
        ASSERT_NE (plugin, nullptr);
        EXPECT_EQ (plugin->getName(), "MV Lumbra");
        EXPECT_EQ (plugin->getParameters().size(), format == Format::vst3 ? 17 : 18);

        if (format == Format::lv2)
        {
            juce::StringArray programs;

            for (int i = 0; i < plugin->getNumPrograms(); ++i)
                programs.add (plugin->getProgramName (i));

            programs.sort (false);
            juce::StringArray names;

            for (const auto& preset : factoryPresets())
                names.add (preset.name);

            names.sort (false);
            EXPECT_EQ (lines (programs), lines (names));
        }

        constexpr int block = 512;
        plugin->prepareToPlay (48000.0, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        float loudest = 0.0f;
        bool finite = true;

        // Past the linear-phase crossover's latency, the tone is through.
        for (int b = 0; b < 40; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * (b * block + i) / 48000.0));

            plugin->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
                    loudest = std::max (loudest, std::abs (buffer.getSample (ch, i)));
                }
        }

        EXPECT_TRUE (finite);
        EXPECT_GT (loudest, 0.1f);
    }
}

/** lilv's tools find the LV2 in a folder given as LV2_PATH, in its bundle there, with the nine presets. */
void expectLilvFinds (const juce::File& lv2Folder)
{
    const auto environment = juce::StringArray { "LV2_PATH=" + lv2Folder.getFullPathName() };

    const auto listed = run ({ "lv2ls" }, environment);
    EXPECT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_TRUE (juce::StringArray::fromLines (listed.output).contains (LUMBRA_LV2_URI)) << listed.output;

    const auto info = run ({ "lv2info", LUMBRA_LV2_URI }, environment);
    EXPECT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains ("file://" + lv2Folder.getFullPathName() + "/MV%20Lumbra.lv2/")) << info.output;

    // The maintainer's address is a mailto: IRI, not a path inside the bundle.
    const auto email = info.output.fromFirstOccurrenceOf ("Author Email:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
    EXPECT_EQ (email, "mailto:support@morvane-audio.com") << info.output;

    const auto presets = juce::StringArray::fromLines (info.output.fromFirstOccurrenceOf ("Presets:", false, false)
                                                           .fromFirstOccurrenceOf ("\n", false, false)
                                                           .upToFirstOccurrenceOf ("\tPort 0:", false, false));
    juce::StringArray labels;

    for (const auto& line : presets)
        if (line.isNotEmpty())
            labels.add (line.trim());

    labels.sort (false);
    juce::StringArray names;

    for (const auto& preset : factoryPresets())
        names.add (preset.name);

    names.sort (false);
    EXPECT_EQ (lines (labels), lines (names)) << info.output;
}

/** The installed renderer runs and names its version; its man page is there and readable. */
void expectRendererRuns (const juce::File& root)
{
    const auto version = run ({ root.getChildFile ("bin/lumbra-render").getFullPathName(), "--version" });
    EXPECT_EQ (version.exitCode, 0) << version.output;
    EXPECT_EQ (version.output.trim(), "lumbra-render (MV Lumbra) " LUMBRA_VERSION);

    for (const auto* page : { "share/man/man1/lumbra-render.1.gz", "share/man/man1/mv-lumbra.1.gz" })
    {
        const auto text = run ({ "gzip", "-dc", root.getChildFile (page).getFullPathName() });
        EXPECT_EQ (text.exitCode, 0) << page;
        EXPECT_TRUE (text.output.contains (".SH NAME")) << page << "\n" << text.output;
    }

    const auto help = run ({ "gzip", "-dc", root.getChildFile ("share/man/man1/lumbra-render.1.gz").getFullPathName() });
    EXPECT_TRUE (help.output.contains ("\\-\\-list\\-presets")) << help.output;

    // help2man makes a SYNOPSIS of the usage line alone; the description is a section of its own.
    const auto synopsis = help.output.fromFirstOccurrenceOf (".SH SYNOPSIS\n", false, false).upToFirstOccurrenceOf (".SH", false, false);
    EXPECT_TRUE (synopsis.contains ("lumbra-render")) << help.output;
    EXPECT_TRUE (synopsis.contains ("INPUT")) << help.output;
    EXPECT_FALSE (synopsis.contains ("Renders")) << help.output;
    EXPECT_TRUE (help.output.fromFirstOccurrenceOf (".SH DESCRIPTION", false, false).contains ("Renders INPUT")) << help.output;

    // The Standalone's page names the window-size file where a Linux user looks, and JACK.
    const auto standalone = run ({ "gzip", "-dc", root.getChildFile ("share/man/man1/mv-lumbra.1.gz").getFullPathName() });
    const auto files = standalone.output.fromFirstOccurrenceOf (".SH FILES", false, false);
    EXPECT_TRUE (files.contains ("$XDG_CONFIG_HOME/Morvane Audio/window\\-size.txt")
                 || files.contains ("$XDG_CONFIG_HOME/Morvane Audio/window-size.txt")) << standalone.output;
    EXPECT_TRUE (standalone.output.contains ("JACK")) << standalone.output;
}

/** Where the user install puts a file the system install puts at `relative` under its prefix. */
juce::File inHome (const juce::String& relative)
{
    struct Place
    {
        const char* systemFolder;
        const char* homeFolder;
    };

    // The longer system folder first: share/vst3/presets is under share.
    const Place places[] { { "lib/clap/", ".clap/" }, { "lib/lv2/", ".lv2/" }, { "lib/vst3/", ".vst3/" }, { "share/vst3/presets/", ".vst3/presets/" },
                           { "bin/", ".local/bin/" }, { "share/", ".local/share/" } };

    for (const auto& place : places)
        if (relative.startsWith (place.systemFolder))
            return home().getChildFile (place.homeFolder + relative.fromFirstOccurrenceOf (place.systemFolder, false, false));

    ADD_FAILURE() << "no place in the home for " << relative;
    return {};
}
} // namespace

TEST (Installed, CmakeInstallPutsEveryFileWhereHostsLookAndTheyLoadFromThere)
{
    const auto scratch = scratchFolder ("cmake-install");
    const auto prefix = scratch.getChildFile ("prefix"), destdir = scratch.getChildFile ("destdir");

    struct Case
    {
        const char* what;
        juce::StringArray arguments, environment;
        juce::File root; // where the prefix's tree lands
    };

    const Case cases[] {
        { "--prefix honoured", { "--prefix", prefix.getFullPathName() }, {}, prefix },
        { "default prefix /usr/local, staged in DESTDIR", {}, { "DESTDIR=" + destdir.getFullPathName() }, destdir.getChildFile ("usr/local") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto command = juce::StringArray { "cmake", "--install", LUMBRA_BUILD_DIR, "--config", LUMBRA_CONFIG };
        command.addArray (c.arguments);
        const auto installed = run (command, c.environment);
        ASSERT_EQ (installed.exitCode, 0) << installed.output;

        // Exactly these: no tests, benchmarks, helper tools or static libraries.
        EXPECT_EQ (lines (filesUnder (c.root)), lines (expectedFiles()));
    }

    // Nothing lands outside the prefix.
    EXPECT_EQ (filesUnder (destdir).size(), expectedFiles().size());

    // The system menu entry starts the program on the PATH.
    EXPECT_TRUE (prefix.getChildFile ("share/applications/mv-lumbra.desktop").loadFileAsString().contains ("\nExec=mv-lumbra\n"));

    expectLilvFinds (prefix.getChildFile ("lib/lv2"));
    offerOnlyThisLv2Bundle (prefix.getChildFile ("lib/lv2/MV Lumbra.lv2"));
    expectJuceHostsLoad (prefix.getChildFile ("lib/vst3/MV Lumbra.vst3"));
    expectRendererRuns (prefix);
}

TEST (Installed, UserScriptInstallsIntoHomeAndUninstallLeavesOnlyTheUsersOwnFiles)
{
    // The user's own things before the install: another plug-in, presets, a program; one of the
    // presets has a factory preset's name.
    const auto& clashing = factoryPresets().front();
    const auto presetFolder = home().getChildFile (".vst3/presets/Morvane Audio/MV Lumbra");
    const auto usersOwn = presetFolder.getChildFile (clashing.name + ".vstpreset");
    ASSERT_TRUE (home().getChildFile (".lv2").deleteRecursively()); // the build's bundle, linked by the test run
    ASSERT_TRUE (home().getChildFile (".lv2/Other.lv2").createDirectory());
    ASSERT_TRUE (home().getChildFile (".lv2/Other.lv2/manifest.ttl").replaceWithText ("# another plug-in"));
    ASSERT_TRUE (presetFolder.createDirectory());
    ASSERT_TRUE (presetFolder.getChildFile ("Mine.vstpreset").replaceWithText ("mine"));
    ASSERT_TRUE (usersOwn.replaceWithText ("my own version"));
    ASSERT_TRUE (home().getChildFile (".local/bin").createDirectory());
    ASSERT_TRUE (home().getChildFile (".local/bin/mytool").replaceWithText ("#!/bin/sh\n"));

    // The test run's own files in the throwaway home are not the user's, but must survive too.
    const auto before = treeWithContents (home());

    const auto script = [] (const juce::StringArray& arguments, const juce::String& buildDir = LUMBRA_BUILD_DIR)
    {
        auto command = juce::StringArray { "bash", LUMBRA_INSTALL_SCRIPT };
        command.addArray (arguments);
        return run (command, { "HOME=" + home().getFullPathName(), "BUILD_DIR=" + buildDir, "CONFIG=" LUMBRA_CONFIG });
    };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first install" : "second install");
        const auto installed = script ({});
        ASSERT_EQ (installed.exitCode, 0) << installed.output;
        EXPECT_TRUE (installed.output.contains ("kept your own " + usersOwn.getFullPathName())) << installed.output;

        for (const auto& relative : expectedFiles())
        {
            const auto file = inHome (relative);

            if (file == usersOwn)
                EXPECT_EQ (file.loadFileAsString(), "my own version");
            else
                EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        }

        EXPECT_EQ (presetFolder.getChildFile ("Mine.vstpreset").loadFileAsString(), "mine");
    }

    // The menu entry names the program by its full path, which need not be on a desktop's PATH.
    EXPECT_TRUE (home().getChildFile (".local/share/applications/mv-lumbra.desktop").loadFileAsString()
                     .contains ("\nExec=\"" + home().getFullPathName() + "/.local/bin/mv-lumbra\"\n"));

    expectLilvFinds (home().getChildFile (".lv2"));
    expectJuceHostsLoad (home().getChildFile (".vst3/MV Lumbra.vst3"));
    expectRendererRuns (home().getChildFile (".local"));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "first uninstall" : "second uninstall");
        const auto removed = script ({ "--uninstall" });
        EXPECT_EQ (removed.exitCode, 0) << removed.output;

        // Nothing of ours is left, not even an empty folder; everything else is as it was.
        EXPECT_EQ (treeWithContents (home()), before);
    }

    // Nothing built: a clear message, and nothing is installed.
    const auto emptyBuild = scratchFolder ("empty-build");
    const auto refused = script ({}, emptyBuild.getFullPathName());
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_TRUE (refused.output.contains ("build first")) << refused.output;
    emptyBuild.deleteRecursively();
    EXPECT_EQ (treeWithContents (home()), before);

    // An unknown option is refused before anything happens.
    const auto unknown = script ({ "--everything" });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_EQ (treeWithContents (home()), before);
}

TEST (Installed, DebianPackageHoldsTheSameFilesAndTheyLoadFromItsTree)
{
    const auto scratch = scratchFolder ("debian-package");
    const auto made = run ({ "cpack", "-G", "DEB", "--config", LUMBRA_BUILD_DIR "/CPackConfig.cmake", "-C", LUMBRA_CONFIG,
                             "-B", scratch.getFullPathName() });
    ASSERT_EQ (made.exitCode, 0) << made.output;

    const auto package = scratch.getChildFile ("mv-lumbra_" LUMBRA_VERSION "_amd64.deb");
    ASSERT_TRUE (package.existsAsFile()) << made.output;
    const auto path = package.getFullPathName();

    // The package's files are the install's, under /usr.
    const auto contents = run ({ "dpkg-deb", "-c", path });
    ASSERT_EQ (contents.exitCode, 0) << contents.output;
    juce::StringArray listed;

    for (const auto& line : juce::StringArray::fromLines (contents.output))
        if (line.startsWith ("-"))
            listed.add (line.fromFirstOccurrenceOf ("./usr/", false, false));

    listed.sort (false);
    EXPECT_EQ (lines (listed), lines (expectedFiles())) << contents.output;

    const auto field = [&path] (const char* name) { return run ({ "dpkg-deb", "-f", path, name }).output.trim(); };
    EXPECT_EQ (field ("Package"), "mv-lumbra");
    EXPECT_EQ (field ("Version"), LUMBRA_VERSION);
    EXPECT_EQ (field ("Architecture"), "amd64");
    EXPECT_TRUE (field ("Description").startsWith ("bass band processor plug-in")) << field ("Description");
    EXPECT_TRUE (field ("Recommends").contains ("libjack-jackd2-0")) << field ("Recommends");

    // Depends come from the binaries themselves: the C and C++ runtimes, the codecs, ALSA, FreeType
    // and loudness metering; X11, which the windows load at run time, is named by hand.
    const auto depends = field ("Depends");

    for (const auto* library : { "libc6 (>=", "libstdc++6 (>=", "libasound2 (>=", "libfreetype6 (>=", "libflac12 (>=",
                                 "libvorbisenc2 (>=", "libebur128-1 (>=", "libx11-6" })
        EXPECT_TRUE (depends.contains (library)) << library << " missing from: " << depends;

    // lintian finds nothing to warn about, let alone an error. A sanitizer build's package carries
    // the sanitizer's runtime and is never shipped: there only errors count.
    const auto lintian = run ({ "lintian", "--tag-display-limit", "0", path });
    juce::StringArray complaints;

    for (const auto& line : juce::StringArray::fromLines (lintian.output))
        if (line.startsWith ("E:") || (line.startsWith ("W:") && ! LUMBRA_SANITIZED))
            complaints.add (line);

    EXPECT_TRUE (complaints.isEmpty()) << lintian.output;

    // Unpacked into a scratch root, not installed: the same checks as for an install.
    const auto root = scratch.getChildFile ("root");
    const auto unpacked = run ({ "dpkg-deb", "-x", path, root.getFullPathName() });
    ASSERT_EQ (unpacked.exitCode, 0) << unpacked.output;
    const auto usr = root.getChildFile ("usr");
    EXPECT_EQ (filesUnder (root).size(), expectedFiles().size());
    EXPECT_EQ (lines (filesUnder (usr)), lines (expectedFiles()));

    expectLilvFinds (usr.getChildFile ("lib/lv2"));
    offerOnlyThisLv2Bundle (usr.getChildFile ("lib/lv2/MV Lumbra.lv2"));
    expectJuceHostsLoad (usr.getChildFile ("lib/vst3/MV Lumbra.vst3"));
    expectRendererRuns (usr);
}
