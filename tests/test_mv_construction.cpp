// mv::Editor construction: the layout grammar, placement, widget kinds, attachments and gestures.

#include "MvTestSupport.h"

using namespace mvtest;

namespace
{
// Collects the tops in stored order, so one vector comparison checks count, order and position of
// the headings. The values are relative to the grid, which itself starts 48 pixels down the
// editor.
std::vector<int> sectionTops (const mv::Editor& e)
{
    std::vector<int> tops;

    for (auto& s : e.sections)
        tops.push_back (s.y);

    return tops;
}
} // namespace

// A section takes 30 for its heading, 126 for its row and 10 before the next heading, so the tops
// are 166 apart. The width is 4 * 104 + 260 = 676 and the height 498 + 30 + 126 + 56 = 710.
TEST (MvConstruction, ProductDescriptionBuildsFourColumnsTwelveControlsFourSections)
{
    // The processor is declared before the editor so that it is destroyed after it; the editor's
    // attachments refer to its parameters until then.
    LumbraProcessor p;
    auto e = makeProductEditor (p);

    EXPECT_EQ (e->columns, 4);
    // A fatal check, because the loop below dereferences controls 0 to 11.
    ASSERT_EQ (e->controls.size(), 12);
    EXPECT_EQ (sectionTops (*e), (std::vector<int> { 0, 166, 332, 498 }));
    ASSERT_EQ (e->sections.size(), 4u);
    EXPECT_EQ (e->sections[1].title, "Resonance");
    EXPECT_EQ (e->getWidth(), 676);
    EXPECT_EQ (e->getHeight(), 710);
    EXPECT_TRUE (e->groups.empty());
    EXPECT_TRUE (e->isTimerRunning());
    EXPECT_EQ (e->getTimerInterval(), 33);

    // Positions are grid-relative like the section tops. Columns are 104 apart and a row starts 30
    // below its heading, so the second row is at 166 + 30 = 196. A heading also returns the column
    // to 0.
    struct Expected { const char* id; int x, y; const char* kind; };
    const Expected expected[] { { "thr", 0, 30, "coupled" }, { "below", 104, 30, "knob" },
                                { "lowgain", 208, 30, "knob" }, { "punch", 312, 30, "knob" },
                                { "resamt", 0, 196, "coupled" }, { "resfreq", 104, 196, "knob" },
                                { "resmode", 208, 196, "combo" }, { "enhance", 0, 362, "coupled" },
                                { "enhfreq", 104, 362, "knob" }, { "solo", 0, 528, "switch" },
                                { "phase", 104, 528, "combo" }, { "out", 208, 528, "knob" } };

    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        auto* c = e->controls[i];
        const juce::String kind (expected[i].kind);
        EXPECT_EQ (c->id, expected[i].id);
        EXPECT_EQ (c->x, expected[i].x);
        EXPECT_EQ (c->y, expected[i].y);
        EXPECT_EQ (c->height, 122);
        EXPECT_EQ (c->label.getText(), p.apvts.getParameter (expected[i].id)->getName (64));
        // The kinds overlap: a coupled control owns a slider and a button at once, so the widget
        // pointers are checked independently, not as alternatives.
        EXPECT_EQ (c->slider != nullptr, kind == "knob" || kind == "coupled");
        EXPECT_EQ (c->combo != nullptr, kind == "combo");
        EXPECT_EQ (c->button != nullptr, kind == "switch" || kind == "coupled");
        EXPECT_EQ (c->hasLinkButton, kind == "coupled");

        if (c->slider != nullptr)
        {
            // A coupled knob has no text box because its button shows the value instead.
            EXPECT_EQ (c->slider->getTextBoxPosition(),
                       kind == "coupled" ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow);
        }
    }

    EXPECT_EQ (e->controls[0]->linkParam, p.apvts.getParameter ("ctlbyp"));
    EXPECT_EQ (e->controls[9]->button->getButtonText(), "Off");
    EXPECT_EQ (e->controls[6]->combo->getNumItems(), 2);
    EXPECT_EQ (e->controls[1]->slider->getTextBoxWidth(), 76);
    EXPECT_EQ (e->controls[1]->slider->getTextBoxHeight(), 18);

    ASSERT_NE (e->powerButton, nullptr);
    EXPECT_EQ (e->powerButton->getButtonText(), "BYPASS");
    EXPECT_TRUE (e->powerButton->getProperties().contains ("mvFlat"));
    EXPECT_TRUE (e->powerButton->getProperties().contains ("mvPower"));
    EXPECT_EQ (e->powerButton->findColour (juce::TextButton::buttonOnColourId), mv::kBlue);
    EXPECT_NE (e->powerAttachment, nullptr);
    EXPECT_EQ (e->backdrop, nullptr);
    EXPECT_TRUE (e->logo.isValid());
    EXPECT_EQ (e->logo.getWidth(), 360);
    // A JUCE component without a look-and-feel of its own takes its parent's, so the knob must
    // resolve to the object that the editor installed.
    EXPECT_EQ (&e->getLookAndFeel(), &e->look);
    EXPECT_EQ (&e->controls[1]->slider->getLookAndFeel(), &e->look);
}

