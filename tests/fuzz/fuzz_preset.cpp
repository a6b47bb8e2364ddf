// A user preset file from anywhere (a friend, a forum, a damaged disk) read by the one place that
// reads them: whatever the bytes, a preset that reads has a clean name and finite values, applying
// it leaves every parameter finite and in its range, and what is written from it reads back the same.

#include "FuzzTarget.h"

#include "plugin/LumbraProcessor.h"
#include "plugin/UserPresets.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
using lumbra::fuzz::require;

struct Instance
{
    juce::ScopedJuceInitialiser_GUI juce;
    LumbraProcessor processor;
};

// Never destroyed: the fuzzer ends the process from inside a run.
Instance* instance = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instance = new Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    lumbra::UserPreset preset;
    preset.name = "before";

    if (lumbra::parseUserPreset (data, size, preset).failed())
    {
        require (preset.name == "before" && preset.values.empty(), "a file that does not read changes nothing");
        return 0;
    }

    require (preset.name.isNotEmpty() && preset.name.length() <= lumbra::UserPresetFormat::maxNameLength,
             "a preset's name is never empty nor longer than a name may be");
    require (preset.name == lumbra::cleanPresetName (preset.name), "a preset's name holds no control characters");

    for (const auto& [id, value] : preset.values)
        require (std::isfinite (value), "every value read is finite");

    auto& p = instance->processor;
    lumbra::applyPresetValues (p.apvts, preset.values);

    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            const auto v = p.apvts.getRawParameterValue (ranged->paramID)->load();
            const auto& range = ranged->getNormalisableRange();
            require (std::isfinite (v) && v >= range.start && v <= range.end, "every parameter ends finite and in its range");
        }

    // Written again, the preset reads back as the same name and values.
    const auto text = lumbra::userPresetText (preset.name, preset.values).toStdString();
    lumbra::UserPreset again;
    require (lumbra::parseUserPreset (text.data(), text.size(), again).wasOk(), "a preset written from a read one reads");
    require (again.name == preset.name && again.values == preset.values, "a preset written and read again is the same");
    return 0;
}
