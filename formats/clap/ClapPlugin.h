#pragma once

#include "formats/clap/ClapAbi.h"
#include "formats/clap/ClapGui.h"
#include "formats/clap/ClapModulation.h"
#include "formats/clap/ClapParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class LumbraProcessor;

namespace lumbra::clap
{
/** One instance of MV Lumbra as a CLAP plug-in: the host's calls mapped onto the processor's
    public interface (processBlock, parameters, state, latency, editor).

    A host that calls out of turn (audio before activation, a second activation, events past the
    block's end or for parameters that are not ours, states that are empty or not ours) gets a
    refusal or is ignored, and the processor is never handed more than it was prepared for. */
class Plugin final : private juce::AudioProcessorParameter::Listener
{
public:
    Plugin (const clap_host_t*, const clap_plugin_descriptor_t*);
    ~Plugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

    /** The instance behind a plug-in pointer the host hands back, or null for one that is not ours. */
    static Plugin* from (const clap_plugin_t*) noexcept;

    /** How many instances exist now, on any host thread's count. */
    static int liveInstances() noexcept;

    /** The processor this instance wraps. */
    juce::AudioProcessor& audioProcessor() const noexcept;

private:
    // The plug-in's calls
    bool init();
    bool activate (double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    void reset();
    clap_process_status process (const clap_process_t*);
    const void* extension (const char* id) const;
    void onMainThread();

    // Parameters
    void flush (const clap_input_events_t*, const clap_output_events_t*);
    void applyEvent (const clap_event_header_t&) noexcept;
    void sendQueuedEvents (const clap_output_events_t*) noexcept;
    void syncParameters();
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool starting) override;
    void queueForHost (uint16_t type, int index, double value);

    // Audio
    void runAudio (float* const* channels, int numChannels, uint32_t start, uint32_t length) noexcept;
    void checkLatency() noexcept;

    // State
    bool save (const clap_ostream_t*);
    bool load (const clap_istream_t*);

    // Audio ports and their configurations
    uint32_t portCount (bool isInput) const noexcept;
    bool portInfo (uint32_t index, bool isInput, clap_audio_port_info_t*) const;
    uint32_t configCount() const noexcept { return 2; }
    bool configInfo (uint32_t index, clap_audio_ports_config_t*) const;
    bool selectConfig (clap_id);

    uint32_t latency() const noexcept;
    uint32_t tail() const noexcept;

    template <typename Ext>
    const Ext* hostExtension (const char* id) const;

    /** The host's window support, asked for when first needed. */
    const Gui::Host& windowHost();

    friend struct Calls;

    /** Marks a live instance of ours. */
    uint64_t tag = 0;

    const clap_host_t* host;
    clap_plugin_t plugin;

    std::unique_ptr<LumbraProcessor> processor;
    Params params;
    Modulation modulation;
    std::unique_ptr<Gui> gui;

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_state_t* hostState = nullptr;
    Gui::Host guiHost;

    bool initialised = false;
    std::atomic<bool> active { false };
    double sampleRate = 0.0;
    uint32_t maxFrames = 0;
    int channels = 2;
    juce::MidiBuffer noMidi;

    /** The latency the host was last told, and whether a restart has been asked for to tell it another. */
    std::atomic<int> reportedLatency { 0 };
    std::atomic<bool> restartWanted { false };

    /** What the window did, waiting for the host: written on the main thread, read by whichever of
        process and flush runs next (never both at once). */
    struct Outgoing
    {
        uint16_t type;
        clap_id id;
        double value;
    };

    static constexpr int queueSize = 512;
    juce::AbstractFifo outgoingFifo { queueSize };
    std::array<Outgoing, queueSize> outgoing {};

    /** Parameters the host changed on the audio thread, where only the parameter's own value is set:
        the parameter tree, the window's controls and so the saved state catch up on the main thread. */
    std::unique_ptr<std::atomic<bool>[]> windowStale;

    /** True while the processor's own parameter notifications are not the user's edits. */
    bool quietNotifications = false;

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
} // namespace lumbra::clap
