/*
 * Builds a plug-in window from a list of layout strings and keeps it in step with the processor.
 * The constructor turns each entry into a section, power button, gap, action button or parameter
 * control on a grid, then sets the size, which runs resized() over the finished controls, and
 * starts the timer. Attachments carry values both ways between widgets and parameters, while
 * timerCallback() polls the rest: latency, rings, meters, enable rules, label texts and button
 * alerts. The editor's own mouse handlers get the clicks that no child took and offer them to the
 * overlay, then to sleeping or switched-off knobs, then to draggable meters.
 */
#include "mv/Editor.h"

#include "mv/Fonts.h"
#include "mv/NeonBackdrop.h"
#include "mv/Palette.h"

#include "BinaryData.h"

namespace mv
{
namespace
{
// About 30 ticks a second. The rings and the main meter fall by a fixed share per tick, so a
// longer period also makes them fall more slowly.
constexpr int refreshPeriodMs = 33;
constexpr float disabledAlpha = 0.30f;
constexpr float disabledLabelAlpha = 0.45f;

// The two-state switches and the power button flip their parameter; the denormalised 0 or 1 is
// the choice index of a two-choice parameter.
float flipped (const juce::RangedAudioParameter& param)
{
    return param.getValue() > 0.5f ? 0.0f : 1.0f;
}

// Turns a denormalised choice value into an array index. The clamp keeps it inside the three-entry
// tables of the three-state switch: 1.0 gives 1, and 2.7 gives 2 instead of 3.
int choiceIndex (float value)
{
    return juce::jlimit (0, 2, juce::roundToInt (value));
}
} // namespace

//==============================================================================
Ring::Ring()
{
    setInterceptsMouseClicks (false, false);
}

void Ring::paint (juce::Graphics& g)
{
    // The timer lowers `shown` by a share of itself, which never quite reaches zero, so a faint
    // rest counts as nothing. From 1.0 with a silent source it takes 25 ticks, about 0.8 s, to
    // drop below this.
    if (shown <= 0.004f)
        return;

    const auto area = getLocalBounds().toFloat().reduced (2.0f);
    const auto r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;
    // JUCE measures arc angles clockwise from twelve o'clock. The arc starts at -135 degrees and
    // spans up to 270, so a `shown` of 0.5 ends at the top and 1.0 ends at +135 degrees.
    const auto start = juce::MathConstants<float>::pi * -0.75f;
    juce::Path p;
    p.addCentredArc (area.getCentreX(), area.getCentreY(), r, r, 0.0f, start,
                     start + shown * juce::MathConstants<float>::pi * 1.5f, true);
    g.setColour (kCyan.withAlpha (0.6f));
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

//==============================================================================
Editor::Editor (juce::AudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& tree,
                juce::StringArray layout, juce::String titleText, juce::String brandText,
                std::function<float()> meterValue, float range, std::function<juce::String()> info, int, int)
    : juce::AudioProcessorEditor (processorToUse),
      apvts (tree),
      title (std::move (titleText)),
      brand (std::move (brandText)),
      meterSource (std::move (meterValue)),
      infoText (std::move (info)),
      meterRange (range)
{
    setLookAndFeel (&look);

    int logoSize = 0;

    // Without the resource the logo stays a null image. The image cache lets several open editors
    // share one decoded copy.
    if (auto* data = BinaryData::getNamedResource ("logo_png", logoSize))
        logo = juce::ImageCache::getFromMemory (data, logoSize);

    // The whole layout is counted before the first cell is placed, because the placement needs the
    // number of columns from the start.
    columns = geometry::countColumns (layout);
    geometry::GridPlacement placement (columns);

    for (auto& entry : layout)
    {
        // The first character picks the kind of entry. Only a lone "_" is a gap, so an ID that
        // merely begins with an underscore still reaches the parameter branch.
        if (entry.startsWith ("#"))
        {
            // The flag tells the placement whether this is the first section, so it has to be read
            // before the push below.
            const auto top = placement.addSection (sections.empty());
            sections.push_back ({ entry.substring (1), top });
        }
        else if (entry.startsWith ("!"))
        {
            addPowerEntry (entry.substring (1));
        }
        else if (entry == "_")
        {
            placement.takeCell (false);
        }
        else if (entry.startsWith ("*"))
        {
            addActionEntry (entry.substring (1), placement);
        }
        else
        {
            addParameterEntry (entry, placement);
        }
    }

    if (neonRequested())
        setNeonBackdrop (false);

    // A window's first paint draws all of it, the readout included.
    headerLatency = currentLatency();

    // Sizing waits until the placement is finished and the controls exist, since setSize() calls
    // resized(), which lays them out.
    const auto size = geometry::editorSize (columns, placement.finish(), ! groups.empty());
    setSize (size.x, size.y);
    startTimer (refreshPeriodMs);
}

Editor::~Editor()
{
    // The children still point at the look-and-feel member, which goes before the base class does.
    setLookAndFeel (nullptr);
}

void Editor::addPowerEntry (const juce::String& parameterId)
{
    auto* param = apvts.getParameter (parameterId);

    if (param == nullptr)
    {
        jassertfalse; // the layout names a parameter the tree lacks
        return;
    }

    // The old attachment's callback holds a plain pointer to the old button, so it must go before
    // the button is replaced. A second "!" entry in a layout therefore replaces the first.
    powerAttachment.reset();
    powerButton = std::make_unique<juce::TextButton> ("BYPASS");
    auto* button = powerButton.get();
    button->getProperties().set ("mvFlat", true);
    button->getProperties().set ("mvPower", true);
    button->setColour (juce::TextButton::buttonOnColourId, kBlue);
    button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (*button);

    powerAttachment = std::make_unique<juce::ParameterAttachment> (*param, [button] (float value)
    {
        button->setToggleState (value > 0.5f, juce::dontSendNotification);
    });

    // The click only changes the parameter; the attachment's callback then sets the lit state. The
    // button thus follows host automation and clicks by the same path. The complete gesture makes
    // the click one edit for the host.
    button->onClick = [attachment = powerAttachment.get(), param]
    {
        attachment->setValueAsCompleteGesture (flipped (*param));
    };

    powerAttachment->sendInitialUpdate();
}

// The text before the colon is the caption and the comma-separated IDs after it are reset to their
// defaults on a click: "Reset:a, b" makes a button "Reset" for a and b. Without a colon the list
// is empty and a click changes nothing.
void Editor::addActionEntry (const juce::String& entry, geometry::GridPlacement& placement)
{
    auto* c = controls.add (new Control());
    const auto cell = placement.takeCell (false);
    c->x = cell.x;
    c->y = cell.y;

    juce::StringArray ids;

    if (entry.containsChar (':'))
        ids.addTokens (entry.fromFirstOccurrenceOf (":", false, false), ",", "");

    c->button = std::make_unique<juce::TextButton> (entry.upToFirstOccurrenceOf (":", false, false));
    addAndMakeVisible (*c->button);

    c->button->onClick = [this, ids]
    {
        for (auto& id : ids)
        {
            // Looked up at click time: an ID the tree lacks is skipped.
            if (auto* param = apvts.getParameter (id.trim()))
            {
                // The gesture calls let the host record each reset as an edit of its own.
                // getDefaultValue() is already normalised, which is what setValueNotifyingHost()
                // takes.
                param->beginChangeGesture();
                param->setValueNotifyingHost (param->getDefaultValue());
                param->endChangeGesture();
            }
        }
    };
}

void Editor::addParameterEntry (const juce::String& entry, geometry::GridPlacement& placement)
{
    const auto parsed = geometry::parseParameterEntry (entry);
    // Read before the control is added, so it is the new control's own index. Groups are stored as
    // first and last index: one opened at 4 and closed at 6 becomes { 4, 6 }.
    const auto index = controls.size();

    if (parsed.opensGroup)
    {
        groupOpen = true;
        groups.push_back ({ index, index });
    }

    auto* c = controls.add (new Control());
    c->id = parsed.id;

    const auto tall = parsed.mark == '|';
    const auto cell = placement.takeCell (tall);
    c->x = cell.x;
    c->y = cell.y;

    if (tall)
        c->height = geometry::tallCellHeight;

    // Members extend the open group one by one, so a group is valid after each entry, and an entry
    // that both opens and closes it makes a group of one.
    if (groupOpen)
    {
        c->inGroup = true;
        groups.back().second = index;

        if (parsed.closesGroup)
            groupOpen = false;
    }

    // The ID, cell and group membership are set before this lookup, so findControl() can return a
    // control that has no widget at all.
    auto* param = apvts.getParameter (parsed.id);

    if (param == nullptr)
    {
        // The cell stays empty, so the grid and the group indices keep their shape.
        jassertfalse;
        return;
    }

    c->label.setText (param->getName (64), juce::dontSendNotification);
    c->label.setJustificationType (juce::Justification::centred);
    c->label.setFont (font (13.0f));
    addAndMakeVisible (c->label);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        buildChoiceWidget (*c, *choice, parsed.mark);
        return;
    }

    juce::RangedAudioParameter* link = nullptr;

    if (parsed.hasLink)
    {
        link = apvts.getParameter (parsed.linkId);
        jassert (link != nullptr); // without its switch parameter the knob stays a plain knob
    }

    buildSlider (*c, *param, parsed.mark, link);
}

// Picks the widget from the number of choices and the mark. Two choices make a switch, three make
// one only with '~', and anything else, or the mark '=', makes a combo box. With two choices '~'
// means instead that the switch is lit on the first one.
void Editor::buildChoiceWidget (Control& c, juce::AudioParameterChoice& choice, juce::juce_wchar mark)
{
    const auto choices = choice.choices;
    const auto n = choices.size();
    const auto lightsOnFirst = mark == '~';

    if (mark == '=' || ! (n == 2 || (n == 3 && lightsOnFirst)))
    {
        c.combo = std::make_unique<juce::ComboBox>();
        // The items go in before the attachment is made, because the attachment maps the
        // parameter's range onto the number of items and selects the current one at once. IDs
        // start at 1 since JUCE reserves 0 for "nothing selected".
        c.combo->addItemList (choice.getAllValueStrings(), 1);
        addAndMakeVisible (*c.combo);
        c.combo->sendLookAndFeelChange(); // built before it had a parent: take mv::Look's colours now
        c.comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, c.id,
                                                                                                       *c.combo);
        return;
    }