// The width is 104 per column plus 260, with at least one column. The height is the rows and
// headings plus 56, but not below 220: one row gives 126 + 56 = 182 and so becomes 220.
TEST (MvConstruction, DescriptionsGiveColumnsSizeAndPlacement)
{
    struct Case
    {
        const char* name;
        juce::StringArray layout;
        int columns, width, height, controls;
        std::vector<int> sections;
    };

    // Nine entries wrap at four columns into three rows. Two headings with nothing between them
    // are 30 + 10 = 40 apart. A heading closes a partial row, so the one after "a" lands at 30 +
    // 126 + 10 = 166. In the tall case the first row counts 210 and the fifth entry starts an
    // ordinary row of 126.
    const Case cases[] {
        { "empty", {}, 1, 364, 220, 0, {} },
        { "two entries", { "a", "b" }, 2, 468, 220, 2, {} },
        { "nine entries", { "a", "b", "c", "d", "a", "b", "c", "d", "a" }, 4, 676, 3 * 126 + 56, 9, {} },
        { "heading first, second heading", { "#One", "#Two" }, 1, 364, 220, 0, { 0, 40 } },
        { "heading after a partial row", { "#One", "a", "#Two", "b" }, 2, 468, 30 + 126 + 10 + 30 + 126 + 56, 2, { 0, 166 } },
        { "power entry takes no cell", { "!two", "a" }, 1, 364, 220, 1, {} },
        { "blank advances the column", { "a", "_", "b" }, 3, 572, 220, 2, {} },
        { "tall row", { "|a", "b", "c", "d", "a" }, 4, 676, 210 + 126 + 56, 5, {} },
    };

    TestProcessor p;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto e = makeEditor (p, p.apvts, c.layout);
        EXPECT_EQ (e->columns, c.columns);
        EXPECT_EQ (e->getWidth(), c.width);
        EXPECT_EQ (e->getHeight(), c.height);
        EXPECT_EQ (e->controls.size(), c.controls);
        EXPECT_EQ (sectionTops (*e), c.sections);
    }
}

