// The window the host receives: the scaled wrapper around the screen and the generic editor, with the
// product's accents and meter sources; the neon backdrop switched on by the environment.

#include "mv/Editor.h"
#include "mv/Fonts.h"
#include "mv/NeonBackdrop.h"
#include "mv/Palette.h"
#include "mv/ScaledEditor.h"
#include "plugin/LumbraEditor.h"
#include "plugin/LumbraProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

namespace
{
// Checks the assembled plugin window by building a real processor, opening its editor and reading
// bounds, colours, meter values and pixels back from the nested components. Window owns the
// outermost component and keeps plain pointers to the wrapper and content inside it; a failed cast
// leaves them null, so tests assert them before going deeper. The processor is declared before its
// window in each test, so the window is destroyed first. Timers run only while pumpTimers
// dispatches messages, whereas snapshots paint at once. ScopedEnv has to be in place before the
// window that should see its variable.
struct Window
{
    // JUCE hands back the already active editor if there is one, so two of these alive on one
    // processor would both own the same editor and delete it twice.
    explicit Window (LumbraProcessor& p)
        : host (p.createEditorIfNeeded()),
          wrapper (dynamic_cast<mv::ScaledEditor*> (host.get())),
          content (wrapper != nullptr ? dynamic_cast<LumbraEditor*> (wrapper->content.get()) : nullptr)
    {
    }

