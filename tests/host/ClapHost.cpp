/*
 * Plays the host's side of CLAP for tests: it opens the plug-in's library once, creates instances
 * from its first descriptor and drives them through the C interface. Each Instance hands the
 * plug-in a host struct that points back to it, so the plug-in's requests end up as counters and
 * its output events in `sent`. Parameter changes go in through an EventList, audio through
 * processOnce() or run(), and states through save() and load(). activate() comes before any
 * processing, and Library::release() after the last instance is gone.
 */
#include "ClapHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace clap_test
{
#ifndef LUMBRA_CLAP_PATH
// Linked into the program itself, for tests that reach inside an instance (its window).
extern "C" const clap_plugin_entry_t clap_entry;
#endif

namespace
{
// Set by Library::get() and null before it, so release() can tell whether there is anything to
// shut down.
const Library* loaded = nullptr;
}

// The static is built on the first call and a failure is kept, not retried: `error` says why, and
// the early returns come before the factory is asked for. release() must be the last use, since a
// later get() returns the same object without calling init again.
const Library& Library::get()
{
    static const Library library = []
    {
        Library l;
       #ifdef LUMBRA_CLAP_PATH
        // LUMBRA_CLAP_FILE loads another build of the plug-in (a sanitizer's) into these tests.
        const char* path = std::getenv ("LUMBRA_CLAP_FILE") != nullptr ? std::getenv ("LUMBRA_CLAP_FILE") : LUMBRA_CLAP_PATH;
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test;
        // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
        l.handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);

        if (l.handle == nullptr)
        {
            l.error = dlerror();
            return l;
        }

        l.entry = static_cast<const clap_plugin_entry_t*> (dlsym (l.handle, "clap_entry"));
       #else
        const char* path = "";
        l.entry = &clap_entry;
       #endif

        if (l.entry == nullptr || ! l.entry->init (path))
        {
            l.error = "no clap_entry, or its init failed";
            // Cleared so that release() does not call deinit on an entry whose init failed.
            l.entry = nullptr;
            return l;
        }

        l.factory = static_cast<const clap_plugin_factory_t*> (l.entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        return l;
    }();

    loaded = &library;
    return library;
}

// Balances the one init in get(). Clearing `loaded` makes a second call do nothing.
void Library::release()
{
    if (loaded != nullptr && loaded->entry != nullptr)
        loaded->entry->deinit();

    loaded = nullptr;
}

namespace
{
// Relies on host_data, which the Instance constructor sets to its own address, so an Instance must
// stay where it was built.
Instance& instanceOf (const clap_host_t* h)
{
    return *static_cast<Instance*> (h->host_data);
}

const clap_host_params_t hostParams {
    [] (const clap_host_t* h, clap_param_rescan_flags) { ++instanceOf (h).rescans; },
    [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
    [] (const clap_host_t* h) { ++instanceOf (h).flushRequests; },
};

const clap_host_latency_t hostLatency { [] (const clap_host_t* h) { ++instanceOf (h).latencyChanges; } };

const clap_host_timer_support_t hostTimers {
    [] (const clap_host_t* h, uint32_t, clap_id* id)
    {
        auto& i = instanceOf (h);
        // Every registration gets the id 7, so two timers cannot be told apart and unregistering 7
        // removes both.
        i.timers.push_back (7);
        *id = 7;
        return true;
    },
    [] (const clap_host_t* h, clap_id id)
    {
        auto& t = instanceOf (h).timers;
        t.erase (std::remove (t.begin(), t.end(), (int) id), t.end());
        return true;
    },
};

// Copies the fields out of each event, because the plug-in's event need not outlive the call.
// Other types are accepted but not recorded, and a gesture, which carries no value, is stored with
// 0.
struct OutList
{
    static bool push (const clap_output_events_t* list, const clap_event_header_t* e)
    {
        auto& sent = *static_cast<std::vector<Sent>*> (list->ctx);

        if (e->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* v = reinterpret_cast<const clap_event_param_value_t*> (e);
            sent.push_back ({ e->type, v->param_id, v->value });
        }
        else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            const auto* g = reinterpret_cast<const clap_event_param_gesture_t*> (e);
            sent.push_back ({ e->type, g->param_id, 0.0 });
        }

        return true;
    }
};

uint32_t listSize (const clap_input_events_t* list)
{
    return (uint32_t) static_cast<EventList*> (list->ctx)->events.size();
}

// Events are handed out in the order they were added; an index past the end gives null.
const clap_event_header_t* listGet (const clap_input_events_t* list, uint32_t index)
{
    auto& events = static_cast<EventList*> (list->ctx)->events;
    return index < events.size() ? reinterpret_cast<const clap_event_header_t*> (events[index].data()) : nullptr;
}
} // namespace

// Copies the bytes unchecked, so a test can add an event whose header does not match its contents.
// `event` must be readable for `size` bytes.
void EventList::raw (const void* event, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (event);
    events.emplace_back (bytes, bytes + size);
}

void EventList::value (uint32_t time, clap_id id, double v)
{
    clap_event_param_value_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    e.param_id = id;
    // In CLAP, -1 for note, port, channel and key means all of them, so the change applies to the
    // whole parameter.
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.value = v;
    raw (&e, sizeof (e));
}

// Unlike value(), the amount is an offset on top of the parameter's value, which itself stays as
// it was.
void EventList::mod (uint32_t time, clap_id id, double amount)
{
    clap_event_param_mod_t e {};
    e.header = { sizeof (e), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0 };
    e.param_id = id;
    e.note_id = -1;
    e.port_index = e.channel = e.key = -1;
    e.amount = amount;
    raw (&e, sizeof (e));
}

// The result points back to this list, which must outlive it and stay in place.
clap_input_events_t EventList::input()
{
    return { this, listSize, listGet };
}

// Fills in the host before creating the plug-in, which may call it from create_plugin or init.
// When the library, the descriptor, the creation or init fails, no plug-in is kept.
Instance::Instance (bool withTimers) : offerTimers (withTimers)
{
    host.clap_version = lumbraClapVersion;
    host.host_data = this;
    host.name = "lumbra-clap-test-host";
    host.vendor = "Morvane Audio";
    host.url = "";
    host.version = "1";
    host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
    {
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &hostParams;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
            return &hostLatency;
        // Without timers the plug-in gets null here, as from a host that lacks the extension.
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && instanceOf (h).offerTimers)
            return &hostTimers;
        return nullptr;
    };
    host.request_restart = [] (const clap_host_t* h) { ++instanceOf (h).restartRequests; };
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h) { ++instanceOf (h).callbackRequests; };

    const auto& library = Library::get();

    if (library.factory == nullptr)
        return;

    const auto* descriptor = library.factory->get_plugin_descriptor (library.factory, 0);
    plugin = descriptor != nullptr ? library.factory->create_plugin (library.factory, &host, descriptor->id) : nullptr;

    if (plugin != nullptr && ! plugin->init (plugin))
    {
        // A plug-in whose init failed must still be destroyed; the pointer is then cleared so the
        // destructor does not destroy it again.
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

Instance::~Instance()
{
    if (plugin == nullptr)
        return;

    // CLAP allows destroy only on a deactivated plug-in.
    deactivate();
    plugin->destroy (plugin);
}

bool Instance::activate (double rate, uint32_t maxFrames)
{
    if (! plugin->activate (plugin, rate, 1, maxFrames))
        return false;

    // Set before start_processing, so deactivate() still undoes the activation if starting fails.
    activated = true;
    return plugin->start_processing (plugin);
}

// Undoes activate() in reverse order. The flag makes it harmless to call twice or without an
// activation, as the destructor may.
void Instance::deactivate()
{
    if (! activated)
        return;

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    activated = false;
}

// Matches the displayed name exactly and returns the first hit. A plug-in without the params
// extension skips the loop and gives CLAP_INVALID_ID.
clap_id Instance::idOf (const char* name) const
{
    const auto* p = params();

    for (uint32_t i = 0; p != nullptr && i < p->count (plugin); ++i)
    {
        clap_param_info_t info {};

        if (p->get_info (plugin, i, &info) && std::strcmp (info.name, name) == 0)
            return info.id;
    }

    return CLAP_INVALID_ID;
}

double Instance::value (clap_id id) const
{
    // Stays NaN if the plug-in does not write a value for this id, and NaN equals nothing a test
    // may compare it with.
    double v = std::nan ("");
    params()->get_value (plugin, id, &v);
    return v;
}

// Changes a parameter outside any audio block; what the plug-in sends back is added to `sent`.
void Instance::flushValue (clap_id id, double v)
{
    EventList list;
    list.value (0, id, v);
    const auto in = list.input();
    const clap_output_events_t out { &sent, OutList::push };
    params()->flush (plugin, &in, &out);
}

clap_process_status Instance::processOnce (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, uint32_t frames,
                                           EventList* events)
{
    clap_audio_buffer_t input {}, output {};
    // CLAP uses one buffer struct for both directions, with non-const pointers, hence the cast on
    // the input.
    input.data32 = const_cast<float**> (in.getArrayOfReadPointers());
    input.channel_count = (uint32_t) in.getNumChannels();
    output.data32 = const_cast<float**> (out.getArrayOfWritePointers());
    output.channel_count = (uint32_t) out.getNumChannels();

    // Stands in when no events are given, so the plug-in always gets a list, if an empty one.
    EventList none;
    const auto inEvents = events != nullptr ? events->input() : none.input();
    const clap_output_events_t outEvents { &sent, OutList::push };

    clap_process_t p {};
    // -1 is CLAP's way of saying that the host has no steady time.
    p.steady_time = -1;
    p.frames_count = frames;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = &inEvents;
    p.out_events = &outEvents;
    return plugin->process (plugin, &p);
}

// Processes the audio in place, block by block: 1000 samples in blocks of 256 make 256, 256, 256
// and 232. blockSize must be above 0, or the loop would not advance. Each EventList goes with a
// block's index from 0, and its event times count from that block's start.
std::vector<clap_process_status> Instance::run (juce::AudioBuffer<float>& audio, uint32_t blockSize,
                                                const std::vector<std::pair<uint32_t, EventList>>& eventsByBlock)
{
    std::vector<clap_process_status> statuses;
    const auto channels = audio.getNumChannels();
    juce::AudioBuffer<float> in (channels, (int) blockSize), out (channels, (int) blockSize);

    for (uint32_t start = 0, block = 0; start < (uint32_t) audio.getNumSamples(); start += blockSize, ++block)
    {
        const auto n = juce::jmin (blockSize, (uint32_t) audio.getNumSamples() - start);

        for (int c = 0; c < channels; ++c)
            in.copyFrom (c, 0, audio, c, (int) start, (int) n);

        EventList events;

        // Several lists for the same block are joined in the order given, not sorted by time, so
        // the caller has to keep the times in order.
        for (const auto& [b, list] : eventsByBlock)
            if (b == block)
                events.events.insert (events.events.end(), list.events.begin(), list.events.end());

        statuses.push_back (processOnce (in, out, n, &events));

        for (int c = 0; c < channels; ++c)
            audio.copyFrom (c, (int) start, out, c, 0, (int) n);
    }

    return statuses;
}

// The plug-in must go on writing after a partial write: a single write of 250 bytes is taken as
// 100, 100 and 50. A save that fails gives an empty vector, whatever was written before.
std::vector<unsigned char> Instance::save() const
{
    std::vector<unsigned char> bytes;
    const clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                                  {
                                      auto& b = *static_cast<std::vector<unsigned char>*> (s->ctx);
                                      // A few bytes at a time, as a host writing to a file in pieces may take them.
                                      const auto n = std::min<uint64_t> (size, 100);
                                      b.insert (b.end(), static_cast<const unsigned char*> (data),
                                                static_cast<const unsigned char*> (data) + n);
                                      return (int64_t) n;
                                  } };
    return state()->save (plugin, &stream) ? bytes : std::vector<unsigned char> {};
}