TEST (MvConstruction, CellsFollowBlanksTallRowsAndHeadings)
{
    TestProcessor p;

    auto blanks = makeEditor (p, p.apvts, { "a", "_", "b" });
    // The blank uses up column 1 without adding a control, so "b" is controls[1] yet sits in
    // column 2, at 2 * 104.
    EXPECT_EQ (blanks->controls[1]->x, 208);

    auto tall = makeEditor (p, p.apvts, { "|a", "b", "c", "d", "a" });
    // A tall cell is 206 of a 210 row and an ordinary one 122 of a 126 row, which leaves 4 pixels
    // before the next row. The tall entry does not stretch its neighbours, so "b" stays at 122.
    EXPECT_EQ (tall->controls[0]->height, 206);
    EXPECT_EQ (tall->controls[0]->slider->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (tall->controls[0]->slider->findColour (juce::Slider::trackColourId), mv::kCyan);
    EXPECT_EQ (tall->controls[1]->height, 122);
    EXPECT_EQ (tall->controls[4]->y, 210); // the whole first row is 210 high

    // "|" on a choice keeps its widget but still makes the cell tall.
    auto tallChoice = makeEditor (p, p.apvts, { "|two", "a" });
    EXPECT_NE (tallChoice->controls[0]->button, nullptr);
    EXPECT_EQ (tallChoice->controls[0]->height, 206);
    EXPECT_EQ (tallChoice->getHeight(), 210 + 56);

    auto headed = makeEditor (p, p.apvts, { "#One", "a", "b", "#Two", "c" });
    EXPECT_EQ (headed->controls[0]->y, 30);
    // The heading closes the row of "a" and "b": its top is 30 + 126 + 10 = 166, and the row under
    // it starts 30 lower, back in column 0.
    EXPECT_EQ (headed->controls[2]->y, 30 + 126 + 10 + 30);
    EXPECT_EQ (headed->controls[2]->x, 0);
}

TEST (MvConstruction, BracketedRunsFormGroupsAndGrowTheEditor)
{
    TestProcessor p;

    auto three = makeEditor (p, p.apvts, { "[a", "b", "c]", "d" });
    ASSERT_EQ (three->groups.size(), 1u);
    // A group is a pair of first and last control index, both inclusive.
    EXPECT_EQ (three->groups[0], std::make_pair (0, 2));
    EXPECT_TRUE (three->controls[0]->inGroup);
    EXPECT_TRUE (three->controls[2]->inGroup);
    EXPECT_FALSE (three->controls[3]->inGroup);
    EXPECT_FALSE (three->groupOpen);
    // Groups add 7 to the height, but one row gives 126 + 56 + 7 = 189 and the minimum of 220
    // hides it. The next layout has two rows, 315 in all, where the 7 shows.
    EXPECT_EQ (three->getHeight(), 126 + 56 + 7 < 220 ? 220 : 126 + 56 + 7);

    auto tallEnough = makeEditor (p, p.apvts, { "[a", "b]", "c", "d", "a", "b", "c", "d" });
    EXPECT_EQ (tallEnough->getHeight(), 2 * 126 + 56 + 7);

    auto single = makeEditor (p, p.apvts, { "[a]", "b" });
    ASSERT_EQ (single->groups.size(), 1u);
    // One entry may open and close its own group; both ends of the pair are then the same index.
    EXPECT_EQ (single->groups[0], std::make_pair (0, 0));
    EXPECT_TRUE (single->controls[0]->inGroup);
    EXPECT_FALSE (single->controls[1]->inGroup);
    EXPECT_EQ (single->controls[0]->id, "a");

    // The marks come after the bracket and the ID stops at ">".
    auto marked = makeEditor (p, p.apvts, { "[~two]", "[a>link]" });
    EXPECT_EQ (marked->controls[0]->id, "two");
    // The parameter starts on its first choice, so the switch is lit only if "~" was still
    // recognised behind the bracket.
    EXPECT_TRUE (marked->controls[0]->button->getToggleState());
    EXPECT_EQ (marked->controls[1]->id, "a");
    EXPECT_TRUE (marked->controls[1]->hasLinkButton);
    EXPECT_EQ (marked->groups.size(), 2u);
}

TEST (MvConstruction, ChoiceMarksPickSwitchOrComboBox)
{
    struct Case { const char* entry; bool combo, threeState; const char* text; bool lit; };
    // Without a mark, "two" gives a switch and the other choices a combo box. "=" forces a combo
    // box, while "~" turns "tri" into a switch but leaves "four" a combo box. "?" does not change
    // the widget of "two".
    const Case cases[] {
        { "two", false, false, "Off", false },
        { "~two", false, false, "Off", true }, // "~" lights the switch on the first choice
        { "=two", true, false, "", false },
        { "tri", true, false, "", false },
        { "~tri", false, true, "Off", false },
        { "=~tri", true, false, "", false },   // only one mark counts
        { "one", true, false, "", false },
        { "four", true, false, "", false },
        { "~four", true, false, "", false },
        { "?two", false, false, "Off", false },
    };

    TestProcessor p;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        auto e = makeEditor (p, p.apvts, { c.entry });

        if (juce::String (c.entry) == "=~tri")
        {
            // The second mark stays in the ID, which the tree lacks: an empty cell.
            EXPECT_EQ (e->controls[0]->id, "~tri");
            EXPECT_EQ (e->controls[0]->combo, nullptr);
            continue;
        }

        auto* ctl = e->controls[0];
        EXPECT_EQ (ctl->combo != nullptr, c.combo);
        EXPECT_EQ (ctl->button != nullptr, ! c.combo);
        EXPECT_EQ (ctl->slider, nullptr);

        if (c.combo)
        {
            // The ID comes from the parsed control, not from the entry: "=two" still carries its
            // mark and would not be found in the tree.
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (ctl->id));
            EXPECT_EQ (ctl->combo->getNumItems(), choice->choices.size());
            // JUCE reserves item ID 0 for no selection, so the first choice has to carry 1.
            EXPECT_EQ (ctl->combo->getItemId (0), 1);
            EXPECT_EQ (ctl->combo->getItemText (0), choice->choices[0]);
            EXPECT_NE (ctl->comboAttachment, nullptr);
        }
        else
        {
            EXPECT_EQ (ctl->button->getButtonText(), c.text);
            EXPECT_EQ (ctl->button->getToggleState(), c.lit);
            EXPECT_NE (ctl->buttonAttachment, nullptr);
        }
    }
}