    // Has to stay the first member: members initialise in declaration order, and wrapper is cast
    // from host, then content from wrapper.
    std::unique_ptr<juce::AudioProcessorEditor> host;
    mv::ScaledEditor* wrapper;
    LumbraEditor* content;
};

void pumpTimers (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

class ScopedEnv
{
public:
    // A null value removes the variable, while an empty string defines it as empty. The name is
    // kept as a pointer, not copied, so it must outlive this object; the string literals used here
    // do.
    ScopedEnv (const char* nameToSet, const char* value) : name (nameToSet)
    {
        // The old value is copied into a string because setenv or unsetenv may invalidate the
        // pointer getenv returned.
        if (auto* old = std::getenv (name))
            previous = old;

        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnv()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    // Empty when the variable was not set before, which differs from set to an empty string; the
    // destructor then unsets it instead of defining it.
    std::optional<std::string> previous;
};
} // namespace

TEST (EditorAssembly, HostReceivesTheWrapperAroundScreenAndEditor)
{
    LumbraProcessor p;
    Window w (p);

    ASSERT_NE (w.wrapper, nullptr);
    ASSERT_NE (w.content, nullptr);
    // The active editor the processor knows is the outer wrapper, not the content inside it.
    EXPECT_EQ (p.getActiveEditor(), w.host.get());

    EXPECT_EQ (w.content->getWidth(), 676);
    EXPECT_EQ (w.content->getHeight(), 910);
    EXPECT_EQ (w.content->screen.getBounds(), juce::Rectangle<int> (0, 0, 676, 200));
    // The two heights stack to the content's 910: the screen covers 0 to 200, the editor 200 +
    // 710.
    EXPECT_EQ (w.content->editor->getBounds(), juce::Rectangle<int> (0, 200, 676, 710));

    // the generic editor is added first, the screen second (in front; they do not overlap)
    ASSERT_EQ (w.content->getNumChildComponents(), 2);
    EXPECT_EQ (w.content->getChildComponent (0), w.content->editor.get());
    EXPECT_EQ (w.content->getChildComponent (1), &w.content->screen);

    // at 100 % the host's window is the content plus the 26 px strip
    EXPECT_EQ (w.wrapper->getWidth(), 676);
    // 910 + 26 = 936; the strip adds height only, so the width stays at 676.
    EXPECT_EQ (w.wrapper->getHeight(), 936);
}

TEST (EditorAssembly, GenericEditorHasTheProductsDescription)
{
    LumbraProcessor p;
    Window w (p);
    auto& editor = *w.content->editor;

    EXPECT_EQ (editor.title, "Lumbra");
    EXPECT_EQ (editor.brand, "MV");
    EXPECT_EQ (editor.columns, 4);
    EXPECT_EQ (editor.controls.size(), 12);
    EXPECT_EQ (editor.sections.size(), 4u);
    EXPECT_EQ (editor.meterRange, 18.0f);
    EXPECT_EQ (editor.meterTickStep, 3.0f);
    EXPECT_NE (editor.powerButton, nullptr);
    EXPECT_FALSE (editor.infoText);
}

TEST (EditorAssembly, FiveKnobsCarryTheirAccents)
{
    LumbraProcessor p;
    Window w (p);
    auto& editor = *w.content->editor;
    // The defaults come from the look itself, so the second loop can show that a knob without an
    // accent falls back to them.
    const auto defaultArc = editor.look.findColour (juce::Slider::rotarySliderFillColourId);
    const auto defaultLabel = editor.look.findColour (juce::Label::textColourId);

    struct Case { const char* id; juce::Colour colour; };
    const Case accented[] { { "enhance", mv::kViolet }, { "enhfreq", mv::kViolet }, { "thr", mv::kOrange },
                            { "resamt", mv::kCyan }, { "resfreq", mv::kCyan } };

    for (const auto& c : accented)
    {
        auto* control = editor.findControl (c.id);
        ASSERT_NE (control, nullptr) << c.id;
        EXPECT_EQ (control->slider->findColour (juce::Slider::rotarySliderFillColourId), c.colour) << c.id;
        EXPECT_EQ (control->label.findColour (juce::Label::textColourId), c.colour) << c.id;
    }

    // These four and the five accented ids make nine of the twelve controls; the others are
    // resmode, phase and solo, which have no knob.
    for (const auto* id : { "below", "lowgain", "punch", "out" })
    {
        auto* control = editor.findControl (id);
        ASSERT_NE (control, nullptr) << id;
        EXPECT_EQ (control->slider->findColour (juce::Slider::rotarySliderFillColourId), defaultArc) << id;
        EXPECT_EQ (control->label.findColour (juce::Label::textColourId), defaultLabel) << id;
    }
}

TEST (EditorAssembly, MeterAndHoldReadThePublishedGainReduction)
{
    LumbraProcessor p;
    Window w (p);
    auto& editor = *w.content->editor;

    // No audio is processed in this test, so nothing overwrites the values set by hand, and the
    // sources must return them exactly.
    p.grNow = 7.5f;
    p.grHold = 10.0f;
    EXPECT_EQ (editor.meterSource(), 7.5f);
    ASSERT_TRUE (editor.holdSource);
    EXPECT_EQ (editor.holdSource(), 10.0f);

    // meterLevel follows the source over timer ticks, and a 33 ms timer has about nine in 300 ms.
    // The bound of 5 leaves room for a level still on its way to 7.5.
    pumpTimers (300);
    EXPECT_GT (editor.meterLevel, 5.0f);

    // a bypassed processor publishes 0, and the meter falls to empty
    p.grNow = 0.0f;
    pumpTimers (1500);
    EXPECT_LT (editor.meterLevel, 0.01f);
}

TEST (EditorAssembly, ResizingMovesTheEditorWithoutStretchingIt)
{
    LumbraProcessor p;
    Window w (p);

    // The content is resized directly, past the wrapper. The screen takes the full 900 px width,
    // while the editor keeps its place and size, leaving 224 px free on its right and 90 px below.
    w.content->setSize (900, 1000);
    EXPECT_EQ (w.content->screen.getBounds(), juce::Rectangle<int> (0, 0, 900, 200));
    EXPECT_EQ (w.content->editor->getBounds(), juce::Rectangle<int> (0, 200, 676, 710));
}

TEST (EditorAssembly, OpeningAndClosingWhileAudioRunsIsSafe)
{
    LumbraProcessor p;
    p.prepareToPlay (48000.0, 256);

    // The thread captures these and the processor by reference, so it has to be joined before they
    // go out of scope.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (running)
        {
            // The block is processed in place, so it is refilled with fresh noise between -0.5 and
            // 0.5 for each call. The fixed seed repeats the same input on every run.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);

            p.processBlock (buffer, midi);
            ++blocks;
        }
    });

