#pragma once

#include "plugin/LumbraProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The live panel at the top of MV Lumbra's window: four seconds of the low band's level before and
    after its gain, the gain reduction hanging from the top, the threshold, a readout row and badges
    for the enhancer, the resonance and the solo. It only reads what the processor publishes and
    repaints itself about thirty times a second. */
class LumbraScreen final : public juce::Component,
                           public juce::Timer
{
public:
    explicit LumbraScreen (LumbraProcessor&);
    ~LumbraScreen() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    /** Where the panel, the readout row and the graph lie for a component of this size. */
    struct Geometry
    {
        juce::Rectangle<float> panel, row, graph;
    };

    static Geometry geometryFor (int width, int height);

    /** The graph spans +6 dB at its top edge to -42 dB at its bottom edge. */
    static float yOf (float dB, juce::Rectangle<float> graph);

    /** 12 dB of gain reduction reaches 30 % of the graph height; deeper values stop there. */
    static float depthOf (float gainReductionDb, float graphHeight);

    static juce::String titleText (float belowHz);
    /** Empty when the low gain is too small to mention. */
    static juce::String lowGainText (float lowGainDb);
    static juce::String readoutText (float peakReductionDb);
    static juce::String resonanceText (float freqHz, float amountDb, bool tight);

    static bool showsThreshold (float ctlbyp, float thresholdDb);
    static bool showsResonance (float resbyp, float amountDb);
    /** The enhancer badge's fill, 0 to 1, from the enhancer's published peak. */
    static float enhanceAmount (float enhanceNow);
    static constexpr float badgeMinimum = 0.01f;

    // The readout's peak hold; only paint changes them, so hold and fall advance per paint.
    float grPeak = 0.0f;
    double grPeakTime = 0.0;

    /** Milliseconds for the readout's hold; tests replace it to step time by hand. */
    std::function<double()> clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };

private:
    LumbraProcessor& processor;

    float raw (const char* id) const;
    void advanceReadout (float gr, double now);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumbraScreen)
};
