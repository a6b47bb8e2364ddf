// Host-facing answers of the processor: identity, buses, latency per rate and phase mode, and how
// a new instance and one prepared again start.

#include "Harness.h"
#include "support/LatencyTable.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
void setChoice (LumbraProcessor& p, const char* id, int index)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 ((float) index));
}
} // namespace

TEST (Processor, ConstantHostAnswers)
{
    LumbraProcessor p;

    EXPECT_EQ (p.getName(), "MV Lumbra");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());

    p.setCurrentProgram (0);
    p.changeProgramName (0, "renamed");
    EXPECT_EQ (p.getProgramName (0), "");
}

TEST (Processor, DeclaresStereoInputAndOutputBuses)
{
    LumbraProcessor p;

    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    LumbraProcessor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();

    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] { { mono, mono, true },
                         { stereo, stereo, true },
                         { mono, stereo, false },
                         { stereo, mono, false },
                         { none, stereo, false },
                         { none, none, false },
                         { juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false } };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, LatencyFollowsRateAndPhaseMode)
{
    for (const auto& c : latency_table::rows)
    {
        SCOPED_TRACE (c.rate);
        LumbraProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.linear);
        EXPECT_EQ (p.firLength, 2 * c.linear + 1);
        EXPECT_EQ (p.firLatency, c.linear);
        EXPECT_EQ ((int) p.dryDelay[0].size(), p.firLength + 8);

        setChoice (p, "phase", 1);
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getLatencySamples(), c.zeroLatency);
        EXPECT_EQ (p.phaseModeNow, 1);
        EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    }
}

TEST (Processor, PrepareWithNoBlockSizeUsesOneSample)
{
    for (int blockSize : { 0, -5 })
    {
        LumbraProcessor p;
        p.prepareToPlay (48000.0, blockSize);

        EXPECT_EQ (p.lowBuffer.getNumChannels(), 2);
        EXPECT_EQ (p.lowBuffer.getNumSamples(), 2);
    }
}

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

/** Every section at work, designs of every filter in use. */
const Settings everySection { { "thr", -24.0f }, { "below", 150.0f }, { "lowgain", 4.0f }, { "enhance", 70.0f },
                              { "enhfreq", 120.0f }, { "resamt", 6.0f }, { "resfreq", 70.0f }, { "resmode", 1.0f } };

/** The settings with one more, set after the others. */
Settings with (Settings s, const char* id, float value)
{
    s.emplace_back (id, value);
    return s;
}

/** Music of a kind for `n` samples at `rate`: a bass line with a beat, a tone above it and a little noise. */
juce::AudioBuffer<float> music (double rate, int n)
{
    juce::Random random (3);
    return signals::makeSignal (2, n, [&] (int ch, int i)
    {
        const auto t = i / rate;
        const auto beat = std::fmod (t, 0.25) < 0.15 ? 1.0 : 0.3;
        return (float) (beat * 0.5 * std::sin (juce::MathConstants<double>::twoPi * (ch == 0 ? 55.0 : 41.2) * t)
                        + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 1500.0 * t))
               + 0.02f * (random.nextFloat() - 0.5f);
    });
}

/** The output of an instance made with these settings and prepared once, as a host starts one. */
juce::AudioBuffer<float> playedByANewInstance (const Settings& settings, const juce::AudioBuffer<float>& in, double rate, int block)
{
    LumbraProcessor p;

    for (const auto& [id, value] : settings)
        harness::set (p, id, value);

    p.prepareToPlay (rate, block);
    return harness::process (p, in, block);
}
} // namespace

