// The linear-phase crossover kernel and when it is redesigned.

#include "Harness.h"
#include "plugin/dsp/Crossover.h"
#include "plugin/dsp/CrossoverKernel.h"

#include <gtest/gtest.h>

TEST (CrossoverKernel, IsASymmetricBlackmanLowPassWithUnityDcGain)
{
    struct Case { float cutoff; double rate; int length; };
    const Case cases[] { { 90.0f, 48000.0, 4095 }, { 30.0f, 44100.0, 4095 }, { 300.0f, 48000.0, 4095 },
                         { 90.0f, 96000.0, 8191 }, { 150.0f, 88200.0, 8191 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.cutoff) + " Hz at " + juce::String (c.rate));
        const auto kernel = lumbra::makeCrossoverKernel (c.cutoff, c.rate, c.length);
        ASSERT_EQ (kernel.taps.getNumSamples(), c.length);
        const auto* taps = kernel.taps.getReadPointer (0);
        const auto centre = c.length / 2;

        // The window is exactly 1 at the centre, so the raw centre tap is the normalised cutoff w.
        const auto w = 2.0 * c.cutoff / c.rate;
        EXPECT_NEAR (taps[centre] * kernel.rawSum, w, w * 1e-6);

        double sum = 0.0;

        for (int i = 0; i < c.length; ++i)
        {
            ASSERT_EQ (taps[i], taps[c.length - 1 - i]) << "tap " << i;
            sum += taps[i];
        }

        EXPECT_NEAR (sum, 1.0, 1e-5);
        EXPECT_NEAR (kernel.rawSum, 1.0, 0.01); // the window barely changes the DC gain of the ideal filter
        EXPECT_LT (std::abs (taps[0]), 1e-15f); // the Blackman window ends at zero
        EXPECT_LT (std::abs (taps[1]), 1e-9f);
    }
}

TEST (CrossoverKernel, CentreTapOf90HzAt48kHz)
{
    const auto kernel = lumbra::makeCrossoverKernel (90.0f, 48000.0, 4095);
    EXPECT_NEAR (kernel.taps.getSample (0, 2047) * kernel.rawSum, 0.00375, 1e-9);
}

TEST (CrossoverKernel, PassesTheBassAndStopsAboveTheCutoff)
{
    // Frequency response of the kernel at a few frequencies around a 90 Hz cutoff.
    const auto kernel = lumbra::makeCrossoverKernel (90.0f, 48000.0, 4095);
    const auto* taps = kernel.taps.getReadPointer (0);

    auto gainAt = [&] (double f)
    {
        double re = 0.0, im = 0.0;

        for (int i = 0; i < 4095; ++i)
        {
            re += taps[i] * std::cos (juce::MathConstants<double>::twoPi * f * i / 48000.0);
            im += taps[i] * std::sin (juce::MathConstants<double>::twoPi * f * i / 48000.0);
        }

        return std::sqrt (re * re + im * im);
    };

    EXPECT_NEAR (gainAt (20.0), 1.0, 1e-3);
    EXPECT_NEAR (gainAt (90.0), 0.5, 0.02); // the windowed ideal low-pass crosses at half amplitude
    EXPECT_LT (gainAt (200.0), 1e-3);
    EXPECT_LT (gainAt (1000.0), 1e-4);
}

TEST (CrossoverKernel, RedesignsOnlyWhenTheCutoffMovesMoreThanHalfAHertz)
{
    LumbraProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;

    auto runWith = [&] (float below)
    {
        // Written straight into the raw value, as the step of 1 Hz would hide the half-hertz edge.
        // A redesign cross-fades for 50 ms and the next one waits for it, so let each one finish,
        // and a change of the crossover type its fade out and in.
        p.belowParam->store (below);

        do
        {
            block.clear();
            p.processBlock (block, midi);
        } while (p.convolution.isFading() || p.phaseModeNow != p.phaseWanted || ! p.phaseFade.isSteady());

        return p.firCutoff;
    };

    EXPECT_EQ (p.firCutoff, 90.0f);                 // prepareToPlay designs for the current value
    EXPECT_EQ (runWith (90.5f), 90.0f);             // exactly 0.5 Hz: kept
    EXPECT_EQ (runWith (89.5f), 90.0f);
    EXPECT_EQ (runWith (90.51f), 90.51f);           // more: redesigned
    EXPECT_EQ (runWith (91.51f), 91.51f);           // a 1 Hz step always redesigns

    harness::set (p, "phase", 1);
    EXPECT_EQ (runWith (150.0f), 91.51f);           // "Zero Latency" leaves the kernel alone
    EXPECT_EQ (p.xoverCutoff, 150.0f);
    harness::set (p, "phase", 0);
    EXPECT_EQ (runWith (150.0f), 150.0f);           // and the return to "Linear" catches up
    EXPECT_EQ (p.xoverCutoff, 150.0f);
}

TEST (CrossoverKernel, LengthAndLatencyFollowTheSampleRate)
{
    struct Case { double rate; int length; };
    const Case cases[] { { 44100.0, 4095 }, { 60000.0, 4095 }, { 96000.0, 8191 } };

    for (const auto& c : cases)
    {
        LumbraProcessor p;
        p.prepareToPlay (c.rate, 256);
        EXPECT_EQ (p.firLength, c.length);
        EXPECT_EQ (p.firLatency, c.length / 2);
        EXPECT_EQ (p.dryDelay[0].size(), (size_t) c.length + 8);
    }
}

TEST (DryLine, DelaysByTheLatencyAtAnyBlockSize)
{
    // The dry signal beside the "Linear" low band: the input exactly `latency` samples late, at
    // block sizes below, around and beyond the line's length less the latency, while the line
    // also wraps; and a line only written in between keeps the signal flowing.
    struct Case { int length, latency; std::vector<int> blocks; };
    const Case cases[] { { 4096, 2047, { 512 } }, { 4096, 2047, { 2049, 2050, 7 } }, { 4096, 2047, { 8192 } },
                         { 3000, 0, { 1, 2999, 3000, 3001 } }, { 2100, 2047, { 60, 1 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.length) + ", latency " + juce::String (c.latency) + ", blocks of " + juce::String (c.blocks[0]));
        std::vector<float> line ((size_t) c.length, 0.0f), in (30000), out (in.size());

        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) (i + 1);

        int write = 0;

        for (size_t pos = 0, b = 0; pos < in.size(); ++b)
        {
            const auto num = (int) std::min ((size_t) c.blocks[b % c.blocks.size()], in.size() - pos);

            if (b % 5 == 3)
            {
                lumbra::writeDryLine (line, write, in.data() + pos, num);
                std::fill (out.begin() + (long) pos, out.begin() + (long) pos + num, -1.0f);
            }
            else
            {
                lumbra::delayDryBlock (line, write, c.latency, in.data() + pos, out.data() + pos, num);
            }

            write = (write + num) % c.length;
            pos += (size_t) num;
        }

        for (size_t i = 0; i < in.size(); ++i)
        {
            if (out[i] != -1.0f)
            {
                ASSERT_EQ (out[i], i >= (size_t) c.latency ? in[i - (size_t) c.latency] : 0.0f) << i;
            }
        }
    }
}
