#pragma once

#include "formats/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumbra::clap
{
/** The plug-in's window inside the host's X11 window.

    The host's main thread is the framework's message thread, and the framework's messages, timers
    and window events run only when the host lets us: on the host's timer, and at once when one of
    the framework's file descriptors is ready, where the host watches them for us. A host without
    timers gets no window, since nothing in it would move. */
class Gui final : private juce::ComponentListener,
                  private juce::LinuxEventLoopInternal::Listener
{
public:
    struct Host
    {
        const clap_host_t* host = nullptr;
        const clap_host_gui_t* gui = nullptr;
        const clap_host_timer_support_t* timers = nullptr;
        const clap_host_posix_fd_support_t* fds = nullptr;
    };

    /** `onTick` runs on every timer tick while the window exists (the window learns of the host's
        changes there). */
    Gui (juce::AudioProcessor&, Host, std::function<void()> onTick);
    ~Gui() override;

    /** Embedded X11 only. Asked before the host may offer anything (a host scanning plug-ins offers
        no extensions), so the answer does not depend on the host's timers. */
    static bool isApiSupported (const char* api, bool isFloating) noexcept;

    /** Whether this host can keep a window alive: it offers timers. */
    static bool hostDrivesWindows (const Host&) noexcept;

    bool create();
    void destroy();
    bool exists() const noexcept { return editor != nullptr; }

    bool getSize (uint32_t& width, uint32_t& height) const;
    bool getResizeHints (clap_gui_resize_hints_t&) const;
    bool adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t*);
    bool show();
    bool hide();

    void onTimer (clap_id);
    void onFd (int fd);

    /** The window's sizes at each of its scale steps, smallest first. */
    std::vector<juce::Point<int>> sizeSteps() const;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void fdCallbacksChanged() override;
    void watchFds();
    void unwatchFds();
    void dispatchMessages();

    juce::AudioProcessor& processor;
    Host host;
    std::function<void()> onTick;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> watchedFds;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE (Gui)
};
} // namespace lumbra::clap
