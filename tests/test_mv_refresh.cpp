// mv::Editor's 33 ms refresh: meter smoothing, repaint regions, enable rules, live texts, alert
// blinking, ring and mini-button placement.

#include "MvTestSupport.h"

using namespace mvtest;

// A source above the shown level is taken over as it is. A lower one makes the level keep four
// fifths of its height per tick, so a steady source holds it, as the second tick at 6 shows.
TEST (MvRefresh, MeterRisesAtOnceAndFallsByAFifthPerTick)
{
    LumbraProcessor p;
    auto e = makeProductEditor (p);
    // With the timer stopped, a tick happens when the test calls timerCallback() and at no other
    // moment, so the number of smoothing steps is exact.
    e->stopTimer();

    p.grNow.store (6.0f);
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->meterLevel, 6.0f);
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->meterLevel, 6.0f);

    p.grNow.store (0.0f);

    // From 6 with the source at 0: 6 x 0.8 = 4.8, then 3.84, 3.072 and 2.4576.
    for (auto expected : { 4.8f, 3.84f, 3.072f, 2.4576f })
    {
        e->timerCallback();
        EXPECT_NEAR (e->meterLevel, expected, 1.0e-5f);
    }

    p.grNow.store (5.0f); // rises again at once
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->meterLevel, 5.0f);
}

TEST (MvRefresh, NegativeSourcesClampUnlessCentreZero)
{
    LumbraProcessor p;
    auto e = makeProductEditor (p);
    e->stopTimer();

    p.grNow.store (-3.0f);
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->meterLevel, 0.0f);

    p.grNow.store (2.0f);
    e->timerCallback();
    // The level must be above 0 for this step to tell two targets apart. With the source clamped
    // to 0, one tick gives 2 x 0.8 = 1.6; falling a fifth of the way to -3 would give 2 - 5 x 0.2
    // = 1.
    p.grNow.store (-3.0f);
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->meterLevel, 1.6f); // falls toward 0, not toward -3

    // Setting bipolarRange makes the source's sign count, and the level goes from 1.6 to -3 in a
    // single tick instead of falling by a fifth.
    e->bipolarRange = [] { return 6.0f; };
    e->timerCallback();
    EXPECT_FLOAT_EQ (e->meterLevel, -3.0f);
}

// The ticks here ask for the strip whether or not the header is due. render() brings
// paintedLatency up to date and so ends the header's requests; log.clear() makes the counts belong
// to the ticks that follow it.
TEST (MvRefresh, RepaintsTheMeterStripAndTheHeaderOncePerLatencyChange)
{
    LumbraProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.setLatencySamples (0); // as in "Zero Latency"; the switch below goes to "Linear"
    auto e = makeProductEditor (p);
    e->stopTimer();
    auto& log = watchRepaints (*e);
    // The strip starts at y 44 and the header ends at y 48, so they share four rows from x 600.
    // The strip also reaches x 682, past the header's right edge at 676, so its expected area is
    // cut to the editor's bounds below.
    const juce::Rectangle<int> strip (600, 44, 82, 662), header (0, 0, 676, 48);

    EXPECT_EQ (mv::geometry::meterRepaintArea (e->meterArea), strip);

    log.clear();
    e->timerCallback(); // nothing painted yet: the header is due
    EXPECT_EQ (log.count (header), 1);
    EXPECT_EQ (log.count (strip.getIntersection (e->getLocalBounds())), 1);
    EXPECT_EQ (log.whole, 0);
    EXPECT_EQ (log.areas.size(), 2u);

    render (*e);
    EXPECT_EQ (e->paintedLatency, 0);
    log.clear();
    e->timerCallback();
    EXPECT_EQ (log.count (header), 0);
    EXPECT_EQ (log.areas.size(), 1u);

    p.setLatencySamples (2047);
    log.clear();
    e->timerCallback();
    EXPECT_EQ (log.count (header), 1);

    render (*e);
    EXPECT_EQ (e->paintedLatency, 2047);
    log.clear();
    e->timerCallback();
    e->timerCallback();
    EXPECT_EQ (log.count (header), 0);
}