    c.button = std::make_unique<juce::TextButton>();
    auto* button = c.button.get();
    addAndMakeVisible (*button);

    if (n == 3)
    {
        const auto hasOff = choices.contains ("Off");

        c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (choice, [button, choices, hasOff] (float value)
        {
            const auto i = choiceIndex (value);
            const auto text = choices[i];
            button->setButtonText (text);
            // Orange marks the third choice of a switch that has an "Off"; a switch without "Off"
            // stays cyan and lit in all its states.
            button->setColour (juce::TextButton::buttonOnColourId, i == 2 && hasOff ? kOrange : kCyan);
            button->setToggleState (text != "Off", juce::dontSendNotification);
            button->repaint();
        });

        button->onClick = [attachment = c.buttonAttachment.get(), param = static_cast<juce::RangedAudioParameter*> (&choice), hasOff]
        {
            // With an "Off" choice the switch runs Off, third, second; otherwise it cycles in order.
            static constexpr float nextOff[] { 2.0f, 0.0f, 1.0f };
            static constexpr float nextSeq[] { 1.0f, 2.0f, 0.0f };
            // getValue() is normalised, so it is converted back before indexing: the middle of
            // three choices is stored as 0.5 and becomes 1. With "Off" first, repeated clicks then
            // run 0, 2, 1, 0.
            const auto i = choiceIndex (param->convertFrom0to1 (param->getValue()));
            attachment->setValueAsCompleteGesture (hasOff ? nextOff[i] : nextSeq[i]);
        };
    }
    else
    {
        c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (choice, [button, choices, lightsOnFirst] (float value)
        {
            const auto i = value > 0.5f ? 1 : 0;
            button->setButtonText (juce::isPositiveAndBelow (i, choices.size()) ? choices[i] : juce::String());
            // The comparison inverts the light for '~': a value of 0 gives false != true, so the
            // first choice is lit, and a value of 1 gives true != true, so the second is dark.
            button->setToggleState ((value > 0.5f) != lightsOnFirst, juce::dontSendNotification);
        });

        button->onClick = [attachment = c.buttonAttachment.get(), param = static_cast<juce::RangedAudioParameter*> (&choice)]
        {
            attachment->setValueAsCompleteGesture (flipped (*param));
        };
    }

