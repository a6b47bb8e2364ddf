#include "mv/StripRow.h"

namespace mv
{
StripRow::StripRow()
{
    // The row itself is only a place; clicks between its parts go to the window below.
    setInterceptsMouseClicks (false, true);
}

StripRow::~StripRow() = default;

void StripRow::add (juce::Component& part, int width, int gapBefore)
{
    parts.push_back ({ &part, width, parts.empty() ? 0 : gapBefore });
    addAndMakeVisible (part);
    resized();
}

int StripRow::neededWidth() const
{
    int total = 0;

    for (const auto& p : parts)
        total += p.gap + p.width;

    return total;
}

void StripRow::resized()
{
    int x = 0;

    for (const auto& p : parts)
    {
        x += p.gap;
        p.component->setBounds (x, 0, p.width, getHeight());
        p.component->setVisible (x + p.width <= getWidth());
        x += p.width;
    }
}
} // namespace mv
