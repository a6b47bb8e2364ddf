#include "presets/FactoryPresets.h"

#include "plugin/LumbraProcessor.h"

namespace lumbra
{
juce::MemoryBlock factoryPresetState (const FactoryPreset& preset)
{
    LumbraProcessor processor;

    for (const auto& [id, value] : preset.values)
    {
        auto* param = processor.apvts.getParameter (id);
        jassert (param != nullptr);

        if (param != nullptr)
            param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace lumbra
