#pragma once

#include "mv/Editor.h"
#include "plugin/LumbraProcessor.h"
#include "plugin/LumbraScreen.h"

#include <memory>

/** MV Lumbra's window content: the live low-band screen across the top and, below it, the generic
    editor built from the product's layout description. The host receives it wrapped in an
    mv::ScaledEditor. */
class LumbraEditor final : public juce::AudioProcessorEditor
{
public:
    static constexpr int screenHeight = 200;

    LumbraEditor (LumbraProcessor&, std::unique_ptr<mv::Editor>);
    ~LumbraEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Builds the generic editor for the processor: description, title, meter sources and accents. */
    static std::unique_ptr<mv::Editor> makeGenericEditor (LumbraProcessor&);

    std::unique_ptr<mv::Editor> editor;
    LumbraScreen screen; // declared after the editor, so it goes first and its timer stops first

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbraEditor)
};
