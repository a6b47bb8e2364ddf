/*
 * Sets out the binary contract between a host and this plug-in: plain C structs, constants and
 * tables of function pointers. A host starts at clap_plugin_entry, asks it by id for a
 * clap_plugin_factory, and has that make a clap_plugin; after that both sides find optional tables
 * through get_extension, again by id string. Outside the entry, callbacks take the plug-in, host,
 * factory, list or stream they act on as first argument, so one static table can serve many
 * instances. Field order and width belong to the ABI and can't be changed to suit a caller.
 */
#pragma once

// The part of the CLAP 1.2 plug-in ABI that MV Lumbra's CLAP entry uses, declared here from the
// ABI's published identifiers, layouts and signatures. Only what we call or answer is declared;
// a host may offer more, which we never look at. Layouts are pinned by the static_asserts at the
// end, so a wrong field order or type fails the build instead of a host.

#include <cstddef>
#include <cstdint>

extern "C"
{
//==============================================================================
// Versions, ids, strings

struct clap_version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};
typedef clap_version clap_version_t;

// The entry and the descriptor both carry this value, and a host reads it to tell whether it can
// talk to the plug-in. Raise it only together with the layouts below.
static constexpr clap_version_t lumbraClapVersion { 1, 2, 0 };

typedef uint32_t clap_id;
static constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// These lengths size arrays inside structs, so changing one shifts the fields behind the array. A
// name has room for 255 bytes and its closing zero.
static constexpr uint32_t CLAP_NAME_SIZE = 256;
static constexpr uint32_t CLAP_PATH_SIZE = 1024;

//==============================================================================
// Events

struct clap_event_header
{
    uint32_t size;
    uint32_t time;
    // A type number has meaning only within its space: 5 is a parameter value when space_id is 0
    // and may be something else otherwise. Check both before casting to a larger event.
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};
typedef clap_event_header clap_event_header_t;

static constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum
{
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

enum
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

struct clap_event_param_value
{
    // Stands first so that a pointer to the header is also a pointer to the full event, which
    // makes the cast after a type check valid.
    clap_event_header_t header;
    clap_id param_id;
    // Handed back from clap_param_info::cookie to spare a lookup. It may be null, so param_id has
    // to suffice.
    void* cookie;
    // In this field and the next three, -1 matches anything; a change to the parameter as a whole
    // has -1 in all four.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
};
typedef clap_event_param_value clap_event_param_value_t;

// Laid out like clap_event_param_value, but amount is added to the parameter's value and leaves
// that value itself alone. A later amount replaces the earlier one instead of adding to it.
struct clap_event_param_mod
{
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double amount;
};
typedef clap_event_param_mod clap_event_param_mod_t;

struct clap_event_param_gesture
{
    clap_event_header_t header;
    clap_id param_id;
};
typedef clap_event_param_gesture clap_event_param_gesture_t;

struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const clap_input_events* list);
    const clap_event_header_t* (*get) (const clap_input_events* list, uint32_t index);
};
typedef clap_input_events clap_input_events_t;

struct clap_output_events
{
    void* ctx;
    // Takes a copy, so the event may live on the caller's stack. False means it was not queued.
    bool (*try_push) (const clap_output_events* list, const clap_event_header_t* event);
};
typedef clap_output_events clap_output_events_t;

//==============================================================================
// Audio and processing

struct clap_audio_buffer
{
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit n says that channel n holds one value for the whole block: a mask of 2 marks channel 1
    // alone. The samples must be there all the same.
    uint64_t constant_mask;
};
typedef clap_audio_buffer clap_audio_buffer_t;

struct clap_event_transport;

struct clap_process
{
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport* transport;
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    // Counts ports, not channels; each port's buffer carries its own channel_count.
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};
typedef clap_process clap_process_t;

typedef int32_t clap_process_status;

enum
{
    // Zero is the failure here, unlike in many C interfaces, so returning 0 for success would
    // report an error.
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

//==============================================================================
// Host, plug-in, descriptor, entry, factory

struct clap_host
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Null for an extension the host lacks. The id alone tells which struct to cast the result to,
    // so the compiler can't catch a mismatch.
    const void* (*get_extension) (const clap_host* host, const char* extension_id);
    // The three requests only ask: the host acts later, with a deactivate and activate, with
    // processing, or with a call to on_main_thread. Code after a request can't count on it having
    // happened.
    void (*request_restart) (const clap_host* host);
    void (*request_process) (const clap_host* host);
    void (*request_callback) (const clap_host* host);
};
typedef clap_host clap_host_t;

