// Moving the crossover in "Linear": the new kernel is taken up at the block that reads the change,
// through a fixed cross-fade, the same way in every run.

#include "Harness.h"
#include "support/Signals.h"

#include "plugin/dsp/CrossoverKernel.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;
using Automation = std::map<int, Settings>;

/** Processes in blocks, setting parameters at the start of the given blocks, as automation does;
    optionally records firCutoff after each block. */
juce::AudioBuffer<float> processWithAutomation (LumbraProcessor& p, const juce::AudioBuffer<float>& in, int blockSize,
                                                const Automation& automation, std::vector<float>* cutoffPerBlock = nullptr)
{
    juce::AudioBuffer<float> out (in);
    juce::MidiBuffer midi;

    for (int pos = 0, b = 0; pos < in.getNumSamples(); pos += blockSize, ++b)
    {
        if (const auto it = automation.find (b); it != automation.end())
            for (const auto& [id, value] : it->second)
                harness::set (p, id, value);

        const auto num = juce::jmin (blockSize, in.getNumSamples() - pos);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), pos, num);
        p.processBlock (block, midi);

        if (cutoffPerBlock != nullptr)
            cutoffPerBlock->push_back (p.firCutoff);
    }

    return out;
}

/** The input convolved directly with the kernel for a cutoff, at one sample. */
double directLowBand (const juce::AudioBuffer<float>& in, int channel, int i, const float* taps, int length)
{
    double sum = 0.0;

    for (int k = 0; k <= i && k < length; ++k)
        sum += (double) taps[k] * in.getSample (channel, i - k);

    return sum;
}
} // namespace

