#pragma once

#include "formats/clap/ClapParams.h"

#include <atomic>
#include <memory>
#include <vector>

class LumbraProcessor;

namespace lumbra::clap
{
/** The host's modulation of the continuous parameters: an offset on top of each one's value, in its
    own units.

    The processor reads every setting through its raw-value pointers, looked up once. For each
    modulatable parameter this points the processor's pointer at a value of our own, the
    parameter's value plus the offset, clamped to its range and refreshed before every piece of a
    block the processor runs. The parameter itself keeps the automated value, so the saved state,
    the window and the host's value never see the offset; the processor takes the sum like any
    other change, gliding to it. The pointers are given back when this goes. */
class Modulation
{
public:
    Modulation (LumbraProcessor&, const Params&);
    ~Modulation();

    /** The offset for one parameter; a parameter that takes none, or an amount that is not a
        finite number, changes nothing. Called on the audio thread, or on the main thread while no
        audio runs. */
    void set (clap_id, double amount) noexcept;

    /** Every offset back to 0. */
    void clear() noexcept;

    /** The values the processor reads: each parameter's value plus its offset. */
    void refresh() noexcept;

    /** The offset now in force for a parameter (0 for one that takes none). */
    double offset (clap_id) const noexcept;

private:
    struct Slot
    {
        clap_id id = CLAP_INVALID_ID;
        std::atomic<float>* parameterValue = nullptr;
        std::atomic<float>** reader = nullptr;
        float low = 0.0f, high = 0.0f;
        double offset = 0.0;
        std::atomic<float> played { 0.0f };
    };

    std::vector<std::unique_ptr<Slot>> slots;

    JUCE_DECLARE_NON_COPYABLE (Modulation)
};
} // namespace lumbra::clap