    // Creating the attachment does not run its callback, so without this the switch would have no
    // text and no state until the parameter next changed.
    c.buttonAttachment->sendInitialUpdate();
}

// Makes the knob or, for '|', the vertical fader. With a link parameter the text box is left out
// and a switch button below the knob shows the value instead.
void Editor::buildSlider (Control& c, juce::RangedAudioParameter& param, juce::juce_wchar mark,
                          juce::RangedAudioParameter* link)
{
    const auto fader = mark == '|';
    c.slider = std::make_unique<juce::Slider> (fader ? juce::Slider::LinearVertical
                                                     : juce::Slider::RotaryHorizontalVerticalDrag,
                                               link != nullptr ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow);
    auto* slider = c.slider.get();

    if (fader)
    {
        slider->setColour (juce::Slider::trackColourId, kCyan);
        slider->setColour (juce::Slider::backgroundColourId, juce::Colour (0xff3a3f4d));
        slider->setColour (juce::Slider::thumbColourId, kCream);
    }

    if (link == nullptr)
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, true, 76, 18);
    else
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    addAndMakeVisible (*slider);
    slider->sendLookAndFeelChange(); // its text box was built before it had a parent
    c.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, param.getParameterID(),
                                                                                                   *slider);

    if (mark == '?')
    {
        // A dormant knob takes no clicks, so they fall through to the editor, where mouseDown()
        // wakes it. Both alphas set here are put back there.
        c.dormant = true;
        slider->setAlpha (0.38f);
        c.label.setAlpha (0.55f);
        slider->setInterceptsMouseClicks (false, false);
    }

    if (link == nullptr)
        return;

    c.button = std::make_unique<juce::TextButton>();
    auto* button = c.button.get();
    button->setColour (juce::TextButton::buttonOnColourId, kBlue);
    button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    c.hasLinkButton = true;
    addAndMakeVisible (*button);
    c.linkParam = link;

    auto* linkChoice = dynamic_cast<juce::AudioParameterChoice*> (link);
    // The caption for the switched state is the link's second choice in capitals, or "BYPASS" when
    // the link is not a choice parameter with at least two choices.
    const auto onText = linkChoice != nullptr && linkChoice->choices.size() > 1 ? linkChoice->choices[1].toUpperCase()
                                                                                 : juce::String ("BYPASS");

    // A switch whose lit state reads "OFF" gets a muted grey in place of blue, so that off does
    // not look active.
    if (onText == "OFF")
    {
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3a4050));
        button->setColour (juce::TextButton::textColourOnId, kCream.withAlpha ((juce::uint8) 0xcc));
    }

    // While its section is on the switch shows the knob's value; switched off, the knob fades and
    // lets clicks through to the editor, which switches the section back on.
    auto refreshLink = [slider, button, link, onText]
    {
        const auto on = link->getValue() > 0.5f;
        slider->setInterceptsMouseClicks (! on, ! on);

        const auto text = on ? onText : slider->getTextFromValue (slider->getValue());

        if (button->getButtonText() != text)
        {
            button->setButtonText (text);
            button->repaint();
        }

        button->setToggleState (on, juce::dontSendNotification);
        slider->setAlpha (on ? 0.35f : 1.0f);
    };

    // Both a knob move and a link change run the same refresh, because the button's text depends
    // on the two together. It is hooked up after the slider attachment, which supplies the
    // conversion from value to text.
    slider->onValueChange = refreshLink;
    c.buttonAttachment = std::make_unique<juce::ParameterAttachment> (*link, [refreshLink] (float) { refreshLink(); });

    button->onClick = [attachment = c.buttonAttachment.get(), link]
    {
        attachment->setValueAsCompleteGesture (flipped (*link));
    };

    c.buttonAttachment->sendInitialUpdate();
}

