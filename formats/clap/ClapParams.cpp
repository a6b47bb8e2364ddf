/*
 * Answers a CLAP host's questions about parameters straight from the JUCE parameter objects. The
 * constructor builds one list of entries, and the lookups by index or id read that list. Two
 * helpers translate between a parameter's own units and JUCE's 0 to 1 scale, and the text calls go
 * through them so that typed and shown values obey the same range. The list holds borrowed
 * pointers, so the processor must outlive this object.
 */
#include "formats/clap/ClapParams.h"

#include <cmath>
#include <cstring>

namespace lumbra::clap
{
namespace
{
void copyText (const juce::String& text, char* dest, size_t capacity)
{
    if (dest == nullptr || capacity == 0)
        return;

    text.copyToUTF8 (dest, capacity);
}
} // namespace

// A parameter that is not a RangedAudioParameter gets no entry. The two further casts are done
// once here, so later calls can pick the type from the stored fields.
Params::Params (juce::AudioProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            entries.push_back ({ idFor (ranged->paramID), ranged, dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr,
                                 dynamic_cast<juce::AudioParameterFloat*> (p) });
}

clap_id Params::idFor (const juce::String& parameterId) noexcept
{
    uint32_t hash = 2166136261u;

    // The cast to uint8_t makes bytes above 127 hash alike whether char is signed or not. Hosts
    // store these ids with their automation, so a changed hash would cut saved projects off from
    // their parameters.
    for (auto* c = parameterId.toRawUTF8(); *c != 0; ++c)
        hash = (hash ^ (uint8_t) *c) * 16777619u;

    // With the top bit cleared, no id can equal CLAP_INVALID_ID, which has all its bits set.
    return hash & 0x7fffffffu;
}

const Params::Entry* Params::find (clap_id id) const noexcept
{
    for (auto& e : entries)
        if (e.id == id)
            return &e;

    return nullptr;
}

bool Params::info (uint32_t index, clap_param_info_t& out) const
{
    const auto* e = at (index);

    if (e == nullptr)
        return false;

    // Zeroing first leaves the fields not set below, such as the module path, as empty text.
    std::memset (&out, 0, sizeof (out));
    const auto& range = e->param->getNormalisableRange();
    out.id = e->id;
    out.flags = CLAP_PARAM_IS_AUTOMATABLE;

    // The choices are switches: the host offers their entries and never a value between. The
    // continuous ones take the host's modulation on top of their value.
    if (e->isChoice)
        out.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    else
        out.flags |= CLAP_PARAM_IS_MODULATABLE;

    if (e->param->paramID == "bypass")
        out.flags |= CLAP_PARAM_IS_BYPASS;

    out.cookie = nullptr;
    copyText (e->param->getName (CLAP_NAME_SIZE), out.name, sizeof (out.name));
    out.min_value = range.start;
    out.max_value = range.end;
    out.default_value = e->param->convertFrom0to1 (e->param->getDefaultValue());
    return true;
}

double Params::plainValue (const Entry& e) noexcept
{
    // The value as the parameter holds it, not converted there and back.
    if (e.isChoice)
        return static_cast<juce::AudioParameterChoice*> (e.param)->getIndex();

    // Other ranged types, such as a bool parameter, have no asFloat and take the conversion below.
    if (e.asFloat != nullptr)
        return e.asFloat->get();

    return e.param->convertFrom0to1 (e.param->getValue());
}

float Params::normalised (const Entry& e, double plain) noexcept
{
    if (std::isnan (plain))
        return e.param->getValue();

    // Infinity passes the NaN test and ends at a range limit. Clamping happens in double, before
    // the value narrows to float.
    const auto& range = e.param->getNormalisableRange();
    return e.param->convertTo0to1 ((float) juce::jlimit ((double) range.start, (double) range.end, plain));
}

bool Params::valueToText (clap_id id, double plain, char* buffer, uint32_t capacity) const
{
    const auto* e = find (id);

    if (e == nullptr || buffer == nullptr || capacity == 0 || ! std::isfinite (plain))
        return false;

    auto text = e->param->getText (normalised (*e, plain), 64);

    if (const auto unit = e->param->getLabel(); unit.isNotEmpty())
        text << " " << unit;

    copyText (text, buffer, capacity);
    return true;
}

bool Params::textToValue (clap_id id, const char* text, double& plain) const
{
    const auto* e = find (id);

    if (e == nullptr || text == nullptr)
        return false;

    auto typed = juce::String::fromUTF8 (text).trim();

    if (e->isChoice)
    {
        // An entry's text, as the parameter shows it, or its index.
        const auto& choices = static_cast<juce::AudioParameterChoice*> (e->param)->choices;

        for (int i = 0; i < choices.size(); ++i)
        {
            // The first match wins, so "2" picks index 2 unless an earlier entry's text is itself
            // "2".
            if (typed.equalsIgnoreCase (choices[i]) || typed == juce::String (i))
            {
                plain = i;
                return true;
            }
        }

        return false;
    }

    // A number, with or without the parameter's unit after it.
    if (const auto unit = e->param->getLabel(); unit.isNotEmpty() && typed.endsWithIgnoreCase (unit))
        typed = typed.dropLastCharacters (unit.length()).trimEnd();

    // Without this test "2k" would be read as 2, and a word as 0.
    if (typed.isEmpty() || ! typed.containsOnly ("0123456789+-.eE") || ! typed.containsAnyOf ("0123456789"))
        return false;

    const auto number = typed.getDoubleValue();

    if (! std::isfinite (number))
        return false;

    // Going through the normalised value applies the range: with limits of -24 and 24, a typed 30
    // comes back as 24.
    plain = e->param->convertFrom0to1 (normalised (*e, number));
    return true;
}
} // namespace lumbra::clap
