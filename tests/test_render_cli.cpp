// lumbra-render from the command line: the demo, settings and states, and every kind of bad input.

#include "mv/ScaledEditor.h"
#include "plugin/LumbraProcessor.h"
#include "presets/FactoryPresets.h"
#include "support/RenderTool.h"
#include "support/StateBlobs.h"

#include <gtest/gtest.h>

using testing_support::readAudio;
using testing_support::repeated;
using testing_support::runRender;

namespace
{
// An empty fixture: the temporary folder, its path in dir and the helpers come from
// RenderFolderTest, and the class only names the suite.
class RenderCli : public testing_support::RenderFolderTest
{
};
} // namespace

TEST_F (RenderCli, RendersTheBuiltInDemo)
{
    const auto out = file ("demo.wav");
    // Without an input path the tool renders its demo, so -o is all this run needs.
    const auto run = runRender ({ "-o", out.getFullPathName() });

    ASSERT_EQ (run.exitCode, 0) << run.output;
    double rate = 0;
    const auto audio = readAudio (out, &rate);
    EXPECT_EQ (rate, 48000.0);
    EXPECT_EQ (audio.getNumChannels(), 2);
    // 8 s at 48 kHz are 384000 samples. The tolerance of 48000 accepts 7 to 9 s, so the demo's
    // exact length is not pinned.
    EXPECT_NEAR (audio.getNumSamples(), 8 * 48000, 48000);

    // No --set touches the phase here, and the figure is the one phase=Linear reports in
    // SettingsAndStatesRoundTrip.
    EXPECT_TRUE (run.output.contains ("latency:        2047 samples")) << run.output;
    EXPECT_TRUE (run.output.contains ("peak in / out:  -3.0 dB")) << run.output;
    EXPECT_TRUE (run.output.contains (out.getFullPathName())) << run.output;
}

TEST_F (RenderCli, WritesTwentyFourBitByDefaultAndFloatOnRequest)
{
    const auto input = makeInput();

    for (const bool asFloat : { false, true })
    {
        const auto out = file (asFloat ? "float.wav" : "int.wav");
        juce::StringArray args { input.getFullPathName(), "-o", out.getFullPathName(), "-q" };

        if (asFloat)
            args.add ("--float");

        ASSERT_EQ (runRender (args).exitCode, 0);

        juce::WavAudioFormat wav;
        // release() gives the stream away: the reader owns it on success, and the true argument
        // has it deleted when no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
        // The reader is dereferenced below, so a null one has to end the test here.
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, asFloat ? 32u : 24u);
        EXPECT_EQ (reader->usesFloatingPointData, asFloat);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        // 22050 samples are 0.5 s at 44.1 kHz, the default input's length. The output keeps that
        // length and that rate in both sample formats.
        EXPECT_EQ (reader->lengthInSamples, 22050);
    }
}

