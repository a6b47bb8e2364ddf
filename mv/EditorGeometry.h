#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The plain arithmetic behind mv::Editor: the layout grammar, grid placement, window size, meter hit
// areas and drag mapping, readout texts and repaint regions. Kept apart from the components so that
// every number can be checked without building an editor.
namespace mv::geometry
{
constexpr int cellWidth = 104;
constexpr int cellHeight = 122;
constexpr int tallCellHeight = 206;
constexpr int rowHeight = 126;
constexpr int tallRowHeight = 210;
constexpr int headerHeight = 48;
constexpr int leftPanelWidth = 190;
constexpr int meterSlotWidth = 70;
constexpr int sideMeterSlotWidth = 76;
constexpr int sectionGap = 10;
constexpr int sectionBandHeight = 30;
constexpr int gapBelowGrid = 8;
constexpr int groupExtraHeight = 7;
constexpr int minimumHeight = 220;
constexpr int maximumColumns = 4;

/** Grid entries are everything but headings ("#") and the power entry ("!"); at most four columns. */
int countColumns (const juce::StringArray& layout);

/** A parameter entry reduced to its parts: "[", one mark of "=~|?", the ID, ">" link ID, "]". */
struct ParameterEntry
{
    juce::String id;
    juce::String linkId;
    juce::juce_wchar mark = 0;
    bool hasLink = false;
    bool opensGroup = false;
    bool closesGroup = false;
};

ParameterEntry parseParameterEntry (juce::String entry);

/** Walks the grid while the description is read: cells fill rows of `columns`, headings start bands. */
class GridPlacement
{
public:
    explicit GridPlacement (int columns);

    /** The grid-relative top-left of the next cell; a tall cell makes its whole row tall. */
    juce::Point<int> takeCell (bool tall);

    /** Closes a partly filled row and returns the top of the new heading band. */
    int addSection (bool firstSection);

    /** Closes a partly filled row and returns the content height. */
    int finish();

private:
    void closeRow();

    int columns;
    int col = 0;
    int y = 0;
    int rowH = rowHeight;
};

juce::Point<int> editorSize (int columns, int contentHeight, bool hasGroups);

/** A draggable meter answers the pointer a little beyond its bar: 16 px to the sides, 8 above and below. */
juce::Rectangle<int> meterHitArea (juce::Rectangle<int> bar);

/** The bar's bottom edge means 0 and its top edge 1; a bar under 2 px high counts as 1 px. */
float meterDragFraction (juce::Rectangle<int> bar, int pointerY);

/** A reading with one decimal place, as juce::String prints it, except that a value rounding to zero
    reads "0.0", never "-0.0". */
juce::String oneDecimal (double value);

/** The header's latency readout for a latency in samples at a sample rate (0 when unknown). */
juce::String latencyText (int latencySamples, double sampleRate);

/** The two readout lines of a meter: the upper one above the bar, the lower one below it. */
struct Readout
{
    juce::String upper;
    juce::String lower;
};

/** The built-in meter's readouts: the level as negative dB over the brand, unless an info text
    replaces them (its first line goes above; everything after the first line break goes below). */
Readout builtInReadout (float meterLevel, const juce::String& brand, const std::function<juce::String()>& infoText);

/** A side meter's readouts: its text (or value in dB) split at the first line break, else over its name. */
Readout sideMeterReadout (const juce::String& text, const juce::String& name);

/** The strip that each refresh tick repaints around the built-in meter. */
juce::Rectangle<int> meterRepaintArea (juce::Rectangle<int> meterArea);

/** A mini button's width grows in steps with the number of characters of its text. */
int miniButtonWidth (const juce::String& text);

/** The first mini button of a control sits right of the label text, every later one left of it. */
int miniButtonX (juce::Rectangle<int> labelBounds, int textWidth, int buttonWidth, bool firstOfControl);

/** Rounds to the nearest integer with halves to even, as the painted readouts do. */
int roundHalfEven (double value);
} // namespace mv::geometry
