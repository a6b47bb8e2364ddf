// lumbra-render's input reader: headers that promise more audio than the file holds, and a corpus of
// damaged and unusual files (tests/data/render-inputs, made by make_corpus.py there).

#include "support/RenderTool.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
class RenderInputs : public RenderFolderTest
{
};

/** Rewrites the size of a WAV file's data chunk, as a damaged or cut file declares it. */
bool declareDataSize (const juce::File& wav, juce::uint32 bytes)
{
    juce::MemoryBlock data;

    if (! wav.loadFileAsData (data))
        return false;

    auto* raw = static_cast<char*> (data.getData());

    for (size_t i = 12; i + 8 <= data.getSize(); i += 8 + (juce::ByteOrder::littleEndianInt (raw + i + 4) + 1) / 2 * 2)
    {
        if (juce::String (raw + i, 4) == "data")
        {
            for (int b = 0; b < 4; ++b)
                raw[i + 4 + (size_t) b] = (char) ((bytes >> (8 * b)) & 0xff);

            return wav.replaceWithData (data.getData(), data.getSize());
        }
    }

    return false;
}

int countNotFinite (const juce::AudioBuffer<float>& audio)
{
    int count = 0;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            count += std::isfinite (audio.getSample (ch, i)) ? 0 : 1;

    return count;
}
} // namespace

TEST_F (RenderInputs, AHeaderThatOverstatesItsDataRendersWhatTheFileHolds)
{
    // 0.1 s of audio; copies whose headers claim 10 s and about 4 GB
    const auto honest = file ("honest.wav");
    ASSERT_TRUE (writeWav (honest, testTone (2, 0.1), 44100.0, 16));

    struct Case
    {
        const char* what;
        juce::uint32 declaredBytes;
        const char* declares;
    };

    const Case cases[] {
        { "ten seconds", 44100 * 10 * 4, "declares 10.00 s" },
        { "four gigabytes", 0xfffffff0u, "declares 24347.89 s" },
    };

    for (const auto& compensate : { false, true })
    {
        juce::StringArray extra { "-q", "--float" };

        if (compensate)
            extra.add ("--compensate");

        juce::StringArray args { honest.getFullPathName(), "-o", file ("expected.wav").getFullPathName() };
        args.addArray (extra);
        ASSERT_EQ (runRender (args).exitCode, 0);
        const auto expected = readAudio (file ("expected.wav"));
        ASSERT_EQ (expected.getNumSamples(), 4410);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (compensate ? ", compensated" : ""));
            const auto overstated = file ("overstated.wav");
            ASSERT_TRUE (honest.copyFileTo (overstated));
            ASSERT_TRUE (declareDataSize (overstated, c.declaredBytes));

            juce::StringArray overArgs { overstated.getFullPathName(), "-o", file ("out.wav").getFullPathName() };
            overArgs.addArray (extra);
            const auto run = runRender (overArgs);

            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_TRUE (run.output.contains ("warning: the header of overstated.wav " + juce::String (c.declares)
                                              + " of audio but the file holds only 0.10 s"))
                << run.output;

            // exactly the audio the honest file renders to: no padding, nothing lost
            const auto out = readAudio (file ("out.wav"));
            ASSERT_EQ (out.getNumSamples(), expected.getNumSamples());

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
        }
    }
}

