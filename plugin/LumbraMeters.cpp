// What the editor and the host are shown of the processing: 20 ms history ticks, the gain-reduction
// hold, and the parameter values an LV2 host is still to be told.

#include "plugin/LumbraProcessor.h"
#include "plugin/dsp/Peaks.h"

void LumbraProcessor::meterBlock (const float* power, const float* lowTotal, const float* gainReductionDb, int numSamples,
                                  bool bypassOn, int tickLen) noexcept
{
    TickPeaks peaks;
    namespace pk = lumbra::peaks;

    for (int start = 0; start < numSamples;)
    {
        // The samples up to the tick's end (at least one, as when the tick length has just shrunk).
        const auto run = juce::jlimit (1, numSamples - start, tickLen - tickCount);
        const auto* p = power + start;
        const auto* total = lowTotal + start;
        const auto* gr = gainReductionDb + start;

        // In dB: in = 10 log10 (power + 1e-12), out = in + 20 log10 (lowTotal + 1e-9).
        peaks.inPower = pk::largest (
            peaks.inPower, run, [=] (int i) { return pk::load (p + i) + 1e-12f; }, [=] (int i) { return p[i] + 1e-12f; });
        peaks.outPower = pk::largest (
            peaks.outPower, run,
            [=] (int i)
            {
                const auto g = pk::load (total + i) + 1e-9f;
                return (pk::load (p + i) + 1e-12f) * g * g;
            },
            [=] (int i)
            {
                const auto g = total[i] + 1e-9f;
                return (p[i] + 1e-12f) * g * g;
            });
        tickGr = pk::largest (
            tickGr, run, [=] (int i) { return -pk::load (gr + i); }, [=] (int i) { return -gr[i]; });

        start += run;
        tickCount += run;

        if (tickCount < tickLen)
            continue;

        foldTick (peaks);

        // The window reads the slots while they are written: it sees each value whole, and the
        // index moves on only once the column holds the new tick.
        const auto k = (size_t) historyIndex.load (std::memory_order_relaxed);
        levelInHistory[k].store (tickInDb, std::memory_order_relaxed);
        levelOutHistory[k].store (bypassOn ? tickInDb : tickOutDb, std::memory_order_relaxed);
        grHistory[k].store (bypassOn ? 0.0f : tickGr, std::memory_order_relaxed);
        historyIndex.store ((int) ((k + 1) % (size_t) historySize), std::memory_order_release);

        tickInDb = -120.0f;
        tickOutDb = -120.0f;
        tickGr = 0.0f;
        tickCount = 0;
    }

    foldTick (peaks);
}

void LumbraProcessor::foldTick (TickPeaks& peaks) noexcept
{
    if (peaks.inPower > 0.0f)
        tickInDb = juce::jmax (tickInDb, 10.0f * std::log10 (peaks.inPower));

    if (peaks.outPower > 0.0f)
        tickOutDb = juce::jmax (tickOutDb, 10.0f * std::log10 (peaks.outPower));

    peaks = {};
}

void LumbraProcessor::publishMeters (int numSamples, float blockGr, float blockEnhance, bool bypassOn) noexcept
{
    const auto g = bypassOn ? 0.0f : blockGr;
    grNow.store (g);

    if (g >= grHoldValue)
    {
        grHoldValue = g;
        grHoldCount = (int) (1.5 * sampleRate);
    }
    else
    {
        grHoldCount -= numSamples;

        // After the hold, fall at 6 dB per second but never below the current reduction.
        if (grHoldCount <= 0)
            grHoldValue = juce::jmax (grHoldValue - 6.0f * (float) numSamples / (float) sampleRate, g);
    }

    grHold.store (grHoldValue);
    enhanceNow.store (bypassOn ? 0.0f : blockEnhance);
}
