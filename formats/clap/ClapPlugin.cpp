/*
 * Presents a LumbraProcessor to a CLAP host. C entry points find the Plugin behind the host's
 * pointer and forward to it. Parameter events from the host are applied in process or flush
 * without notifying listeners, and marked stale; syncParameters later passes them on from the main
 * thread. The user's edits travel the other way, from the listener callbacks into a queue that
 * process or flush empties into the host's output events. Activation prepares the processor and
 * settles the reported latency; a latency change while running leads through a main-thread
 * callback to a restart request.
 */
#include "formats/clap/ClapPlugin.h"

#include "plugin/LumbraProcessor.h"

#include <cmath>
#include <cstring>

namespace lumbra::clap
{
namespace
{
/** How long the output rings on after the input stops, beyond the latency: with the resonance
    at 20 Hz and 12 dB and every gain at its top, the last sample above -100 dBFS came just under
    a second later, at every rate; a quarter of a second more for what was not tried. */
constexpr double ringOutSeconds = 1.25;

/** A state larger than this is no state of ours: reading stops there. */
constexpr int64_t maxStateBytes = 16 * 1024 * 1024;

// Views an event header as the full event it starts, which works because CLAP's event structs have
// the header as their first member. An event whose declared size is too small for the type gives
// null, so the caller must check before reading further fields.
template <typename Event>
const Event* eventAs (const clap_event_header_t& header) noexcept
{
    return header.size >= sizeof (Event) ? reinterpret_cast<const Event*> (&header) : nullptr;
}
} // namespace

//==============================================================================
// The C entry points: each finds its instance and forwards.
struct Calls
{
    static Plugin* self (const clap_plugin_t* p) noexcept { return Plugin::from (p); }

