#include "plugin/LumbraProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumbraProcessor();
}
