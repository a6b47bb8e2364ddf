#pragma once

#include "Report.h"

#include <ostream>

namespace lumbra
{
/** One input of a batch and what became of it. */
struct BatchEntry
{
    juce::File input, output;
    bool ok = false;
    RenderReport report;  // when ok
    juce::String error;   // when not
};

/** Where a batch would write: one output per input. Throws RenderError when two inputs would write
    the same file or an output would replace an input. */
std::vector<BatchEntry> planBatch (const RenderOptions&);

/** Renders every entry, `jobs` at a time, each through a processor of its own. A failing input is
    recorded in its entry and the others still render. With `showProgress` one progress line on
    the standard error follows the whole batch. */
void renderBatch (const RenderOptions&, std::vector<BatchEntry>&, int jobs, bool showProgress);

/** One line per input and a last line with the totals. */
void printBatchSummary (const std::vector<BatchEntry>&, double seconds, int jobs, std::ostream&);
} // namespace lumbra
