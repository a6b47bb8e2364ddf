// mv::Editor geometry and pointer handling: placement rectangles, meter hit areas and drag mapping,
// dormant and faded knobs, draggable side meters and the overlay's capture of the pointer.

#include "MvTestSupport.h"

using namespace mvtest;

namespace
{
// The callbacks write into the caller's vector by reference, so it must exist whenever one of them
// runs. Logging values as text with two decimals puts them in one sequence with the gesture marks
// and hides tiny float errors.
mv::Editor::Meter draggableMeter (std::vector<std::string>& log, float minValue, float maxValue)
{
    mv::Editor::Meter m;
    m.name = "M";
    m.value = [] { return 0.0f; };
    m.minValue = minValue;
    m.maxValue = maxValue;
    m.onDrag = [&log] (float v) { log.push_back ("drag " + juce::String (v, 2).toStdString()); };
    m.onGesture = [&log] (bool starting) { log.push_back (starting ? "gesture on" : "gesture off"); };
    return m;
}
} // namespace

TEST (MvGeometry, GrammarReducesEntriesToTheirParts)
{
    struct Case { const char* entry; const char* id; const char* link; char mark; bool open, close; };
    // Brackets come off first, then a single mark, and the first ">" splits the ID from the link.
    // So "~?a" keeps "?a" as its ID and "a>b>c" links to "b>c". A lone "]" closes a group with an
    // empty ID.
    const Case cases[] {
        { "thr>ctlbyp", "thr", "ctlbyp", 0, false, false },
        { "[=resmode]", "resmode", "", '=', true, true },
        { "[?a", "a", "", '?', true, false },
        { "|a]", "a", "", '|', false, true },
        { "~?a", "?a", "", '~', false, false },
        { "a>b>c", "a", "b>c", 0, false, false },
        { "]", "", "", 0, false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        const auto parsed = mv::geometry::parseParameterEntry (c.entry);
        EXPECT_EQ (parsed.id, c.id);
        EXPECT_EQ (parsed.linkId, c.link);
        EXPECT_EQ (parsed.mark, (juce::juce_wchar) c.mark);
        EXPECT_EQ (parsed.opensGroup, c.open);
        EXPECT_EQ (parsed.closesGroup, c.close);
    }
}

TEST (MvGeometry, ProductEditorRectangles)
{
    LumbraProcessor p;
    auto e = makeProductEditor (p);
    auto* thr = e->controls[0];
    auto* solo = e->controls[9];
    auto* resmode = e->controls[6];
    auto* below = e->controls[1];

    // The grid is 4 * 104 = 416 wide and 710 - 56 = 654 high. The meter bar starts 46 from the
    // right edge, at 676 - 46 = 630, and stops 18 short of the grid at both ends.
    EXPECT_EQ (e->gridArea, juce::Rectangle<int> (190, 48, 416, 654));
    EXPECT_EQ (e->meterArea, juce::Rectangle<int> (630, 66, 22, 618));
    EXPECT_EQ (e->powerButton->getBounds(), juce::Rectangle<int> (500, 11, 98, 24));
    // The cell of "thr" starts at 48 + 30 = 78: 18 for the label, 84 for the knob and 20 for the
    // switch fill its 122 exactly. "below" has no switch, so its knob gets the full 104 under the
    // label.
    EXPECT_EQ (thr->label.getBounds(), juce::Rectangle<int> (190, 78, 104, 18));
    EXPECT_EQ (thr->slider->getBounds(), juce::Rectangle<int> (190, 96, 104, 84));
    EXPECT_EQ (thr->button->getBounds(), juce::Rectangle<int> (204, 180, 76, 20));
    // The cell of "solo" starts at 48 + 528 = 576. The label sits 34 lower and the button 56
    // lower, inset by 6 on both sides: 104 - 12 = 92.
    EXPECT_EQ (solo->button->getBounds(), juce::Rectangle<int> (196, 632, 92, 28));
    EXPECT_EQ (solo->label.getBounds(), juce::Rectangle<int> (190, 610, 104, 18));
    EXPECT_EQ (below->slider->getBounds(), juce::Rectangle<int> (294, 96, 104, 104));
    EXPECT_EQ (resmode->combo->getBounds(), juce::Rectangle<int> (404, 301, 92, 26));
    EXPECT_EQ (resmode->label.getBounds(), juce::Rectangle<int> (398, 278, 104, 18));
}

TEST (MvGeometry, SideMetersTakeSlotsFromTheRight)
{
    LumbraProcessor p;
    auto e = makeProductEditor (p);
    std::vector<std::string> log;
    e->meters.push_back (draggableMeter (log, 0.0f, 1.0f));
    e->meters.push_back (draggableMeter (log, 0.0f, 1.0f));
    e->headerExtra = std::make_unique<juce::Component>();
    // Filling these members does not lay the editor out again, so resized is called by hand.
    e->resized();

    // Each side meter takes a slot of 76 with its bar 27 into it: 676 - 76 + 27 = 627, then 600 -
    // 76 + 27 = 551. The last in the list is the outermost. The main bar keeps its 46 from the
    // edge of what is left, 524 - 46 = 478.
    EXPECT_EQ (e->meters[1].bounds, juce::Rectangle<int> (627, 66, 22, 618));
    EXPECT_EQ (e->meters[0].bounds, juce::Rectangle<int> (551, 66, 22, 618));
    EXPECT_EQ (e->meterArea, juce::Rectangle<int> (478, 66, 22, 618));
    EXPECT_EQ (e->headerExtra->getBounds(), juce::Rectangle<int> (414, 11, 88, 24));

    e->hideMeter = true;
    e->resized();
    EXPECT_EQ (e->meterArea, juce::Rectangle<int> ());

    // A narrow editor runs out of room: slots shrink and bars never get negative sizes.
    e->hideMeter = false;
    e->setSize (230, 220);
    // Just 230 - 190 = 40 pixels are left for the slot instead of 76, so the bar still starts 27
    // into it but has no width.
    EXPECT_EQ (e->meters[1].bounds, juce::Rectangle<int> (190 + 40 - 40 + 27, 66, 0, 220 - 48 - 44));
    EXPECT_EQ (e->meters[0].bounds.getWidth(), 0);
    EXPECT_EQ (e->meterArea.getWidth(), 0);
}

TEST (MvGeometry, ComboWidthsGrowBoxesToTheLeft)
{
    struct Case { std::vector<std::pair<juce::String, int>> widths; juce::Rectangle<int> box; int labelX; };
    // The number is added to the standard width of 92 and moves the left edge: 20 gives 404 - 20 =
    // 384 and 112. -100 would give -8 and is held at 0. Entries for the same ID add up, 20 + 10 =
    // 30. The 104-wide label is centred on the box: 384 + 56 - 52 = 388.
    const Case cases[] {
        { {}, { 404, 301, 92, 26 }, 398 },
        { { { "resmode", 20 } }, { 384, 301, 112, 26 }, 388 },
        { { { "resmode", -100 } }, { 504, 301, 0, 26 }, 452 },
        { { { "resmode", 20 }, { "phase", 50 }, { "resmode", 10 } }, { 374, 301, 122, 26 }, 383 },
    };

    LumbraProcessor p;
    auto e = makeProductEditor (p);

    for (auto& c : cases)
    {
        e->comboWidths = c.widths;
        e->resized();
        EXPECT_EQ (e->controls[6]->combo->getBounds(), c.box);
        EXPECT_EQ (e->controls[6]->label.getX(), c.labelX);
    }

    // The widths of the last case are still set, with 50 for "phase" among them.
    EXPECT_EQ (e->controls[10]->combo->getWidth(), 92 + 50);
}

TEST (MvGeometry, GroupedSwitchesAreNarrowerAndTallFadersFillTheirCell)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "[a>link", "two]", "|b", "*Go:a" });

    // The fader makes the row tall, but the other cells keep their own 122-pixel height.
    auto* inGroup = e->controls[1];
    // In a group the switch is inset by 10 instead of 6, so it is 104 - 20 = 84 wide.
    EXPECT_EQ (inGroup->button->getBounds(), juce::Rectangle<int> (190 + 104 + 10, 66 + 38, 84, 28));
    EXPECT_EQ (inGroup->label.getBounds(), juce::Rectangle<int> (294, 66 + 16, 104, 18));

    auto* fader = e->controls[2];
    // The tall cell is 206 high and the label takes 18, which leaves 188 for the fader.
    EXPECT_EQ (fader->slider->getBounds(), juce::Rectangle<int> (398, 66, 104, 188));

    auto* action = e->controls[3];
    EXPECT_EQ (action->button->getBounds(), juce::Rectangle<int> (502 + 6, 66 + 38, 92, 28));
}

