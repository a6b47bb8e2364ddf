// The one symbol a CLAP host looks for: the entry, its plug-in factory and MV Lumbra's descriptor.

#include "formats/clap/ClapPlugin.h"

#include <cstring>
#include <memory>

namespace
{
const char* const features[] { "audio-effect", "stereo", "mono", "compressor", nullptr };

const clap_plugin_descriptor_t descriptor {
    lumbraClapVersion,
    "com.morvaneaudio.lumbra",
    "MV Lumbra",
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    JucePlugin_ManufacturerWebsite,
    JucePlugin_VersionString,
    "Bass compressor and harmonic enhancer below an adjustable crossover",
    features,
};

uint32_t pluginCount (const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

/** The framework, set up between the host's init and deinit, on its main thread, which so becomes
    the framework's message thread. Never torn down by a static destructor: at the process's exit
    the framework's own statics may be gone already, so a host that skips deinit leaves it be. */
juce::ScopedJuceInitialiser_GUI* framework = nullptr;

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
{
    if (framework == nullptr || host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0)
        return nullptr;

    return (new lumbra::clap::Plugin (host, &descriptor))->clapPlugin();
}

const clap_plugin_factory_t factory { pluginCount, pluginDescriptor, createPlugin };

bool entryInit (const char*)
{
    if (framework == nullptr)
        framework = new juce::ScopedJuceInitialiser_GUI();

    return true;
}

void entryDeinit()
{
    // A host that leaves instances behind keeps the framework they run on.
    if (lumbra::clap::Plugin::liveInstances() == 0)
    {
        delete framework;
        framework = nullptr;
    }
}

const void* entryFactory (const char* factoryId)
{
    return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry_t clap_entry { lumbraClapVersion, entryInit, entryDeinit, entryFactory };
