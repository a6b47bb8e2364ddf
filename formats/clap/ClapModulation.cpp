/*
 * Puts values of its own between the parameters and the processor that reads them. The constructor
 * redirects the processor's pointers, set and clear change offsets, refresh combines parameter
 * value and offset into what is played, and the destructor restores the pointers. A changed offset
 * has no effect until the next refresh.
 */
#include "formats/clap/ClapModulation.h"

#include "plugin/LumbraProcessor.h"

#include <cmath>

namespace lumbra::clap
{
Modulation::Modulation (LumbraProcessor& processor, const Params& params)
{
    std::atomic<float>** readers[] { &processor.bypassParam, &processor.ctlbypParam, &processor.thrParam,
                                     &processor.belowParam, &processor.lowgainParam, &processor.punchParam,
                                     &processor.enhbypParam, &processor.enhanceParam, &processor.enhfreqParam,
                                     &processor.resbypParam, &processor.resamtParam, &processor.resfreqParam,
                                     &processor.resmodeParam, &processor.phaseParam, &processor.soloParam,
                                     &processor.outParam, &processor.ceilingParam };

    for (uint32_t i = 0; i < params.count(); ++i)
    {
        const auto* entry = params.at (i);
        auto* value = processor.apvts.getRawParameterValue (entry->param->paramID);

        // The processor's pointer that reads this parameter, found by where it points.
        for (auto* reader : readers)
        {
            // A parameter that no reader points at ends up without a slot, so set ignores it.
            if (*reader != value)
                continue;

            auto slot = std::make_unique<Slot>();
            slot->entry = entry;
            slot->parameterValue = value;
            slot->reader = reader;
            slot->low = entry->param->getNormalisableRange().start;
            slot->high = entry->param->getNormalisableRange().end;
            // Filled before the pointer is switched, so the processor doesn't read the initial 0.
            slot->played.store (value->load());
            *reader = &slot->played;
            // Each slot has its own heap allocation, so the address of played survives the
            // vector's growth.
            slots.push_back (std::move (slot));
            break;
        }
    }
}

Modulation::~Modulation()
{
    // Writes into the processor, which therefore has to outlive this object.
    for (auto& slot : slots)
        *slot->reader = slot->parameterValue;
}

void Modulation::set (clap_id id, double amount) noexcept
{
    // A NaN let in here would pass straight through the clamp in refresh.
    if (! std::isfinite (amount))
        return;

    for (auto& slot : slots)
        if (slot->entry->id == id && ! slot->entry->isChoice)
            slot->offset = amount;
}

void Modulation::clear() noexcept
{
    for (auto& slot : slots)
        slot->offset = 0.0;
}

void Modulation::refresh() noexcept
{
    for (auto& slot : slots)
    {
        const auto value = Params::plainValue (*slot->entry);
        // With a range of -60 to 0, a value of -10 and an offset of 15, the sum 5 is clamped to 0.
        // A zero offset passes the value on unclamped.
        const auto played = slot->offset == 0.0 ? value : juce::jlimit ((double) slot->low, (double) slot->high, value + slot->offset);
        slot->played.store ((float) played, std::memory_order_relaxed);
    }
}

double Modulation::offset (clap_id id) const noexcept
{
    for (auto& slot : slots)
        if (slot->entry->id == id)
            return slot->offset;

    return 0.0;
}
} // namespace lumbra::clap