//==============================================================================
void Editor::setNeonBackdrop (bool vivid)
{
    // The painter is given a reference to this cache. Emptying it first keeps nothing from the
    // previous setting for the new painter to find.
    backdropCache = {};
    backdrop = neonBackdropPainter (backdropCache, logoOffset, vivid);
    repaint();
}

// Applies to each control with this ID, since a layout may name a parameter more than once.
// Controls without a knob are skipped, so their labels keep their colour.
void Editor::setControlColour (const juce::String& id, juce::Colour colour)
{
    for (auto* c : controls)
    {
        if (c->id != id || c->slider == nullptr)
            continue;

        c->slider->setColour (juce::Slider::rotarySliderFillColourId, colour);
        c->label.setColour (juce::Label::textColourId, colour);
        c->slider->repaint();
    }
}

// Returns the first match in layout order, or null. The pointer belongs to `controls`.
Editor::Control* Editor::findControl (const juce::String& id)
{
    for (auto* c : controls)
        if (c->id == id)
            return c;

    return nullptr;
}

// The ring keeps a pointer to the control, so the control must outlive it. `source` is called on
// each tick and its result divided by `fullScale`, so it must be callable and the scale must not
// be zero.
Ring& Editor::addRing (Control& control, std::function<float()> source, float fullScale)
{
    auto ring = std::make_unique<Ring>();
    ring->source = std::move (source);
    ring->fullScale = fullScale;
    // Added hidden: the ring has no bounds until the next timer tick places it around the knob and
    // shows it.
    addChildComponent (*ring);

    // Taken before the move below. The ring lives on the heap, so the reference stays good when
    // the vector grows.
    auto& added = *ring;
    rings.push_back ({ std::move (ring), &control });
    return added;
}