    static bool init (const clap_plugin_t* p) { auto* s = self (p); return s != nullptr && s->init(); }
    // A refused pointer comes back from self as null, and deleting null does nothing.
    static void destroy (const clap_plugin_t* p) { delete self (p); }
    static bool activate (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    {
        auto* s = self (p);
        return s != nullptr && s->activate (rate, minFrames, maxFrames);
    }
    static void deactivate (const clap_plugin_t* p) { if (auto* s = self (p)) s->deactivate(); }
    static bool startProcessing (const clap_plugin_t* p) { auto* s = self (p); return s != nullptr && s->startProcessing(); }
    static void stopProcessing (const clap_plugin_t* p) { if (auto* s = self (p)) s->stopProcessing(); }
    static void reset (const clap_plugin_t* p) { if (auto* s = self (p)) s->reset(); }
    static clap_process_status process (const clap_plugin_t* p, const clap_process_t* block)
    {
        auto* s = self (p);
        return s != nullptr ? s->process (block) : CLAP_PROCESS_ERROR;
    }
    static const void* getExtension (const clap_plugin_t* p, const char* id)
    {
        auto* s = self (p);
        return s != nullptr && id != nullptr ? s->extension (id) : nullptr;
    }
    static void onMainThread (const clap_plugin_t* p) { if (auto* s = self (p)) s->onMainThread(); }

    // clap.params
    static uint32_t paramCount (const clap_plugin_t* p) { auto* s = self (p); return s != nullptr ? s->params.count() : 0; }
    static bool paramInfo (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    {
        auto* s = self (p);
        return s != nullptr && info != nullptr && s->params.info (index, *info);
    }
    static bool paramValue (const clap_plugin_t* p, clap_id id, double* value)
    {
        auto* s = self (p);
        const auto* e = s != nullptr ? s->params.find (id) : nullptr;

        if (e == nullptr || value == nullptr)
            return false;

        *value = Params::plainValue (*e);
        return true;
    }
    static bool valueToText (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t capacity)
    {
        auto* s = self (p);
        return s != nullptr && s->params.valueToText (id, value, text, capacity);
    }
    static bool textToValue (const clap_plugin_t* p, clap_id id, const char* text, double* value)
    {
        auto* s = self (p);
        return s != nullptr && value != nullptr && s->params.textToValue (id, text, *value);
    }
    static void flush (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        if (auto* s = self (p))
            s->flush (in, out);
    }

    // clap.state
    static bool save (const clap_plugin_t* p, const clap_ostream_t* stream) { auto* s = self (p); return s != nullptr && s->save (stream); }
    static bool load (const clap_plugin_t* p, const clap_istream_t* stream) { auto* s = self (p); return s != nullptr && s->load (stream); }

    // clap.latency, clap.tail
    static uint32_t latency (const clap_plugin_t* p) { auto* s = self (p); return s != nullptr ? s->latency() : 0; }
    static uint32_t tail (const clap_plugin_t* p) { auto* s = self (p); return s != nullptr ? s->tail() : 0; }

    // clap.render: a bounce runs exactly the code that plays live, so either mode is fine.
    static bool hardRealtime (const clap_plugin_t*) { return false; }
    static bool setRender (const clap_plugin_t* p, clap_plugin_render_mode mode)
    {
        auto* s = self (p);

        // With other modes refused here, anything that is not offline below is realtime.
        if (s == nullptr || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE))
            return false;

        s->processor->setNonRealtime (mode == CLAP_RENDER_OFFLINE);
        return true;
    }

    // clap.audio-ports, clap.audio-ports-config
    static uint32_t portCount (const clap_plugin_t* p, bool isInput) { auto* s = self (p); return s != nullptr ? s->portCount (isInput) : 0; }
    static bool portInfo (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        auto* s = self (p);
        return s != nullptr && s->portInfo (index, isInput, info);
    }
    static uint32_t configCount (const clap_plugin_t* p) { auto* s = self (p); return s != nullptr ? s->configCount() : 0; }
    static bool configInfo (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
    {
        auto* s = self (p);
        return s != nullptr && s->configInfo (index, config);
    }
    static bool selectConfig (const clap_plugin_t* p, clap_id id) { auto* s = self (p); return s != nullptr && s->selectConfig (id); }

    // clap.gui
    static Gui* window (const clap_plugin_t* p)
    {
        // A Gui whose exists() is false counts as no window, so the calls that go through here
        // fail or do nothing instead of reaching it.
        auto* s = self (p);
        return s != nullptr && s->gui != nullptr && s->gui->exists() ? s->gui.get() : nullptr;
    }
    static bool guiApiSupported (const clap_plugin_t* p, const char* api, bool floating)
    {
        auto* s = self (p);
        return s != nullptr && Gui::isApiSupported (api, floating);
    }
    static bool guiPreferredApi (const clap_plugin_t* p, const char** api, bool* floating)
    {
        auto* s = self (p);

        if (s == nullptr || api == nullptr || floating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    }
    // An instance has one window at a time: a second create fails until guiDestroy has run. The
    // callback captures the bare instance pointer, which holds because the Plugin owns the Gui and
    // resets it in its own destructor.
    static bool guiCreate (const clap_plugin_t* p, const char* api, bool floating)
    {
        auto* s = self (p);

        if (s == nullptr || ! Gui::isApiSupported (api, floating) || s->gui != nullptr)
            return false;

        s->gui = std::make_unique<Gui> (*s->processor, s->windowHost(), [s] { s->syncParameters(); });

        if (s->gui->create())
            return true;

        // A Gui left behind after a failed create would make the null check above refuse every
        // later attempt.
        s->gui.reset();
        return false;
    }
    static void guiDestroy (const clap_plugin_t* p)
    {
        if (auto* s = self (p))
            s->gui.reset();
    }
    static bool guiSetScale (const clap_plugin_t*, double) { return false; }
    static bool guiGetSize (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
    {
        auto* g = window (p);
        return g != nullptr && w != nullptr && h != nullptr && g->getSize (*w, *h);
    }
    // With a single size step there is nothing to resize to, so the host is told the window is
    // fixed.
    static bool guiCanResize (const clap_plugin_t* p) { return window (p) != nullptr && window (p)->sizeSteps().size() > 1; }
    static bool guiResizeHints (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
    {
        auto* g = window (p);
        return g != nullptr && hints != nullptr && g->getResizeHints (*hints);
    }
    static bool guiAdjustSize (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
    {
        auto* g = window (p);
        return g != nullptr && w != nullptr && h != nullptr && g->adjustSize (*w, *h);
    }
    static bool guiSetSize (const clap_plugin_t* p, uint32_t w, uint32_t h) { auto* g = window (p); return g != nullptr && g->setSize (w, h); }
    static bool guiSetParent (const clap_plugin_t* p, const clap_window_t* parent) { auto* g = window (p); return g != nullptr && g->setParent (parent); }
    static bool guiSetTransient (const clap_plugin_t*, const clap_window_t*) { return false; }
    static void guiSuggestTitle (const clap_plugin_t*, const char*) {}
    static bool guiShow (const clap_plugin_t* p) { auto* g = window (p); return g != nullptr && g->show(); }
    static bool guiHide (const clap_plugin_t* p) { auto* g = window (p); return g != nullptr && g->hide(); }

    // clap.timer-support, clap.posix-fd-support
    static void onTimer (const clap_plugin_t* p, clap_id id) { if (auto* g = window (p)) g->onTimer (id); }
    static void onFd (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) { if (auto* g = window (p)) g->onFd (fd); }
};

namespace
{
// These tables are filled by position, so the order of the functions must follow the member order
// of the CLAP structs. They are constant and shared by all instances; the instance comes in with
// each call's first argument.
const clap_plugin_params_t paramsExtension { Calls::paramCount, Calls::paramInfo, Calls::paramValue,
                                             Calls::valueToText, Calls::textToValue, Calls::flush };
const clap_plugin_state_t stateExtension { Calls::save, Calls::load };
const clap_plugin_latency_t latencyExtension { Calls::latency };
const clap_plugin_tail_t tailExtension { Calls::tail };
const clap_plugin_render_t renderExtension { Calls::hardRealtime, Calls::setRender };
const clap_plugin_audio_ports_t portsExtension { Calls::portCount, Calls::portInfo };
const clap_plugin_audio_ports_config_t configsExtension { Calls::configCount, Calls::configInfo, Calls::selectConfig };
const clap_plugin_gui_t guiExtension { Calls::guiApiSupported, Calls::guiPreferredApi, Calls::guiCreate, Calls::guiDestroy,
                                       Calls::guiSetScale, Calls::guiGetSize, Calls::guiCanResize, Calls::guiResizeHints,
                                       Calls::guiAdjustSize, Calls::guiSetSize, Calls::guiSetParent, Calls::guiSetTransient,
                                       Calls::guiSuggestTitle, Calls::guiShow, Calls::guiHide };
const clap_plugin_timer_support_t timerExtension { Calls::onTimer };
const clap_plugin_posix_fd_support_t fdExtension { Calls::onFd };

/** Marks our instances, so a pointer that is not one of them is refused rather than followed. */
constexpr uint64_t instanceTag = 0x4d564c756d627261ull;

// Raised at the end of the constructor and lowered at the start of the destructor. It is atomic,
// so liveInstances may read it from another thread.
std::atomic<int> instanceCount { 0 };
} // namespace

//==============================================================================
Plugin::Plugin (const clap_host_t* h, const clap_plugin_descriptor_t* descriptor)
    : host (h),
      processor (std::make_unique<LumbraProcessor>()),
      params (*processor),
      modulation (*processor, params),
      windowStale (new std::atomic<bool>[params.count()])
{
    // The C struct is a member of this object and its plugin_data points back here, which is the
    // link that from() follows and checks. The object must therefore stay at its address for as
    // long as the host holds the struct.
    plugin.desc = descriptor;
    plugin.plugin_data = this;
    plugin.init = Calls::init;
    plugin.destroy = Calls::destroy;
    plugin.activate = Calls::activate;
    plugin.deactivate = Calls::deactivate;
    plugin.start_processing = Calls::startProcessing;
    plugin.stop_processing = Calls::stopProcessing;
    plugin.reset = Calls::reset;
    plugin.process = Calls::process;
    plugin.get_extension = Calls::getExtension;
    plugin.on_main_thread = Calls::onMainThread;

    // Before C++20 a new array of atomics has no defined values, so each flag is stored before its
    // parameter can call this listener.
    for (uint32_t i = 0; i < params.count(); ++i)
    {
        windowStale[i].store (false);
        params.at (i)->param->addListener (this);
    }

    // Until the tag is set, from() refuses this instance. The latency noted next is the baseline
    // that activate compares with, so the first activation reports a change only if the figure has
    // moved since construction.
    tag = instanceTag;
    reportedLatency.store (processor->latencyNow.load());
    ++instanceCount;
}

int Plugin::liveInstances() noexcept
{
    return instanceCount.load();
}

// Clearing the tag early makes from() give null for any call that comes in during teardown. The
// window goes before the processor it was built on, and the listeners are removed while the
// parameters still exist, since members are destroyed only after this body.
Plugin::~Plugin()
{
    --instanceCount;
    tag = 0;
    gui.reset();

    for (uint32_t i = 0; i < params.count(); ++i)
        params.at (i)->param->removeListener (this);
}

Plugin* Plugin::from (const clap_plugin_t* p) noexcept
{
    if (p == nullptr || p->plugin_data == nullptr)
        return nullptr;

    auto* s = static_cast<Plugin*> (p->plugin_data);
    // Both directions must agree: a clap_plugin_t copied to another address still leads to a
    // tagged instance, but its address is not that of the instance's own struct, so it gives null.
    return s->tag == instanceTag && &s->plugin == p ? s : nullptr;
}

juce::AudioProcessor& Plugin::audioProcessor() const noexcept
{
    return *processor;
}

// Gives null when the host lacks the extension or has no way to be asked, so callers test the
// result before use. The cast is unchecked: Ext has to be the struct that belongs to the id.
template <typename Ext>
const Ext* Plugin::hostExtension (const char* id) const
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;

    return static_cast<const Ext*> (host->get_extension (host, id));
}

bool Plugin::init()
{
    // A repeated init succeeds and keeps the extension pointers from the first one.
    if (initialised)
        return true;

    // CLAP allows host extensions to be queried from init onwards, not while the plug-in is being
    // created, which is why the constructor leaves these alone.
    hostParams = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
    hostLatency = hostExtension<clap_host_latency_t> (CLAP_EXT_LATENCY);
    hostState = hostExtension<clap_host_state_t> (CLAP_EXT_STATE);
    initialised = true;
    return true;
}

const Gui::Host& Plugin::windowHost()
{
    // Asked when a window is wanted rather than at init, and again until the host offers it: a
    // host need not offer everything to every instance.
    if (guiHost.timers == nullptr)
    {
        // The timer extension decides whether the answers are kept: while it is null, all three
        // extensions are asked for again on the next call.
        guiHost.host = host;
        guiHost.gui = hostExtension<clap_host_gui_t> (CLAP_EXT_GUI);
        guiHost.timers = hostExtension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        guiHost.fds = hostExtension<clap_host_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
    }

    return guiHost;
}

const void* Plugin::extension (const char* id) const
{
    const std::pair<const char*, const void*> extensions[] {
        { CLAP_EXT_PARAMS, &paramsExtension },
        { CLAP_EXT_STATE, &stateExtension },
        { CLAP_EXT_LATENCY, &latencyExtension },
        { CLAP_EXT_TAIL, &tailExtension },
        { CLAP_EXT_RENDER, &renderExtension },
        { CLAP_EXT_AUDIO_PORTS, &portsExtension },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &configsExtension },
        { CLAP_EXT_GUI, &guiExtension },
        { CLAP_EXT_TIMER_SUPPORT, &timerExtension },
        { CLAP_EXT_POSIX_FD_SUPPORT, &fdExtension },
    };

    // The ids are compared as text because the host passes its own copy of the string, whose
    // address means nothing here. The id must not be null, which Calls::getExtension checks first.
    for (const auto& [name, ext] : extensions)
        if (std::strcmp (name, id) == 0)
            return ext;

    return nullptr;
}

//==============================================================================
bool Plugin::activate (double rate, uint32_t, uint32_t maxFramesCount)
{
    // Already running, or nothing the processor can run at.
    if (active.load() || ! (rate >= 1000.0 && rate <= 1.0e6) || maxFramesCount == 0 || maxFramesCount > (1u << 20))
        return false;

    // The negated range test above also turns away NaN, which fails both comparisons. maxFrames is
    // at most 1048576 from here on, so the casts to int below cannot overflow.
    sampleRate = rate;
    maxFrames = maxFramesCount;
    syncParameters();
    modulation.clear();
    modulation.refresh();
    processor->setRateAndBufferSizeDetails (rate, (int) maxFrames);
    processor->prepareToPlay (rate, (int) maxFrames);

    // The one moment a CLAP latency may change: the host hears of it now.
    const auto latencyNow = processor->latencyNow.load();
    // Cleared so that the next latency change in checkLatency may ask for a restart again.
    restartWanted.store (false);

    // The exchange stores the new figure even if the host cannot be told. active is still false
    // here, so a host that asks for the latency from inside changed() gets the processor's present
    // figure rather than an older one.
    if (latencyNow != reportedLatency.exchange (latencyNow) && hostLatency != nullptr && hostLatency->changed != nullptr)
        hostLatency->changed (host);

    // Set last, because process and reset go by this flag and must not reach a processor that is
    // still being prepared. deactivate goes the other way round: it clears the flag before
    // releasing the resources.
    active.store (true);
    return true;
}

void Plugin::deactivate()
{
    if (! active.load())
        return;

    active.store (false);
    processor->releaseResources();
}

bool Plugin::startProcessing()
{
    // Audio runs whenever the plug-in is active; starting and stopping change nothing here.
    return active.load();
}

void Plugin::stopProcessing()
{
}

void Plugin::reset()
{
    if (active.load())
        processor->reset();
}

void Plugin::onMainThread()
{
    // The host calls this on the main thread after checkLatency asked for a callback, so values
    // set by events are passed to the listeners here too.
    syncParameters();

    // The restart makes the host deactivate and activate, and activate is where the new latency is
    // taken up. restartWanted stays set until then, so a further callback in the meantime repeats
    // the request.
    if (restartWanted.load() && active.load() && host != nullptr && host->request_restart != nullptr)
        host->request_restart (host);
}

uint32_t Plugin::latency() const noexcept
{
    // While active, the host keeps getting the figure it was last told, even if the processor has
    // already moved on; otherwise its delay compensation would disagree with what activate
    // announced. When inactive, the processor's present figure is given. A negative one counts as
    // 0.
    return (uint32_t) juce::jmax (0, active.load() ? reportedLatency.load() : processor->latencyNow.load());
}

uint32_t Plugin::tail() const noexcept
{
    // Once the input falls silent, the output goes on for the latency, then rings out.
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // At 48000 Hz, with a processor tail of 0 seconds, this is the latency plus 1.25 * 48000 =
    // 60000 samples. Rounding up keeps a fraction of a sample from cutting the tail short.
    return latency() + (uint32_t) std::ceil ((processor->getTailLengthSeconds() + ringOutSeconds) * rate);
}

//==============================================================================
clap_process_status Plugin::process (const clap_process_t* block)
{
    if (! active.load() || block == nullptr)
        return CLAP_PROCESS_ERROR;

    const auto frames = block->frames_count;
    std::array<float*, 2> out {};
    auto numOut = 0;

    // Only the first output port is used. Without one, or with zero frames, numOut stays 0: no
    // audio runs, but the events further down are still applied and the user's edits still go out.
    if (block->audio_outputs_count > 0 && block->audio_outputs != nullptr && frames > 0)
    {
        const auto& port = block->audio_outputs[0];

        // Only 32-bit buffers are taken; a port that carries just 64-bit data ends in an error.
        if (port.data32 == nullptr)
            return CLAP_PROCESS_ERROR;

        // Channels past the second are ours to silence, not to process.
        for (uint32_t c = 0; c < port.channel_count; ++c)
        {
            if (port.data32[c] == nullptr)
                return CLAP_PROCESS_ERROR;

            if (c < out.size())
                out[c] = port.data32[c];
            else
                std::memset (port.data32[c], 0, frames * sizeof (float));
        }

        numOut = (int) juce::jmin ((uint32_t) out.size(), port.channel_count);
    }

    // The input into the output buffers, where the processor works in place. A mono input feeds
    // both sides of a stereo output; a missing one is silence.
    if (numOut > 0)
    {
        const auto* in = block->audio_inputs_count > 0 ? block->audio_inputs : nullptr;
        const auto numIn = in != nullptr && in->data32 != nullptr ? (int) in->channel_count : 0;

        for (int c = 0; c < numOut; ++c)
        {
            // The index stops at the last input channel: with one input channel both outputs read
            // channel 0, and with two inputs and one output only channel 0 is read.
            const float* source = numIn > 0 ? in->data32[juce::jmin (c, numIn - 1)] : nullptr;

            if (source == nullptr)
                std::memset (out[(size_t) c], 0, frames * sizeof (float));
            else if (source != out[(size_t) c])
                std::memmove (out[(size_t) c], source, frames * sizeof (float));
        }
    }

    // Each event takes effect from its own sample: the audio before it runs first. Events come in
    // time order; one earlier than the last counts from there, one past the block's end at its end.
    const auto* events = block->in_events;
    // An event list without its functions counts as empty.
    const auto numEvents = events != nullptr && events->size != nullptr && events->get != nullptr ? events->size (events) : 0u;
    uint32_t position = 0;

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = events->get (events, i);

        if (header == nullptr)
            continue;

        // With 512 frames and events at 100, 100 and 600, the first runs samples 0 to 99 and is
        // applied. The second finds no gap and is applied at once. The third is held to 512, so
        // samples 100 to 511 run before it, and nothing is left for the call after the loop.
        const auto at = juce::jlimit (position, frames, header->time);

        if (at > position && numOut > 0)
            runAudio (out.data(), numOut, position, at - position);

        position = at;
        applyEvent (*header);
    }

    if (frames > position && numOut > 0)
        runAudio (out.data(), numOut, position, frames - position);

    // The edits go out after the block's audio and carry time 0, the start of the block.
    sendQueuedEvents (block->out_events);
    checkLatency();
    return CLAP_PROCESS_CONTINUE;
}

void Plugin::runAudio (float* const* channelData, int numChannels, uint32_t start, uint32_t length) noexcept
{
    // Done for each stretch between events, after the events before it were applied, so that a
    // value or modulation that has just come in counts for the samples that follow.
    modulation.refresh();

    // Never more at once than the processor was prepared for.
    while (length > 0)
    {
        // With maxFrames at 512, a stretch of 1200 samples runs as 512, 512 and 176.
        const auto n = juce::jmin (length, maxFrames);
        // This AudioBuffer refers to the host's channels from the start offset on and owns no
        // samples, so the processor writes straight into the output.
        juce::AudioBuffer<float> piece (channelData, numChannels, (int) start, (int) n);
        processor->processBlock (piece, noMidi);
        start += n;
        length -= n;
    }
}

void Plugin::checkLatency() noexcept
{
    // A new crossover type changed the latency while running: the host restarts us to hear of it,
    // asked from the main thread.
    if (processor->latencyNow.load() != reportedLatency.load() && ! restartWanted.exchange (true)
        && host != nullptr && host->request_callback != nullptr)
        host->request_callback (host);
}

void Plugin::applyEvent (const clap_event_header_t& header) noexcept
{
    // Event types are numbered within their space, so the same number from another space would
    // mean something else.
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    if (header.type == CLAP_EVENT_PARAM_VALUE)
    {
        const auto* event = eventAs<clap_event_param_value_t> (header);
        const auto* entry = event != nullptr ? params.find (event->param_id) : nullptr;

        if (entry == nullptr || ! std::isfinite (event->value))
            return;

        // setValue changes the parameter without calling its listeners, which keeps this
        // instance's own callbacks and the window's work off the audio thread. Values that are not
        // finite were dropped above, and the rest are clamped to the range.
        entry->param->setValue (Params::normalised (*entry, event->value));
        // The entries lie side by side in one vector, so the distance from the first is the
        // parameter's index. The release store comes after setValue and pairs with the exchange in
        // syncParameters, which therefore sees the new value once it sees the flag.
        windowStale[(size_t) (entry - params.at (0))].store (true, std::memory_order_release);
    }
    else if (header.type == CLAP_EVENT_PARAM_MOD)
    {
        // Modulation of the whole parameter only: per note, key, channel or port there is none.
        if (const auto* event = eventAs<clap_event_param_mod_t> (header))
            if (event->note_id == -1 && event->port_index == -1 && event->channel == -1 && event->key == -1)
                modulation.set (event->param_id, event->amount);
    }
}

// Carries parameter traffic in both directions when there is no block to process. Event times are
// not looked at: the events are applied in the order of the list.
void Plugin::flush (const clap_input_events_t* in, const clap_output_events_t* out)
{
    const auto numEvents = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0u;

    for (uint32_t i = 0; i < numEvents; ++i)
        if (const auto* header = in->get (in, i))
            applyEvent (*header);

    sendQueuedEvents (out);

    // While no audio runs this is the main thread.
    if (! active.load())
    {
        syncParameters();
        modulation.refresh();
    }
}

void Plugin::sendQueuedEvents (const clap_output_events_t* out) noexcept
{
    // Takes all that is queued at this moment. The slots are given back when this object goes out
    // of scope, so it must live until both sends below are done.
    const auto ready = outgoingFifo.read (outgoingFifo.getNumReady());

    auto send = [this, out] (int start, int count)
    {
        for (int i = start; i < start + count; ++i)
        {
            // With nowhere to push, the events are still taken off the queue and dropped, so old
            // edits do not pile up for a later call.
            if (out == nullptr || out->try_push == nullptr)
                continue;

            const auto& e = outgoing[(size_t) i];

            if (e.type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
                event.param_id = e.id;
                // -1 in the note, port, channel and key fields means the value is for the whole
                // parameter, the same form applyEvent expects of modulation.
                event.note_id = -1;
                event.port_index = event.channel = event.key = -1;
                event.value = e.value;
                out->try_push (out, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, e.type, 0 };
                event.param_id = e.id;
                out->try_push (out, &event.header);
            }
        }
    };

    // The queue is a ring, so what is ready may run past its end and go on at its start. The first
    // range holds the older events and has to be sent first.
    send (ready.startIndex1, ready.blockSize1);
    send (ready.startIndex2, ready.blockSize2);
}

void Plugin::queueForHost (uint16_t type, int index, double value)
{
    const auto* entry = index >= 0 ? params.at ((uint32_t) index) : nullptr;
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // Only the user's edits, which come on the main thread; a full queue drops the newest.
    if (entry == nullptr || quietNotifications || mm == nullptr || ! mm->isThisTheMessageThread())
        return;

    // The thread test above leaves the main thread as the one writer, which the single-writer
    // AbstractFifo needs. When the queue is full both blocks have size 0 and nothing is stored.
    const auto slot = outgoingFifo.write (1);

    if (slot.blockSize1 == 1)
        outgoing[(size_t) slot.startIndex1] = { type, entry->id, value };
    else if (slot.blockSize2 == 1)
        outgoing[(size_t) slot.startIndex2] = { type, entry->id, value };

    // Without running audio no process call would empty the queue, so the host is asked to come
    // and fetch the edit.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void Plugin::parameterValueChanged (int index, float newValue)
{
    // The listener's index is used as an index into the entries, so the entries must keep the
    // processor's parameter order without gaps. The new value arrives normalised, while CLAP wants
    // it in the parameter's own units.
    if (const auto* entry = params.at ((uint32_t) index))
        queueForHost (CLAP_EVENT_PARAM_VALUE, index, entry->param->convertFrom0to1 (newValue));
}

void Plugin::parameterGestureChanged (int index, bool starting)
{
    // The value is not used for gestures, as their CLAP event carries just the parameter id.
    queueForHost (starting ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, index, 0.0);
}

void Plugin::syncParameters()
{
    // The parameter tree and the window's controls take what the host set, without that coming
    // back to the host as an edit.
    const juce::ScopedValueSetter<bool> quiet (quietNotifications, true);

    // The flag is cleared before the value is read. If the host sets the parameter again in
    // between, the flag is raised anew and the next call passes that value on, so no change is
    // lost.
    for (uint32_t i = 0; i < params.count(); ++i)
        if (windowStale[i].exchange (false, std::memory_order_acq_rel))
            params.at (i)->param->sendValueChangedMessageToListeners (params.at (i)->param->getValue());
}

//==============================================================================
bool Plugin::save (const clap_ostream_t* stream)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;

    // Brings the listeners up to date with the host's latest values before the processor writes
    // out its state.
    syncParameters();
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    auto* data = static_cast<const char*> (state.getData());
    uint64_t done = 0;

    // The stream may take fewer bytes than offered, so the rest is offered again: 10000 bytes may
    // go out as 4096, 4096 and 1808. A result of 0 counts as failure, since the loop would
    // otherwise never end.
    while (done < state.getSize())
    {
        const auto written = stream->write (stream, data + done, state.getSize() - done);

        if (written <= 0 || (uint64_t) written > state.getSize() - done)
            return false;

        done += (uint64_t) written;
    }

    return true;
}

bool Plugin::load (const clap_istream_t* stream)
{
    if (stream == nullptr || stream->read == nullptr)
        return false;

    juce::MemoryBlock state;
    char chunk[4096];

    // Reads until the stream reports its end with 0. Nothing is handed to the processor before
    // that, so a failed or oversized read leaves the present state as it was.
    for (;;)
    {
        const auto got = stream->read (stream, chunk, sizeof (chunk));

        if (got < 0 || got > (int64_t) sizeof (chunk))
            return false;

        if (got == 0)
            break;

        if ((int64_t) state.getSize() + got > maxStateBytes)
            return false;

        state.append (chunk, (size_t) got);
    }

    // A stream that ends without a byte is a failure, not a state to restore.
    if (state.isEmpty())
        return false;

    {
        // The restore sets the parameters; that is no edit of the user's to send back.
        const juce::ScopedValueSetter<bool> quiet (quietNotifications, true);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    // The restore ran with notifications to the host held back. Marking all parameters makes the
    // next syncParameters send their restored values to the listeners, whichever of them changed.
    for (uint32_t i = 0; i < params.count(); ++i)
        windowStale[i].store (true);

    // The host holds its own copy of the values, so it is asked to read them again.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
uint32_t Plugin::portCount (bool) const noexcept
{
    return 1;
}

bool Plugin::portInfo (uint32_t index, bool isInput, clap_audio_port_info_t* info) const
{
    if (index != 0 || info == nullptr)
        return false;

    std::memset (info, 0, sizeof (*info));
    info->id = 0;
    juce::String (isInput ? "Input" : "Output").copyToUTF8 (info->name, sizeof (info->name));
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    // The count follows the configuration last chosen with selectConfig, and input and output
    // share it.
    info->channel_count = (uint32_t) channels;
    info->port_type = channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    // Names port 0 of the other direction as the partner, which lets the host use one buffer for
    // both. process handles that case by skipping the copy.
    info->in_place_pair = 0;
    return true;
}

bool Plugin::configInfo (uint32_t index, clap_audio_ports_config_t* config) const
{
    if (index >= configCount() || config == nullptr)
        return false;

    // Configuration 0 is stereo in and out, 1 mono in and out: the layouts the processor takes.
    const auto mono = index == 1;
    std::memset (config, 0, sizeof (*config));
    // The id equals the index, and selectConfig relies on that when it tests the id against
    // configCount() and takes 1 as mono.
    config->id = index;
    juce::String (mono ? "Mono" : "Stereo").copyToUTF8 (config->name, sizeof (config->name));
    config->input_port_count = 1;
    config->output_port_count = 1;
    config->has_main_input = true;
    config->main_input_channel_count = mono ? 1 : 2;
    config->main_input_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    config->has_main_output = true;
    config->main_output_channel_count = mono ? 1 : 2;
    config->main_output_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    return true;
}

bool Plugin::selectConfig (clap_id id)
{
    // The layout may change only while inactive, because activate prepares the processor for the
    // layout it has at that time.
    if (active.load() || id >= configCount())
        return false;

    const auto set = id == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor->setBusesLayout (layout))
        return false;

    // Taken over only after the processor has accepted the layout, so portInfo goes on describing
    // the old one after a refusal.
    channels = set.size();
    return true;
}
} // namespace lumbra::clap