TEST (CrossoverChange, SameSettingsAndAutomationGiveBitIdenticalBounces)
{
    // Nothing in the output may depend on timing or on the instance: separate instances given
    // the same settings, input and automation give the same bytes, and so does one instance
    // bounced again after prepareToPlay or reset.
    struct Case { const char* name; int blockSize; Settings start; Automation automation; };
    const Settings busy { { "thr", -24.0f }, { "enhance", 60.0f }, { "resamt", 4.0f } };
    const Settings busyZeroLatency { { "thr", -24.0f }, { "enhance", 60.0f }, { "resamt", 4.0f }, { "phase", 1.0f } };
    const Case cases[] {
        { "every section on, nothing moved", 512,
          { { "thr", -24.0f }, { "enhance", 100.0f }, { "resamt", 6.0f }, { "lowgain", 3.0f } }, {} },
        { "one move, 512-sample blocks", 512, busy, { { 20, { { "below", 140.0f } } } } },
        { "a sweep, 100-sample blocks", 100, busy,
          { { 30, { { "below", 95.0f } } }, { 31, { { "below", 99.0f } } }, { 60, { { "below", 180.0f } } },
            { 61, { { "below", 300.0f } } }, { 200, { { "below", 30.0f } } } } },
        { "moved in Zero Latency, back to Linear", 256, busyZeroLatency,
          { { 40, { { "below", 200.0f } } }, { 50, { { "phase", 0.0f } } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = signals::noise (2, 48000 * 3 / 2, 0.25f, 3);

        auto render = [&c, &in]
        {
            LumbraProcessor p;

            for (const auto& [id, value] : c.start)
                harness::set (p, id, value);

            p.prepareToPlay (48000.0, c.blockSize);
            return processWithAutomation (p, in, c.blockSize, c.automation);
        };

        const auto first = render();

        for (int run = 1; run < 4; ++run)
            EXPECT_EQ (harness::maxAbsDifference (render(), first), 0.0f) << "run " << run;

        // The same instance bounced again, as a host does: its starting state restored, then
        // prepared anew or reset. Nothing of the first bounce may be heard in the second.
        LumbraProcessor again;

        for (const auto& [id, value] : c.start)
            harness::set (again, id, value);

        juce::MemoryBlock startState;
        again.getStateInformation (startState);
        again.prepareToPlay (48000.0, c.blockSize);
        processWithAutomation (again, in, c.blockSize, c.automation);

        again.setStateInformation (startState.getData(), (int) startState.getSize());
        again.prepareToPlay (48000.0, c.blockSize);
        EXPECT_EQ (harness::maxAbsDifference (processWithAutomation (again, in, c.blockSize, c.automation), first), 0.0f)
            << "prepared again";

        again.setStateInformation (startState.getData(), (int) startState.getSize());
        again.reset();
        EXPECT_EQ (harness::maxAbsDifference (processWithAutomation (again, in, c.blockSize, c.automation), first), 0.0f)
            << "reset";
    }
}

TEST (CrossoverChange, NewKernelCrossFadesIn50MsFromTheBlockThatReadsTheChange)
{
    // The low band alone, compared with the input convolved directly with the old and the new
    // kernel: the old one up to the block that reads the change, then a smoothstep cross-fade
    // (3x^2 - 2x^3) over 50 ms, then the new one alone.
    struct Case { double rate; int blockSize; int changeBlock; float from, to; };
    const Case cases[] { { 48000.0, 256, 40, 90.0f, 150.0f }, { 96000.0, 1000, 23, 60.0f, 200.0f }, { 44100.0, 64, 301, 300.0f, 30.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, blocks of " + juce::String (c.blockSize));
        const auto length = c.rate > 60000.0 ? 8191 : 4095;
        const auto fade = juce::roundToInt (0.05 * c.rate);
        const auto changeAt = c.changeBlock * c.blockSize;
        const auto fullyNewAt = changeAt + fade;

        const auto in = signals::noise (2, fullyNewAt + 3000, 0.25f, 11);
        const auto oldKernel = lumbra::makeCrossoverKernel (c.from, c.rate, length);
        const auto newKernel = lumbra::makeCrossoverKernel (c.to, c.rate, length);

        LumbraProcessor p;
        harness::allSectionsBypassed (p);
        harness::set (p, { { "solo", 1 }, { "below", c.from } });
        p.setNonRealtime (true);
        p.prepareToPlay (c.rate, c.blockSize);
        const auto out = processWithAutomation (p, in, c.blockSize, { { c.changeBlock, { { "below", c.to } } } });

        float worst = 0.0f;

        for (int i = changeAt - 1500; i < in.getNumSamples(); ++i)
        {
            const auto x = juce::jlimit (0.0, 1.0, (double) (i - changeAt + 1) / fade);
            const auto g = x * x * (3.0 - 2.0 * x);
            const auto oldLow = directLowBand (in, 0, i, oldKernel.taps.getReadPointer (0), length);
            const auto newLow = directLowBand (in, 0, i, newKernel.taps.getReadPointer (0), length);
            worst = juce::jmax (worst, (float) std::abs (out.getSample (0, i) - ((1.0 - g) * oldLow + g * newLow)));
        }

        EXPECT_LT (worst, 2e-6f);
    }
}

TEST (CrossoverChange, MovesDuringACrossFadeWaitForItsEndAndTheLatestWins)
{
    LumbraProcessor p;
    p.prepareToPlay (48000.0, 256);
    std::vector<float> cutoffs;
    const auto in = signals::noise (2, 256 * 40, 0.25f, 5);

    // The fade from 120 Hz takes 2400 samples: 9.4 blocks from block 5, so it ends in block 14.
    processWithAutomation (p, in, 256, { { 5, { { "below", 120.0f } } }, { 6, { { "below", 130.0f } } }, { 8, { { "below", 160.0f } } } }, &cutoffs);

    for (int b = 0; b < 40; ++b)
    {
        const auto expected = b < 5 ? 90.0f : b < 15 ? 120.0f : 160.0f;
        EXPECT_EQ (cutoffs[(size_t) b], expected) << "block " << b;
    }

    EXPECT_FALSE (p.convolution.isFading());
}
