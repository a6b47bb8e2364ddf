// lumbra-render --at: parameter changes at a point of the render, read at the block that holds it.

#include "support/RenderTool.h"

#include <gtest/gtest.h>

using testing_support::readAudio;
using testing_support::runRender;

namespace
{
class RenderAutomation : public testing_support::RenderFolderTest
{
protected:
    juce::AudioBuffer<float> render (const char* name, const juce::File& input, juce::StringArray extra)
    {
        const auto out = file (name);
        juce::StringArray args { input.getFullPathName(), "-o", out.getFullPathName(), "-q", "--float" };
        args.addArray (extra);
        const auto run = runRender (args);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return readAudio (out);
    }

    /** The first sample where two renders differ by more than rounding, or -1. */
    static int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (std::abs (a.getSample (ch, i) - b.getSample (ch, i)) > 1e-6f)
                    return i;

        return -1;
    }
};
} // namespace

TEST_F (RenderAutomation, AChangeTakesEffectAtTheBlockThatHoldsItsTimeAndNotBefore)
{
    // 2 s at 44.1 kHz; the change's sample sits inside a block, so "at the block" and "at the sample"
    // would give different first differences.
    const auto input = file ("in.wav");
    ASSERT_TRUE (testing_support::writeWav (input, testing_support::testTone (2, 2.0), 44100.0));

    struct Case
    {
        const char* time;
        const char* phase;
        int block;
        int expectedBlockStart;
    };

    const Case cases[] {
        { "1.0", "Linear", 512, 44032 },            // 44100 lies in block 86
        { "1s", "Zero Latency", 512, 44032 },
        { "30000smp", "Linear", 256, 29952 },       // block 117 of 256
        { "0.25", "Zero Latency", 100, 11000 },     // 11025 lies in [11000, 11100)
        { "0", "Zero Latency", 512, 0 },           // (in "Linear" the first 2047 samples are silence)
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.time) + " " + c.phase + " block " + juce::String (c.block));
        const juce::StringArray common { "--set", juce::String ("phase=") + c.phase, "--block", juce::String (c.block),
                                         "--no-compensate" }; // the raw stream: processing time is input time

        auto withChange = common;
        withChange.addArray ({ "--at", c.time, "out=-6" });

        const auto plain = render ("plain.wav", input, common);
        const auto changed = render ("changed.wav", input, withChange);
        ASSERT_EQ (plain.getNumSamples(), changed.getNumSamples());

        // identical up to the block, different within it: the output gain works on the block it is read in
        const auto first = firstDifference (plain, changed);
        EXPECT_GE (first, c.expectedBlockStart);
        EXPECT_LT (first, c.expectedBlockStart + c.block);

        // and the change holds: 6 dB lower to the end
        const auto last = plain.getNumSamples() - 1;
        EXPECT_NEAR (changed.getRMSLevel (0, last - 4410, 4410) / plain.getRMSLevel (0, last - 4410, 4410),
                     juce::Decibels::decibelsToGain (-6.0f), 1e-3f);
    }
}

TEST_F (RenderAutomation, ATimeBetweenSamplesLandsOnTheNearestSample)
{
    // 44.1 kHz; each time lies between two samples, most of them closer to the later one, which a
    // time cut down to a whole sample would miss (2.3 s at 48 kHz is 110399.99999999999 in binary).
    const auto input = makeInput ("in.wav", 2, 0.3);
    const juce::StringArray common { "--set", "phase=Zero Latency", "--block", "1", "--no-compensate" };
    const auto plain = render ("plain.wav", input, common);

    struct Case
    {
        const char* time;
        int sample;
        bool listen; // also find where the output first changes
    };

    const Case cases[] {
        { "0.1000114", 4411, true },  // 4410.503
        { "0.1000112", 4410, true },  // 4410.494
        { "100.0114ms", 4411, false },
        { "0.2299999", 10143, false }, // 10142.996
        { "0.01", 441, false },        // 441 within rounding either way
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        auto withChange = common;
        withChange.addArray ({ "--at", c.time, "out=-6", "--report", "json", file ("r.json").getFullPathName() });
        const auto changed = render ("changed.wav", input, withChange);

        EXPECT_EQ ((int) juce::JSON::parse (file ("r.json"))["automation"][0]["sample"], c.sample);

        // In blocks of one sample with no latency, the change is read at its own sample; its glide
        // starts from the old value there, so the output moves from the sample after.
        if (c.listen)
        {
            EXPECT_EQ (firstDifference (plain, changed), c.sample + 1);
        }
    }
}

