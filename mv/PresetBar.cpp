/*
 * Turns clicks on the strip into callbacks and shows the state that the product reports back. The
 * arrows call step with -1 or +1, while the name opens the preset menu, whose result id becomes a
 * pick for handlePick. From there a pick goes straight to the product, waits for a confirmation,
 * or swaps the name for a text field that finishNaming closes again. Labels are asked for anew
 * through the choices callback at each refresh.
 */
#include "mv/PresetBar.h"

#include "mv/Palette.h"

namespace mv
{
namespace
{
constexpr int kArrowWidth = 16;
constexpr int kGap = 2;
} // namespace

// Every callback is tested at the moment it is used, so any of them may be left empty. The closing
// refresh() already calls choices, so the product must be able to answer while the bar is being
// constructed.
PresetBar::PresetBar (Callbacks c)
    : callbacks (std::move (c))
{
    previous.onClick = [this] { if (callbacks.step) callbacks.step (-1); };
    next.onClick = [this] { if (callbacks.step) callbacks.step (+1); };
    name.onClick = [this] { showMenu(); };

    addAndMakeVisible (previous);
    addAndMakeVisible (name);
    addAndMakeVisible (next);

    nameField.setColour (juce::TextEditor::backgroundColourId, kBg);
    nameField.setColour (juce::TextEditor::textColourId, kCream);
    nameField.setColour (juce::TextEditor::outlineColourId, kCyan.withAlpha (0.6f));
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, kCyan);
    nameField.setIndents (4, 1);
    // At most 64 characters can be typed, with no limit on which ones.
    nameField.setInputRestrictions (64);
    nameField.onReturnKey = [this] { finishNaming (true); };
    nameField.onEscapeKey = [this] { finishNaming (false); };
    nameField.onFocusLost = [this] { finishNaming (false); };
    // Added hidden: its visibility is the sign that a name is being typed, which finishNaming
    // tests.
    addChildComponent (nameField);

    refresh();
}

PresetBar::~PresetBar() = default;

juce::String PresetBar::nameText (const PresetChoices& choices)
{
    if (choices.current.isEmpty())
        return "(no preset)";

    // An edited preset "Warm" reads "Warm *"; the mark is for display only and is not part of the
    // name.
    return choices.current + (choices.edited ? " *" : "");
}

void PresetBar::refresh()
{
    const auto choices = callbacks.choices ? callbacks.choices() : PresetChoices();
    name.setButtonText (nameText (choices));

    // One preset in either list is enough to enable both arrows.
    const auto any = choices.factory.size() + choices.user.size() > 0;
    previous.setEnabled (any);
    next.setEnabled (any);
}

void PresetBar::showMenu()
{
    if (callbacks.opening)
        callbacks.opening();

    // Asked for after opening(), so presets found there are listed. The callback below keeps this
    // copy, because the result id is an index into the lists the menu was built from.
    const auto choices = callbacks.choices ? callbacks.choices() : PresetChoices();
    juce::Component::SafePointer<PresetBar> safe (this);

    presetMenu (choices).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&name),
                                        [safe, choices] (int result)
                                        {
                                            // The menu answers later, when the bar may already be
                                            // gone.
                                            if (safe != nullptr)
                                                safe->handlePick (presetPick (result, choices));
                                        });
}

void PresetBar::handlePick (PresetPick pick)
{
    using Action = PresetPick::Action;

    switch (pick.action)
    {
        case Action::none:
            return;

        case Action::saveAs:
        case Action::rename:
        {
            // Kept until finishNaming passes it on, as the same field serves both actions.
            renaming = pick.action == Action::rename;
            const auto choices = callbacks.choices ? callbacks.choices() : PresetChoices();
            nameField.setText (renaming ? choices.current : juce::String(), false);
            nameField.selectAll();
            // Shown before the focus is requested, since a component that is not showing cannot
            // take it.
            nameField.setVisible (true);
            name.setVisible (false);
            nameField.grabKeyboardFocus();

            // Again once the menu that asked for it has closed: the closing menu hands the keys
            // back to where they were before it opened.
            juce::Component::SafePointer<juce::TextEditor> field (&nameField);
            juce::MessageManager::callAsync ([field]
                                             {
                                                 // By now the field may have been closed or deleted
                                                 // along with its bar.
                                                 if (field != nullptr && field->isShowing())
                                                     field->grabKeyboardFocus();
                                             });
            return;
        }

        case Action::remove:
        {
            // A file of the user's goes away: asked first, inside the window.
            const auto choices = callbacks.choices ? callbacks.choices() : PresetChoices();
            juce::Component::SafePointer<PresetBar> safe (this);
            auto options = juce::MessageBoxOptions()
                               .withIconType (juce::MessageBoxIconType::QuestionIcon)
                               .withTitle ("Delete preset")
                               .withMessage ("Delete \"" + choices.current + "\"?")
                               .withButton ("Delete")
                               .withButton ("Cancel")
                               .withAssociatedComponent (this);
            // Returns at once; the pick goes on only if the answer is 1 and the bar still exists.
            juce::AlertWindow::showAsync (options, [safe, pick] (int result)
                                          {
                                              if (safe != nullptr && result == 1 && safe->callbacks.picked)
                                                  safe->callbacks.picked (pick);
                                          });
            return;
        }

        case Action::loadFactory:
        case Action::loadUser:
        case Action::save:
            if (callbacks.picked)
                callbacks.picked (pick);

            return;
    }
}

void PresetBar::finishNaming (bool commit)
{
    // Hiding the field can itself cause a focus loss that calls back here; this test makes the
    // second call do nothing, so a name is delivered at most once.
    if (! nameField.isVisible())
        return;

    const auto typed = nameField.getText().trim();
    nameField.setVisible (false);
    name.setVisible (true);

    // A blank name closes the field just as Escape does.
    if (commit && typed.isNotEmpty() && callbacks.named)
        callbacks.named (typed, renaming);

    // Runs after named, so a new name the product has taken on shows at once.
    refresh();
}

void PresetBar::resized()
{
    auto area = getLocalBounds();
    previous.setBounds (area.removeFromLeft (kArrowWidth));
    next.setBounds (area.removeFromRight (kArrowWidth));
    // In a bar 200 wide the arrows leave 168, and the gaps make that 164 starting at x = 18. The
    // field gets the same bounds, so it covers exactly the name's place.
    area.reduce (kGap, 0);
    name.setBounds (area);
    nameField.setBounds (area);
}
} // namespace mv
