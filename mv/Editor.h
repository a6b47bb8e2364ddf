#pragma once

#include "mv/EditorGeometry.h"
#include "mv/Look.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mv
{
/** A ring drawn around a knob that follows a level: rises at once, falls smoothly (see Editor::addRing). */
class Ring final : public juce::Component
{
public:
    Ring();

    void paint (juce::Graphics& g) override;

    std::function<float()> source;
    float fullScale = 1.0f;
    float shown = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Ring)
};

/** The maker's generic plug-in editor: a header with title, power button and latency readout, a logo
    panel, a grid of controls built from a short layout description, and a built-in meter.

    Every control is bound to its parameter through JUCE's attachments only. Products tune the editor
    through its public extension members right after construction, before it is shown.
*/
class Editor : public juce::AudioProcessorEditor,
               public juce::Timer
{
public:
    /** One grid entry: a parameter's widget with its name label, or an action button. */
    struct Control
    {
        Control() = default;

        int x = 0;
        int y = 0;
        int height = 122;
        juce::String id;
        bool dormant = false;
        bool inGroup = false;
        juce::RangedAudioParameter* linkParam = nullptr;
        juce::Label label;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::ComboBox> combo;
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ParameterAttachment> buttonAttachment;
        bool hasLinkButton = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
    };

    struct Section
    {
        juce::String title;
        int y = 0;
    };

    struct RingRef
    {
        std::unique_ptr<Ring> ring;
        Control* control = nullptr;
    };

    struct MiniRef
    {
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ParameterAttachment> attachment;
        Control* control = nullptr;
    };

    struct Meter
    {
        juce::String name;
        std::function<float()> value;
        float minValue = 0.0f;
        float maxValue = 1.0f;
        std::function<juce::String()> text;
        std::function<float()> marker;
        std::function<void (float)> onDrag;
        std::function<void (bool)> onGesture;
        bool centreZero = false;
        std::function<std::pair<float, float>()> band;
        juce::String caption;
        std::function<bool()> alert;
        float tickStep = 0.0f;
        bool fillsDown = false;
        juce::Rectangle<int> bounds;
    };

    struct KnobMeter
    {
        juce::String id;
        std::function<float()> source;
        float fullScale = 1.0f;
        float shown = 0.0f;
    };

    struct EnableWhen
    {
        juce::String id;
        std::function<bool()> when;
        int lastState = -1; // matches neither state, so the first tick applies the rule
    };

    struct KnobThreshold
    {
        juce::String id;
        std::function<float()> source;
        float shown = 0.0f;
    };

    struct KnobLevel
    {
        juce::String id;
        std::function<float()> source;
        float shown = 0.0f;
    };

    struct ButtonStatus
    {
        juce::String id;
        std::function<juce::String()> status;
        bool alert = false;
        bool phase = false;
        bool saved = false;
        juce::Colour savedButton;
        juce::Colour savedTextOff;
    };

    Editor (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts, juce::StringArray layout,
            juce::String title, juce::String brand, std::function<float()> meterSource, float meterRange,
            std::function<juce::String()> infoText, int, int);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void timerCallback() override;

    /** Installs the neon backdrop (subtle or vivid) behind everything the editor paints. */
    void setNeonBackdrop (bool vivid);

    /** Tints the value arc and the name label of every knob or fader of this parameter. */
    void setControlColour (const juce::String& id, juce::Colour colour);

    /** The first control of this parameter ID, or nullptr. */
    Control* findControl (const juce::String& id);

    /** Puts a level ring around a control's knob; the refresh tick places and smooths it. */
    Ring& addRing (Control& control, std::function<float()> source, float fullScale);

    /** Puts a small switch for a two-state parameter on a control's label row. */
    juce::TextButton& addMini (Control& control, const juce::String& text, const juce::String& parameterId);

    std::function<void (juce::Graphics&, juce::Rectangle<int>)> backdrop;
    juce::Image backdropCache;
    Look look;
    juce::AudioProcessorValueTreeState& apvts;
    juce::OwnedArray<Control> controls;
    std::vector<RingRef> rings;
    std::vector<MiniRef> minis;
    std::unique_ptr<juce::TextButton> powerButton;
    std::unique_ptr<juce::Component> headerExtra;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    bool overlayActive = false;
    juce::Rectangle<int> gridArea;
    std::function<void (juce::Graphics&, juce::Rectangle<int>)> overlayPainter;
    std::function<bool (const juce::MouseEvent&, int)> overlayMouse;
    bool overlayDragging = false;
    juce::Image logo;
    int logoOffset = 0;
    int paintedLatency = -1;
    /** The latency the last header repaint was asked for (at first, the one the window opens with,
        which its first paint draws whole), and whether any paint since has drawn another: a paint
        that covers only part of the readout (the meter strip, an exposed corner) still records what
        it read, so the refresh cannot rely on paintedLatency alone. */
    int headerLatency = -1;
    bool headerStale = false;
    juce::String title;
    juce::String brand;
    std::function<float()> meterSource;
    std::function<juce::String()> infoText;

    /** Where the header reads the latency from: the processor's reported latency unless a product
        supplies a source that is safe to read while its audio thread changes the latency. */
    std::function<int()> latencySource;
    int currentLatency() const { return latencySource ? latencySource() : processor.getLatencySamples(); }
    float meterRange;
    float meterLevel = 0.0f;
    juce::Rectangle<int> meterArea;
    bool hideMeter = false;
    std::vector<Meter> meters;
    std::vector<KnobMeter> knobMeters;
    std::vector<EnableWhen> enableRules;
    std::vector<std::pair<juce::String, std::function<juce::String()>>> labelTexts;
    std::vector<KnobThreshold> knobThresholds;
    std::vector<KnobLevel> knobLevels;
    std::vector<ButtonStatus> buttonStatuses;
    std::function<float()> bipolarRange;
    bool meterUpward = false;
    std::vector<std::pair<juce::String, int>> comboWidths;
    float meterTickStep = 0.0f;
    std::function<float()> holdSource;
    int pressedMeter = -1;
    int columns = 1;
    std::vector<Section> sections;
    std::vector<std::pair<int, int>> groups;
    bool groupOpen = false;

private:
    void addPowerEntry (const juce::String& parameterId);
    void addActionEntry (const juce::String& entry, geometry::GridPlacement& placement);
    void addParameterEntry (const juce::String& entry, geometry::GridPlacement& placement);
    void buildChoiceWidget (Control& c, juce::AudioParameterChoice& choice, juce::juce_wchar mark);
    void buildSlider (Control& c, juce::RangedAudioParameter& param, juce::juce_wchar mark,
                      juce::RangedAudioParameter* link);
    int hitMeter (juce::Point<int> pointer) const;

    void paintHeader (juce::Graphics& g);
    void paintGrid (juce::Graphics& g);
    void paintGroup (juce::Graphics& g, int first, int last);
    void paintBuiltInMeter (juce::Graphics& g);
    void paintSideMeter (juce::Graphics& g, const Meter& m);

    void applyButtonStatus (ButtonStatus& status, Control& c);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace mv
