#pragma once

#include "formats/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace lumbra::clap
{
/** The processor's parameters as a CLAP host sees them: in the processor's order, each under an id
    made from its parameter ID (so a host's automation stays with the parameter whatever order may
    come), in the parameter's own units (dB, Hz, %, or a choice's index), with the parameter's own
    value texts. Everything is read from the parameters themselves; nothing here knows what any one
    of them means. */
class Params
{
public:
    explicit Params (juce::AudioProcessor&);

    struct Entry
    {
        clap_id id = CLAP_INVALID_ID;
        juce::RangedAudioParameter* param = nullptr;
        bool isChoice = false;
        juce::AudioParameterFloat* asFloat = nullptr;
    };

    /** The id a parameter ID is known by: FNV-1a of its UTF-8 bytes, kept below 2^31. */
    static clap_id idFor (const juce::String& parameterId) noexcept;

    uint32_t count() const noexcept { return (uint32_t) entries.size(); }
    const Entry* at (uint32_t index) const noexcept { return index < count() ? &entries[index] : nullptr; }

    /** The parameter with this id, or null for an id that is not ours. */
    const Entry* find (clap_id) const noexcept;

    bool info (uint32_t index, clap_param_info_t&) const;

    /** The parameter's value in its own units, without any modulation. */
    static double plainValue (const Entry&) noexcept;

    /** The normalised value for a value in the parameter's units, clamped to its range; NaN gives
        the parameter's present value. */
    static float normalised (const Entry&, double plain) noexcept;

    bool valueToText (clap_id, double plain, char* buffer, uint32_t capacity) const;
    bool textToValue (clap_id, const char* text, double& plain) const;

private:
    std::vector<Entry> entries;
};
} // namespace lumbra::clap
