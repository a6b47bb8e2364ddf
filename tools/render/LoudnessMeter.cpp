#include "LoudnessMeter.h"

#include <limits>

namespace lumbra
{
LoudnessMeter::LoudnessMeter (double sampleRate, int channels, int maxFrames)
    : numChannels (juce::jmax (1, channels)),
      interleaved ((size_t) (juce::jmax (1, maxFrames) * numChannels))
{
    // The histogram keeps the gating blocks in fixed bins rather than a list that grows with the
    // length; libebur128 refuses rates it cannot filter (below 16 Hz) with a null state.
    const auto rate = std::isfinite (sampleRate) && sampleRate >= 1.0 ? (unsigned long) std::lround (sampleRate) : 0ul;
    state = ebur128_init ((unsigned int) numChannels, rate,
                          EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::add (const float* const* channels, int num) noexcept
{
    if (! measures() || num <= 0)
        return;

    jassert ((size_t) (num * numChannels) <= interleaved.size());
    num = juce::jmin (num, (int) interleaved.size() / numChannels);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < num; ++i)
            interleaved[(size_t) (i * numChannels + c)] = channels[c][i];

    if (ebur128_add_frames_float (state, interleaved.data(), (size_t) num) != EBUR128_SUCCESS)
        failed = true;
}

LoudnessFigures LoudnessMeter::figures() const
{
    constexpr auto notMeasured = std::numeric_limits<double>::quiet_NaN();

    if (! measures())
        return { notMeasured, notMeasured, notMeasured };

    LoudnessFigures f;
    double range = 0.0;

    if (ebur128_loudness_global (state, &f.integratedLufs) != EBUR128_SUCCESS
        || ebur128_loudness_range (state, &range) != EBUR128_SUCCESS)
        return { notMeasured, notMeasured, notMeasured };

    f.rangeLu = range;
    double peak = 0.0;

    for (unsigned int c = 0; c < (unsigned int) numChannels; ++c)
    {
        double channelPeak = 0.0;

        if (ebur128_true_peak (state, c, &channelPeak) != EBUR128_SUCCESS)
            return { notMeasured, notMeasured, notMeasured };

        peak = juce::jmax (peak, channelPeak);
    }

    f.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
    return f;
}
} // namespace lumbra
