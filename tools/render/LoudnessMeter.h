#pragma once

#include "Analysis.h"

#include <ebur128.h>

namespace lumbra
{
/** Integrated loudness, loudness range and true peak of one signal, through libebur128. Allocates
    in its constructor only; any error libebur128 returns makes every figure NaN. */
class LoudnessMeter
{
public:
    /** maxFrames: the most samples one call to add may hand over. */
    LoudnessMeter (double sampleRate, int numChannels, int maxFrames);
    ~LoudnessMeter();

    /** Finite samples only, at most maxFrames of them. */
    void add (const float* const* channels, int num) noexcept;

    LoudnessFigures figures() const;

    /** False once libebur128 refused the rate or failed a call. */
    bool measures() const noexcept { return state != nullptr && ! failed; }

private:
    ebur128_state* state = nullptr;
    int numChannels;
    std::vector<float> interleaved;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (LoudnessMeter)
};
} // namespace lumbra