TEST (MvGeometry, MeterHitAreaAndDragMapping)
{
    const juce::Rectangle<int> bar (10, 100, 20, 50);
    // The bar is widened by 16 on each side and by 8 above and below: x from -6 to 46 and y from
    // 92 to 158. Rectangle::contains leaves out the right and bottom limits.
    const auto hit = mv::geometry::meterHitArea (bar);
    EXPECT_TRUE (hit.contains (-6, 92));
    EXPECT_FALSE (hit.contains (-7, 100));
    EXPECT_FALSE (hit.contains (46, 100));
    EXPECT_TRUE (hit.contains (45, 157));
    EXPECT_FALSE (hit.contains (20, 158));

    struct Case { juce::Rectangle<int> bar; int y; float fraction; };
    // The fraction is the pointer's distance above the bar's bottom over the bar's height, limited
    // to 0 to 1: at y = 125 it is (150 - 125) / 50 = 0.5. A bar of no height gives the results of
    // a divisor of 1 instead of dividing by zero.
    const Case cases[] {
        { bar, 150, 0.0f }, { bar, 100, 1.0f }, { bar, 125, 0.5f },
        { bar, 92, 1.0f },  // above the bar, inside the margin
        { bar, 157, 0.0f }, // below the bar
        { { 10, 100, 20, 1 }, 100, 1.0f }, { { 10, 100, 20, 1 }, 101, 0.0f },
        { { 10, 100, 20, 0 }, 100, 0.0f }, { { 10, 100, 20, 0 }, 99, 1.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        EXPECT_FLOAT_EQ (mv::geometry::meterDragFraction (c.bar, c.y), c.fraction);
    }
}

TEST (MvPointer, DormantKnobWakesWithoutChangingItsValue)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "?a", "b" });
    auto& c = *e->controls[0];
    GestureLog log (p);

    // The press goes to the editor because a dormant knob lets clicks through.
    e->mouseDown (mouseAt (*e, c.slider->getBounds().getCentre()));

    EXPECT_FALSE (c.dormant);
    EXPECT_NEAR (c.slider->getAlpha(), 1.0f, alphaStep);
    EXPECT_NEAR (c.label.getAlpha(), 1.0f, alphaStep);
    bool self = false, children = false;
    c.slider->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
    EXPECT_FLOAT_EQ (getReal (p.apvts, "a"), 2.0f);
    EXPECT_TRUE (log.events.empty());

    // Awake, the knob now takes drags itself and moves its parameter.
    c.slider->setValue (5.0, juce::sendNotificationSync);
    EXPECT_NEAR (getReal (p.apvts, "a"), 5.0f, 0.001f);
}

