#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mv
{
/** The look-and-feel of the maker's editors: the dark palette for every standard child, plus the
    knob, the flat and raised button faces, the power-symbol button text and the combo box.

    A button opts into the flat face with the component property "mvFlat" and into the power
    symbol with "mvPower"; only the presence of a key counts, never its value.
*/
class Look final : public juce::LookAndFeel_V4
{
public:
    Look();
    ~Look() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** A closed combo box shows its text in the room left of the chevron, in the framework's size for
        the box's height, or smaller when the longest choice of it or of a box beside it (in the same
        parent) would not fit whole: the text is never cut or squeezed, and boxes side by side share
        one size. */
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    /** Where the power symbol of an "mvPower" button of this height sits. */
    struct PowerGlyph
    {
        float diameter = 0.0f;
        juce::Point<float> centre;
        float textLeft = 0.0f;
    };

    static PowerGlyph powerGlyph (int buttonHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};
} // namespace mv
