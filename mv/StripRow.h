#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace mv
{
/** The row of small controls a product puts in the window's top strip: its parts from the left,
    each at its own width after its gap, all of the row's height. A part that would reach past the
    row's right end is hidden whole rather than squeezed or cut. */
class StripRow final : public juce::Component
{
public:
    StripRow();
    ~StripRow() override;

    /** Adds a part (owned by the caller, who keeps it alive as long as the row) after the ones added before. */
    void add (juce::Component& part, int width, int gapBefore = 4);

    void resized() override;

    /** The width all parts need, gaps included. */
    int neededWidth() const;

private:
    struct Part
    {
        juce::Component* component = nullptr;
        int width = 0, gap = 0;
    };

    std::vector<Part> parts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripRow)
};
} // namespace mv
