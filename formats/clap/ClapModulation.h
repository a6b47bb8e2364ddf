#pragma once

#include "formats/clap/ClapParams.h"

#include <atomic>
#include <memory>
#include <vector>

class LumbraProcessor;

namespace lumbra::clap
{
/** The values the processor plays: each parameter's value, and for the continuous ones the host's
    modulation on top, as an offset in the parameter's own units.

    The processor reads every setting through its raw-value pointers, looked up once. This points
    each of them at a value of our own, refreshed from the parameter before every piece of a block
    the processor runs: so a host's automation is set on the parameter alone (an atomic store, no
    listeners on the audio thread), and a modulation offset, clamped to the range, reaches the sound
    without ever reaching the parameter, the saved state, the window or the host's value. The
    processor takes either like any other change, gliding to it. The pointers are given back when
    this goes. */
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
        const Params::Entry* entry = nullptr;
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