TEST (Processor, PreparedAgainItPlaysTheNewRateAndLongerBlocksAsANewInstanceWould)
{
    // A host prepares an instance it has played with again, as after a change of the audio device:
    // another rate and blocks longer than any before. Nothing sized or designed for the old stream
    // is heard in the new one: it plays as an instance prepared only for the new stream would.
    struct Case
    {
        const char* name;
        Settings settings;
        double rate;
        int block;
    };

    const Case cases[] { { "every section, Linear, 44.1 -> 96 kHz", with (everySection, "phase", 0.0f), 96000.0, 4096 },
                         { "every section, Zero Latency, 44.1 -> 96 kHz", with (everySection, "phase", 1.0f), 96000.0, 4096 },
                         { "every section, Zero Latency, 44.1 -> 48 kHz", with (everySection, "phase", 1.0f), 48000.0, 1000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumbraProcessor p;

        for (const auto& [id, value] : c.settings)
            harness::set (p, id, value);

        p.prepareToPlay (44100.0, 256);
        harness::process (p, music (44100.0, 22050), 256);

        p.prepareToPlay (c.rate, c.block);
        const auto in = music (c.rate, (int) (0.5 * c.rate));
        const auto out = harness::process (p, in, c.block);

        EXPECT_EQ (harness::maxAbsDifference (out, playedByANewInstance (c.settings, in, c.rate, c.block)), 0.0f);
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.1f);
    }

    // With every section off the "Linear" bands sum to the input, delayed by the latency of the
    // new rate: the kernel was designed anew for it.
    LumbraProcessor p;
    harness::allSectionsBypassed (p);
    harness::set (p, "below", 150.0f);
    p.prepareToPlay (44100.0, 256);
    harness::process (p, music (44100.0, 22050), 256);

    p.prepareToPlay (96000.0, 4096);
    const auto in = music (96000.0, 48000);
    EXPECT_LT (harness::maxAbsDifference (harness::process (p, in, 4096), signals::delayed (in, latency_table::expected (96000.0, false))), 1e-6f);
}

TEST (Processor, FreshInstancePlaysAndShowsWhatOneRestingInSilenceDoes)
{
    // Nothing a new instance starts with is heard or shown. Its meters read what silence reads, so
    // a window opened before audio runs shows silence, not 0 dB; its first output is what an
    // instance that has played silence for a while gives; and bypassed, it passes the input,
    // delayed by the latency, from the first sample. The threshold stays at 0 dB here: a new
    // instance's slow level starts at 0 dB rather than at silence, and below a lower threshold
    // that chooses the compressor's longer release for its first seconds.
    LumbraProcessor fresh, rested;
    // 5 s, longer than the meters' history of 200 x 20 ms, in whole partitions of the "Linear"
    // convolver: one that meets the music mid-partition rounds it otherwise (by about 1e-7), and
    // the resonance's float sections carry such a difference on.
    juce::AudioBuffer<float> silence (2, 512 * 470);
    silence.clear();
    rested.prepareToPlay (48000.0, 512);
    harness::process (rested, silence, 512);

    EXPECT_EQ (fresh.levelInHistory.values(), rested.levelInHistory.values());
    EXPECT_EQ (fresh.levelOutHistory.values(), rested.levelOutHistory.values());
    EXPECT_EQ (fresh.grHistory.values(), rested.grHistory.values());
    EXPECT_EQ (fresh.grNow.load(), rested.grNow.load());
    EXPECT_EQ (fresh.grHold.load(), rested.grHold.load());
    EXPECT_EQ (fresh.enhanceNow.load(), rested.enhanceNow.load());

    const auto in = music (48000.0, 24000);
    const auto atFullScale = with (everySection, "thr", 0.0f);

    for (const auto phase : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (phase == 0.0f ? "Linear" : "Zero Latency");
        const auto settings = with (atFullScale, "phase", phase);

        LumbraProcessor restedFirst;

        for (const auto& [id, value] : settings)
            harness::set (restedFirst, id, value);

        restedFirst.prepareToPlay (48000.0, 512);
        harness::process (restedFirst, silence, 512);
        const auto expected = harness::process (restedFirst, in, 512);
        const auto out = playedByANewInstance (settings, in, 48000.0, 512);
        EXPECT_EQ (harness::maxAbsDifference (out, expected), 0.0f);
        EXPECT_GT (out.getMagnitude (0, out.getNumSamples()), 0.1f);

        const auto bypassed = with (with (everySection, "phase", phase), "bypass", 1.0f);
        EXPECT_EQ (harness::maxAbsDifference (playedByANewInstance (bypassed, in, 48000.0, 512),
                                              signals::delayed (in, latency_table::expected (48000.0, phase == 1.0f))),
                   0.0f);
    }
}

TEST (Processor, ReportsTheLinearLatencyOfTheDefaultRateBeforeAnyPrepare)
{
    // A host may ask, and a window may show it, before preparing; the Standalone without an audio
    // device never prepares.
    LumbraProcessor p;
    EXPECT_EQ (p.getLatencySamples(), 2047);
    EXPECT_EQ (p.getSampleRate(), 48000.0);
    EXPECT_EQ (p.phaseModeNow, -1); // the first block still compares against "nothing reported"
}
