#pragma once

#include <juce_core/juce_core.h>

/** The layout description of MV Lumbra's control grid, read by mv::Editor: the power button, then
    four sections of knobs, coupled section switches, a solo switch and two choice boxes. */
inline juce::StringArray lumbraEditorDescription()
{
    return { "!bypass",
             "#Control", "thr>ctlbyp", "below", "lowgain", "punch",
             "#Resonance", "resamt>resbyp", "resfreq", "=resmode",
             "#Enhance", "enhance>enhbyp", "enhfreq",
             "#Output", "solo", "=phase", "out" };
}