struct clap_plugin_descriptor
{
    clap_version_t clap_version;
    // Hosts store this with a project and pass it to create_plugin, so a changed id leaves saved
    // projects unable to find the plug-in.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // Ends with a null pointer, as there is no count field; without it a host would read past the
    // array.
    const char* const* features;
};
typedef clap_plugin_descriptor clap_plugin_descriptor_t;

struct clap_plugin
{
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    // Runs once after creation, before the other calls except destroy. Host extensions may be
    // asked for from here on, not earlier.
    bool (*init) (const clap_plugin* plugin);
    void (*destroy) (const clap_plugin* plugin);
    // Fixes the rate and the range of block lengths until deactivate, so this is the place to
    // allocate for max_frames_count.
    bool (*activate) (const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const clap_plugin* plugin);
    // Called on the audio thread between activate and deactivate, as are stop_processing and
    // process, so none of them should block or allocate.
    bool (*start_processing) (const clap_plugin* plugin);
    void (*stop_processing) (const clap_plugin* plugin);
    void (*reset) (const clap_plugin* plugin);
    clap_process_status (*process) (const clap_plugin* plugin, const clap_process_t* process);
    const void* (*get_extension) (const clap_plugin* plugin, const char* id);
    void (*on_main_thread) (const clap_plugin* plugin);
};
typedef clap_plugin clap_plugin_t;

struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit)();
    const void* (*get_factory) (const char* factory_id);
};
typedef clap_plugin_entry clap_plugin_entry_t;

// Ids are compared by their text. The host has its own copy of the string, so comparing pointers
// would fail.
static constexpr const char* CLAP_PLUGIN_FACTORY_ID = "clap.plugin-factory";

struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const clap_plugin_factory* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin) (const clap_plugin_factory* factory, const clap_host_t* host, const char* plugin_id);
};
typedef clap_plugin_factory clap_plugin_factory_t;

//==============================================================================
// Extensions

static constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
static constexpr const char* CLAP_EXT_AUDIO_PORTS_CONFIG = "clap.audio-ports-config";
static constexpr const char* CLAP_EXT_PARAMS = "clap.params";
static constexpr const char* CLAP_EXT_STATE = "clap.state";
static constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
static constexpr const char* CLAP_EXT_TAIL = "clap.tail";
static constexpr const char* CLAP_EXT_RENDER = "clap.render";
static constexpr const char* CLAP_EXT_GUI = "clap.gui";
static constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
static constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";

static constexpr const char* CLAP_PORT_MONO = "mono";
static constexpr const char* CLAP_PORT_STEREO = "stereo";

enum
{
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

struct clap_audio_port_info
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // Id of the port on the other side that may share this port's buffer, or CLAP_INVALID_ID if
    // none may.
    clap_id in_place_pair;
};
typedef clap_audio_port_info clap_audio_port_info_t;

struct clap_plugin_audio_ports
{
    // Inputs and outputs are numbered separately, each from 0.
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
};
typedef clap_plugin_audio_ports clap_plugin_audio_ports_t;

struct clap_audio_ports_config
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
};
typedef clap_audio_ports_config clap_audio_ports_config_t;

struct clap_plugin_audio_ports_config
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    // Allowed only while the plug-in is deactivated, because it changes the port layout that
    // process relies on.
    bool (*select) (const clap_plugin_t* plugin, clap_id config_id);
};
typedef clap_plugin_audio_ports_config clap_plugin_audio_ports_config_t;

typedef uint32_t clap_param_info_flags;

enum
{
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};

struct clap_param_info
{
    // Must stay the same between releases, since automation and saved projects refer to it. The
    // index passed to get_info carries no such promise.
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    // Plain units, the same ones that parameter events and get_value use, not a position
    // normalised to 0..1.
    double min_value;
    double max_value;
    double default_value;
};
typedef clap_param_info clap_param_info_t;

struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    // The capacity counts the closing zero, so 16 leaves 15 bytes for text.
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                           uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Carries parameter events while no process call does. The host doesn't run it at the same
    // time as process, so the two may share event-handling state.
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};
typedef clap_plugin_params clap_plugin_params_t;

typedef uint32_t clap_param_rescan_flags;
typedef uint32_t clap_param_clear_flags;

enum
{
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    // Covers changes to the parameter list itself, and may be sent only while the plug-in is
    // deactivated.
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};