TEST (MvPointer, ClickOnAFadedCoupledKnobTurnsItsSectionOnInOneGesture)
{
    LumbraProcessor p;
    setReal (p.apvts, "resbyp", 1.0f);
    auto e = makeProductEditor (p);
    auto& resamt = *e->controls[4];
    ASSERT_EQ (resamt.button->getButtonText(), "BYPASS");

    GestureLog log (p);
    e->mouseDown (mouseAt (*e, resamt.slider->getBounds().getCentre()));

    EXPECT_EQ (log.events, (std::vector<std::string> { "begin resbyp", "set resbyp", "end resbyp" }));
    EXPECT_EQ (getReal (p.apvts, "resbyp"), 0.0f);
    EXPECT_NEAR (resamt.slider->getAlpha(), 1.0f, alphaStep);
    EXPECT_EQ (resamt.button->getButtonText(), resamt.slider->getTextFromValue (resamt.slider->getValue()));

    // The section is on now: another press on the editor there changes nothing.
    log.events.clear();
    e->mouseDown (mouseAt (*e, resamt.slider->getBounds().getCentre()));
    EXPECT_TRUE (log.events.empty());
}

TEST (MvPointer, MeterPressDragAndRelease)
{
    LumbraProcessor p;
    auto e = makeProductEditor (p);
    std::vector<std::string> log;
    e->meters.push_back (draggableMeter (log, -10.0f, 10.0f));
    e->resized();
    const auto bar = e->meters[0].bounds;

    // 8 above the bar is the first row of the hit area. The fraction is limited to 1, which maps
    // to the maximum of 10, and the gesture opens before the first value is sent.
    e->mouseDown (mouseAt (*e, { bar.getCentreX(), bar.getY() - 8 }));
    EXPECT_EQ (e->pressedMeter, 0);
    EXPECT_EQ (log, (std::vector<std::string> { "gesture on", "drag 10.00" }));

    // Once a meter is pressed its hit area no longer matters: a point below the bar gives the
    // minimum. The middle then gives -10 + 0.5 * 20 = 0.
    e->mouseDrag (mouseAt (*e, { bar.getX() - 100, bar.getBottom() + 50 })); // anywhere across
    e->mouseDrag (mouseAt (*e, { bar.getCentreX(), bar.getCentreY() }));
    e->mouseUp (mouseAt (*e, { bar.getCentreX(), bar.getCentreY() }));

    EXPECT_EQ (log, (std::vector<std::string> { "gesture on", "drag 10.00", "drag -10.00", "drag 0.00", "gesture off" }));
    EXPECT_EQ (e->pressedMeter, -1);

    // Outside the hit area, and on meters that cannot be dragged, nothing happens.
    log.clear();
    e->mouseDown (mouseAt (*e, { bar.getX() - 17, bar.getCentreY() }));
    // Without onDrag the press is not taken at all, so onGesture, which is still set, stays silent
    // too.
    e->meters[0].onDrag = nullptr;
    e->mouseDown (mouseAt (*e, bar.getCentre()));
    e->mouseDrag (mouseAt (*e, bar.getCentre()));
    e->mouseUp (mouseAt (*e, bar.getCentre()));
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (e->pressedMeter, -1);
}