    for (int round = 0; round < 25; ++round)
    {
        // Lives for one round, so the editor is created and destroyed 25 times on this thread
        // while the other one keeps calling processBlock.
        Window w (p);
        ASSERT_NE (w.content, nullptr);
        pumpTimers (40); // both 33 ms timers fire at least once
        // Forces a full paint while audio is running, instead of waiting for a repaint.
        auto snapshot = w.host->createComponentSnapshot (w.host->getLocalBounds());
        EXPECT_TRUE (snapshot.isValid());
    }

    running = false;
    audio.join();

    EXPECT_EQ (p.getActiveEditor(), nullptr);
    // Without a processed block the rounds above would have proved nothing about running audio.
    EXPECT_GT (blocks.load(), 0);
}

TEST (EditorAssembly, NeonBackdropFollowsTheEnvironment)
{
    LumbraProcessor p;
    // Declared outside both scopes because the second one compares against it; the image outlives
    // the editor it was taken from.
    juce::Image plain;

    {
        // Set before the window is built and restored after it is gone, as locals are destroyed in
        // reverse order.
        ScopedEnv env ("MV_NEON", nullptr);
        Window w (p);
        EXPECT_FALSE (w.content->editor->backdrop);
        plain = w.content->editor->createComponentSnapshot (w.content->editor->getLocalBounds());
    }

    {
        ScopedEnv env ("MV_NEON", ""); // defined but empty still counts
        Window w (p);
        auto& editor = *w.content->editor;
        ASSERT_TRUE (editor.backdrop);

        // the picture is rendered once for the editor's size, at twice its resolution, then reused
        auto first = editor.createComponentSnapshot (editor.getLocalBounds());
        ASSERT_TRUE (editor.backdropCache.isValid());
        EXPECT_EQ (editor.backdropCache.getWidth(), 2 * editor.getWidth());
        EXPECT_EQ (editor.backdropCache.getHeight(), 2 * editor.getHeight());
        const auto* pixels = editor.backdropCache.getPixelData();
        editor.createComponentSnapshot (editor.getLocalBounds());
        // The same pixel object after a second paint shows that the cached picture was not
        // replaced.
        EXPECT_EQ (editor.backdropCache.getPixelData(), pixels);

        // the glow and the strands change a good part of the otherwise plain window
        ASSERT_EQ (first.getBounds(), plain.getBounds());
        // Every fourth pixel in both directions is compared: 676 x 710 gives 169 x 178 = 30082
        // samples, so more than 3008 must differ.
        int changed = 0, total = 0;

        for (int y = 0; y < first.getHeight(); y += 4)
            for (int x = 0; x < first.getWidth(); x += 4, ++total)
                changed += first.getPixelAt (x, y).getARGB() != plain.getPixelAt (x, y).getARGB() ? 1 : 0;

        EXPECT_GT (changed, total / 10);
    }
}

