#include "PresetMeasures.h"

#include "plugin/LumbraProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace lumbra::refsignals
{
namespace
{
constexpr int blockSize = 256;

int sampleAt (const juce::AudioBuffer<float>& b, double seconds)
{
    return (int) std::lround (juce::jlimit (0.0, (double) b.getNumSamples(), seconds * sampleRate));
}

double powerToDb (double power) { return 10.0 * std::log10 (power + 1.0e-20); }

/** Two second-order sections per channel with the Q values of a fourth-order Butterworth. */
juce::AudioBuffer<float> butterworth (const juce::AudioBuffer<float>& in, double hz, bool high)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    juce::AudioBuffer<float> out (in);

    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        for (auto q : { 0.54119610, 1.30656296 })
        {
            juce::dsp::IIR::Filter<float> f (high ? Coefficients::makeHighPass (sampleRate, (float) hz, (float) q)
                                                  : Coefficients::makeLowPass (sampleRate, (float) hz, (float) q));
            auto* x = out.getWritePointer (c);

            for (int i = 0; i < out.getNumSamples(); ++i)
                x[i] = f.processSample (x[i]);
        }
    }

    return out;
}

juce::AudioBuffer<float> quietSine (double hz, double seconds)
{
    juce::AudioBuffer<float> b (2, (int) (seconds * sampleRate));

    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const auto v = (float) (0.01 * std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }

    return b;
}
} // namespace

Rendered render (const FactoryPreset& preset, const juce::AudioBuffer<float>& in, const Settings& extra)
{
    LumbraProcessor processor;
    const auto state = factoryPresetState (preset);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& [id, value] : extra)
        if (auto* param = processor.apvts.getParameter (id))
            param->setValueNotifyingHost (param->convertTo0to1 (value));

    processor.prepareToPlay (sampleRate, blockSize);

    // Enough silence after the input to flush the longest latency the processor reports.
    constexpr int tail = 8192;
    const auto n = in.getNumSamples();
    juce::AudioBuffer<float> work (2, n + tail);
    work.clear();

    for (int c = 0; c < 2; ++c)
        work.copyFrom (c, 0, in, juce::jmin (c, in.getNumChannels() - 1), 0, n);

    juce::MidiBuffer midi;
    double grSum = 0;
    int blocks = 0;

    for (int pos = 0; pos < work.getNumSamples(); pos += blockSize)
    {
        const auto num = juce::jmin (blockSize, work.getNumSamples() - pos);
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, pos, num);
        processor.processBlock (block, midi);

        if (pos < n)
        {
            grSum += processor.grNow.load();
            ++blocks;
        }
    }

    const auto latency = processor.getLatencySamples();
    jassert (latency < tail);

    Rendered result;
    result.out.setSize (2, n);

    for (int c = 0; c < 2; ++c)
        result.out.copyFrom (c, 0, work, c, latency, n);

    result.meanGainReductionDb = blocks > 0 ? grSum / blocks : 0.0;
    result.latencySamples = latency;
    return result;
}

namespace
{
/** Runs a libebur128 meter of the given mode over b; then reads it with `read`, NaN on any failure. */
template <typename Read>
double meterReading (const juce::AudioBuffer<float>& b, int mode, Read&& read)
{
    const auto channels = (unsigned) b.getNumChannels();
    auto* meter = ebur128_init (channels, (unsigned long) sampleRate, mode);

    if (meter == nullptr)
        return std::nan ("");

    std::vector<float> interleaved ((size_t) b.getNumSamples() * channels);

    for (int i = 0; i < b.getNumSamples(); ++i)
        for (unsigned c = 0; c < channels; ++c)
            interleaved[(size_t) i * channels + c] = b.getSample ((int) c, i);

    auto value = std::nan ("");

    if (ebur128_add_frames_float (meter, interleaved.data(), (size_t) b.getNumSamples()) == EBUR128_SUCCESS)
        value = read (meter);

    ebur128_destroy (&meter);
    return value;
}
} // namespace

double integratedLufs (const juce::AudioBuffer<float>& b)
{
    return meterReading (b, EBUR128_MODE_I, [] (ebur128_state* meter)
    {
        double lufs;
        return ebur128_loudness_global (meter, &lufs) == EBUR128_SUCCESS ? lufs : std::nan ("");
    });
}

double truePeakDb (const juce::AudioBuffer<float>& b)
{
    return meterReading (b, EBUR128_MODE_TRUE_PEAK, [&] (ebur128_state* meter)
    {
        double highest = 0;

        for (unsigned c = 0; c < (unsigned) b.getNumChannels(); ++c)
        {
            double peak;

            if (ebur128_true_peak (meter, c, &peak) != EBUR128_SUCCESS)
                return std::nan ("");

            highest = juce::jmax (highest, peak);
        }

        return 20.0 * std::log10 (highest + 1.0e-20);
    });
}

juce::AudioBuffer<float> highPassed (const juce::AudioBuffer<float>& b, double hz) { return butterworth (b, hz, true); }
juce::AudioBuffer<float> lowPassed (const juce::AudioBuffer<float>& b, double hz) { return butterworth (b, hz, false); }

double levelDb (const juce::AudioBuffer<float>& b, double start, double end)
{
    const auto first = sampleAt (b, start), last = sampleAt (b, end);
    double sum = 0;

    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = first; i < last; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);

    const auto count = juce::jmax (1, (last - first) * b.getNumChannels());
    return powerToDb (2.0 * sum / count);
}