bool Instance::load (const std::vector<unsigned char>& bytes) const
{
    struct Reader
    {
        const std::vector<unsigned char>& bytes;
        size_t position = 0;
    } reader { bytes };

    const clap_istream_t stream { &reader, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
                                  {
                                      auto& r = *static_cast<Reader*> (s->ctx);
                                      // Gives at most 333 bytes a call, so the plug-in must read
                                      // until it gets 0: a state of 1000 bytes comes as 333, 333,
                                      // 333 and 1.
                                      const auto n = std::min<uint64_t> ({ size, r.bytes.size() - r.position, 333 });
                                      // An empty state has no data pointer: nothing to copy from it.
                                      if (n == 0)
                                          return 0;

                                      std::memcpy (buffer, r.bytes.data() + r.position, n);
                                      r.position += n;
                                      return (int64_t) n;
                                  } };
    return state()->load (plugin, &stream);
}

// Works out a parameter's CLAP id from its text id with 32-bit FNV-1a, apart from the plug-in's
// own code, so tests can notice an id that changes.
clap_id expectedId (const char* parameterId)
{
    uint32_t hash = 2166136261u;

    // The cast keeps characters above 127 from being sign-extended into the upper bits, and the
    // multiplication wraps at 32 bits.
    for (auto* c = parameterId; *c != 0; ++c)
        hash = (hash ^ (uint8_t) *c) * 16777619u;

    // Clears the top bit, so the id can never be CLAP_INVALID_ID, which has all bits set. For "a"
    // the hash 0xe40c292c becomes 0x640c292c.
    return hash & 0x7fffffffu;
}
} // namespace clap_test