TEST_F (RenderInputs, DamagedAndUnusualFilesGiveACleanRenderOrAClearError)
{
    const auto corpus = juce::File (LUMBRA_TEST_DATA_DIR).getChildFile ("render-inputs");
    ASSERT_TRUE (corpus.isDirectory());

    struct Case
    {
        const char* file;
        int length;            // samples rendered; 0: refused with an error
        const char* mentions;  // in the error, or in a warning of a render; empty: no warning
        bool finiteHere = true;
    };

    const Case cases[] {
        // headers that promise more than the file holds: what it holds is rendered, with a warning
        { "overstated-10s.wav", 2205, "declares 10.00 s of audio but the file holds only 0.05 s" },
        { "overstated-4gb.wav", 2205, "but the file holds only 0.05 s" },
        { "overstated.aiff", 2205, "declares 10.00 s of audio but the file holds only 0.05 s" },
        { "truncated-mid-frame.wav", 1000, "declares 0.05 s of audio but the file holds only 0.02 s" },

        // damaged structure
        { "truncated-header.wav", 0, "unsupported or damaged audio file" },
        { "not-audio.wav", 0, "unsupported or damaged audio file" },
        { "riff-size-too-small.wav", 2205, "" }, // the data chunk itself is whole
        { "riff-size-too-large.wav", 2205, "" },
        { "odd-sized-chunk-before-data.wav", 2205, "" },
        { "huge-chunk-before-data.wav", 0, "unsupported or damaged audio file" },
        { "data-size-not-whole-frames.wav", 1000, "" },
        { "short-fmt-chunk.wav", 0, "unsupported or damaged audio file" },
        { "no-data-chunk.wav", 0, "No 'data' chunk" },
        { "empty-data.wav", 0, "holds no audio" },
        { "two-data-chunks.wav", 0, "unsupported or damaged audio file" }, // which one is the audio?
        { "twelve-bit.wav", 2205, "" }, // 12-bit samples sit left-justified in 16-bit words

        // text chunks that are not UTF-8, which the reader's own log quotes byte for byte
        { "annotation-not-utf8.aiff", 2205, "" },
        { "comment-not-utf8.aiff", 2205, "" },
        { "info-latin1.wav", 2205, "" },
        { "list-entry-larger-than-file.wav", 0, "an entry of its LIST or INFO chunk is larger than the file" }, // libsndfile hangs on it
        { "info-entry-larger-than-file.wav", 0, "an entry of its LIST or INFO chunk is larger than the file" },

        // chunks after the audio whose sizes point far past the end of the file
        { "adtl-past-end.wav", 441, "" },
        { "cue-16mb.wav", 441, "" },
        { "cue-2gb.wav", 441, "" },

        // samples that are not plain numbers, or are far too large
        { "nan-and-inf-samples.wav", 2205, "holds 10 samples that are not finite numbers" },
        { "huge-samples.wav", 2205, "holds 3 samples beyond +120 dBFS", false }, // HugeFiniteSamplesRenderFiniteAudio

        // channel counts and sample rates
        { "zero-channels.wav", 0, "unsupported or damaged audio file" },
        { "six-channels.wav", 0, "unsupported channel count 6" },
        { "mono-8khz.wav", 800, "" },
        { "stereo-384khz.wav", 3840, "" },
        { "zero-rate.wav", 0, "unsupported or damaged audio file" },
        { "rate-1hz.wav", 0, "unsupported sample rate 1 Hz" },
    };

    int files = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (corpus, false, "*.wav;*.aiff"))
    {
        ++files;
        EXPECT_TRUE (std::any_of (std::begin (cases), std::end (cases), [&] (const Case& c) { return entry.getFile().getFileName() == c.file; }))
            << entry.getFile().getFileName() << " has no expected outcome";
    }

    EXPECT_EQ (files, (int) std::size (cases));

    for (const auto& c : cases)
    {
        for (const auto* variant : { "default blocks", "compensated, blocks of 100" })
        {
            SCOPED_TRACE (juce::String (c.file) + ", " + variant);
            const auto out = file ("out.wav");
            juce::StringArray args { corpus.getChildFile (c.file).getFullPathName(), "-q", "--float", "-o", out.getFullPathName() };

            if (juce::String (variant).startsWith ("compensated"))
                args.addArray ({ "--compensate", "--block", "100" });

            const auto run = runRender (args);

            // never a crash or an unexpected failure: 0 for a render, 1 for a clear error
            EXPECT_EQ (run.exitCode, c.length > 0 ? 0 : 1) << run.output;

            if (c.length == 0)
            {
                EXPECT_TRUE (run.output.startsWith ("lumbra-render: ")) << run.output;
                EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
                EXPECT_EQ (run.output.trim().indexOfChar ('\n'), -1) << run.output;
                EXPECT_TRUE (namesInFolder().isEmpty()) << namesInFolder().joinIntoString (", ");
                continue;
            }

            if (juce::String (c.mentions).isEmpty())
            {
                juce::StringArray lines;
                lines.addLines (run.output);

                // whether the output came out finite is HugeFiniteSamplesRenderFiniteAudio's to judge
                for (const auto& line : lines)
                {
                    if (c.finiteHere || ! line.contains ("rendered samples are not finite"))
                    {
                        EXPECT_FALSE (line.contains ("warning")) << line;
                    }
                }
            }
            else
            {
                EXPECT_TRUE (run.output.contains ("lumbra-render: warning: ") && run.output.contains (c.mentions)) << run.output;
            }

            const auto audio = readAudio (out);
            EXPECT_EQ (audio.getNumSamples(), c.length);

            if (c.finiteHere)
            {
                EXPECT_EQ (countNotFinite (audio), 0);
            }

            EXPECT_EQ (namesInFolder(), juce::StringArray ({ "out.wav" }));
            out.deleteFile();
        }
    }
}