TEST (MvPointer, CursorShowsDraggableMeters)
{
    LumbraProcessor p;
    auto e = makeProductEditor (p);
    std::vector<std::string> log;
    e->meters.push_back (draggableMeter (log, 0.0f, 1.0f));
    e->resized();
    const auto bar = e->meters[0].bounds;

    e->mouseMove (mouseAt (*e, { bar.getRight() + 15, bar.getY() }));
    EXPECT_EQ (e->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    e->mouseMove (mouseAt (*e, { bar.getRight() + 16, bar.getY() }));
    EXPECT_EQ (e->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (MvPointer, OverlayCapturesPressesWhileActive)
{
    LumbraProcessor p;
    setReal (p.apvts, "ctlbyp", 1.0f);
    auto e = makeProductEditor (p);
    std::vector<int> phases;
    bool capture = true;
    // The phases are 0 for press, 1 for drag and 2 for release. The answer to a press decides
    // whether the overlay takes it; capture is held by reference so that the test can change that
    // answer later.
    e->overlayMouse = [&] (const juce::MouseEvent&, int phase) { phases.push_back (phase); return capture; };
    const auto onThr = e->controls[0]->slider->getBounds().getCentre();

    // Inactive: the overlay hears nothing and the faded knob turns its section on.
    e->mouseDown (mouseAt (*e, onThr));
    EXPECT_TRUE (phases.empty());
    EXPECT_EQ (getReal (p.apvts, "ctlbyp"), 0.0f);

    setReal (p.apvts, "ctlbyp", 1.0f);
    e->overlayActive = true;
    e->mouseDown (mouseAt (*e, onThr));
    // A captured press sets this flag, and the drag and release then go to the overlay until the
    // release clears it.
    EXPECT_TRUE (e->overlayDragging);
    e->mouseDrag (mouseAt (*e, onThr));
    e->mouseUp (mouseAt (*e, onThr));
    EXPECT_FALSE (e->overlayDragging);
    EXPECT_EQ (phases, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ (getReal (p.apvts, "ctlbyp"), 1.0f); // captured: the knob never saw it

    // Declined presses fall through to the controls.
    capture = false;
    phases.clear();
    e->mouseDown (mouseAt (*e, onThr));
    e->mouseUp (mouseAt (*e, onThr));
    // The release is not reported, since the declined press started no overlay drag.
    EXPECT_EQ (phases, (std::vector<int> { 0 }));
    EXPECT_EQ (getReal (p.apvts, "ctlbyp"), 0.0f);
}
