// The CLAP entry's window, with the entry linked into this program so the test can reach the
// window's controls: its sizes for the host, the user's edits going to the host inside gestures,
// and the host's automation reaching the controls without coming back as an edit.

#include "host/ClapHost.h"

#include "formats/clap/ClapPlugin.h"
#include "mv/ScaledEditor.h"
#include "plugin/LumbraEditor.h"

#include <gtest/gtest.h>

using clap_test::EventList;
using clap_test::Instance;

namespace
{
const clap_plugin_gui_t* guiOf (const Instance& p)
{
    return p.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
}

juce::Slider* sliderFor (const Instance& p, const char* parameterId)
{
    auto* scaled = dynamic_cast<mv::ScaledEditor*> (lumbra::clap::Plugin::from (p.plugin)->audioProcessor().getActiveEditor());
    auto* content = scaled != nullptr ? dynamic_cast<LumbraEditor*> (scaled->content.get()) : nullptr;
    auto* control = content != nullptr ? content->editor->findControl (parameterId) : nullptr;
    return control != nullptr ? control->slider.get() : nullptr;
}

void tick (const Instance& p)
{
    const auto* timer = p.ext<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    ASSERT_NE (timer, nullptr);
    ASSERT_FALSE (p.timers.empty());
    timer->on_timer (p.plugin, (clap_id) p.timers.front());
}
} // namespace

TEST (ClapWindow, OffersX11EmbeddingAndMakesItWhereTheHostDrivesItWithTimers)
{
    Instance withTimers (true), without (false);
    ASSERT_TRUE (withTimers.valid() && without.valid());
    const auto* gui = guiOf (withTimers);
    ASSERT_NE (gui, nullptr);

    EXPECT_TRUE (gui->is_api_supported (withTimers.plugin, "x11", false));
    EXPECT_FALSE (gui->is_api_supported (withTimers.plugin, "x11", true));
    EXPECT_FALSE (gui->is_api_supported (withTimers.plugin, "wayland", false));
    // Asked while scanning, a host may offer nothing yet: the answer is the plug-in's. A window is
    // made only where the host's timers can drive it.
    EXPECT_TRUE (gui->is_api_supported (without.plugin, "x11", false));
    EXPECT_FALSE (gui->create (without.plugin, "x11", false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (withTimers.plugin, &api, &floating));
    EXPECT_STREQ (api, "x11");
    EXPECT_FALSE (floating);

    ASSERT_TRUE (gui->create (withTimers.plugin, "x11", false));
    EXPECT_FALSE (gui->create (withTimers.plugin, "x11", false)); // one window at a time
    EXPECT_EQ (withTimers.timers.size(), 1u);
    gui->destroy (withTimers.plugin);
    EXPECT_TRUE (withTimers.timers.empty());
    gui->destroy (withTimers.plugin); // twice
}

TEST (ClapWindow, SizesAreTheScaleStepsAndTheHostMayPickOne)
{
    Instance p (true);
    const auto* gui = guiOf (p);
    ASSERT_TRUE (gui->create (p.plugin, "x11", false));

    auto* scaled = dynamic_cast<mv::ScaledEditor*> (lumbra::clap::Plugin::from (p.plugin)->audioProcessor().getActiveEditor());
    ASSERT_NE (scaled, nullptr);
    // The six window sizes; "full" is 100 %, "largest" 200 %.
    const auto largest = scaled->sizeAt (2.0f), full = scaled->sizeAt (1.0f), middle = scaled->sizeAt (0.85f),
               smallest = scaled->sizeAt (0.75f);
    ASSERT_GT (largest.x, scaled->sizeAt (1.5f).x);
    ASSERT_GT (scaled->sizeAt (1.5f).x, scaled->sizeAt (1.25f).x);
    ASSERT_GT (scaled->sizeAt (1.25f).x, full.x);
    ASSERT_GT (full.x, middle.x);
    ASSERT_GT (middle.x, smallest.x);

    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (p.plugin, &w, &h));
    EXPECT_EQ (juce::Point<int> ((int) w, (int) h), scaled->sizeAt (scaled->scale));
    EXPECT_TRUE (gui->can_resize (p.plugin));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (p.plugin, &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);

    struct Case
    {
        uint32_t askedW, askedH;
        juce::Point<int> given;
    };

    const Case cases[] { { 1, 1, smallest },
                         { 100000, 100000, largest },
                         { (uint32_t) middle.x, (uint32_t) middle.y, middle },
                         { (uint32_t) full.x - 1, (uint32_t) full.y + 500, middle },
                         { (uint32_t) middle.x + 5, (uint32_t) middle.y - 1, smallest },
                         { (uint32_t) largest.x - 1, (uint32_t) largest.y, scaled->sizeAt (1.5f) } };

    for (const auto& c : cases)
    {
        w = c.askedW;
        h = c.askedH;
        ASSERT_TRUE (gui->adjust_size (p.plugin, &w, &h));
        EXPECT_EQ (juce::Point<int> ((int) w, (int) h), c.given) << c.askedW << " x " << c.askedH;
    }

    for (auto step : { smallest, largest, middle, full })
    {
        ASSERT_TRUE (gui->set_size (p.plugin, (uint32_t) step.x, (uint32_t) step.y));
        ASSERT_TRUE (gui->get_size (p.plugin, &w, &h));
        EXPECT_EQ (juce::Point<int> ((int) w, (int) h), step);
    }

    EXPECT_FALSE (gui->set_size (p.plugin, 640, 480));
    clap_window_t wayland { "wayland", {} };
    EXPECT_FALSE (gui->set_parent (p.plugin, &wayland));
    EXPECT_FALSE (gui->set_parent (p.plugin, nullptr));
    gui->destroy (p.plugin);
    EXPECT_FALSE (gui->get_size (p.plugin, &w, &h));
}