namespace
{
/** What a host's window shows of a component: a picture into which only the areas asked for are
    painted, the way a window system repaints only what was invalidated. */
struct WindowPicture
{
    explicit WindowPicture (juce::Component& c)
        : component (c), image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true)
    {
    }

    void paint (const juce::RectangleList<int>& areas)
    {
        juce::Graphics g (image);
        // The clip is what lets stale pixels survive: the component's paint code runs, yet pixels
        // outside the areas keep what an earlier paint left there.
        g.reduceClipRegion (areas);
        component.paintEntireComponent (g, true);
    }

    void paint (juce::Rectangle<int> area) { paint (juce::RectangleList<int> (area)); }

    /** Paints everything the component asked for since the log was last cleared, then clears it. */
    void paintRequested (RepaintLog& log)
    {
        juce::RectangleList<int> areas;

        if (log.whole > 0)
            areas.add (component.getLocalBounds());

        for (auto& a : log.areas)
            areas.add (a);

        // With nothing requested the component's paint code does not run, so the editor cannot
        // take note of a paint that changed no pixel.
        if (! areas.isEmpty())
            paint (areas);

        log.clear();
    }

    juce::Component& component;
    juce::Image image;
};
} // namespace

// A paint can run the editor's paint code with the new latency while the readout lies outside the
// clip, so having run that code does not prove that the new number reached the screen. The cases
// leave old pixels behind in different ways, and one tick has to put them right.
TEST (MvRefresh, HeaderShowsTheReportedLatencyWhateverWasPaintedBetweenTicks)
{
    assertTypefaceFound();

    // The readout box of an editor titled "Title": 22 px after the title's glyph box.
    const auto readoutX = 190 + juce::roundToInt (mv::glyphWidth ("Title", mv::font (22.0f, juce::Font::bold))) + 22;
    // The readout covers rows 15 to 28 and the strip begins at row 44, so painting the strip never
    // refreshes the number, though it does touch the header's last four rows.
    const juce::Rectangle<int> readout (readoutX, 15, 150, 14), strip (600, 44, 82, 662), header (0, 0, 676, 48);

    using Step = std::function<void (WindowPicture&, LumbraProcessor&)>;
    struct Case
    {
        const char* name;
        int from, to;
        Step between; // what happens after the latency changed, before the next tick
    };

    const Case cases[] {
        { "nothing painted", 2047, 0, [] (WindowPicture&, LumbraProcessor&) {} },
        { "meter strip painted, linear to zero", 2047, 0, [&] (WindowPicture& w, LumbraProcessor&) { w.paint (strip); } },
        { "meter strip painted, zero to linear", 0, 2047, [&] (WindowPicture& w, LumbraProcessor&) { w.paint (strip); } },
        { "strip painted three times", 0, 2047, [&] (WindowPicture& w, LumbraProcessor&)
          {
              for (int i = 0; i < 3; ++i)
                  w.paint (strip);
          } },
        { "half the readout exposed", 2047, 0, [&] (WindowPicture& w, LumbraProcessor&)
          {
              w.paint (readout.withWidth (readout.getWidth() / 2));
          } },
        { "strip and a corner of the readout in one paint", 0, 2047, [&] (WindowPicture& w, LumbraProcessor&)
          {
              // Both areas go into one paint. The clip's bounding box then spans the full readout
              // although 20 of its 150 columns are painted, so bounds alone would suggest a
              // complete repaint.
              juce::RectangleList<int> areas (strip);
              areas.add (readout.withWidth (20));
              w.paint (areas);
          } },
        // Half the readout shows the new value, then the latency returns to the old one, which the
        // next paint of the strip reads again: the tick sees the old value everywhere but on screen.
        { "changed and changed back between ticks", 2047, 0, [&] (WindowPicture& w, LumbraProcessor& p)
          {
              w.paint (readout.withWidth (readout.getWidth() / 2));
              p.setLatencySamples (2047);
              w.paint (strip);
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumbraProcessor p;
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.setLatencySamples (c.from);
        auto e = makeProductEditor (p);
        e->stopTimer();
        auto& log = watchRepaints (*e);
        WindowPicture window (*e);

        // This settles the window on c.from: a full paint, one tick and whatever that asked for.
        // paintRequested() also empties the log, so requests made after the latency change stand
        // alone.
        window.paint (e->getLocalBounds());
        e->timerCallback();
        window.paintRequested (log);

        p.setLatencySamples (c.to);
        c.between (window, p);
        e->timerCallback(); // one refresh tick
        window.paintRequested (log);

        // The window now shows what a fresh picture of the editor shows: the current latency.
        const auto expected = render (*e);
        // The reference picture has to come after the window's last paint, because render() paints
        // the editor too and would otherwise update paintedLatency before the tick has used it.
        int stalePixels = 0;

        for (int y = header.getY(); y < header.getBottom(); ++y)
            for (int x = header.getX(); x < header.getRight(); ++x)
                stalePixels += window.image.getPixelAt (x, y).getARGB() != expected.getPixelAt (x, y).getARGB() ? 1 : 0;

        EXPECT_EQ (stalePixels, 0) << "header pixels still showing another latency than " << p.getLatencySamples();
    }
}

TEST (MvRefresh, SideMetersAndKnobOverlaysRepaintTheWholeEditor)
{
    struct Case { const char* name; std::function<void (mv::Editor&)> add; };
    const Case cases[] {
        { "side meter", [] (mv::Editor& e) { e.meters.push_back ({}); e.meters.back().value = [] { return 0.0f; }; } },
        { "knob meter", [] (mv::Editor& e) { e.knobMeters.push_back ({ "below", [] { return 0.0f; }, 1.0f, 0.0f }); } },
        { "knob threshold", [] (mv::Editor& e) { e.knobThresholds.push_back ({ "below", [] { return 0.0f; }, 0.0f }); } },
        { "knob level", [] (mv::Editor& e) { e.knobLevels.push_back ({ "below", [] { return 0.0f; }, 0.0f }); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LumbraProcessor p;
        auto e = makeProductEditor (p);
        e->stopTimer();
        // This paint settles the header, so what the log holds later comes from the overlay and
        // not from a latency that is still due.
        render (*e);
        c.add (*e);
        auto& log = watchRepaints (*e);
        e->timerCallback();
        EXPECT_EQ (log.whole, 1);
        EXPECT_TRUE (log.areas.empty());
    }
}

// A rule is asked on each tick, but its answer is applied when it has changed. A disabled knob is
// dimmed together with its label and the button that "a>link" attaches to it.
TEST (MvRefresh, EnableRulesApplyOnlyWhenTheirStateChanges)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "a>link", "two", "b" });
    e->stopTimer();
    bool enabled = false;
    int calls = 0;
    e->enableRules.push_back ({ "a", [&] { ++calls; return enabled; } });
    e->enableRules.push_back ({ "two", [] { return false; } });

    auto& knob = *e->controls[0];
    e->timerCallback();
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (knob.slider->isEnabled());
    // A component stores its alpha in 8-bit steps, so 0.30 and 0.45 come back slightly rounded;
    // alphaStep allows for that.
    EXPECT_NEAR (knob.slider->getAlpha(), 0.30f, alphaStep);
    EXPECT_NEAR (knob.label.getAlpha(), 0.45f, alphaStep);
    EXPECT_FALSE (knob.button->isEnabled());
    EXPECT_NEAR (knob.button->getAlpha(), 0.30f, alphaStep);

    // A control of that ID without a knob is never dimmed.
    EXPECT_TRUE (e->controls[1]->button->isEnabled());
    EXPECT_NEAR (e->controls[1]->button->getAlpha(), 1.0f, alphaStep);

    // An unchanged rule leaves the control alone, even if something else changed it meanwhile.
    knob.slider->setAlpha (0.9f);
    e->timerCallback();
    EXPECT_EQ (calls, 2);
    EXPECT_NEAR (knob.slider->getAlpha(), 0.9f, alphaStep);

    enabled = true;
    e->timerCallback();
    EXPECT_TRUE (knob.slider->isEnabled());
    EXPECT_NEAR (knob.slider->getAlpha(), 1.0f, alphaStep);
    EXPECT_NEAR (knob.label.getAlpha(), 1.0f, alphaStep);
    EXPECT_TRUE (knob.button->isEnabled());
}

TEST (MvRefresh, LiveLabelTextsFollowTheirSources)
{
    TestProcessor p;
    // Two controls share the ID "a", so one labelTexts entry serves both; "b" has no entry and
    // keeps its own label.
    auto e = makeEditor (p, p.apvts, { "a", "a", "b" });
    e->stopTimer();
    int calls = 0;
    juce::String text = "Drive";
    e->labelTexts.push_back ({ "a", [&] { ++calls; return text; } });

    e->timerCallback();
    EXPECT_EQ (calls, 2); // once per matching control
    EXPECT_EQ (e->controls[0]->label.getText(), "Drive");
    EXPECT_EQ (e->controls[1]->label.getText(), "Drive");
    EXPECT_EQ (e->controls[2]->label.getText(), "Knob b");

    text = "Heat";
    e->timerCallback();
    EXPECT_EQ (e->controls[1]->label.getText(), "Heat");
}

// A leading "!" in the status starts an alert and is not part of the text. The alert overrides the
// button's colours until a status without the mark ends it.
TEST (MvRefresh, ButtonStatusBlinksOrangeAndRestoresTheButtonsColours)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "two", "a" });
    e->stopTimer();
    auto& button = *e->controls[0]->button;
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff203040));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff405060));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff010203));
    juce::String status = "!";
    mv::Editor::ButtonStatus record;
    record.id = "two";
    record.status = [&] { return status; };
    e->buttonStatuses.push_back (record);

    // "!" alone: orange, text unchanged. Watch both blink phases for a little over one period.
    std::set<int> brightness;
    // The counter is unsigned, so the difference stays right even if it wraps during the loop.
    const auto start = juce::Time::getMillisecondCounter();

    while (juce::Time::getMillisecondCounter() - start < 900)
    {
        e->timerCallback();
        EXPECT_EQ (button.getButtonText(), "Off");
        const auto on = button.findColour (juce::TextButton::buttonOnColourId);
        EXPECT_EQ (on, button.findColour (juce::TextButton::buttonColourId));
        EXPECT_NEAR (on.getHue(), mv::kOrange.getHue(), 0.01f);
        EXPECT_NEAR (on.getSaturation(), mv::kOrange.getSaturation(), 0.02f);
        EXPECT_EQ (on.getAlpha(), 255);
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff010203));
        brightness.insert (juce::roundToInt (on.getBrightness() * 100.0f));
        juce::Thread::sleep (20);
    }

    EXPECT_EQ (brightness, (std::set<int> { 45, 100 }));

    status = "!Clip";
    e->timerCallback();
    EXPECT_EQ (button.getButtonText(), "Clip");

    // Without the "!" the alert is over. The off background and the off text return to the colours
    // set before it, and the on background becomes kCyan, a colour this test did not set.
    status = "Fine";
    e->timerCallback();
    EXPECT_EQ (button.getButtonText(), "Fine");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), mv::kCyan);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff203040));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), juce::Colour (0xff405060));

    // An empty status keeps the text; the colours stay put while no alert runs.
    status = "";
    // Red survives the tick, so colours are put back once, at the end of an alert, and not
    // rewritten on later ticks.
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);
    e->timerCallback();
    EXPECT_EQ (button.getButtonText(), "Fine");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colours::red);
}