TEST (MvConstruction, TwoStateSwitchFlipsItsParameterInOneGesture)
{
    TestProcessor p;
    // Both entries name the same parameter with opposite lighting, so each change must light one
    // switch and put out the other.
    auto e = makeEditor (p, p.apvts, { "two", "~two" });
    auto& plain = *e->controls[0]->button;
    auto& lit = *e->controls[1]->button;
    // The log is attached after the editor is built, so it holds the events of the click and
    // nothing from construction.
    GestureLog log (p);

    // Calling onClick directly runs the handler on the spot, without a mouse event or a message
    // loop, so its effects can be checked on the next line.
    plain.onClick();
    EXPECT_EQ (getReal (p.apvts, "two"), 1.0f);
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin two", "set two", "end two" }));
    EXPECT_EQ (plain.getButtonText(), "On");
    EXPECT_TRUE (plain.getToggleState());
    EXPECT_FALSE (lit.getToggleState()); // the same parameter, lit on the first choice

    setReal (p.apvts, "two", 0.0f); // a host change reaches both switches
    EXPECT_EQ (plain.getButtonText(), "Off");
    EXPECT_FALSE (plain.getToggleState());
    EXPECT_TRUE (lit.getToggleState());
}

TEST (MvConstruction, ThreeStateSwitchClickSequences)
{
    // texts lists the button's text before the first click and after each one, so four texts mean
    // three clicks.
    struct Case { const char* entry; const char* param; std::vector<juce::String> texts; };
    // "tri" has an "Off" and goes from there to B, its third choice, then to A and back. "xyz" has
    // none and goes X, Y, Z and round to X.
    const Case cases[] {
        { "~tri", "tri", { "Off", "B", "A", "Off" } },
        { "~xyz", "xyz", { "X", "Y", "Z", "X" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        // A new processor for each row keeps the choice left by one case from becoming the start
        // of the next.
        TestProcessor p;
        auto e = makeEditor (p, p.apvts, { c.entry });
        auto& button = *e->controls[0]->button;
        GestureLog log (p);

        for (size_t i = 0; i < c.texts.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& text = c.texts[i];
            EXPECT_EQ (button.getButtonText(), text);
            // A switch without "Off" is lit in each of its states: X, Y and Z all expect true
            // here.
            EXPECT_EQ (button.getToggleState(), text != "Off");

            const auto orange = text == "B"; // the third choice of a switch that has "Off"
            EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), orange ? mv::kOrange : mv::kCyan);

            if (i + 1 < c.texts.size())
                button.onClick();
        }

        // One complete gesture per click.
        EXPECT_EQ (log.events.size(), 9u);
        EXPECT_EQ (log.events.front(), std::string ("begin ") + c.param);
        EXPECT_EQ (log.events.back(), std::string ("end ") + c.param);
    }
}