TEST_F (RenderAutomation, SameAutomationGivesIdenticalFiles)
{
    const auto input = file ("in.wav");
    ASSERT_TRUE (testing_support::writeWav (input, testing_support::testTone (2, 2.0), 44100.0));

    // crossover moves in "Linear" (new kernels), a phase switch and back, the compressor engaging
    const juce::StringArray automation { "--set", "thr=-20", "--at", "0.3", "below=200Hz", "--at", "0.31", "below=45",
                                         "--at", "0.8", "phase=Zero Latency", "--at", "1.1", "below=150",
                                         "--at", "1.2", "phase=Linear", "--at", "22050smp", "punch=5" };
    juce::MemoryBlock first, second;

    for (auto* bytes : { &first, &second })
    {
        const auto out = file (bytes == &first ? "one.wav" : "two.wav");
        auto args = juce::StringArray { input.getFullPathName(), "-o", out.getFullPathName(), "-q" };
        args.addArray (automation);
        const auto run = runRender (args);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        ASSERT_TRUE (out.loadFileAsData (*bytes));
    }

    EXPECT_GT (first.getSize(), 44100u * 2 * 3);
    EXPECT_TRUE (first == second);

    // and the automation did something: without it the file differs
    const auto plain = file ("plain.wav");
    ASSERT_EQ (runRender ({ input.getFullPathName(), "-o", plain.getFullPathName(), "-q", "--set", "thr=-20" }).exitCode, 0);
    juce::MemoryBlock plainBytes;
    ASSERT_TRUE (plain.loadFileAsData (plainBytes));
    EXPECT_FALSE (plainBytes == first);
}

TEST_F (RenderAutomation, BadPointsAreRefusedBeforeAnythingIsWritten)
{
    const auto input = makeInput();
    const auto out = file ("out.wav");

    struct Case
    {
        juce::StringArray at;
        const char* mentions;
    };

    const Case cases[] {
        { { "--at", "abc", "out=-6" }, "is not a time" },
        { { "--at", "-1", "out=-6" }, "is not a time" },
        { { "--at", "1.5smp", "out=-6" }, "whole number of samples" },
        { { "--at", "nan", "out=-6" }, "is not a time" },
        // decimal seconds only: the C library would also read hexadecimal, exponents and signs
        { { "--at", "0x10", "out=-6" }, "is not a time" },
        { { "--at", "1e-320", "out=-6" }, "is not a time" },
        { { "--at", "1e1", "out=-6" }, "is not a time" },
        { { "--at", "+2", "out=-6" }, "is not a time" },
        { { "--at", "inf", "out=-6" }, "is not a time" },
        { { "--at", "2.5.1", "out=-6" }, "is not a time" },
        { { "--at", ".", "out=-6" }, "is not a time" },
        { { "--at", "0x10smp", "out=-6" }, "is not a time" },
        { { "--at", "1e3ms", "out=-6" }, "is not a time" },
        { { "--at", "0.1", "out" }, "needs ID=VALUE" },
        { { "--at", "0.1" }, "needs a value" },
        { { "--at", "0.1", "loud=3" }, "unknown parameter \"loud\"" },
        { { "--at", "0.1", "out=99" }, "out of range" },
        { { "--at", "0.1", "phase=Fast" }, "unknown choice" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.joinIntoString (" "));
        auto args = juce::StringArray { input.getFullPathName(), "-o", out.getFullPathName() };
        args.addArray (c.at);
        const auto run = runRender (args);

        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (namesInFolder(), juce::StringArray ("in.wav"));
    }
}

