/*
 * Measures a render's dry input and its output side by side and merges both with the reported gain
 * reduction into one timeline of short steps. Incoming blocks are cleaned in a shared buffer and
 * passed to the meters of their own side. The low-band meters write back through a callback, each
 * into its own column of the timeline, while gain reduction fills a third. Finishing flushes the
 * meters, trims the timeline, fills its gaps and stores the result; whatever is fed in after that
 * is ignored.
 */
#include "Analysis.h"

#include "LongTermSpectrum.h"
#include "LoudnessMeter.h"
#include "LowBandMeter.h"

#include <limits>
#include <optional>

namespace lumbra
{
namespace
{
    // Blocks are cleaned and measured this many samples at a time.
    constexpr int chunkSize = 4096;

    constexpr double tickSeconds = 0.02;
    constexpr float activeReductionDb = 0.5f;
    constexpr double reportAheadSeconds = 10.0;

    // A step with no gain reduction reported in it yet.
    constexpr float unreported = std::numeric_limits<float>::quiet_NaN();
} // namespace

struct RenderAnalysis::Impl
{
    /** One measured signal: its loudness, low band and spectrum. */
    struct Side
    {
        // The member pointer picks the timeline column this side writes. The callback keeps a
        // reference to the owner, so an Impl must stay at one address, which holding it by
        // unique_ptr ensures.
        Side (Impl& owner, double rate, int channels, float crossoverHz, float TimePoint::*level, bool withSpectrum)
            : loudness (rate, channels, chunkSize),
              lowBand (rate, channels, crossoverHz, owner.tickLength,
                       [&owner, level] (juce::int64 tick, float db) { owner.pointAt (tick).*level = db; })
        {
            if (withSpectrum)
                spectrum.emplace (rate, channels);
        }

        // Expects at most chunkSize samples, the block size the loudness meter was built for.
        void add (const float* const* channels, int num) noexcept
        {
            loudness.add (channels, num);
            lowBand.add (channels, num);

            if (spectrum)
                spectrum->add (channels, num);
        }

        SpectrumCurve spectrumCurve() const { return spectrum ? spectrum->curve() : SpectrumCurve {}; }

        LoudnessMeter loudness;
        LowBandMeter lowBand;
        std::optional<LongTermSpectrum> spectrum;
        juce::int64 length = 0;
    };

    Impl (double rate, int channels, float crossoverHz, bool withSpectrum)
        : sampleRate (rate),
          numChannels (juce::jmax (1, channels)),
          tickLength (juce::jmax (1, (int) std::lround (tickSeconds * rate))),
          clean (numChannels, chunkSize),
          in (*this, rate, numChannels, crossoverHz, &TimePoint::lowInDb, withSpectrum),
          out (*this, rate, numChannels, crossoverHz, &TimePoint::lowOutDb, withSpectrum)
    {
    }

    // Creates steps up to the one asked for, so input, output and gain reduction may reach a step
    // in any order. The reference is good only until the timeline next grows.
    TimePoint& pointAt (juce::int64 tick)
    {
        while ((juce::int64) timeline.size() <= tick)
        {
            // Each start time comes from the step's index, not from a running sum, so rounding
            // errors do not build up.
            const auto k = (double) timeline.size();
            timeline.push_back ({ (float) (k * tickLength / sampleRate), unreported, TimePoint::floorDb, TimePoint::floorDb });
        }

        return timeline[(size_t) tick];
    }