juce::TextButton& Editor::addMini (Control& control, const juce::String& text, const juce::String& parameterId)
{
    MiniRef mini;
    mini.button = std::make_unique<juce::TextButton> (text);
    mini.control = &control;
    auto* button = mini.button.get();
    addChildComponent (*button);

    // With an unknown ID the button still appears, but has no attachment; the caller can give it
    // its own click handler through the returned reference.
    if (auto* param = apvts.getParameter (parameterId))
    {
        mini.attachment = std::make_unique<juce::ParameterAttachment> (*param, [button] (float value)
        {
            button->setToggleState (value > 0.5f, juce::dontSendNotification);
        });

        button->onClick = [attachment = mini.attachment.get(), param]
        {
            attachment->setValueAsCompleteGesture (flipped (*param));
        };

        mini.attachment->sendInitialUpdate();
    }

    // The callbacks above hold pointers to the button and the attachment, not to `mini`, so moving
    // it into the vector leaves them valid.
    minis.push_back (std::move (mini));
    return *button;
}

//==============================================================================
void Editor::resized()
{
    using namespace geometry;

    const auto w = getWidth();
    const auto h = getHeight();
    const auto left = juce::jmin (w, leftPanelWidth);
    const auto top = juce::jmin (h, headerHeight);
    const auto gridWidth = columns * cellWidth;

    gridArea = { leftPanelWidth, headerHeight, gridWidth, h - 56 };

    if (headerExtra != nullptr)
        headerExtra->setBounds (gridWidth - 2, 11, 88, 24);

    auto avail = w - left;

    // Side meters are handed out from the right edge inwards, so the last one in the list is
    // outermost. `avail` shrinks with each, and the main meter then takes the rightmost slot of
    // what is left. The lower limits of 0 keep sizes from going negative in a small window.
    for (auto m = meters.rbegin(); m != meters.rend(); ++m)
    {
        const auto slot = juce::jmin (avail, sideMeterSlotWidth);
        m->bounds = { left + avail - slot + 27, top + 18, juce::jmax (0, slot - 54), juce::jmax (0, h - top - 44) };
        avail -= slot;
    }

    if (hideMeter)
    {
        meterArea = {};
    }
    else
    {
        const auto slot = juce::jmin (avail, meterSlotWidth);
        meterArea = { left + avail - slot + 24, top + 18, juce::jmax (0, slot - 48), juce::jmax (0, h - top - 44) };
    }

    if (powerButton != nullptr)
        powerButton->setBounds (gridWidth + 84, 11, 98, 24);

    for (auto* c : controls)
    {
        const auto lx = left + c->x;
        auto cellTop = top + c->y;
        auto ch = c->height;

        const auto labelH = juce::jmin (ch, 18);
        c->label.setBounds (lx, cellTop, cellWidth, labelH);
        const auto m = cellTop + labelH;
        ch -= labelH;

        if (c->hasLinkButton)
        {
            // The switch takes the bottom 20 pixels and the knob the rest: of 80 below the label,
            // the knob gets 60 and the button starts at m + 60. With under 20 left the knob gets
            // no height and the button is centred on the space there is.
            const auto k = juce::jmin (ch, 20);
            ch -= k;
            c->button->setBounds (lx + 14, m + ch - (20 - k) / 2, 76, 20);
            c->slider->setBounds (lx, m, cellWidth, ch);
        }
        else
        {
            if (c->slider != nullptr)
                c->slider->setBounds (lx, m, cellWidth, ch);

            if (c->button != nullptr)
            {
                const auto by = m + (ch - 28) / 2;

                if (c->inGroup)
                    c->button->setBounds (lx + 10, by, 84, 28);
                else
                    c->button->setBounds (lx + 6, by, 92, 28);

                // Moves the label from the top of the cell to just above the button. With 80
                // pixels below the label strip, the button starts at m + 26 and the label covers m
                // + 4 to m + 22.
                if (c->slider == nullptr || c->inGroup)
                    c->label.setBounds (lx, m + (ch - 18) / 2 - 27, cellWidth, 18);
            }
        }

        if (c->combo != nullptr)
        {
            auto cx = lx + 6;
            const auto cy = m + (ch - 26) / 2;
            auto cw = 92;

            for (auto& [id, extra] : comboWidths)
            {
                if (id == c->id)
                {
                    // Extra width grows to the left and the right edge stays put: 20 extra turns x
                    // = lx + 6 and width 92 into lx - 14 and 112, both ending at lx + 98. The
                    // label below is placed from the new centre.
                    cw = juce::jmax (0, cw + extra);
                    cx -= extra;
                }
            }

            c->combo->setBounds (cx, cy, cw, 26);
            c->label.setBounds (cx + cw / 2 - 52, m + ch / 2 - 36, cellWidth, 18);
        }
    }
}