TEST (ClapWindow, EditsGoToTheHostInGesturesAndAutomationReachesTheControls)
{
    Instance p (true);
    ASSERT_TRUE (p.activate (48000.0, 256));
    const auto* gui = guiOf (p);
    ASSERT_TRUE (gui->create (p.plugin, "x11", false));
    auto* out = sliderFor (p, "out");
    auto* thr = sliderFor (p, "thr");
    ASSERT_NE (out, nullptr);
    ASSERT_NE (thr, nullptr);

    // The user clicks the Solo switch: the host is asked for a flush and gets the new value inside
    // a gesture, in the parameter's own units, with the next block.
    auto* soloControl = dynamic_cast<LumbraEditor*> (dynamic_cast<mv::ScaledEditor*> (
        lumbra::clap::Plugin::from (p.plugin)->audioProcessor().getActiveEditor())->content.get())->editor->findControl ("solo");
    ASSERT_NE (soloControl, nullptr);
    ASSERT_NE (soloControl->button, nullptr);
    soloControl->button->onClick();
    EXPECT_GE (p.flushRequests, 1);
    juce::AudioBuffer<float> audio (2, 256);
    audio.clear();
    p.run (audio, 256);

    const auto soloId = p.idOf ("Solo Low");
    ASSERT_EQ (p.sent.size(), 3u);
    EXPECT_EQ (p.sent[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (p.sent[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (p.sent[1].value, 1.0);
    EXPECT_EQ (p.sent[2].type, CLAP_EVENT_PARAM_GESTURE_END);

    for (const auto& s : p.sent)
        EXPECT_EQ (s.id, soloId);

    EXPECT_EQ (p.value (soloId), 1.0);

    // A knob set to a value (typed, or by the host's own accessibility) sends the value alone,
    // through the host's flush while no audio runs; a host that gives no list loses nothing else.
    p.sent.clear();
    p.deactivate();
    p.params()->flush (p.plugin, nullptr, nullptr);
    out->setValue (-4.5, juce::sendNotificationSync);
    EventList none;
    const auto noEvents = none.input();
    std::vector<clap_test::Sent> flushed;
    const clap_output_events_t list { &flushed, [] (const clap_output_events_t* l, const clap_event_header_t* e)
                                      {
                                          const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
                                          static_cast<std::vector<clap_test::Sent>*> (l->ctx)->push_back ({ e->type, v->param_id, v->value });
                                          return true;
                                      } };
    p.params()->flush (p.plugin, &noEvents, &list);
    ASSERT_EQ (flushed.size(), 1u);
    EXPECT_EQ (flushed[0].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ (flushed[0].id, p.idOf ("Output"));
    EXPECT_EQ (flushed[0].value, -4.5);
    ASSERT_TRUE (p.activate (48000.0, 256));

    // The host automates the threshold: the knob follows on the next timer tick, and that is not
    // sent back as the user's edit.
    p.sent.clear();
    EventList e;
    e.value (100, p.idOf ("Threshold"), -33.3);
    p.run (audio, 256, { { 0, e } });
    EXPECT_NE (thr->getValue(), -33.3);
    tick (p);
    EXPECT_NEAR (thr->getValue(), -33.3, 1e-4);
    juce::AudioBuffer<float> more (2, 256);
    more.clear();
    p.run (more, 256);
    EXPECT_TRUE (p.sent.empty());

    // A restored state reaches the window the same way.
    Instance other;
    other.flushValue (other.idOf ("Threshold"), -12.0);
    ASSERT_TRUE (p.load (other.save()));
    tick (p);
    EXPECT_NEAR (thr->getValue(), -12.0, 1e-4);
    p.run (more, 256);
    EXPECT_TRUE (p.sent.empty());
    gui->destroy (p.plugin);
}
