#pragma once

// A small CLAP host of our own: loads the built MV Lumbra.clap by its file with dlopen, as a DAW
// would, creates instances through its factory, and drives them block by block with events. It
// answers the plug-in's requests by counting them, so tests can see what the plug-in asked for.

#include "formats/clap/ClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace clap_test
{
/** The built plug-in file, opened once per process and kept open. */
struct Library
{
    static const Library& get();

    /** Ends the entry as a host does before it lets a plug-in go: called by the test programs'
        main once every test has run, while everything is still alive; nothing if no test loaded it. */
    static void release();

    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
    std::string error;
};

/** An event list the host hands to process or flush. */
struct EventList
{
    void value (uint32_t time, clap_id id, double value);
    void mod (uint32_t time, clap_id id, double amount);
    /** Any event as given, for events a wrong host might send. */
    void raw (const void* event, size_t size);

    clap_input_events_t input();
    std::vector<std::vector<unsigned char>> events;
};

/** What the plug-in sent to the host: parameter values and gestures, in order. */
struct Sent
{
    uint16_t type;
    clap_id id;
    double value;
};

/** One plug-in instance in our host. */
class Instance
{
public:
    explicit Instance (bool offerTimers = false);
    ~Instance();

    bool valid() const noexcept { return plugin != nullptr; }
    const clap_plugin_t* plugin = nullptr;

    template <typename Ext>
    const Ext* ext (const char* id) const
    {
        return plugin != nullptr ? static_cast<const Ext*> (plugin->get_extension (plugin, id)) : nullptr;
    }

    const clap_plugin_params_t* params() const { return ext<clap_plugin_params_t> (CLAP_EXT_PARAMS); }
    const clap_plugin_state_t* state() const { return ext<clap_plugin_state_t> (CLAP_EXT_STATE); }
    const clap_plugin_latency_t* latency() const { return ext<clap_plugin_latency_t> (CLAP_EXT_LATENCY); }

    bool activate (double rate, uint32_t maxFrames = 512);
    void deactivate();

    /** The id of a parameter found by its name, or CLAP_INVALID_ID. */
    clap_id idOf (const char* name) const;
    double value (clap_id) const;

    /** Sets a value through params.flush, as a host does while no audio runs. */
    void flushValue (clap_id, double value);

    /** Runs the audio in place through process in blocks of blockSize, the events (times relative to
        the block they fall in) handed to the block they belong to. Returns each block's status. */
    std::vector<clap_process_status> run (juce::AudioBuffer<float>& audio, uint32_t blockSize,
                                          const std::vector<std::pair<uint32_t, EventList>>& eventsByBlock = {});

    /** One process call on the buffer's first n samples, with separate input and output. */
    clap_process_status processOnce (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, uint32_t frames,
                                     EventList* events = nullptr);

    std::vector<unsigned char> save() const;
    bool load (const std::vector<unsigned char>& bytes) const;

    // What the plug-in asked of us.
    int restartRequests = 0, callbackRequests = 0, latencyChanges = 0, rescans = 0, flushRequests = 0;
    std::vector<Sent> sent;
    std::vector<int> timers;

    clap_host_t host {};

private:
    bool offerTimers;
    bool activated = false;
};

/** The expected CLAP id of a parameter ID: FNV-1a of its bytes, kept below 2^31. */
clap_id expectedId (const char* parameterId);
} // namespace clap_test
