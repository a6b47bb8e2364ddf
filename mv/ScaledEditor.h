#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace mv
{
/** The per-user file that remembers the last chosen window size, shared by every instance and host:
    on Linux $XDG_CONFIG_HOME/Morvane Audio/window-size.txt (~/.config when unset). */
juce::File uiScaleFile();

/** Where the file was kept before, under the framework's application-data folder: read once when
    uiScaleFile() does not exist yet, then moved there. The same file on macOS. */
juce::File oldUiScaleFile();

/** The window scale that a window-size file's text selects: 0.85 or 0.75 for "85" or "75" (after
    trimming, read like C's atoi), 1.0 for anything else. */
float scaleFromText (const juce::String& text);

/** The scale stored in uiScaleFile() (or in the old file, which is moved on the way), or 1.0 when it
    is missing, unreadable, not a plain file or holds anything else. */
float readUiScale();

/** The editor the host embeds: it shows another editor at 100, 85 or 75 % below a thin strip with a
    button that cycles the size, sizes the host's window to fit, and remembers the choice per user. */
class ScaledEditor final : public juce::AudioProcessorEditor
{
public:
    static constexpr int stripHeight = 26;

    /** Takes ownership of contentToOwn, which must not be null. */
    ScaledEditor (juce::AudioProcessor& owner, juce::AudioProcessorEditor* contentToOwn);
    ~ScaledEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** Scales the content for the current scale and resizes the wrapper to fit it. */
    void apply();

    /** The scales the button steps through, in its order. */
    static constexpr float scaleSteps[] { 1.0f, 0.85f, 0.75f };

    /** The wrapper's size at a scale: the scaled content below the strip. */
    juce::Point<int> sizeAt (float scale) const;

    std::unique_ptr<juce::AudioProcessorEditor> content;
    juce::TextButton sizeButton;
    float scale = 1.0f;
    bool applying = false;

    /** Shows the tooltips of the button and of everything in the content. It lives inside the window
        rather than on the desktop, so it also works where a host embeds the window in its own. */
    juce::TooltipWindow tooltips { this };

private:
    void cycleScale();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};
} // namespace mv
