#include "plugin/LumbraStrip.h"

#include "plugin/EditSession.h"

#include "mv/Fonts.h"
#include "mv/Palette.h"
#include "mv/StripKeys.h"

#include <cmath>

namespace
{
// The row's parts, in px at 100 %; together they fit the strip of the smallest window (75 %).
constexpr int kPresetsWidth = 150;
constexpr int kSlotWidth = 18;
constexpr int kCopyWidth = 34;
constexpr int kUndoWidth = 20;
constexpr int kMatchWidth = 44;
constexpr int kTrimWidth = 48;
constexpr int kGroupGap = 8;
constexpr int kGap = 2;

// A and B light up as one pair: choosing one lets go of the other.
constexpr int kSlotGroup = 1;
} // namespace

LumbraStrip::LumbraStrip (EditSession& s)
    : session (s),
      presets ({ [this] { return choicesOf (session); },
                 [this] (mv::PresetPick pick)
                 {
                     using Action = mv::PresetPick::Action;

                     switch (pick.action)
                     {
                         case Action::loadFactory: report (session.loadPreset (pick.index)); break;
                         case Action::loadUser: report (session.loadPreset (session.numFactoryPresets() + pick.index)); break;
                         case Action::save: report (session.save()); break;
                         case Action::remove: report (session.remove()); break;
                         case Action::none:
                         case Action::saveAs:
                         case Action::rename: break;
                     }
                 },
                 [this] (const juce::String& name, bool rename) { report (rename ? session.rename (name) : session.saveAs (name)); },
                 [this] (int delta) { report (delta < 0 ? session.previous() : session.next()); },
                 [this] { session.rescanPresets(); } })
{
    slotA.setRadioGroupId (kSlotGroup);
    slotB.setRadioGroupId (kSlotGroup);
    slotA.onClick = [this] { session.select (0); };
    slotB.onClick = [this] { session.select (1); };
    copy.onClick = [this]
    {
        if (session.selected() == 0)
            session.copyAtoB();
        else
            session.copyBtoA();
    };
    undo.onClick = [this] { session.undo(); };
    redo.onClick = [this] { session.redo(); };
    match.onClick = [this] { session.setMatch (match.getToggleState()); };

    trim.setFont (mv::font (11.0f));
    trim.setColour (juce::Label::textColourId, mv::kCyan);
    trim.setJustificationType (juce::Justification::centredLeft);
    trim.setBorderSize ({ 0, 2, 0, 0 });
    trim.setTooltip ("The trim Match applies now");

    row.add (presets, kPresetsWidth);
    row.add (slotA, kSlotWidth, kGroupGap);
    row.add (slotB, kSlotWidth, kGap);
    row.add (copy, kCopyWidth, kGap);
    row.add (undo, kUndoWidth, kGroupGap);
    row.add (redo, kUndoWidth, kGap);
    row.add (match, kMatchWidth, kGroupGap);
    row.add (trim, kTrimWidth, kGap);
    addAndMakeVisible (row);

    // The row itself is only a place; clicks beside its parts reach the window, which takes the keys.
    setInterceptsMouseClicks (false, true);

    session.addListener (this);
    refresh();
}

LumbraStrip::~LumbraStrip()
{
    session.removeListener (this);
}

mv::PresetChoices LumbraStrip::choicesOf (const EditSession& s)
{
    mv::PresetChoices choices;

    for (const auto& entry : s.presets())
        (entry.factory ? choices.factory : choices.user).add (entry.name);

    const auto index = s.currentIndex();
    choices.current = index >= 0 && index < (int) s.presets().size() ? s.presets()[(size_t) index].name : s.currentName();
    choices.currentIsUser = s.isUserPreset();
    choices.edited = s.isEdited();
    return choices;
}

juce::String LumbraStrip::trimText (bool matchOn, float trimDb)
{
    if (! matchOn)
        return {};

    // -0.04 shows as 0.0, not as -0.0.
    const auto rounded = std::round (trimDb * 10.0f) / 10.0f;
    return (rounded > 0.0f ? "+" : "") + juce::String (rounded == 0.0f ? 0.0f : rounded, 1) + " dB";
}

void LumbraStrip::refresh()
{
    presets.refresh();

    const auto slot = session.selected();
    slotA.setToggleState (slot == 0, juce::dontSendNotification);
    slotB.setToggleState (slot == 1, juce::dontSendNotification);
    copy.setButtonText (slot == 0 ? juce::String::fromUTF8 ("A\xe2\x86\x92" "B") : juce::String::fromUTF8 ("B\xe2\x86\x92" "A"));
    copy.setTooltip (slot == 0 ? "Copy A to B" : "Copy B to A");

    undo.setEnabled (session.canUndo());
    redo.setEnabled (session.canRedo());

    match.setToggleState (session.isMatchOn(), juce::dontSendNotification);
    trim.setText (trimText (session.isMatchOn(), session.matchTrimDb()), juce::dontSendNotification);
}

void LumbraStrip::resized()
{
    row.setBounds (getLocalBounds());
}

bool LumbraStrip::keyPressed (const juce::KeyPress& key)
{
    if (mv::isUndoKey (key))
    {
        session.undo();
        return true;
    }

    if (mv::isRedoKey (key))
    {
        session.redo();
        return true;
    }

    return false;
}

void LumbraStrip::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void LumbraStrip::report (const juce::Result& result)
{
    refresh();

    if (result.wasOk())
        return;

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Presets")
                                      .withMessage (result.getErrorMessage())
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}