TEST (MvConstruction, CoupledKnobFollowsItsLinkSwitch)
{
    struct Case { const char* entry; const char* link; const char* onText; juce::Colour onColour, onText_; };
    // The links differ in their look: "linkoff" reads "OFF" on grey, with cream text at 204 / 255
    // = 80 % opacity, while "link" and "flink" read "BYPASS" in white on blue.
    const Case cases[] {
        { "a>link", "link", "BYPASS", mv::kBlue, juce::Colours::white },
        { "a>linkoff", "linkoff", "OFF", juce::Colour (0xff3a4050), mv::kCream.withAlpha ((juce::uint8) 0xcc) },
        { "a>flink", "flink", "BYPASS", mv::kBlue, juce::Colours::white },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.entry);
        TestProcessor p;
        auto e = makeEditor (p, p.apvts, { c.entry });
        auto& ctl = *e->controls[0];
        auto& slider = *ctl.slider;
        auto& button = *ctl.button;

        EXPECT_TRUE (ctl.hasLinkButton);
        EXPECT_EQ (ctl.linkParam, p.apvts.getParameter (c.link));
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), c.onColour);
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId), c.onText_);

        // Section on: the switch shows the knob's value and follows it.
        EXPECT_EQ (button.getButtonText(), slider.getTextFromValue (2.0));
        EXPECT_FALSE (button.getToggleState());
        EXPECT_NEAR (slider.getAlpha(), 1.0f, alphaStep);
        setReal (p.apvts, "a", 7.5f);
        EXPECT_EQ (button.getButtonText(), slider.getTextFromValue (7.5));

        // Section off: lit with its on-text, the knob faded and click-through.
        GestureLog log (p);
        button.onClick();
        EXPECT_EQ (log.events, (std::vector<std::string> { std::string ("begin ") + c.link, std::string ("set ") + c.link,
                                                           std::string ("end ") + c.link }));
        EXPECT_EQ (button.getButtonText(), c.onText);
        EXPECT_TRUE (button.getToggleState());
        EXPECT_NEAR (slider.getAlpha(), 0.35f, alphaStep);
        // Both flags start as true, so a false result must have been written by the call. The
        // faded knob lets presses through to the editor, whose mouseDown turns the section on
        // again.
        bool self = true, children = true;
        slider.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);

        button.onClick();
        EXPECT_EQ (button.getButtonText(), slider.getTextFromValue (7.5));
        EXPECT_NEAR (slider.getAlpha(), 1.0f, alphaStep);
        // self is still false from the previous query, so true shows that the knob takes clicks
        // again.
        slider.getInterceptsMouseClicks (self, children);
        EXPECT_TRUE (self);
    }
}

TEST (MvConstruction, CoupledKnobStartsFadedWhenItsSectionIsOff)
{
    LumbraProcessor p;
    // Set before the editor exists, so the faded state has to come from construction and not from
    // a later parameter change.
    setReal (p.apvts, "ctlbyp", 1.0f);
    auto e = makeProductEditor (p);

    EXPECT_EQ (e->controls[0]->button->getButtonText(), "BYPASS");
    EXPECT_NEAR (e->controls[0]->slider->getAlpha(), 0.35f, alphaStep);
    // "resamt" has a switch of its own, "resbyp", so bypassing the section of "thr" leaves its
    // value on show.
    EXPECT_EQ (e->controls[4]->button->getButtonText(), e->controls[4]->slider->getTextFromValue (0.0));
}