//==============================================================================
int Editor::hitMeter (juce::Point<int> pointer) const
{
    int hit = -1;

    for (size_t i = 0; i < meters.size(); ++i)
        if (meters[i].onDrag != nullptr && geometry::meterHitArea (meters[i].bounds).contains (pointer))
            hit = (int) i;

    return hit;
}

void Editor::mouseMove (const juce::MouseEvent& event)
{
    setMouseCursor (hitMeter (event.getPosition()) >= 0 ? juce::MouseCursor::UpDownResizeCursor
                                                        : juce::MouseCursor::NormalCursor);
}

// Offers the press to the overlay first, then to knobs that let clicks through, then to the
// meters; the first taker ends it. The overlay callback gets 0 for a press, 1 for a drag and 2 for
// the release, and once it has accepted the press it receives the rest of the drag.
void Editor::mouseDown (const juce::MouseEvent& event)
{
    pressedMeter = -1;

    if (overlayActive && overlayMouse != nullptr && overlayMouse (event, 0))
    {
        overlayDragging = true;
        repaint();
        return;
    }

    const auto pointer = event.getPosition();

    for (auto* c : controls)
    {
        if (c->slider == nullptr || ! c->slider->getBounds().contains (pointer))
            continue;

        if (c->dormant)
        {
            // Waking only: the click itself must not move the knob.
            c->dormant = false;
            c->slider->setAlpha (1.0f);
            c->label.setAlpha (1.0f);
            c->slider->setInterceptsMouseClicks (true, true);
            return;
        }

        // Reached when the linked switch is on, because refreshLink has then stopped the knob from
        // taking clicks. Writing 0 turns the switch off, and its callback makes the knob usable
        // again.
        if (c->linkParam != nullptr && c->linkParam->getValue() > 0.5f && c->buttonAttachment != nullptr)
        {
            c->buttonAttachment->setValueAsCompleteGesture (0.0f);
            return;
        }
    }

    pressedMeter = hitMeter (pointer);

    if (pressedMeter >= 0)
    {
        // Opens the gesture before the first value is sent; mouseUp() closes it, so the start and
        // end calls stay paired around the drag.
        if (auto& onGesture = meters[(size_t) pressedMeter].onGesture)
            onGesture (true);

        // Treats the press as a first drag step, so the value jumps to the pointer without waiting
        // for a movement.
        mouseDrag (event);
    }
}