TEST_F (RenderAutomation, AChangeBeyondTheEndIsReported)
{
    const auto input = makeInput(); // 0.5 s
    const auto run = runRender ({ input.getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--at", "3", "out=-6" });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("warning: the change of out at sample 132300 lies beyond the end")) << run.output;
}

TEST_F (RenderAutomation, CompensatedOutputHearsAChangeAtItsTimeOfTheInput)
{
    // 3 s at 48 kHz, where "Linear" delays by 2047 samples: a change read at the block holding its
    // time would be heard 42.6 ms early in an output lined up with the input.
    const auto input = file ("in.wav");
    ASSERT_TRUE (testing_support::writeWav (input, testing_support::testTone (2, 3.0, 48000.0), 48000.0));

    struct Case
    {
        const char* flag; // how compensation is asked for
        const char* time;
        juce::int64 sample;
        const char* phase;
        int latency, block;
    };

    const Case cases[] {
        { "", "2", 96000, "Linear", 2047, 512 },              // the default
        { "--compensate", "2", 96000, "Linear", 2047, 512 },  // as older scripts ask for it
        { "", "60000smp", 60000, "Linear", 2047, 64 },
        { "", "1.5", 72000, "Zero Latency", 0, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.flag) + " " + c.time + " " + c.phase + " block " + juce::String (c.block));
        juce::StringArray common { "--set", juce::String ("phase=") + c.phase, "--block", juce::String (c.block) };

        if (juce::String (c.flag).isNotEmpty())
            common.add (c.flag);

        auto withChange = common;
        withChange.addArray ({ "--at", c.time, "out=-6" });

        const auto plain = render ("plain.wav", input, common);
        const auto changed = render ("changed.wav", input, withChange);
        ASSERT_EQ (plain.getNumSamples(), changed.getNumSamples());

        // read at the block of the processing stream that holds the time plus the latency, which the
        // compensated output shows the latency earlier: within one block of the time itself
        const auto heardFrom = (c.sample + c.latency) / c.block * c.block - c.latency;
        const auto first = firstDifference (plain, changed);
        EXPECT_GE (first, heardFrom);
        EXPECT_LT (first, heardFrom + c.block);
        EXPECT_LT (std::abs (first - c.sample), c.block);
    }
}

TEST_F (RenderAutomation, APhaseChangeThatMovesTheLatencyIsReported)
{
    const auto input = file ("in.wav");
    ASSERT_TRUE (testing_support::writeWav (input, testing_support::testTone (2, 2.0, 48000.0), 48000.0));
    const auto json = file ("report.json");

    struct Case
    {
        const char* startPhase;
        const char* endPhase;
        const char* says;
    };

    const Case cases[] {
        // read at the block of 480 holding 48000 + 2047, which starts 47873 samples into the output
        { "Linear", "Zero Latency", "from 2047 to 0 samples at 0.997 s (a change of phase mode): the output is lined up by the first, so from there on it is 2047 samples (42.6 ms) early" },
        { "Zero Latency", "Linear", "from 0 to 2047 samples at 1.000 s (a change of phase mode): the output is lined up by the first, so from there on it is 2047 samples (42.6 ms) late" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startPhase);
        const auto run = runRender ({ input.getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--block", "480", "--set",
                                      juce::String ("phase=") + c.startPhase, "--at", "1", juce::String ("phase=") + c.endPhase,
                                      "--report", "json", json.getFullPathName() });

        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains (juce::String ("lumbra-render: warning: the latency changes ") + c.says)) << run.output;
        const auto warnings = juce::JSON::parse (json)["warnings"];
        ASSERT_EQ (warnings.size(), 1);
        EXPECT_TRUE (warnings[0].toString().contains (c.says)) << warnings[0].toString();

        // the raw stream promises no lining up, so there is nothing to warn about
        const auto raw = runRender ({ input.getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--no-compensate", "--set",
                                      juce::String ("phase=") + c.startPhase, "--at", "1", juce::String ("phase=") + c.endPhase });
        EXPECT_EQ (raw.exitCode, 0) << raw.output;
        EXPECT_FALSE (raw.output.contains ("warning")) << raw.output;
    }
}
