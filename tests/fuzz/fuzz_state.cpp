// A saved state from anywhere (a project, a preset someone sent, a damaged file) handed to the
// plug-in, then saved again and handed to a second instance: whatever the bytes, every parameter
// ends finite and in its range, and what the plug-in saves restores to exactly the same settings.

#include "FuzzTarget.h"

#include "plugin/LumbraProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace
{
using lumbra::fuzz::require;

/** Both instances live for the whole run, as a host keeps a plug-in while the user loads project
    after project; each input starts from the same settings, so a finding replays on its own. */
struct Instances
{
    juce::ScopedJuceInitialiser_GUI juce;
    LumbraProcessor restored, reloaded;

    // The factory settings, and every parameter at the end of its range farthest from them: a
    // restore that leaves a parameter alone cannot pass for one that set it.
    juce::MemoryBlock defaults, opposite;
};

// Never destroyed: the fuzzer ends the process from inside a run.
Instances* instances = nullptr;

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

/** The bytes handed to the plug-in. The first byte chooses: even, the rest as it is; odd, the rest
    as the text of the framework's binary wrapping (mark, length, text, a zero byte), so most inputs
    get past the header to the XML reader. */
juce::MemoryBlock stateFromInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryBlock state;

    if (size == 0)
        return state;

    if ((data[0] & 1) == 0)
    {
        state.append (data + 1, size - 1);
        return state;
    }

    juce::MemoryOutputStream out (state, false);
    out.writeInt (0x21324356); // "VC2!", little-endian
    out.writeInt ((int) (size - 1));
    out.write (data + 1, size - 1);
    out.writeByte (0);
    out.flush();
    return state;
}

/** A state the plug-in saved, as text for a finding's report. */
juce::String textOf (const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String ("(no XML)");
}

float rawValue (LumbraProcessor& processor, const juce::RangedAudioParameter& param)
{
    return processor.apvts.getRawParameterValue (param.paramID)->load();
}

void requireUsableSettings (LumbraProcessor& processor)
{
    for (auto* p : processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        require (param != nullptr, "every parameter has a range");

        const auto value = rawValue (processor, *param);
        const auto& range = param->getNormalisableRange();
        require (std::isfinite (value), "a restore leaves every parameter a finite value");
        require (value >= range.start && value <= range.end, "a restore leaves every parameter in its range");

        const auto normalised = param->getValue();
        require (normalised >= 0.0f && normalised <= 1.0f, "a restore leaves every parameter's host value in 0..1");
    }
}

/** Whether the two instances' parameters hold the same values. */
bool sameSettings (LumbraProcessor& a, LumbraProcessor& b)
{
    const auto& pa = a.getParameters();
    const auto& pb = b.getParameters();

    if (pa.size() != pb.size())
        return false;

    for (int i = 0; i < pa.size(); ++i)
    {
        if (rawValue (a, *dynamic_cast<juce::RangedAudioParameter*> (pa[i]))
            != rawValue (b, *dynamic_cast<juce::RangedAudioParameter*> (pb[i])))
            return false;
    }

    return true;
}

/** Whether no parameter has the same value in both instances. */
bool differsEverywhere (LumbraProcessor& a, LumbraProcessor& b)
{
    const auto& pa = a.getParameters();
    const auto& pb = b.getParameters();

    for (int i = 0; i < pa.size(); ++i)
        if (rawValue (a, *dynamic_cast<juce::RangedAudioParameter*> (pa[i]))
            == rawValue (b, *dynamic_cast<juce::RangedAudioParameter*> (pb[i])))
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    instances = new Instances();
    auto& restored = instances->restored;
    auto& reloaded = instances->reloaded;

    instances->defaults = stateOf (restored);

    for (auto* param : reloaded.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    instances->opposite = stateOf (reloaded);

    // The checks of each run mean something only if the two settings differ in every parameter
    // and a restore of either over the other takes effect.
    restore (restored, instances->opposite);
    require (sameSettings (restored, reloaded), "the opposite settings restore");
    restore (restored, instances->defaults);
    require (differsEverywhere (restored, reloaded), "the opposite settings differ from the defaults in every parameter");
    restore (reloaded, instances->defaults);
    require (sameSettings (restored, reloaded) && stateOf (reloaded) == instances->defaults,
             "the defaults restore over the opposite settings and save as they were");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& restored = instances->restored;
    auto& reloaded = instances->reloaded;

    restore (restored, instances->defaults);
    restore (restored, stateFromInput (data, size));
    requireUsableSettings (restored);

    const auto saved = stateOf (restored);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    require (xml != nullptr && xml->hasTagName ("MVLumbra"), "what the plug-in saves is its own state");

    // Most inputs are refused and leave the defaults, whose round trip was checked at the start.
    if (saved == instances->defaults)
        return 0;

    // Loaded into the second instance, set far from it first, the saved state gives the same
    // settings and saves as the very same bytes.
    restore (reloaded, instances->opposite);
    restore (reloaded, saved);
    require (sameSettings (restored, reloaded), "a saved state restores every parameter to the value it was saved with");
    const auto savedAgain = stateOf (reloaded);

    if (savedAgain != saved)
        std::fprintf (stderr, "saved:       %s\nsaved again: %s\n", textOf (saved).toRawUTF8(), textOf (savedAgain).toRawUTF8());

    require (savedAgain == saved, "a restored state saves as the bytes it was restored from");
    return 0;
}
