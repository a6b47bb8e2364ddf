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

/** The window scale that a window-size file's text selects: 0.75, 0.85, 1.25, 1.5 or 2.0 for "75",
    "85", "125", "150" or "200" (after trimming, read like C's atoi), 1.0 for anything else. */
float scaleFromText (const juce::String& text);

/** The scale stored in uiScaleFile() (or in the old file, which is moved on the way), or 1.0 when it
    is missing, unreadable, not a plain file or holds anything else. */
float readUiScale();

/** The editor the host embeds: it shows another editor at 75 to 200 % below a thin strip with a
    button that cycles the size, sizes the host's window to fit, and remembers the choice per user.
    The strip may carry a row of the product's own controls left of the button (setStripRow).

    Below 100 % only the content shrinks and the strip keeps its 26 px, so a smaller window keeps
    readable controls; above 100 % the strip grows with the content. A host's content scale (its
    screen's density, passed through setScaleFactor) scales the whole window on top of the size the
    user chose; everything is painted at the final scale, never enlarged as a picture. */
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

    /** The strip's row answers the window's keys first (undo and redo); anything it leaves goes to the host. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Follows a host's content scale on top of the chosen size, and remembers it in hostScale. */
    void setScaleFactor (float newScale) override;

    /** Places a row of controls in the strip, left of the size button, at the strip's own scale;
        it takes the keys the window receives (see keyPressed). Replaces any row given before. */
    void setStripRow (std::unique_ptr<juce::Component> row);

    /** Scales the content for the current scale and resizes the wrapper to fit it. */
    void apply();

    /** The scales the button steps through, in its order: each click makes the window one step
        smaller, and the smallest is followed by the largest. */
    static constexpr float scaleSteps[] { 1.0f, 0.85f, 0.75f, 2.0f, 1.5f, 1.25f };

    /** The strip's own scale at a window scale: 1 up to 100 %, the window's scale above. */
    static float stripScaleAt (float scale) { return juce::jmax (1.0f, scale); }

    /** The strip's height at a window scale: 26 px up to 100 %, more above. */
    static int stripHeightAt (float scale) { return juce::roundToInt ((float) stripHeight * stripScaleAt (scale)); }

    /** The wrapper's size at a scale: the scaled content below the strip. */
    juce::Point<int> sizeAt (float scale) const;

    std::unique_ptr<juce::AudioProcessorEditor> content;
    juce::TextButton sizeButton;
    float scale = 1.0f;
    bool applying = false;

    /** The host's content scale, 1 where the host passes none. */
    float hostScale = 1.0f;

    /** The product's controls in the strip, or null. */
    std::unique_ptr<juce::Component> stripRow;

    /** Shows the tooltips of the button and of everything in the content. It lives inside the window
        rather than on the desktop, so it also works where a host embeds the window in its own. */
    juce::TooltipWindow tooltips { this };

private:
    void cycleScale();
    void layOutStrip();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};
} // namespace mv
