/*
 * Builds the plug-in's editor, embeds it in the host's X11 window and keeps it running on the
 * host's main thread. create registers a timer and listens to the editor and to the framework's
 * event loop; setParent attaches the editor, and the host's calls to onTimer and onFd then move
 * messages along. Sizes go both ways: setSize takes a step from the host, and
 * componentMovedOrResized reports the editor's changes to it. destroy undoes what create set up,
 * even when create stopped halfway.
 */
#include "formats/clap/ClapGui.h"

#include "mv/ScaledEditor.h"

#include <algorithm>
#include <cstring>

namespace juce
{
// The framework's own step of its Linux message loop, which its plug-in wrappers drive the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace lumbra::clap
{
namespace
{
// Often enough for the window's 33 ms animation to run smoothly when the host watches no descriptors.
constexpr uint32_t timerPeriodMs = 15;
} // namespace

Gui::Gui (juce::AudioProcessor& p, Host h, std::function<void()> tick)
    : processor (p), host (h), onTick (std::move (tick))
{
}

Gui::~Gui()
{
    destroy();
}

bool Gui::isApiSupported (const char* api, bool isFloating) noexcept
{
    return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! isFloating;
}

bool Gui::hostDrivesWindows (const Host& h) noexcept
{
    return h.timers != nullptr && h.timers->register_timer != nullptr && h.timers->unregister_timer != nullptr;
}

bool Gui::create()
{
    if (editor != nullptr || ! hostDrivesWindows (host))
        return false;

    if (! host.timers->register_timer (host.host, timerPeriodMs, &timerId))
    {
        // The host may have written an id before failing; left in place, it would make destroy
        // unregister a timer that doesn't exist.
        timerId = CLAP_INVALID_ID;
        return false;
    }

    // JUCE ties component work to its message thread, so the calling thread has to become that
    // before the editor is built.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    editor.reset (processor.createEditorIfNeeded());

    if (editor == nullptr)
    {
        // The timer is already registered at this point, and destroy takes it back.
        destroy();
        return false;
    }

    editor->addComponentListener (this);
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    watchFds();
    return true;
}

void Gui::destroy()
{
    if (editor != nullptr)
    {
        // The listeners go first, so that taking the editor apart can't call back into this object
        // or send the host a resize.
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        editor->removeComponentListener (this);
        editor->removeFromDesktop();
        editor.reset();
    }

    unwatchFds();

    if (timerId != CLAP_INVALID_ID)
    {
        host.timers->unregister_timer (host.host, timerId);
        timerId = CLAP_INVALID_ID;
    }
}

std::vector<juce::Point<int>> Gui::sizeSteps() const
{
    std::vector<juce::Point<int>> steps;

    // An editor without scale steps gives one entry, its present size; no editor gives an empty
    // list.
    if (auto* scaled = dynamic_cast<mv::ScaledEditor*> (editor.get()))
        for (auto s : mv::ScaledEditor::scaleSteps)
            steps.push_back (scaled->sizeAt (s));
    else if (editor != nullptr)
        steps.push_back ({ editor->getWidth(), editor->getHeight() });

    std::sort (steps.begin(), steps.end(), [] (auto a, auto b) { return a.x < b.x; });
    return steps;
}

bool Gui::getSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    width = (uint32_t) editor->getWidth();
    height = (uint32_t) editor->getHeight();
    return true;
}

bool Gui::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    if (editor == nullptr)
        return false;

    // The window comes in its scale steps, all of one shape but for the strip above: the host
    // keeps the content's proportions, and adjustSize takes it to the nearest step.
    const auto steps = sizeSteps();
    hints.can_resize_horizontally = steps.size() > 1;
    hints.can_resize_vertically = steps.size() > 1;
    hints.preserve_aspect_ratio = true;
    // back() is valid because an existing editor yields at least one step; after the sort it is
    // the widest.
    hints.aspect_ratio_width = (uint32_t) steps.back().x;
    hints.aspect_ratio_height = (uint32_t) steps.back().y;
    return true;
}

bool Gui::adjustSize (uint32_t& width, uint32_t& height) const
{
    const auto steps = sizeSteps();

    if (steps.empty())
        return false;

    // The largest step that fits, or the smallest.
    auto chosen = steps.front();

    // Steps run from narrow to wide, so the last fit wins. With steps of 400 x 300, 600 x 450 and
    // 800 x 600, a request for 700 x 500 gives 600 x 450, while 300 x 200 fits none and gives 400
    // x 300.
    for (auto s : steps)
        if ((uint32_t) s.x <= width && (uint32_t) s.y <= height)
            chosen = s;

    width = (uint32_t) chosen.x;
    height = (uint32_t) chosen.y;
    return true;
}

bool Gui::setSize (uint32_t width, uint32_t height)
{
    auto* scaled = dynamic_cast<mv::ScaledEditor*> (editor.get());

    // Tested before the cast's result, so an editor without steps still accepts the size it
    // already has.
    if (editor != nullptr && (uint32_t) editor->getWidth() == width && (uint32_t) editor->getHeight() == height)
        return true;

    if (scaled == nullptr)
        return false;

    for (auto s : mv::ScaledEditor::scaleSteps)
    {
        if (scaled->sizeAt (s) == juce::Point<int> ((int) width, (int) height))
        {
            scaled->scale = s;
            scaled->apply();
            return true;
        }
    }

    return false;
}

bool Gui::setParent (const clap_window_t* window)
{
    if (editor == nullptr || window == nullptr || window->api == nullptr
        || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
        return false;

    editor->setVisible (false);
    editor->removeFromDesktop();
    editor->addToDesktop (0, (void*) (juce::pointer_sized_uint) window->x11);
    editor->setVisible (true);
    return editor->isOnDesktop();
}

bool Gui::show()
{
    if (editor == nullptr)
        return false;

    editor->setVisible (true);
    return true;
}

bool Gui::hide()
{
    if (editor == nullptr)
        return false;

    editor->setVisible (false);
    return true;
}

void Gui::onTimer (clap_id id)
{
    // A tick for another timer, or one that arrives after the window went, is dropped.
    if (id != timerId || editor == nullptr)
        return;

    dispatchMessages();

    if (onTick)
        onTick();
}

void Gui::onFd (int fd)
{
    if (editor == nullptr)
        return;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

// Ends when the queue has nothing pending or after 64 messages, so one tick can't hold the host's
// main thread without limit.
void Gui::dispatchMessages()
{
    // What is pending now, and no more: a message that posts another waits for the next tick.
    for (int i = 0; i < 64 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

void Gui::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // The size button changed the window: the host's frame follows.
    if (wasResized && host.gui != nullptr && host.gui->request_resize != nullptr)
        host.gui->request_resize (host.host, (uint32_t) c.getWidth(), (uint32_t) c.getHeight());
}

// Registers the whole set anew, which avoids working out which descriptors came or went.
void Gui::fdCallbacksChanged()
{
    unwatchFds();
    watchFds();
}

void Gui::watchFds()
{
    if (host.fds == nullptr || host.fds->register_fd == nullptr || host.fds->unregister_fd == nullptr)
        return;

    // Only descriptors the host accepted are remembered, which is why unwatchFds can call
    // unregister_fd without testing that pointer again.
    for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (host.fds->register_fd (host.host, fd, CLAP_POSIX_FD_READ))
            watchedFds.push_back (fd);
}

void Gui::unwatchFds()
{
    if (host.fds != nullptr)
        for (auto fd : watchedFds)
            host.fds->unregister_fd (host.host, fd);

    watchedFds.clear();
}
} // namespace lumbra::clap
