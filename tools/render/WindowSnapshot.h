#pragma once

#include "../common/OutputFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumbra
{
/** Writes a PNG of the plug-in's whole window as a host would show it, at 100, 85 or 75 %.
    The window opens at the requested size from a private window-size file, so the user's own
    file is neither read nor changed. Timers run for a moment first, so meters and the screen show
    what the processor last published. Leaves the PNG finished but not committed; throws RenderError
    or OutputFileError when it cannot be made or written. */
void writeWindowSnapshot (juce::AudioProcessor&, OutputFile& png, int scalePercent);
} // namespace lumbra
