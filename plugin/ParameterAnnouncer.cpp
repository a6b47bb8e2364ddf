#include "plugin/ParameterAnnouncer.h"

ParameterAnnouncer::ParameterAnnouncer (juce::AudioProcessor& p, juce::ValueTree& tree)
    : processor (p),
      state (tree),
      active (p.wrapperType == juce::AudioProcessor::wrapperType_LV2)
{
    if (! active)
        return;

    state.addListener (this);
    triggerAsyncUpdate();
}

ParameterAnnouncer::~ParameterAnnouncer()
{
    cancelPendingUpdate();

    if (active)
        state.removeListener (this);
}

void ParameterAnnouncer::valueTreeRedirected (juce::ValueTree&)
{
    // A restore may run on any thread; the announcement itself always runs on the message thread.
    triggerAsyncUpdate();
}

void ParameterAnnouncer::handleAsyncUpdate()
{
    for (auto* param : processor.getParameters())
        param->sendValueChangedMessageToListeners (param->getValue());
}