void Editor::mouseDrag (const juce::MouseEvent& event)
{
    if (overlayDragging)
    {
        overlayMouse (event, 1);
        repaint();
        return;
    }

    if (pressedMeter < 0)
        return;

    auto& m = meters[(size_t) pressedMeter];
    // The fraction runs along the meter's own range: with limits of -60 and 0, a fraction of 0.25
    // sends -45.
    const auto f = geometry::meterDragFraction (m.bounds, event.getPosition().y);
    m.onDrag (m.minValue + (m.maxValue - m.minValue) * f);
    repaint();
}

void Editor::mouseUp (const juce::MouseEvent& event)
{
    if (overlayDragging)
    {
        overlayMouse (event, 2);
        overlayDragging = false;
        repaint();
        return;
    }

    if (pressedMeter >= 0)
        if (auto& onGesture = meters[(size_t) pressedMeter].onGesture)
            onGesture (false);

    pressedMeter = -1;
}

//==============================================================================
void Editor::timerCallback()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Every paint records the latency it read, but the 33 ms repaint of the meter strip runs paint
    // without drawing the readout. So the header is repainted whenever the latency differs from the
    // one it was last repainted for, or when some paint since then read another one.
    const auto latency = currentLatency();

    if (latency != paintedLatency || latency != headerLatency || headerStale)
    {
        const juce::Rectangle<int> header (0, 0, w, juce::jmin (h, geometry::headerHeight));

        if (! header.isEmpty())
            repaint (header);

        headerLatency = latency;
        headerStale = false;
    }

    for (auto& ref : rings)
    {
        // A ring surrounds a knob; handed a control without one it has nothing to follow.
        if (ref.control->slider == nullptr)
        {
            ref.ring->setVisible (false);
            continue;
        }

        // Taken from the slider on each tick, so the ring follows layout and visibility changes by
        // itself. It extends 4 pixels past the knob on each side.
        const auto s = ref.control->slider->getBounds();
        ref.ring->setBounds (s.getX() - 4, s.getY() - 4, juce::jmax (s.getWidth(), -8) + 8,
                             juce::jmax (s.getHeight(), -8) + 8);
        ref.ring->setVisible (ref.control->slider->isVisible() && ! overlayActive);
    }

    for (size_t i = 0; i < minis.size(); ++i)
    {
        auto& mini = minis[i];
        auto& label = mini.control->label;
        const auto bw = geometry::miniButtonWidth (mini.button->getButtonText());
        const auto tw = juce::roundToInt (glyphWidth (label.getText(), label.getFont()));

        // True for the first small button attached to this control. The x position depends on it,
        // so two buttons on one label can be placed differently.
        auto first = true;

        for (size_t j = 0; j < i; ++j)
            first = first && minis[j].control != mini.control;

        const auto lb = label.getBounds();
        mini.button->setBounds (geometry::miniButtonX (lb, tw, bw, first), lb.getY() + 2, bw, 14);
        mini.button->setVisible (label.isVisible() && ! overlayActive);
    }

    for (auto& rule : enableRules)
    {
        const auto s = rule.when() ? 1 : 0;

        // Rules act only when their answer changes. Between changes, the alphas and enabled states
        // set elsewhere are left alone.
        if (s == rule.lastState)
            continue;

        rule.lastState = s;
        const auto on = s != 0;

        for (auto* c : controls)
        {
            if (c->id != rule.id || c->slider == nullptr)
                continue;

            c->slider->setEnabled (on);
            c->slider->setAlpha (on ? 1.0f : disabledAlpha);
            c->label.setAlpha (on ? 1.0f : disabledLabelAlpha);

            if (c->button != nullptr)
            {
                c->button->setEnabled (on);
                c->button->setAlpha (on ? 1.0f : disabledAlpha);
            }
        }
    }

    for (auto& [id, text] : labelTexts)
    {
        for (auto* c : controls)
        {
            if (c->id != id)
                continue;

            const auto t = text();

            if (t != c->label.getText())
                c->label.setText (t, juce::dontSendNotification);
        }
    }

    for (auto& ref : rings)
    {
        const auto r = juce::jlimit (0.0f, 1.0f, ref.ring->source() / ref.ring->fullScale);
        // Rises at once and falls by a fifth of the distance per tick: from 1.0 with a silent
        // source it shows 0.8, then 0.64.
        ref.ring->shown = r > ref.ring->shown ? r : 0.8f * ref.ring->shown + 0.2f * r;
        ref.ring->repaint();
    }

    for (auto& status : buttonStatuses)
        for (auto* c : controls)
            if (c->id == status.id && c->button != nullptr)
                applyButtonStatus (status, *c);

    const auto v = meterSource();

    // A bipolar meter shows the value as it is, sign included. The other kind drops negative
    // values to 0 and uses the same quick rise and slow fall as the rings.
    if (bipolarRange != nullptr)
    {
        meterLevel = v;
    }
    else
    {
        const auto positive = juce::jmax (v, 0.0f);
        meterLevel = positive > meterLevel ? positive : 0.8f * meterLevel + 0.2f * positive;
    }

    // Meters and knob markings may lie anywhere in the window, so having one of them means
    // repainting all of it. Otherwise the strip of the main meter is enough.
    if (! meters.empty() || ! knobMeters.empty() || ! knobThresholds.empty() || ! knobLevels.empty())
        repaint();
    else
        repaint (geometry::meterRepaintArea (meterArea));
}