    /** Feeds a block through the sanitising buffer: NaN and infinities become silence. */
    void add (Side& side, const juce::AudioBuffer<float>& buffer, int start, int num)
    {
        juce::ScopedNoDenormals noDenormals;
        start = juce::jmax (0, start);
        // A start past the buffer's end makes num negative, and the loop then does nothing.
        num = juce::jmin (num, buffer.getNumSamples() - start);

        for (int done = 0; done < num; done += chunkSize)
        {
            const auto n = juce::jmin (chunkSize, num - done);

            for (int c = 0; c < numChannels; ++c)
            {
                auto* dest = clean.getWritePointer (c);

                if (c >= buffer.getNumChannels())
                {
                    // The buffer still holds the previous chunk, perhaps of the other side, so a
                    // missing channel has to be cleared.
                    std::fill (dest, dest + n, 0.0f);
                    continue;
                }

                const auto* src = buffer.getReadPointer (c, start + done);

                for (int i = 0; i < n; ++i)
                    dest[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
            }

            side.add (clean.getArrayOfReadPointers(), n);
            side.length += n;
        }
    }

    AnalysisResult finish()
    {
        // Flushed before the timeline is trimmed and moved, because the meters' callbacks write
        // into it.
        in.lowBand.flush();
        out.lowBand.flush();

        AnalysisResult r;
        r.in = in.loudness.figures();
        r.out = out.loudness.figures();
        r.lowShareIn = in.lowBand.lowShare();
        r.lowShareOut = out.lowBand.lowShare();
        r.spectrumIn = in.spectrumCurve();
        r.spectrumOut = out.spectrumCurve();

        // Gain reduction reported for blocks past the audio (a latency's tail) has no step to show it.
        const auto length = juce::jmax (in.length, out.length);
        // Rounds up so a partly filled last step is kept: 2000 samples in steps of 960 give 3.
        const auto steps = (length + tickLength - 1) / tickLength;

        if ((juce::int64) timeline.size() > steps)
            timeline.resize ((size_t) steps);

        // A step whose blocks reported nothing shows the reduction last reported before it.
        float latest = 0.0f;

        // Steps before the first report show 0: unreported, 3, unreported becomes 0, 3, 3.
        for (auto& p : timeline)
        {
            if (std::isnan (p.grDb))
                p.grDb = latest;

            latest = p.grDb;
        }

        r.timeline = std::move (timeline);

        // With no reports the statistics keep their zeros, and the division by the block count is
        // avoided.
        if (grBlocks > 0)
        {
            r.gr.maxDb = grMax;
            r.gr.meanDb = (float) (grSum / (double) grBlocks);
            r.gr.activeFraction = (double) grActive / (double) grBlocks;
        }

        return r;
    }

    // Members are initialised in this order, and both sides read tickLength while being built, so
    // it has to stay above them.
    double sampleRate;
    int numChannels;
    int tickLength;
    std::vector<TimePoint> timeline;
    juce::AudioBuffer<float> clean;
    Side in, out;

    juce::int64 grBlocks = 0, grActive = 0;
    double grSum = 0.0;
    float grMax = 0.0f;

    bool finished = false;
    AnalysisResult result;
};

juce::String figureText (double value, const char* unit)
{
    if (std::isnan (value))
        return "n/a";

    if (std::isinf (value))
        return "-inf " + juce::String (unit);

    return juce::String (value, 1) + " " + unit;
}

RenderAnalysis::RenderAnalysis (double sampleRate, int numChannels, float crossoverHz, bool withSpectrum)
    : impl (std::make_unique<Impl> (sampleRate, numChannels, crossoverHz, withSpectrum))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
RenderAnalysis::~RenderAnalysis() = default;

void RenderAnalysis::addInput (const juce::AudioBuffer<float>& buffer, int start, int num)
{
    if (! impl->finished)
        impl->add (impl->in, buffer, start, num);
}

void RenderAnalysis::addOutput (const juce::AudioBuffer<float>& buffer, int start, int num)
{
    if (! impl->finished)
        impl->add (impl->out, buffer, start, num);
}

void RenderAnalysis::addGainReduction (double seconds, float grDb)
{
    if (impl->finished)
        return;

    // A replaced value still counts as a block, so it lowers the mean and the active fraction.
    const auto gr = std::isfinite (grDb) ? juce::jmax (0.0f, grDb) : 0.0f;

    ++impl->grBlocks;
    impl->grSum += gr;
    impl->grMax = juce::jmax (impl->grMax, gr);

    if (gr >= activeReductionDb)
        ++impl->grActive;

    if (std::isfinite (seconds) && seconds >= 0.0)
    {
        // Rounds to a sample, then divides down to the step holding it: 0.05 s at 48 kHz is sample
        // 2400, in step 2 of 960 samples each.
        const auto tick = (juce::int64) std::llround (seconds * impl->sampleRate) / impl->tickLength;

        // A block may report before its audio arrives, but not absurdly far ahead of it; steps past
        // the audio are dropped again by finish.
        const auto measured = juce::jmax (impl->in.length, impl->out.length) / impl->tickLength;

        // The limit is 500 steps ahead of the audio; without it one huge time would grow the
        // timeline enormously. A report beyond it still counts in the statistics, and the last
        // report in a step wins.
        if (tick <= measured + (juce::int64) (reportAheadSeconds / tickSeconds))
            impl->pointAt (tick).grDb = gr;
    }
}

AnalysisResult RenderAnalysis::finish()
{
    if (! impl->finished)
    {
        // Impl's finish moves the timeline out, so it may run only once; later calls get the
        // stored copy.
        impl->result = impl->finish();
        impl->finished = true;
    }

    return impl->result;
}
} // namespace lumbra