TEST_F (RenderCli, SettingsAndStatesRoundTrip)
{
    const auto input = makeInput();
    const auto first = file ("first.state"), second = file ("second.state");

    // The values mix the accepted spellings: a unit joined to the number, a unit after a space, a
    // percent sign, and choices given by name. None of them may change what is stored.
    const auto run = runRender ({ input.getFullPathName(), "-o", file ("a.wav").getFullPathName(), "-q",
                                  "--set", "thr=-20.5dB", "--set", "below=120 Hz", "--set", "punch=35%",
                                  "--set", "phase=Zero Latency", "--set", "resmode=tight", "--save-state", first.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // the saved state is what a host would store: a fresh processor reads every value back
    juce::MemoryBlock state;
    ASSERT_TRUE (first.loadFileAsData (state));
    // A processor made in the test reads the file, so the check does not rest on the tool
    // understanding its own output.
    LumbraProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());

    // Raw values are in the parameter's own units, not 0 to 1. The threshold gets a small
    // tolerance for float rounding on its way through the state.
    EXPECT_NEAR (p.apvts.getRawParameterValue ("thr")->load(), -20.5f, 1e-4f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("below")->load(), 120.0f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("punch")->load(), 35.0f);
    // A choice reads back as its index, so "Zero Latency" and "tight" both appear as 1.
    EXPECT_EQ (p.apvts.getRawParameterValue ("phase")->load(), 1.0f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("resmode")->load(), 1.0f);

    // loading it again and saving gives the same bytes; a later --set overrides the state
    ASSERT_EQ (runRender ({ input.getFullPathName(), "-o", file ("b.wav").getFullPathName(), "-q",
                            "--state", first.getFullPathName(), "--save-state", second.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock again;
    ASSERT_TRUE (second.loadFileAsData (again));
    // The second run has no --set, so loading and saving must be lossless to the byte. A
    // difference would mean that a state drifts each time it is stored.
    EXPECT_EQ (again, state);

    // The saved state holds phase "Zero Latency", which alone would report 0 samples. Seeing 2047
    // below proves that --set is applied after --state.
    const auto reported = runRender ({ input.getFullPathName(), "-o", file ("c.wav").getFullPathName(),
                                       "--state", first.getFullPathName(), "--set", "phase=Linear" });
    ASSERT_EQ (reported.exitCode, 0);
    EXPECT_TRUE (reported.output.contains ("latency:        2047 samples")) << reported.output;
}

TEST_F (RenderCli, ZeroLatencyModeReportsNoLatency)
{
    const auto run = runRender ({ makeInput().getFullPathName(), "-o", file ("o.wav").getFullPathName(),
                                  "--set", "phase=Zero Latency" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("latency:        0 samples")) << run.output;
}

TEST_F (RenderCli, BadInputGivesOneLineErrorAndNoOutput)
{
    const auto input = makeInput();
    const auto notAudio = file ("notes.wav");
    notAudio.replaceWithText ("these are not samples");
    // This is a valid WAV of four channels, so its refusal has to come from the channel count and
    // not from reading the file.
    const auto quad = makeInput ("quad.wav", 4, 0.1);
    // With this file the folder holds four entries: the input, notes.wav, quad.wav and
    // foreign.state. The count at the end of the test depends on that number, so a further fixture
    // file must raise it.
    const auto foreignState = file ("foreign.state");
    foreignState.replaceWithText ("VC2!garbage");

    const auto out = file ("out.wav");
    const auto in = input.getFullPathName();
    const auto o = out.getFullPathName();

    // The text in what labels a failure, and mentions is a fragment the error must contain, so
    // wording around it may change freely.
    struct Case
    {
        const char* what;
        juce::StringArray args;
        const char* mentions;
    };

    // Each row spoils one thing in a command line. "nan" is worth its own row because common
    // number parsers accept it and comparisons with it are false, so a plain range check could let
    // it through. In the row where the output is the input, out.wav is never named, so it is the
    // check that the input still exists that matters there.
    const Case cases[] {
        { "missing input", { file ("nowhere.wav").getFullPathName(), "-o", o }, "not found" },
        { "a folder as input", { dir.getFullPathName(), "-o", o }, "not found" },
        { "not an audio file", { notAudio.getFullPathName(), "-o", o }, "unsupported or damaged" },
        { "four channels", { quad.getFullPathName(), "-o", o }, "channel count 4" },
        { "unknown parameter", { in, "-o", o, "--set", "threshold=-3" }, "unknown parameter \"threshold\"" },
        { "missing equals", { in, "-o", o, "--set", "thr" }, "ID=VALUE" },
        { "malformed number", { in, "-o", o, "--set", "thr=-3x" }, "malformed value" },
        { "wrong unit", { in, "-o", o, "--set", "below=120dB" }, "malformed value" },
        { "empty value", { in, "-o", o, "--set", "out=" }, "malformed value" },
        { "not a number", { in, "-o", o, "--set", "out=nan" }, "malformed value" },
        { "out of range", { in, "-o", o, "--set", "thr=6" }, "out of range" },
        { "below the range", { in, "-o", o, "--set", "below=29" }, "out of range" },
        { "unknown choice", { in, "-o", o, "--set", "phase=Fast" }, "unknown choice \"Fast\"" },
        { "bad block size", { in, "-o", o, "--block", "0" }, "block size" },
        { "unknown option", { in, "-o", o, "--turbo" }, "unknown option" },
        { "missing state file", { in, "-o", o, "--state", file ("none.state").getFullPathName() }, "cannot read state" },
        { "foreign state file", { in, "-o", o, "--state", foreignState.getFullPathName() }, "no MV Lumbra state" },
        { "unwritable output", { in, "-o", file ("no/such/folder/out.wav").getFullPathName() }, "cannot write output" },
        { "output is a folder", { in, "-o", dir.getFullPathName() }, "cannot write output" },
        { "output is the input", { in, "-o", in }, "output path is the input path" },
        { "a blank preset name", { in, "-o", o, "--preset", "  " }, "--preset needs a preset's name" },
        { "a plot that is no PNG", { in, "-o", o, "--plot", file ("p.jpg").getFullPathName() }, "give a name ending in .png" },
        { "a plot without an extension", { in, "-o", o, "--plot", file ("plot").getFullPathName() }, "give a name ending in .png" },
        { "on for a choice that is no switch", { in, "-o", o, "--set", "phase=on" }, "unknown choice \"on\" for phase" },
        { "a switch word of another kind", { in, "-o", o, "--set", "solo=yes" }, "or on/off, true/false, 1/0" },
        { "minutes are not a time", { in, "-o", o, "--at", "2m", "out=-3" }, "milliseconds (250ms)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runRender (c.args);

        EXPECT_NE (run.exitCode, 0);
        // The prefix shows that the tool itself reported the problem, rather than a library or the
        // shell.
        EXPECT_TRUE (run.output.startsWith ("lumbra-render: ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        // indexOfChar gives -1 when nothing is found, so after trimming the closing newline the
        // message must be a single line.
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (out.exists());
        EXPECT_TRUE (input.existsAsFile()); // the input is never overwritten
    }

    // an empty word, which the framework's child process would drop, passed as it is
    const auto empty = testing_support::BackgroundRender (std::vector<std::string> { in.toStdString(), "-o", o.toStdString(), "--preset", "" })
                           .wait();
    // An empty name must fail like the blank one in the table, not be taken as if no preset had
    // been asked for.
    EXPECT_EQ (empty.exitCode, 1);
    EXPECT_TRUE (empty.output.contains ("--preset needs a preset's name")) << empty.output;
    EXPECT_FALSE (out.exists());

    // nothing but the files we made is left in the folder (no temporary files either)
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
}

TEST_F (RenderCli, StateFilesFarBeyondAnyStateAreRefusedWithOneLine)
{
    // A state file is read whole only when it is a regular file no larger than a state can be, and
    // parsed only when its text could be a state: a device or a pipe would feed it without end, a
    // 100 MB file took 2.5 GB, and a deeply nested one crashed the renderer.
    const auto input = makeInput();
    const auto out = file ("out.wav");

    // Writes a state file into the test folder and returns its path for the command line. It uses
    // EXPECT_TRUE because the ASSERT macros return without a value, which a lambda returning a
    // String does not allow.
    auto stateFile = [this] (const char* name, const juce::MemoryBlock& data)
    {
        const auto f = file (name);
        EXPECT_TRUE (f.replaceWithData (data.getData(), data.getSize()));
        return f.getFullPathName();
    };

    // 100 MB that take no room on disk: a valid start, then a hole.
    const auto huge = file ("huge.state");
    {
        const auto start = testing_support::wrappedState ("<MVLumbra><PARAM id=\"thr\" value=\"-3\"/></MVLumbra>");
        ASSERT_TRUE (huge.replaceWithData (start.getData(), start.getSize()));
        // Extending a file with truncate leaves a hole that reads as zeros. 100 * 1024 * 1024 is
        // 104857600, the size the error message has to quote.
        ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);
    }

    const auto fifo = file ("pipe.state");
    // Opening a pipe for reading normally blocks until a writer appears, so the file's type has to
    // be checked before such an open or the run would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* what;
        juce::String state;
        const char* mentions;
    };

    // The two nested files reach different limits. The deep one has 100000 * 3 bytes of "<a>", 21
    // for the outer tags and 9 from the wrapper, 300030 in all, and is refused by size. The other
    // comes to 15000 + 21 + 9 = 15030 bytes, below 64 KiB (65536), so it passes the size check and
    // must be stopped by the tag count.
    const Case cases[] {
        { "an endless device", "/dev/zero", "is not a regular file" },
        { "a pipe nobody writes", fifo.getFullPathName(), "is not a regular file" },
        { "a folder", dir.getFullPathName(), "is not a regular file" },
        { "100 MB", huge.getFullPathName(), "is 104857600 bytes, more than any state of this plug-in (at most 64 KiB)" },
        { "nested 100,000 deep", stateFile ("deep.state", testing_support::wrappedState ("<MVLumbra>" + repeated ("<a>", 100000) + "</MVLumbra>")),
          "is 300030 bytes" },
        { "nested 5,000 deep", stateFile ("deeper.state", testing_support::wrappedState ("<MVLumbra>" + repeated ("<a>", 5000) + "</MVLumbra>")),
          "holds more than 256 tags" },
        { "text that is not UTF-8", stateFile ("latin1.state", testing_support::wrappedState ("<MVLumbra><PARAM id=\"thr\" value=\"-3\xe0\"/></MVLumbra>")),
          "holds text that is not UTF-8" },
        { "a processing instruction inside", stateFile ("pi.state", testing_support::wrappedState ("<?xml version=\"1.0\"?><MVLumbra><?a?>x</MVLumbra>")),
          "holds a processing instruction" },
        { "a document type", stateFile ("doctype.state", testing_support::wrappedState ("<!DOCTYPE x [<!ENTITY a \"&a;\">]><MVLumbra/>")),
          "holds a declaration" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runRender ({ input.getFullPathName(), "-o", out.getFullPathName(), "--state", c.state });

        // The exact code matters: a renderer that crashed on one of these files must not pass as
        // one that refused it.
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.startsWith ("lumbra-render: state file ")) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
        EXPECT_FALSE (out.exists());
    }

    // The same bytes within the limits restore.
    const auto fine = stateFile ("fine.state", testing_support::wrappedState ("<MVLumbra><PARAM id=\"thr\" value=\"-3\"/></MVLumbra>"));
    const auto run = runRender ({ input.getFullPathName(), "-o", out.getFullPathName(), "--state", fine, "--list" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // The listed value sits behind the state file's name, and -3.0 shows that the wrapped text was
    // really parsed. Without this run, a tool that refused all states would pass the table above.
    EXPECT_TRUE (run.output.contains ("fine.state: -3.0\n")) << run.output;
}

TEST_F (RenderCli, SnapshotShowsTheWholeWindowAtTheRequestedScale)
{
    // the user's own remembered size must neither shape the picture nor change
    const auto userFile = mv::uiScaleFile();
    // The test is about to overwrite this file, so it stops first if the path is not inside the
    // home folder.
    ASSERT_TRUE (userFile.getFullPathName().startsWith (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()));
    userFile.getParentDirectory().createDirectory();
    // 75 is a valid scale that differs from the first two requests. If the stored size leaked in,
    // the first picture would come out 507 by 708 instead of 676 by 936.
    ASSERT_TRUE (userFile.replaceWithText ("75"));

    struct Case { const char* scale; int width, height; };
    // Widths follow the scale with rounding: 676 * 0.85 = 574.6 gives 575, and 676 * 0.75 = 507.
    // Heights do not: 936 * 0.85 is 795.6 against 800 here, and 936 * 0.75 is 702 against 708.
    // After a layout change, take the heights from the window and not from the first row.
    const Case cases[] { { "100", 676, 936 }, { "85", 575, 800 }, { "75", 507, 708 } };

    for (const auto& c : cases)
    {
        const auto png = file ("window.png");
        const auto run = runRender ({ makeInput().getFullPathName(), "-o", file ("o.wav").getFullPathName(),
                                      "--snapshot", png.getFullPathName(), "--scale", c.scale });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto image = juce::ImageFileFormat::loadFrom (png);
        // An image that failed to load has a width and height of 0, so a missing or damaged PNG
        // fails here too.
        EXPECT_EQ (image.getWidth(), c.width) << c.scale;
        EXPECT_EQ (image.getHeight(), c.height) << c.scale;
    }

    EXPECT_EQ (userFile.loadFileAsString(), "75");

    // 90 lies between two allowed scales and must be refused, not rounded. Neither the audio nor
    // the picture may appear, so the scale has to be checked before rendering.
    const auto bad = runRender ({ makeInput().getFullPathName(), "-o", file ("o2.wav").getFullPathName(),
                                  "--snapshot", file ("w2.png").getFullPathName(), "--scale", "90" });
    EXPECT_NE (bad.exitCode, 0);
    EXPECT_TRUE (bad.output.contains ("100, 85 or 75")) << bad.output;
    EXPECT_FALSE (file ("o2.wav").exists());
    EXPECT_FALSE (file ("w2.png").exists());
}

TEST_F (RenderCli, FactoryPresetsAreListedAndRenderFromTheirOwnState)
{
    const auto list = runRender ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0);

    // The loop takes its presets from the plug-in's own table, so a new preset is covered without
    // a change here.
    for (const auto& preset : lumbra::factoryPresets())
    {
        SCOPED_TRACE (preset.name);
        // The added space demands a gap after the name, so a name cut short or run into the next
        // column is caught.
        EXPECT_TRUE (list.output.contains (preset.name + " ")) << list.output;

        // the state the render starts from is the preset's, byte for byte (any case of the name)
        const auto saved = file ("saved.state");
        // The upper-case name tests that case is ignored. Both output files are replaced on each
        // pass, and the state is read back before the next preset overwrites it.
        const auto run = runRender ({ makeInput().getFullPathName(), "-o", file ("out.wav").getFullPathName(), "-q",
                                      "--preset", preset.name.toUpperCase(), "--save-state", saved.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (saved.loadFileAsData (bytes));
        EXPECT_TRUE (bytes == lumbra::factoryPresetState (preset));
    }

    // --set works on top of a preset
    const auto saved = file ("tweaked.state");
    // The threshold is overridden while the rest of the preset stays. The two values read below,
    // one set here and one not, tell an override from a reset to defaults.
    ASSERT_EQ (runRender ({ makeInput().getFullPathName(), "-o", file ("out.wav").getFullPathName(), "-q", "--preset", "Dub Weight",
                            "--set", "thr=-3", "--save-state", saved.getFullPathName() })
                   .exitCode,
               0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    LumbraProcessor p;
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_NEAR (p.apvts.getRawParameterValue ("thr")->load(), -3.0f, 1e-5f);
    EXPECT_EQ (p.apvts.getRawParameterValue ("below")->load(), 120.0f); // from the preset

    // "Dub" is the beginning of "Dub Weight", so this also shows that a shortened name is not
    // completed. The error lists the valid names, starting with Tight Kick.
    const auto unknown = runRender ({ makeInput().getFullPathName(), "-o", file ("no.wav").getFullPathName(), "--preset", "Dub" });
    EXPECT_EQ (unknown.exitCode, 1);
    EXPECT_TRUE (unknown.output.contains ("unknown preset \"Dub\" (one of: Tight Kick, ")) << unknown.output;
    EXPECT_FALSE (file ("no.wav").exists());
}

TEST_F (RenderCli, DoubleDashEndsTheOptions)
{
    // a file whose name starts with a dash, as a careful script passes it, from its own folder
    const auto dashed = makeInput ("-in.wav");
    // The child runs with the test folder as its working directory. That lets the input be given
    // as the bare "-in.wav"; a full path would start with a slash and never look like an option.
    auto runHere = [this] (std::vector<std::string> args)
    { return testing_support::BackgroundRender (args, -1, {}, dir.getFullPathName().toStdString()).wait(); };

    const auto single = runHere ({ "-q", "--", "-in.wav" });
    EXPECT_EQ (single.exitCode, 0) << single.output;
    // With no -o, the output goes beside the input under its base name plus "-lumbra". 22050
    // samples show that the whole default input was rendered.
    EXPECT_EQ (readAudio (file ("-in-lumbra.wav")).getNumSamples(), 22050);

    // after "--" even an option's spelling is an input
    const auto more = runHere ({ "-q", "--", "-in.wav", "--float" });
    EXPECT_EQ (more.exitCode, 1) << more.output;
    // The relative name is resolved against the child's working directory. Had "--float" still
    // counted as an option, the run would have succeeded with one input.
    EXPECT_TRUE (more.output.contains ("input file not found: " + file ("--float").getFullPathName())) << more.output;
    EXPECT_TRUE (dashed.existsAsFile());
}

TEST_F (RenderCli, ListShowsThePresetsValuesBesideTheDefaults)
{
    const auto* preset = lumbra::findFactoryPreset ("Bass Guitar");
    // The pointer is dereferenced next, so a renamed preset has to end the test here instead of
    // crashing it.
    ASSERT_NE (preset, nullptr);
    const auto state = lumbra::factoryPresetState (*preset);
    // A processor loaded with the preset supplies the expected texts, so the test holds no copy of
    // the preset's values that could go stale.
    LumbraProcessor expected;
    expected.setStateInformation (state.getData(), (int) state.getSize());

    // The name is typed in mixed case, yet the column is expected under the preset's own spelling,
    // "Bass Guitar".
    const auto run = runRender ({ "--preset", "bass GUITAR", "--list" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    juce::StringArray lines;
    lines.addLines (run.output.trim());
    // One line per parameter, with no heading or extra text. A surplus line would otherwise go
    // unnoticed, since the loop below looks up known IDs.
    ASSERT_EQ (lines.size(), expected.getParameters().size());

    int differing = 0;

    for (auto* p : expected.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        juce::String line;

        // The space after the ID keeps one ID from matching a longer one that starts with it. If
        // no line matches, the string stays empty and the check on its ending fails.
        for (const auto& l : lines)
            if (l.startsWith (ranged->getParameterID() + " "))
                line = l;

        SCOPED_TRACE (ranged->getParameterID() + ": " + line);
        EXPECT_TRUE (line.endsWith ("Bass Guitar: " + ranged->getCurrentValueAsText()));
        // Both values are normalised to 0 to 1, so they can be compared whatever the parameter's
        // unit.
        differing += ranged->getValue() != ranged->getDefaultValue() ? 1 : 0;
    }

    EXPECT_GT (differing, 2); // the preset is not the defaults, so the column shows something
    // Without a preset the extra column must be gone, which shows that the name seen above came
    // from the request.
    EXPECT_FALSE (runRender ({ "--list" }).output.contains ("Bass Guitar"));
}