TEST (MvRefresh, MiniButtonsGoRightThenLeftOfTheLabelText)
{
    assertTypefaceFound();
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "a", "b", "c" });
    e->stopTimer();
    auto& c = *e->controls[1];
    auto& first = e->addMini (c, "M", "two");
    auto& second = e->addMini (c, "AUTO", "link");
    auto& third = e->addMini (c, "LONGER", "two");
    auto& other = e->addMini (*e->controls[2], "X", "two");
    e->timerCallback();

    const auto lb = c.label.getBounds();
    const auto tw = juce::roundToInt (mv::glyphWidth (c.label.getText(), c.label.getFont()));
    ASSERT_GT (tw, 20);
    const auto textLeft = lb.getCentreX() - tw / 2;
    const auto textRight = lb.getCentreX() + tw / 2;

    EXPECT_EQ (first.getWidth(), 18);
    EXPECT_EQ (second.getWidth(), 32);
    EXPECT_EQ (third.getWidth(), 40);
    EXPECT_EQ (first.getHeight(), 14);
    EXPECT_EQ (first.getY(), lb.getY() + 2);

    EXPECT_GE (first.getX(), textRight + 4);
    EXPECT_GE (first.getRight(), lb.getRight() + 4);
    EXPECT_LE (second.getRight(), textLeft - 4);
    EXPECT_LE (second.getX(), lb.getX() - 4);
    EXPECT_LE (third.getRight(), textLeft - 4);
    EXPECT_LE (third.getX(), lb.getX() - 4);
    // A mini 18 wide starts at the larger of two positions. With a label from 100 to 180 and a
    // text 48 wide, the label gives 180 + 4 - 18 = 166 and the text 140 + 24 + 4 = 168, so x is
    // 168. A text 40 wide gives 164, and 166 wins.
    EXPECT_EQ (other.getX(), juce::jmax (e->controls[2]->label.getRight() + 4 - 18,
                                         e->controls[2]->label.getBounds().getCentreX()
                                             + juce::roundToInt (mv::glyphWidth ("Knob c", c.label.getFont())) / 2 + 4));
    EXPECT_TRUE (first.isVisible());

    // The mini drives its parameter in one gesture and follows it.
    GestureLog log (p);
    first.onClick();
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin two", "set two", "end two" }));
    // first and third both drive "two", so a click on one switches the other as well, with no tick
    // in between.
    EXPECT_TRUE (first.getToggleState());
    EXPECT_TRUE (third.getToggleState());
}