TEST_F (RenderInputs, HugeFiniteSamplesRenderFiniteAudio)
{
    // Samples of 3.4e38 and 1e20 in a float WAV are finite, so the reader passes them on; the
    // plug-in must keep its output finite, and the renderer says nothing about non-finite output.
    // It says that they were silenced, and measures the input as rendered: the tone's own peak.
    const auto input = juce::File (LUMBRA_TEST_DATA_DIR).getChildFile ("render-inputs/huge-samples.wav");

    for (const auto* phase : { "Linear", "Zero Latency" })
    {
        SCOPED_TRACE (phase);
        const auto out = file ("out.wav"), json = file ("report.json");
        const auto run = runRender ({ input.getFullPathName(), "-q", "--float", "-o", out.getFullPathName(), "--set",
                                      "phase=" + juce::String (phase), "--report", "json", json.getFullPathName() });

        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("not finite")) << run.output;
        EXPECT_TRUE (run.output.contains ("warning: huge-samples.wav holds 3 samples beyond +120 dBFS")) << run.output;

        const auto report = juce::JSON::parse (json);
        EXPECT_NEAR ((double) report["in"]["peakDbfs"], juce::Decibels::gainToDecibels (0.55), 0.1);
        EXPECT_LT ((double) report["in"]["loudness"]["truePeakDbtp"], 0.0);
        EXPECT_EQ (report["warnings"].size(), 1);
        const auto audio = readAudio (out);
        EXPECT_EQ (audio.getNumSamples(), 2205);
        EXPECT_EQ (countNotFinite (audio), 0);
    }
}

TEST_F (RenderInputs, WholeFilesOfEveryFormatRenderWithoutAWarning)
{
    // A FLAC stream's last read comes up short by nature, and a whole WAV or AIFF is read to its
    // last byte: neither may be taken for a file that holds less than it declares.
    const auto audio = testTone (2, 0.3);

    struct Case
    {
        const char* name;
        std::unique_ptr<juce::AudioFormat> format;
        int bits;
    };

    Case cases[] {
        { "in.wav", std::make_unique<juce::WavAudioFormat>(), 24 },
        { "in.aiff", std::make_unique<juce::AiffAudioFormat>(), 16 },
        { "in.flac", std::make_unique<juce::FlacAudioFormat>(), 24 },
        { "in8.wav", std::make_unique<juce::WavAudioFormat>(), 8 },
        { "in16.wav", std::make_unique<juce::WavAudioFormat>(), 16 },
        { "in32f.wav", std::make_unique<juce::WavAudioFormat>(), 32 },
        { "in8.aiff", std::make_unique<juce::AiffAudioFormat>(), 8 },
        { "in24.aiff", std::make_unique<juce::AiffAudioFormat>(), 24 },
        { "in16.flac", std::make_unique<juce::FlacAudioFormat>(), 16 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = file (c.name);

        ASSERT_TRUE (writeAudio (input, audio, 44100.0, *c.format, c.bits));

        const auto out = file ("out.wav"), json = file ("report.json");
        const auto run = runRender ({ input.getFullPathName(), "-o", out.getFullPathName(), "--float", "--report", "json",
                                      json.getFullPathName() });

        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("warning")) << run.output;
        EXPECT_TRUE (run.output.contains ("(0.30 s, 44100 Hz, stereo)")) << run.output;

        // read at the level it was written, whatever the sample size (8-bit within its coarse steps)
        EXPECT_NEAR ((double) juce::JSON::parse (json)["in"]["peakDbfs"], juce::Decibels::gainToDecibels (audio.getMagnitude (0, audio.getNumSamples())),
                     c.bits == 8 ? 0.2 : 0.01);

        const auto rendered = readAudio (out);
        EXPECT_EQ (rendered.getNumSamples(), audio.getNumSamples());
        EXPECT_EQ (countNotFinite (rendered), 0);
    }
}

