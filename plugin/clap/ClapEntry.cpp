/*
 * Exports the CLAP entry point and a factory with one descriptor, and ties the lifetime of JUCE's
 * GUI runtime to two counts kept under one mutex: the entry's inits not yet matched by a deinit,
 * and the live plug-in instances. JUCE starts when the first init arrives with no instance alive.
 * It shuts down once both counts are zero, whether the last deinit or the last instance destroyed
 * brings them there.
 */
#include "ClapPlugin.h"
#include "JuceRuntime.h"
#include "MainThreadEntry.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace quillomatic::clap
{
namespace
{
// Headers of CLAP 1.1 describe this ABI; the module keeps the rules of 1.2.7, which it declares.
constexpr clap_version_t declaredVersion{1, 2, 7};

// The list ends with a null pointer, which is how CLAP finds its end.
const char* features[] = {"audio-effect", "spectral", "creative", nullptr};

const clap_plugin_descriptor_t descriptor = {
    declaredVersion,
    QUILLOMATIC_CLAP_ID,
    QUILLOMATIC_PLUGIN_NAME,
    QUILLOMATIC_VENDOR,
    "", // url
    "", // manual_url
    "", // support_url
    QUILLOMATIC_VERSION,
    QUILLOMATIC_PLUGIN_NAME, // description
    features,
};

std::mutex runtimeMutex;
// Inits minus deinits; it never goes below zero because release ignores a deinit without an init.
int entryInits = 0;
int instances = 0;

// Under runtimeMutex.
void shutDownJuceIfUnused()
{
    if (entryInits > 0 || instances > 0)
        return;
    // Whichever thread unloads the module tears JUCE down; no instance is left to mind.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    juce::shutdownJuce_GUI();
}

const clap_plugin_t* createPlugin(const clap_plugin_factory*, const clap_host_t* host, const char* pluginId)
{
    // Any id but this module's own gets a printed warning and no plug-in.
    if (pluginId == nullptr || std::strcmp(pluginId, descriptor.id) != 0)
    {
        std::printf("Quillomatic: warning: no plug-in with the id \"%s\" here; this module offers \"%s\"\n",
                    pluginId != nullptr ? pluginId : "(null)", descriptor.id);
        std::fflush(stdout);
        return nullptr;
    }
    // A call before init, or after the last deinit, is refused because JUCE may not be running
    // then.
    if (host == nullptr || !clap_version_is_compatible(host->clap_version) || !juceRuntime::isAcquired())
        return nullptr;

    // The processor's JUCE objects join JUCE's timers and listener lists.
    const MainThreadEntry entry;
    try
    {
        // If createPluginFilter returns some other processor type, the cast yields null and the
        // unique_ptr deletes the object.
        std::unique_ptr<QuillomaticProcessor> processor(
            dynamic_cast<QuillomaticProcessor*>(createPluginFilter()));
        if (processor == nullptr)
            return nullptr;
        return (new ClapPlugin(descriptor, *host, std::move(processor)))->clapPlugin();
    }
    catch (const std::bad_alloc&)
    {
        // Only allocation failure is caught; any other exception still propagates to the host.
        return nullptr;
    }
}

const clap_plugin_factory pluginFactory = {
    [](const clap_plugin_factory*) { return uint32_t{1}; },
    [](const clap_plugin_factory*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    createPlugin,
};
} // namespace

namespace juceRuntime
{
bool acquire()
{
    const MainThreadEntry entry;
    const std::scoped_lock lock(runtimeMutex);
    // Post-increment, so JUCE starts only when the count goes from 0 to 1 with no instance alive.
    // Example: deinit leaves one instance, then init again gives entryInits 1 and instances 1, so
    // the running JUCE is not initialised twice.
    if (entryInits++ == 0 && instances == 0)
        juce::initialiseJuce_GUI();
    return true;
}

void release()
{
    const MainThreadEntry entry;
    const std::scoped_lock lock(runtimeMutex);
    if (entryInits == 0)
        return; // a deinit without an init
    --entryInits;
    shutDownJuceIfUnused();
}

bool isAcquired()
{
    const std::scoped_lock lock(runtimeMutex);
    return entryInits > 0;
}

void instanceCreated()
{
    const std::scoped_lock lock(runtimeMutex);
    ++instances;
}

void instanceDestroyed()
{
    const std::scoped_lock lock(runtimeMutex);
    --instances;
    shutDownJuceIfUnused();
}
} // namespace juceRuntime
} // namespace quillomatic::clap

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry = {
    quillomatic::clap::declaredVersion,
    [](const char*) { return quillomatic::clap::juceRuntime::acquire(); },
    [] { quillomatic::clap::juceRuntime::release(); },
    [](const char* factoryId) -> const void*
    {
        // Only the plug-in factory id is served; null or any other id gets null.
        return factoryId != nullptr && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0
                   ? &quillomatic::clap::pluginFactory
                   : nullptr;
    },
};
