// What a CLAP host hands the plug-in's entry: a block's events (automation and modulation for any
// id, at any offset, of any size or event space, in any order) and a saved state from anywhere.
// Whatever the bytes: the block comes back finite with nothing written past it, every parameter
// stays finite and in its range, and what the plug-in then saves restores the same settings.

#include "FuzzTarget.h"

#include "formats/clap/ClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace
{
using lumbra::fuzz::require;

// The block size announced to activate(). It does not cap the blocks processed:
// LLVMFuzzerTestOneInput picks lengths up to 1024.
constexpr uint32_t maxFrames = 512;
// Extra samples after each channel's block, which process() fills with a marker and checks
// afterwards.
constexpr int guard = 64;

// Offers no extension and ignores each request, so the plug-in must work with the barest host. It
// is a global because every instance is created with its address.
const clap_host_t host { lumbraClapVersion, nullptr, "lumbra-fuzz", "", "", "1",
                         [] (const clap_host_t*, const char*) -> const void* { return nullptr; },
                         [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {} };

struct Instance
{
    // Follows the order CLAP asks for: create, init, then the extensions, which may only be
    // queried once init has run, then activate and start processing. The instance stays active
    // from here on, so states are loaded into a plug-in that is already processing.
    Instance()
    {
        const auto* factory = static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
        plugin = factory->create_plugin (factory, &host, factory->get_plugin_descriptor (factory, 0)->id);
        plugin->init (plugin);
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        plugin->activate (plugin, 48000.0, 1, maxFrames);
        plugin->start_processing (plugin);
    }

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
};

// Only `played` meets the fuzzer's events and bytes. `reloaded` receives nothing but states that
// `played` saved, and `defaults` holds the state of `played` before the first input.
struct Run
{
    Instance played, reloaded;
    std::vector<unsigned char> defaults;
};

// Never destroyed: the fuzzer ends the process from inside a run.
Run* run = nullptr;

// Collects the state through a stream that takes every chunk whole, so the bytes are the chunks in
// the order written.
std::vector<unsigned char> save (const Instance& i)
{
    std::vector<unsigned char> bytes;
    const clap_ostream_t out { &bytes, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
                               {
                                   auto& b = *static_cast<std::vector<unsigned char>*> (s->ctx);
                                   b.insert (b.end(), static_cast<const unsigned char*> (data), static_cast<const unsigned char*> (data) + size);
                                   return (int64_t) size;
                               } };
    require (i.state->save (i.plugin, &out), "the plug-in saves its state");
    return bytes;
}

// Offers the bytes as a stream that gives what is left and then 0, CLAP's end of stream: 10 bytes
// read 8 at a time come as 8, 2, 0. Whether the plug-in accepts them is not checked, as refusing a
// damaged state is a fair answer; the callers check the settings that result.
void load (const Instance& i, const unsigned char* data, size_t size)
{
    struct Reader
    {
        const unsigned char* data;
        size_t size, position = 0;
    } reader { data, size };

    const clap_istream_t in { &reader, [] (const clap_istream_t* s, void* buffer, uint64_t wanted) -> int64_t
                              {
                                  auto& r = *static_cast<Reader*> (s->ctx);
                                  const auto n = std::min<uint64_t> (wanted, r.size - r.position);
                                  std::memcpy (buffer, r.data + r.position, n);
                                  r.position += n;
                                  return (int64_t) n;
                              } };
    i.state->load (i.plugin, &in);
}

struct Events
{
    // One buffer per event, in the order the records came and never sorted by time. The header
    // pointers that get() returns point into these buffers, so the list must not change while a
    // block is processed.
    std::vector<std::vector<unsigned char>> list;

    static uint32_t size (const clap_input_events_t* l) { return (uint32_t) static_cast<Events*> (l->ctx)->list.size(); }
    static const clap_event_header_t* get (const clap_input_events_t* l, uint32_t index)
    {
        auto& events = static_cast<Events*> (l->ctx)->list;
        return index < events.size() ? reinterpret_cast<const clap_event_header_t*> (events[index].data()) : nullptr;
    }
};

/** A block's events from 11-byte records: offset (2), which parameter (1), kind (1), value (4),
    note, port and channel (1 each: 255 for "all"). */
size_t readEvents (const std::uint8_t* data, size_t size, const Instance& i, Events& events)
{
    if (size == 0)
        return 0;

    // 0 to 64 events: a byte of 64 gives 64, and 65 gives none.
    const auto count = (size_t) (data[0] % 65);
    size_t used = 1;

    // Stops at a record that is cut short and leaves its bytes to the caller. With 20 bytes and a
    // count of 3, the first record ends at 12, the second would need 23, so 12 is returned and 8
    // bytes remain.
    for (size_t k = 0; k < count && used + 11 <= size; ++k, used += 11)
    {
        const auto* r = data + used;
        clap_event_param_mod_t e {};
        float value = 0;
        // Copied because the record may not be aligned for a float. Any bit pattern passes, NaN
        // and infinities included.
        std::memcpy (&value, r + 4, 4);
        clap_param_info_t info {};
        const auto known = r[2] < 17 && i.params->get_info (i.plugin, r[2], &info);
        // A parameter the plug-in does not list gets an id spread over the 32 bits by a wrapping
        // multiplication, to try ids it may not know.
        e.param_id = known ? info.id : (clap_id) (r[2] * 2654435761u);
        e.note_id = r[8] == 255 ? -1 : r[8];
        e.port_index = r[9] == 255 ? (int16_t) -1 : (int16_t) r[9];
        e.channel = r[10] == 255 ? (int16_t) -1 : (int16_t) r[10];
        e.key = -1;
        e.amount = value;
        // The kind byte modulo 5 picks the event: 0 a plain value, 1 a modulation, 2 a false size,
        // 3 another event space, 4 another type. The byte also supplies the odd figure: 7 is kind
        // 2 with a declared size of 7, 8 is kind 3 with space 8, and 9 is kind 4 with type 9 / 5 =
        // 1.
        const auto kind = r[3] % 5;
        const auto type = (uint16_t) (kind == 1 ? CLAP_EVENT_PARAM_MOD : kind == 4 ? r[3] / 5 : CLAP_EVENT_PARAM_VALUE);
        const auto eventSize = kind == 2 ? (uint32_t) (r[3] % sizeof (e)) : (uint32_t) sizeof (e);
        // The offset is little-endian and reaches 65535, far past the longest block.
        e.header = { eventSize, (uint32_t) (r[0] | (r[1] << 8)), (uint16_t) (kind == 3 ? r[3] : CLAP_CORE_EVENT_SPACE_ID), type, 0 };
        // Holds the full struct even when the header declares fewer bytes.
        std::vector<unsigned char> bytes (sizeof (e));
        std::memcpy (bytes.data(), &e, sizeof (e));
        events.list.push_back (std::move (bytes));
    }

    return used;
}

void process (const Instance& i, Events& events, uint32_t frames)
{
    juce::AudioBuffer<float> in (2, (int) frames + guard), out (2, (int) frames + guard);
    in.clear();
    out.clear();

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < (int) frames; ++s)
            in.setSample (c, s, 0.5f * std::sin ((float) s * 0.01f));

    // Marks the samples after the block in the output. 777 is exact as a float, so the check below
    // can compare for equality.
    for (int c = 0; c < 2; ++c)
        for (int s = (int) frames; s < (int) frames + guard; ++s)
            out.setSample (c, s, 777.0f);

    clap_audio_buffer_t inPort {}, outPort {};
    inPort.data32 = const_cast<float**> (in.getArrayOfWritePointers());
    inPort.channel_count = 2;
    outPort.data32 = const_cast<float**> (out.getArrayOfWritePointers());
    outPort.channel_count = 2;
    const clap_input_events_t list { &events, Events::size, Events::get };
    clap_process_t block {};
    block.frames_count = frames;
    block.audio_inputs = &inPort;
    block.audio_outputs = &outPort;
    block.audio_inputs_count = block.audio_outputs_count = 1;
    block.in_events = &list;

    require (i.plugin->process (i.plugin, &block) == CLAP_PROCESS_CONTINUE, "an active plug-in processes any block");

    for (int c = 0; c < 2; ++c)
    {
        for (int s = 0; s < (int) frames; ++s)
            require (std::isfinite (out.getSample (c, s)), "the output is finite");

        for (int s = (int) frames; s < (int) frames + guard; ++s)
            require (out.getSample (c, s) == 777.0f, "nothing is written past the block");
    }
}

// Asks for each id by index first, then for its value, as get_value takes an id and not an index.
// A NaN fails the check too.
void requireSane (const Instance& i)
{
    for (uint32_t k = 0; k < i.params->count (i.plugin); ++k)
    {
        clap_param_info_t info {};
        double v = 0;
        require (i.params->get_info (i.plugin, k, &info) && i.params->get_value (i.plugin, info.id, &v), "every parameter answers");
        require (std::isfinite (v) && v >= info.min_value && v <= info.max_value, "every parameter is finite and in its range");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // CLAP wants the entry initialised before its factory is asked for, which the Instance
    // constructor does.
    clap_entry.init ("");
    run = new Run();
    run->defaults = save (run->played);
    return 0;
}

// Starts from the defaults each time, so what an earlier input set does not decide the outcome and
// a finding can be replayed alone.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& r = *run;
    load (r.played, r.defaults.data(), r.defaults.size());

    // The block's length (longer than the 512 announced ones too), its events, then a state.
    const auto frames = size > 0 ? (uint32_t) ((data[0] * 8u) % 1025u) : 64u;
    Events events;
    // The 1 counts the length byte at data[0]. For 14 bytes with an event count of 1, readEvents
    // gets 13 and uses 12, so `used` is 13 and one byte is left as the state.
    const auto used = size > 0 ? 1 + readEvents (data + 1, size - 1, r.played, events) : 0;
    process (r.played, events, frames);
    requireSane (r.played);

    if (used < size)
        load (r.played, data + used, size - used);

    requireSane (r.played);
    // A second block without events, so the settings just loaded are run through the audio code as
    // well.
    Events none;
    process (r.played, none, frames);

    const auto saved = save (r.played);
    load (r.reloaded, saved.data(), saved.size());
    require (save (r.reloaded) == saved, "what the plug-in saves restores to the same settings");
    return 0;
}