TEST (EditorAssembly, EveryChoiceTextShowsWholeInItsBoxAtEverySize)
{
    // With no fonts installed, the text measurements below would mean nothing.
    ASSERT_FALSE (juce::Font::findAllTypefaceNames().isEmpty());

    LumbraProcessor p;
    // Built directly instead of through the processor, so its scale can be set and applied by
    // hand. The reference cast on the next line throws if the content has another type.
    mv::ScaledEditor window (p, new LumbraEditor (p, LumbraEditor::makeGenericEditor (p)));
    auto& editor = *dynamic_cast<LumbraEditor&> (*window.content).editor;

    // Where a text lands on a picture of the window: the box of the pixels near its colour.
    auto ink = [&] (juce::Component& widget, juce::Rectangle<int> areaInWidget, juce::Colour colour)
    {
        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        // Maps the widget's area through the wrapper's scaling into window pixels, rounds it
        // outwards and clips it to the picture.
        const auto area = window.getLocalArea (&widget, areaInWidget.toFloat()).getSmallestIntegerContainer()
                              .getIntersection (image.getBounds());
        juce::Rectangle<int> box;
        bool found = false;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto px = image.getPixelAt (x, y);
                // Sum of the three channel distances, from 0 to 765. The channels widen to int
                // before the subtraction, so a negative difference does not wrap.
                const auto d = std::abs (px.getRed() - colour.getRed()) + std::abs (px.getGreen() - colour.getGreen())
                               + std::abs (px.getBlue() - colour.getBlue());

                // Wide enough to take in softened glyph edges: 60 off in each channel gives 180
                // and counts, 70 gives 210 and does not.
                if (d < 200)
                {
                    box = found ? box.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                    found = true;
                }
            }

        // Stays empty when no pixel matched, and its width of 0 then fails the callers' check for
        // any text wider than the tolerance.
        return box;
    };

    const float scales[] { 1.0f, 0.85f, 0.75f };
    int texts = 0;

    for (auto* c : editor.controls)
    {
        if (c->combo != nullptr)
        {
            auto& combo = *c->combo;
            EXPECT_EQ (combo.getBounds().getWidth(), 92) << c->id;
            EXPECT_EQ (combo.getBounds().getHeight(), 26) << c->id;

            juce::Label* label = nullptr;

            for (auto* child : combo.getChildren())
                if (auto* l = dynamic_cast<juce::Label*> (child))
                    label = l;

            ASSERT_NE (label, nullptr) << c->id;

            for (int i = 0; i < combo.getNumItems(); ++i)
            {
                const auto text = combo.getItemText (i);
                SCOPED_TRACE (c->id + ": " + text);
                combo.setSelectedItemIndex (i, juce::dontSendNotification);
                ASSERT_EQ (label->getText(), text);

                // JUCE draws a label's text unsqueezed and uncut when it fits its text area.
                const auto font = label->getFont();
                // In the combo's coordinates, because the label is its direct child; that is what
                // ink and the edge checks below expect. With a 92 px box the right edge may reach
                // 73.
                const auto area = label->getBorderSize().subtractedFrom (label->getBounds());
                EXPECT_LE (font.getStringWidthFloat (text), (float) area.getWidth());
                EXPECT_GE (area.getX(), 0);
                EXPECT_LE (area.getRight(), combo.getWidth() - 19); // clear of the chevron
                EXPECT_GE (font.getHeight(), 11.0f);                // still a readable size

                for (auto s : scales)
                {
                    window.scale = s;
                    window.apply();
                    const auto drawn = ink (combo, area, mv::kCream);
                    // The 3 px allow for rounding and for faint edge pixels outside the colour
                    // tolerance: a 40 px text at 0.75 should cover 30 px and has to show at least
                    // 27.
                    EXPECT_GE ((float) drawn.getWidth(), mv::glyphWidth (text, font) * s - 3.0f) << "at " << s;
                }

                ++texts;
            }
        }
        else if (c->button != nullptr && c->slider == nullptr)
        {
            // A switch shows the choice's text on a face of its own size.
            auto& button = *c->button;
            // The button holds just one text at a time, so the full list comes from the parameter
            // with the same id.
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (c->id));
            ASSERT_NE (choice, nullptr) << c->id;
            const auto savedText = button.getButtonText();

            for (auto& text : choice->choices)
            {
                SCOPED_TRACE (c->id + ": " + text);
                button.setButtonText (text);
                button.setToggleState (false, juce::dontSendNotification);
                const auto font = editor.look.getTextButtonFont (button, button.getHeight());

                for (auto s : scales)
                {
                    window.scale = s;
                    window.apply();
                    const auto drawn = ink (button, button.getLocalBounds(), mv::kCream);
                    EXPECT_GE ((float) drawn.getWidth(), mv::glyphWidth (text, font) * s - 3.0f) << "at " << s;
                }

                ++texts;
            }

            button.setButtonText (savedText);
        }
    }

    // Controls without a matching widget are skipped silently, so this count is what notices a box
    // or switch that has gone missing.
    EXPECT_EQ (texts, 6); // resmode, phase and solo, two texts each

    // The closed boxes side by side in the editor show their texts in one size.
    std::vector<float> heights;

    // Read with the last item still selected in each box, as the loop above left them.
    for (auto* c : editor.controls)
        if (c->combo != nullptr)
            for (auto* child : c->combo->getChildren())
                if (auto* l = dynamic_cast<juce::Label*> (child))
                    heights.push_back (l->getFont().getHeight());

    ASSERT_EQ (heights.size(), 2u);
    EXPECT_EQ (heights[0], heights[1]);
}
