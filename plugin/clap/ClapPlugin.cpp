#include "ClapPlugin.h"

#include "ClapState.h"
#include "JuceRuntime.h"

#include <cstring>

namespace quillomatic::clap
{
namespace
{
// The host tells when the track changes; the plug-in shows nothing of it.
const clap_plugin_track_info trackInfoExtension = {[](const clap_plugin_t*) {}};
} // namespace

ClapPlugin::ClapPlugin(const clap_plugin_descriptor_t& descriptor, const clap_host_t& hostIn,
                       std::unique_ptr<QuillomaticProcessor> processorIn)
    : host(hostIn)
    , processor(std::move(processorIn))
    , parameters(*processor, host)
    , audio(*processor, host, parameters)
    , editor(*processor, host, parameters)
    , eventLoop(host, [this] { mainThreadWork(); })
{
    plugin = {};
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    // Init and destroy take JUCE's message thread whatever the host's thread-check says: the
    // instance's JUCE objects are made and unmade there.
    plugin.init = [](const clap_plugin_t* p)
    {
        const MainThreadEntry entry(from(p).host, MainThreadEntry::Claim::always);
        return from(p).init();
    };
    plugin.destroy = [](const clap_plugin_t* p)
    {
        const MainThreadEntry entry(from(p).host, MainThreadEntry::Claim::always);
        from(p).destroy();
    };
    // The processor's preparation tells JUCE's listeners of a new latency.
    plugin.activate = [](const clap_plugin_t* p, double sampleRate, uint32_t minFrames, uint32_t maxFrames)
    {
        const MainThreadEntry entry(from(p).host);
        return from(p).audio.activate(sampleRate, minFrames, maxFrames);
    };
    plugin.deactivate = [](const clap_plugin_t* p) { from(p).audio.deactivate(); };
    plugin.start_processing = [](const clap_plugin_t* p) { return from(p).audio.isActive(); };
    plugin.stop_processing = [](const clap_plugin_t*) {};
    plugin.reset = [](const clap_plugin_t* p) { from(p).audio.reset(); };
    plugin.process = [](const clap_plugin_t* p, const clap_process_t* process)
    { return process != nullptr ? from(p).audio.process(*process) : CLAP_PROCESS_ERROR; };
    plugin.get_extension = [](const clap_plugin_t* p, const char* id) { return from(p).getExtension(id); };
    // Asked for by the audio thread after it applied values from the host; the event loop's
    // ticks do the same for hosts that never call back.
    plugin.on_main_thread = [](const clap_plugin_t* p)
    {
        const MainThreadEntry entry(from(p).host);
        if (MainThreadEntry::onMessageThread())
            from(p).mainThreadWork();
    };

    juceRuntime::instanceCreated();
}

ClapPlugin::~ClapPlugin() = default;

ClapPlugin& ClapPlugin::from(const clap_plugin_t* plugin)
{
    return *static_cast<ClapPlugin*>(plugin->plugin_data);
}

bool ClapPlugin::init()
{
    if (initialised)
        return true;
    residence.emplace();
    host.findExtensions();
    eventLoop.start();
    initialised = true;
    return true;
}

void ClapPlugin::destroy()
{
    {
        // Nothing more goes to a host that is letting the instance go: not even the end of a
        // gesture, which no flush would deliver.
        const ClapParameters::QuietScope quiet;
        editor.destroy();
    }
    audio.deactivate();
    eventLoop.stop();
    delete this;
    // Only now may the last instance take JUCE with it.
    juceRuntime::instanceDestroyed();
}

void ClapPlugin::mainThreadWork()
{
    parameters.announceHostChanges();
    parameters.flushIfEventsWait();
}

const void* ClapPlugin::getExtension(const char* id) const
{
    if (id == nullptr)
        return nullptr;

    const struct
    {
        const char* id;
        const void* extension;
    } extensions[] = {
        {CLAP_EXT_PARAMS, &ClapParameters::extension},
        {CLAP_EXT_STATE, &stateExtension},
        {CLAP_EXT_AUDIO_PORTS, &ClapAudio::audioPortsExtension},
        {CLAP_EXT_NOTE_PORTS, &ClapAudio::notePortsExtension},
        {CLAP_EXT_NOTE_NAME, &ClapAudio::noteNameExtension},
        {CLAP_EXT_LATENCY, &ClapAudio::latencyExtension},
        {CLAP_EXT_TAIL, &ClapAudio::tailExtension},
        {CLAP_EXT_RENDER, &ClapAudio::renderExtension},
        {CLAP_EXT_TRACK_INFO, &trackInfoExtension},
        {CLAP_EXT_TRACK_INFO_COMPAT, &trackInfoExtension},
        {CLAP_EXT_TIMER_SUPPORT, &HostEventLoop::timerExtension},
#if JUCE_LINUX
        // The host calls it for the descriptors that the plug-in asks it to watch.
        {CLAP_EXT_POSIX_FD_SUPPORT, &HostEventLoop::posixFdExtension},
#endif
        {CLAP_EXT_GUI, processor->hasEditor() ? &ClapEditor::extension : nullptr},
    };
    for (const auto& extension : extensions)
        if (std::strcmp(id, extension.id) == 0)
            return extension.extension;
    return nullptr;
}
} // namespace quillomatic::clap