struct clap_host_params
{
    void (*rescan) (const clap_host_t* host, clap_param_rescan_flags flags);
    void (*clear) (const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void (*request_flush) (const clap_host_t* host);
};
typedef clap_host_params clap_host_params_t;

struct clap_istream
{
    void* ctx;
    // May return fewer bytes than asked, 0 at the end and a negative number on error, so callers
    // loop: 600 out of 1000 means asking again for 400.
    int64_t (*read) (const clap_istream* stream, void* buffer, uint64_t size);
};
typedef clap_istream clap_istream_t;

struct clap_ostream
{
    void* ctx;
    int64_t (*write) (const clap_ostream* stream, const void* buffer, uint64_t size);
};
typedef clap_ostream clap_ostream_t;

struct clap_plugin_state
{
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
};
typedef clap_plugin_state clap_plugin_state_t;

struct clap_host_state
{
    void (*mark_dirty) (const clap_host_t* host);
};
typedef clap_host_state clap_host_state_t;

struct clap_plugin_latency
{
    uint32_t (*get) (const clap_plugin_t* plugin);
};
typedef clap_plugin_latency clap_plugin_latency_t;

struct clap_host_latency
{
    void (*changed) (const clap_host_t* host);
};
typedef clap_host_latency clap_host_latency_t;

struct clap_plugin_tail
{
    // In samples; a value of INT32_MAX or more means a tail without end.
    uint32_t (*get) (const clap_plugin_t* plugin);
};
typedef clap_plugin_tail clap_plugin_tail_t;

typedef int32_t clap_plugin_render_mode;

enum
{
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

struct clap_plugin_render
{
    bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    bool (*set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};
typedef clap_plugin_render clap_plugin_render_t;

static constexpr const char* CLAP_WINDOW_API_X11 = "x11";

typedef unsigned long clap_xwnd;

struct clap_window
{
    // Says which union member holds the handle, so it has to be checked before the union is read.
    const char* api;
    union
    {
        void* cocoa;
        clap_xwnd x11;
        void* win32;
        void* ptr;
    };
};
typedef clap_window clap_window_t;

struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};
typedef clap_gui_resize_hints clap_gui_resize_hints_t;

struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Works out a size the window could take; set_size is what applies one.
    bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
};
typedef clap_plugin_gui clap_plugin_gui_t;

struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host_t* host);
    // True means the host accepted the request, not that the frame already has the new size.
    bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    void (*closed) (const clap_host_t* host, bool was_destroyed);
};
typedef clap_host_gui clap_host_gui_t;

struct clap_plugin_timer_support
{
    void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
};
typedef clap_plugin_timer_support clap_plugin_timer_support_t;

struct clap_host_timer_support
{
    bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
};
typedef clap_host_timer_support clap_host_timer_support_t;

typedef uint32_t clap_posix_fd_flags_t;

enum
{
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};

struct clap_plugin_posix_fd_support
{
    void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
};
typedef clap_plugin_posix_fd_support clap_plugin_posix_fd_support_t;

struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
};
typedef clap_host_posix_fd_support clap_host_posix_fd_support_t;
} // extern "C"

// The 64-bit Linux layouts hosts build against.
static_assert (sizeof (void*) != 8 || sizeof (clap_plugin_descriptor_t) == 88);
// Twelve pointers of 8 bytes. On targets with other pointer sizes the first half of the test is
// true and the check drops out.
static_assert (sizeof (void*) != 8 || sizeof (clap_plugin_t) == 96);
static_assert (sizeof (void*) != 8 || sizeof (clap_host_t) == 88);
static_assert (sizeof (void*) != 8 || sizeof (clap_process_t) == 64);
static_assert (sizeof (void*) != 8 || sizeof (clap_audio_buffer_t) == 32);
static_assert (sizeof (clap_event_header_t) == 16);
static_assert (sizeof (void*) != 8 || sizeof (clap_event_param_value_t) == 56);
// Pins the offset too, since some fields could trade places with the total still 56. Here key ends
// at byte 42 and alignment moves value to 48.
static_assert (sizeof (void*) != 8 || offsetof (clap_event_param_value_t, value) == 48);
// 4 + 4 + 8 + 256 + 1024 + 3 * 8 = 1320, with no padding.
static_assert (sizeof (void*) != 8 || sizeof (clap_param_info_t) == 1320);
static_assert (sizeof (void*) != 8 || sizeof (clap_audio_port_info_t) == 288);
static_assert (sizeof (void*) != 8 || sizeof (clap_audio_ports_config_t) == 304);
static_assert (sizeof (void*) != 8 || sizeof (clap_window_t) == 16);
static_assert (sizeof (clap_gui_resize_hints_t) == 12);