TEST_F (RenderInputs, ChunkSizesPointingPastTheFileCostNeitherTimeNorMemory)
{
    // A reader that trusts these sizes loops for ever, or allocates and fills what they declare
    // (16 MB and 2 GB of cue points in a 2 KB file).
    const auto corpus = juce::File (LUMBRA_TEST_DATA_DIR).getChildFile ("render-inputs");

    for (const auto* name : { "adtl-past-end.wav", "cue-16mb.wav", "cue-2gb.wav" })
    {
        SCOPED_TRACE (name);
        const auto out = file ("out.wav");
        const auto started = juce::Time::getMillisecondCounterHiRes();
        BackgroundRender render ({ corpus.getChildFile (name).getFullPathName(), "-q", "-o", out.getFullPathName() });

        while (! render.hasEnded() && juce::Time::getMillisecondCounterHiRes() - started < 20000.0)
            juce::Thread::sleep (10);

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (render.pid > 0)
            ::kill (render.pid, SIGKILL);

        const auto end = render.wait();

        EXPECT_TRUE (end.exited && end.exitCode == 0) << end.output;
        EXPECT_LT (seconds, 3.0); // a render of this length alone takes a fraction of a second
        // The program with its framework, no more (a sanitizer's shadow memory and quarantine
        // add some 40 MB to it).
        EXPECT_LT (end.maxResidentKb, (LUMBRA_SANITIZED ? 300 : 150) * 1024);
        EXPECT_EQ (readAudio (out).getNumSamples(), 441);
        EXPECT_EQ (namesInFolder(), juce::StringArray ({ "out.wav" }));
        out.deleteFile();
    }
}

TEST_F (RenderInputs, FlacCommentsThatAreNotUtf8AreNoText)
{
    // A FLAC's comments are UTF-8 by its own rules, but nothing makes a file keep them: a tagger
    // writing Latin-1, or a damaged file, puts any bytes there, and the reader's log quotes them.
    const auto plain = file ("plain.flac");

    juce::FlacAudioFormat flac;
    ASSERT_TRUE (writeAudio (plain, testTone (2, 0.1), 44100.0, flac, 16));

    juce::MemoryBlock original;
    ASSERT_TRUE (plain.loadFileAsData (original));
    const auto* bytes = static_cast<const juce::uint8*> (original.getData());
    ASSERT_EQ (juce::String ((const char*) bytes, 4), "fLaC");
    ASSERT_EQ (bytes[4] & 0x7f, 0); // the stream information comes first
    const size_t infoEnd = 8 + (size_t) ((bytes[5] << 16) | (bytes[6] << 8) | bytes[7]);

    struct Case
    {
        const char* what;
        std::vector<std::string> comments;
    };

    const Case cases[] {
        { "a lone lead byte at the end", { "COMMENT=abc\xf0" } },
        { "Latin-1", { "TITLE=Citt\xe0", "ARTIST=Jos\xe9" } },
        { "a lead byte before the next field", { "COMMENT=\xf0", "TITLE=x" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // A comment block right after the stream information, which then is no longer the last.
        juce::MemoryOutputStream block;
        auto writeLe32 = [&block] (size_t v) { block.writeInt ((int) v); };
        const std::string vendor = "lumbra test";
        writeLe32 (vendor.size());
        block.write (vendor.data(), vendor.size());
        writeLe32 (c.comments.size());

        for (const auto& comment : c.comments)
        {
            writeLe32 (comment.size());
            block.write (comment.data(), comment.size());
        }

        const bool infoWasLast = (bytes[4] & 0x80) != 0;
        juce::MemoryBlock head (bytes, infoEnd);
        static_cast<juce::uint8*> (head.getData())[4] = (juce::uint8) (bytes[4] & 0x7f);
        juce::MemoryOutputStream tagged;
        tagged << head;
        tagged.writeByte ((char) ((infoWasLast ? 0x80 : 0) | 4));
        tagged.writeByte ((char) ((block.getDataSize() >> 16) & 0xff));
        tagged.writeByte ((char) ((block.getDataSize() >> 8) & 0xff));
        tagged.writeByte ((char) (block.getDataSize() & 0xff));
        tagged.write (block.getData(), block.getDataSize());
        tagged.write (bytes + infoEnd, original.getSize() - infoEnd);

        const auto input = file ("tagged.flac"), out = file ("out.wav");
        ASSERT_TRUE (input.replaceWithData (tagged.getData(), tagged.getDataSize()));
        const auto run = runRender ({ input.getFullPathName(), "-o", out.getFullPathName() });

        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_FALSE (run.output.contains ("warning")) << run.output;
        EXPECT_EQ (readAudio (out).getNumSamples(), 4410);
        EXPECT_EQ (namesInFolder(), juce::StringArray ({ "out.wav", "plain.flac", "tagged.flac" }));
        out.deleteFile();
    }
}