TEST (MvConstruction, DormantKnobStartsDimmedAndClickThrough)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "?a", "b" });
    auto& dormant = *e->controls[0];

    EXPECT_TRUE (dormant.dormant);
    // The dormant levels, 0.38 for the knob and 0.55 for the label, are distinct from the 0.35 of
    // a switched-off section. This knob is click-through as well, because the press that wakes it
    // is handled by the editor.
    EXPECT_NEAR (dormant.slider->getAlpha(), 0.38f, alphaStep);
    EXPECT_NEAR (dormant.label.getAlpha(), 0.55f, alphaStep);
    bool self = true, children = true;
    dormant.slider->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_FALSE (e->controls[1]->dormant);
    EXPECT_NEAR (e->controls[1]->slider->getAlpha(), 1.0f, alphaStep);
}

TEST (MvConstruction, ActionButtonResetsEachListedParameterInItsOwnGesture)
{
    LumbraProcessor p;
    // An action entry is the button text, then optionally a colon and a comma-separated list of
    // IDs. The space before "below" must be trimmed or that ID would not be found. Each action
    // fills a cell like a control.
    auto e = makeEditor (p, p.apvts, { "*Reset:thr, below", "*Nothing", "*Skip:nosuch,punch" });
    ASSERT_EQ (e->controls.size(), 3);
    EXPECT_EQ (e->controls[0]->id, "");
    EXPECT_EQ (e->controls[0]->button->getButtonText(), "Reset");
    EXPECT_EQ (e->controls[1]->button->getButtonText(), "Nothing");
    EXPECT_EQ (e->controls[1]->x, 104);
    EXPECT_EQ (e->columns, 3);

    // Move the parameters away from the values a reset restores, 0, 90 and 60, or a reset could
    // not be told from no action.
    setReal (p.apvts, "thr", -30.0f);
    setReal (p.apvts, "below", 200.0f);
    setReal (p.apvts, "punch", 10.0f);

    {
        GestureLog log (p);
        // An action without a list still needs a handler, since calling an empty std::function
        // throws.
        e->controls[1]->button->onClick();
        EXPECT_TRUE (log.events.empty());
    }

    GestureLog log (p);
    e->controls[0]->button->onClick();
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin thr", "set thr", "end thr",
                                                       "begin below", "set below", "end below" }));
    EXPECT_FLOAT_EQ (getReal (p.apvts, "thr"), 0.0f);
    EXPECT_FLOAT_EQ (getReal (p.apvts, "below"), 90.0f);
    EXPECT_FLOAT_EQ (getReal (p.apvts, "punch"), 10.0f);

    log.events.clear();
    // The unknown ID is passed over and does not stop the rest of the list: "punch" still goes
    // back to 60.
    e->controls[2]->button->onClick();
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin punch", "set punch", "end punch" }));
    EXPECT_FLOAT_EQ (getReal (p.apvts, "punch"), 60.0f);
}

TEST (MvConstruction, PowerButtonTogglesItsParameterAndFollowsTheHost)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "!link", "!two", "a" });
    auto& power = *e->powerButton;

    // The second "!" entry replaced the first: the button drives "two" only.
    EXPECT_EQ (e->getNumChildComponents(), 3); // power button, label, slider
    GestureLog log (p);
    power.onClick();
    EXPECT_EQ (log.events, (std::vector<std::string> { "begin two", "set two", "end two" }));
    EXPECT_TRUE (power.getToggleState());
    EXPECT_EQ (getReal (p.apvts, "link"), 0.0f);

    setReal (p.apvts, "two", 0.0f);
    EXPECT_FALSE (power.getToggleState());
    // The replaced entry must not leave its attachment behind: if it did, this change would light
    // the button.
    setReal (p.apvts, "link", 1.0f);
    EXPECT_FALSE (power.getToggleState());
}