TEST (MvRefresh, RingsFollowTheirKnobsAndSmoothTheirLevel)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "a", "b" });
    e->stopTimer();
    float level = 5.0f;
    auto& ring = e->addRing (*e->controls[0], [&] { return level; }, 10.0f);
    auto& mini = e->addMini (*e->controls[0], "M", "two");

    e->timerCallback();
    EXPECT_EQ (ring.getBounds(), e->controls[0]->slider->getBounds().expanded (4));
    EXPECT_TRUE (ring.isVisible());
    EXPECT_FLOAT_EQ (ring.shown, 0.5f);

    // The ring falls like the main meter: 0.5 x 0.8 = 0.4. A source of -4 counts as 0, giving 0.4
    // x 0.8 = 0.32, and 50 out of 10 stops at 1.
    level = 0.0f;
    e->timerCallback();
    EXPECT_FLOAT_EQ (ring.shown, 0.4f);
    level = -4.0f;
    e->timerCallback();
    EXPECT_FLOAT_EQ (ring.shown, 0.32f);
    level = 50.0f;
    e->timerCallback();
    EXPECT_FLOAT_EQ (ring.shown, 1.0f);

    e->overlayActive = true;
    e->timerCallback();
    EXPECT_FALSE (ring.isVisible());
    EXPECT_FALSE (mini.isVisible());

    e->overlayActive = false;
    e->timerCallback();
    EXPECT_TRUE (ring.isVisible());
    EXPECT_TRUE (mini.isVisible());

    e->controls[0]->slider->setVisible (false);
    e->timerCallback();
    EXPECT_FALSE (ring.isVisible());
}

TEST (MvRefresh, RingOnAControlWithoutAKnobStaysHidden)
{
    // A ring belongs around a knob; one handed a switch, a combo box or an action button has nothing
    // to surround and must neither be placed nor break the tick.
    struct Case { const char* entry; };
    const Case cases[] { { "two" }, { "=two" }, { "*Go:a" }, { "nosuch" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        TestProcessor p;
        // The stray ring is added first and a proper knob ring second. If the tick stopped at the
        // stray one, the second would be left unplaced and the checks on it would fail.
        auto e = makeEditor (p, p.apvts, { c.entry, "a" });
        e->stopTimer();
        auto& stray = e->addRing (*e->controls[0], [] { return 5.0f; }, 10.0f);
        auto& knobRing = e->addRing (*e->controls[1], [] { return 5.0f; }, 10.0f);

        e->timerCallback();
        e->timerCallback();

        EXPECT_FALSE (stray.isVisible());
        EXPECT_TRUE (knobRing.isVisible());
        EXPECT_EQ (knobRing.getBounds(), e->controls[1]->slider->getBounds().expanded (4));
        EXPECT_FLOAT_EQ (knobRing.shown, 0.5f);
    }
}
