/*
 * Turns layout entries, pixel rectangles and meter levels into positions, sizes and readout
 * strings. Apart from GridPlacement, nothing here keeps state between calls. GridPlacement moves
 * one cursor down the grid, so its cells and headings must be taken in layout order, with finish
 * last to get the content height that editorSize expects.
 */
#include "mv/EditorGeometry.h"

#include <cmath>

namespace mv::geometry
{
int countColumns (const juce::StringArray& layout)
{
    int gridEntries = 0;

    for (auto& entry : layout)
        if (! entry.startsWith ("#") && ! entry.startsWith ("!"))
            ++gridEntries;

    // A layout without grid entries still gets one column, and six entries get four.
    return juce::jlimit (1, maximumColumns, gridEntries);
}

// Peels the entry from the outside in, so the brackets must go before the mark and the link are
// looked for. "[=gain>mix]" opens and closes a group and yields mark '=', ID "gain" and link ID
// "mix".
ParameterEntry parseParameterEntry (juce::String entry)
{
    ParameterEntry parsed;

    if (entry.startsWith ("["))
    {
        parsed.opensGroup = true;
        entry = entry.substring (1);
    }

    if (entry.endsWith ("]"))
    {
        parsed.closesGroup = true;
        entry = entry.dropLastCharacters (1);
    }

    // Only one mark counts; a second one stays part of the ID.
    if (entry.isNotEmpty() && juce::String ("=~|?").containsChar (entry[0]))
    {
        parsed.mark = entry[0];
        entry = entry.substring (1);
    }

    if (entry.containsChar ('>'))
    {
        parsed.hasLink = true;
        parsed.linkId = entry.fromFirstOccurrenceOf (">", false, false);
        entry = entry.upToFirstOccurrenceOf (">", false, false);
    }

    parsed.id = entry;
    return parsed;
}

GridPlacement::GridPlacement (int numColumns) : columns (juce::jmax (1, numColumns)) {}

// A tall cell only changes how far y moves when the row wraps. With two columns, a normal cell at
// (0, 0) and a tall one at (104, 0) put the next row at y = 210.
juce::Point<int> GridPlacement::takeCell (bool tall)
{
    const juce::Point<int> cell { col * cellWidth, y };

    if (tall)
        rowH = tallRowHeight;

    if (++col >= columns)
    {
        y += rowH;
        col = 0;
        rowH = rowHeight;
    }

    return cell;
}

void GridPlacement::closeRow()
{
    // At column 0 takeCell has already moved y on, so adding rowH again would leave an empty row.
    if (col > 0)
    {
        y += rowH;
        rowH = rowHeight;
    }

    col = 0;
}

int GridPlacement::addSection (bool firstSection)
{
    closeRow();

    // A heading at the very top needs no gap above it.
    if (! (y == 0 && firstSection))
        y += sectionGap;

    // After one normal cell in a two-column grid, the heading lands at 126 + 10 = 136 and the next
    // cells at 166.
    const auto top = y;
    y += sectionBandHeight;
    return top;
}

int GridPlacement::finish()
{
    closeRow();
    return y;
}

// Two columns with 126 px of content and no groups give 468 by 182, and the minimum raises the
// height to 220.
juce::Point<int> editorSize (int columns, int contentHeight, bool hasGroups)
{
    const auto width = columns * cellWidth + leftPanelWidth + meterSlotWidth;
    const auto height = contentHeight + headerHeight + gapBelowGrid + (hasGroups ? groupExtraHeight : 0);
    return { width, juce::jmax (height, minimumHeight) };
}

juce::Rectangle<int> meterHitArea (juce::Rectangle<int> bar)
{
    return { bar.getX() - 16, bar.getY() - 8,
             juce::jmax (bar.getWidth(), -32) + 32, juce::jmax (bar.getHeight(), -16) + 16 };
}

float meterDragFraction (juce::Rectangle<int> bar, int pointerY)
{
    // For a bar from y = 100 to 300, a pointer at 250 gives 50 / 200 = 0.25; pointers beyond the
    // bar are clamped to its ends.
    const auto span = bar.getHeight() >= 2 ? (float) bar.getHeight() : 1.0f;
    return juce::jlimit (0.0f, 1.0f, (float) (bar.getBottom() - pointerY) / span);
}

int roundHalfEven (double value)
{
    // Halves go to even under the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
    return (int) std::nearbyint (value);
}

juce::String oneDecimal (double value)
{
    const juce::String text (value, 1);

    // Decided on the printed digits, so the boundary is exactly where the rounding puts it.
    return text == "-0.0" ? juce::String ("0.0") : text;
}

juce::String latencyText (int latencySamples, double sampleRate)
{
    if (latencySamples <= 0)
        return "ZERO LATENCY";

    const auto ms = sampleRate > 0.0 ? latencySamples * 1000.0 / sampleRate : 0.0;
    // The limit is tested before rounding, so 9.96 ms still prints as "10.0" while exactly 10 ms
    // prints as "10".
    const auto number = ms < 10.0 ? juce::String (ms, 1) : juce::String (roundHalfEven (ms));
    return "LATENCY " + number + " ms";
}

Readout builtInReadout (float meterLevel, const juce::String& brand, const std::function<juce::String()>& infoText)
{
    Readout r { oneDecimal (-(double) meterLevel) + " dB", brand };

    if (infoText != nullptr)
    {
        const auto info = infoText();
        r.upper = info.upToFirstOccurrenceOf ("\n", false, false);

        // An info text without a line break replaces only the upper line and leaves the brand
        // below.
        if (info.containsChar ('\n'))
            r.lower = info.fromFirstOccurrenceOf ("\n", false, false);
    }

    return r;
}

Readout sideMeterReadout (const juce::String& text, const juce::String& name)
{
    return { text.upToFirstOccurrenceOf ("\n", false, false),
             text.containsChar ('\n') ? text.fromFirstOccurrenceOf ("\n", false, false) : name };
}

juce::Rectangle<int> meterRepaintArea (juce::Rectangle<int> meterArea)
{
    return { meterArea.getX() - 30, meterArea.getY() - 22,
             juce::jmax (meterArea.getWidth(), -60) + 60, juce::jmax (meterArea.getHeight(), -44) + 44 };
}

int miniButtonWidth (const juce::String& text)
{
    const auto n = text.length();
    return n < 2 ? 18 : (n <= 4 ? 32 : 40);
}

int miniButtonX (juce::Rectangle<int> labelBounds, int textWidth, int buttonWidth, bool firstOfControl)
{
    const auto cx = labelBounds.getX() + labelBounds.getWidth() / 2;

    // A label at x = 0, 100 px wide with 40 px of text, puts a 32 px button at max(72, 74) = 74,
    // so long text pushes it right instead of being covered.
    if (firstOfControl)
        return juce::jmax (labelBounds.getRight() + 4 - buttonWidth, cx + textWidth / 2 + 4);

    return juce::jmin (cx - textWidth / 2 - buttonWidth - 4, labelBounds.getX() - 4);
}
} // namespace mv::geometry