// Shows a polled status text on a button. A leading "!" is removed and makes the button blink
// orange; an empty text leaves the caption as it is. Colours are touched only when an alert
// starts, blinks or ends, so a quiet status costs no repaint.
void Editor::applyButtonStatus (ButtonStatus& status, Control& c)
{
    auto& button = *c.button;
    auto t = status.status();
    const auto alertNow = t.startsWith ("!");

    if (alertNow)
        t = t.substring (1);

    if (t.isNotEmpty() && t != button.getButtonText())
    {
        button.setButtonText (t);
        button.repaint();
    }

    // The phase swaps every 400 ms: a counter of 1000 gives 2, even and bright, and 1400 gives 3,
    // odd and dimmed. Buttons share the same clock, so their alerts blink together.
    const auto ph = (juce::Time::getMillisecondCounter() / 400) % 2 == 1;

    // `phase` holds the inverse of the phase last applied, so equality means the blink moved on.
    const auto change = alertNow ? (! status.alert || status.phase == ph) : status.alert;

    if (! change)
        return;

    const auto colour = alertNow ? kOrange.withBrightness (ph ? 0.45f : 1.0f) : kCyan;

    // The normal colours are read once, before an alert first overwrites them. Reading them again
    // during an alert would store orange as the colour to go back to.
    if (! status.saved)
    {
        status.saved = true;
        status.savedButton = button.findColour (juce::TextButton::buttonColourId);
        status.savedTextOff = button.findColour (juce::TextButton::textColourOffId);
    }

    status.alert = alertNow;
    // With the dimmed phase applied this stores false; while ph stays true the two differ and
    // nothing is redrawn, and when ph turns false they match and the bright colour is set.
    status.phase = ! ph;

    button.setColour (juce::TextButton::buttonOnColourId, colour);
    button.setColour (juce::TextButton::buttonColourId, alertNow ? colour : status.savedButton);
    button.setColour (juce::TextButton::textColourOffId,
                      alertNow ? button.findColour (juce::TextButton::textColourOnId) : status.savedTextOff);
    button.repaint();
}
} // namespace mv