double componentDb (const juce::AudioBuffer<float>& b, double hz, double start, double end)
{
    const auto first = sampleAt (b, start);
    const auto periods = std::floor ((sampleAt (b, end) - first) * hz / sampleRate);
    const auto num = (int) std::lround (periods * sampleRate / hz);
    double re = 0, im = 0;

    for (int i = 0; i < num; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * hz * i / sampleRate;
        re += b.getSample (0, first + i) * std::cos (phase);
        im += b.getSample (0, first + i) * std::sin (phase);
    }

    return 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / juce::jmax (1, num) + 1.0e-12);
}

//==============================================================================
double loudnessChangeLu (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
{
    return integratedLufs (out) - integratedLufs (in);
}

juce::AudioBuffer<float> loudnessMatched (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
{
    juce::AudioBuffer<float> matched (out);
    matched.applyGain ((float) juce::Decibels::decibelsToGain (-loudnessChangeLu (in, out)));
    return matched;
}

double decayTimeMs (const juce::AudioBuffer<float>& b, const std::vector<Event>& hits, double dropDb)
{
    constexpr double window = 0.005, hop = 0.001;
    double total = 0;

    for (const auto& hit : hits)
    {
        std::vector<double> envelope;

        for (double t = hit.start; t + window <= hit.start + hit.length; t += hop)
            envelope.push_back (levelDb (b, t, t + window));

        const auto peak = *std::max_element (envelope.begin(), envelope.end());
        size_t last = 0;

        for (size_t k = 0; k < envelope.size(); ++k)
            if (envelope[k] >= peak - dropDb)
                last = k;

        total += 1000.0 * ((double) last * hop + window);
    }

    return hits.empty() ? 0.0 : total / (double) hits.size();
}

double attackLevelChangeDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out,
                            const std::vector<Event>& hits, double seconds)
{
    const auto matched = loudnessMatched (in, out);
    double total = 0;

    for (const auto& hit : hits)
        total += levelDb (matched, hit.start, hit.start + seconds) - levelDb (in, hit.start, hit.start + seconds);

    return hits.empty() ? 0.0 : total / (double) hits.size();
}

double lowEndGainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, double belowHz)
{
    return levelDb (lowPassed (loudnessMatched (in, out), belowHz)) - levelDb (lowPassed (in, belowHz));
}

double smallSpeakerGainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out)
{
    constexpr double speakerHz = 150.0;
    return levelDb (highPassed (loudnessMatched (in, out), speakerHz)) - levelDb (highPassed (in, speakerHz));
}

double harmonicsOverFundamentalDb (const juce::AudioBuffer<float>& b, const Event& note)
{
    // Leave the attack and the filters' settling out: the last second of the note.
    const auto end = note.start + note.length, start = end - 1.0;
    const auto h2 = juce::Decibels::decibelsToGain (componentDb (b, 2.0 * note.hz, start, end));
    const auto h3 = juce::Decibels::decibelsToGain (componentDb (b, 3.0 * note.hz, start, end));
    return 10.0 * std::log10 (h2 * h2 + h3 * h3 + 1.0e-24) - componentDb (b, note.hz, start, end);
}

namespace
{
std::vector<double> noteLevelsDb (const juce::AudioBuffer<float>& b, const std::vector<Event>& notes, double belowHz, double from, double to)
{
    const auto low = lowPassed (b, belowHz);
    std::vector<double> levels;

    for (const auto& note : notes)
        levels.push_back (levelDb (low, note.start + from, note.start + juce::jmin (to, note.length)));

    return levels;
}
} // namespace

double noteLevelSpreadDb (const juce::AudioBuffer<float>& b, const std::vector<Event>& notes, double belowHz, double from, double to)
{
    const auto levels = noteLevelsDb (b, notes, belowHz, from, to);
    const auto [quietest, loudest] = std::minmax_element (levels.begin(), levels.end());
    return levels.empty() ? 0.0 : *loudest - *quietest;
}

double noteDynamicsKept (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out,
                         const std::vector<Event>& notes, double belowHz, double from, double to)
{
    const auto x = noteLevelsDb (in, notes, belowHz, from, to);
    const auto y = noteLevelsDb (out, notes, belowHz, from, to);
    const auto n = (double) x.size();
    double mx = 0, my = 0;

    for (size_t k = 0; k < x.size(); ++k)
    {
        mx += x[k] / n;
        my += y[k] / n;
    }

    double sxy = 0, sxx = 0;

    for (size_t k = 0; k < x.size(); ++k)
    {
        sxy += (x[k] - mx) * (y[k] - my);
        sxx += (x[k] - mx) * (x[k] - mx);
    }

    return sxx > 0 ? sxy / sxx : 1.0;
}

double quietSineGainDb (const FactoryPreset& preset, double hz, const Settings& extra)
{
    const auto in = quietSine (hz, 1.0);
    const auto out = render (preset, in, extra).out;
    return componentDb (out, hz, 0.5, 1.0) - componentDb (in, hz, 0.5, 1.0);
}

double responseDeviationDb (const FactoryPreset& preset, double fromHz, const Settings& extra)
{
    const auto reference = quietSineGainDb (preset, 1000.0, extra);
    double worst = 0;

    for (double hz = fromHz; hz <= 10000.0; hz *= std::pow (2.0, 1.0 / 3.0))
        worst = juce::jmax (worst, std::abs (quietSineGainDb (preset, hz, extra) - reference));

    return worst;
}
} // namespace lumbra::refsignals