TEST (MvConstruction, MissingParameterIdsAreSkippedSafely)
{
    TestProcessor p;
    auto e = makeEditor (p, p.apvts, { "!nosuch", "[nosuch", "a>nosuch", "b]", "*Go:nosuch" });

    EXPECT_EQ (e->powerButton, nullptr);
    // Five entries give four controls: the power entry takes no cell even when its parameter is
    // missing.
    ASSERT_EQ (e->controls.size(), 4);
    EXPECT_EQ (e->controls[0]->id, "nosuch");
    EXPECT_EQ (e->controls[0]->slider, nullptr);
    EXPECT_EQ (e->controls[0]->combo, nullptr);
    EXPECT_EQ (e->controls[0]->button, nullptr);
    EXPECT_EQ (e->controls[1]->x, 104); // the missing entry still holds its cell
    // An unknown link leaves a plain knob rather than a coupled one with no parameter behind its
    // switch.
    EXPECT_FALSE (e->controls[1]->hasLinkButton);
    EXPECT_EQ (e->controls[1]->linkParam, nullptr);
    // The bracket counts the empty cell as the group's first member.
    EXPECT_EQ (e->groups[0], std::make_pair (0, 2));

    GestureLog log (p);
    e->controls[3]->button->onClick();
    EXPECT_TRUE (log.events.empty());

    // Painting and ticking an editor with an empty cell in a group must not fail.
    e->timerCallback();
    EXPECT_TRUE (render (*e).isValid());
}

TEST (MvConstruction, SetControlColourTintsOnlyKnobsOfThatId)
{
    LumbraProcessor p;
    auto e = makeProductEditor (p);
    // The colour goes to the knob's arc and its label. "phase" is a combo box and stays as it was,
    // and an unknown ID is ignored.
    e->setControlColour ("thr", mv::kOrange);
    e->setControlColour ("phase", mv::kViolet);
    e->setControlColour ("nosuch", mv::kViolet);

    auto* thr = e->controls[0];
    // isColourSpecified asks for a colour set on this slider itself; findColour alone would also
    // accept one from the look-and-feel.
    EXPECT_TRUE (thr->slider->isColourSpecified (juce::Slider::rotarySliderFillColourId));
    EXPECT_EQ (thr->slider->findColour (juce::Slider::rotarySliderFillColourId), mv::kOrange);
    EXPECT_EQ (thr->label.findColour (juce::Label::textColourId), mv::kOrange);

    auto* phase = e->controls[10];
    EXPECT_FALSE (phase->label.isColourSpecified (juce::Label::textColourId));
    EXPECT_FALSE (e->controls[1]->slider->isColourSpecified (juce::Slider::rotarySliderFillColourId));
    EXPECT_EQ (e->controls[1]->label.findColour (juce::Label::textColourId), mv::kCream);
}

TEST (MvConstruction, EditorsComeAndGoWithTheirTimersRunning)
{
    LumbraProcessor p;
    // Declared outside the loop because the callbacks given to the editors hold a reference to it.
    int polls = 0;

    for (int i = 0; i < 8; ++i)
    {
        auto e = makeProductEditor (p, [&polls] { ++polls; return 3.0f; });
        e->setVisible (true);
        // 40 ms is longer than the 33 ms timer interval, which leaves time for a tick while the
        // editor is alive.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        e->controls[0]->button->onClick();
        e.reset();
        // The look-and-feel went before the editor: a later dispatch must not touch freed widgets.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Shows that the timers did run; without a poll the loop would have tested creation and
    // destruction alone.
    EXPECT_GT (polls, 0);
    EXPECT_EQ (getReal (p.apvts, "ctlbyp"), 0.0f); // eight clicks: back where it started
}
