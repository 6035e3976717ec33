#pragma once

#include "ClapAudio.h"
#include "ClapEditor.h"
#include "ClapParameters.h"
#include "HostEventLoop.h"
#include "HostServices.h"
#include "MainThreadEntry.h"
#include "QuillomaticProcessor.h"

#include <clap/plugin.h>

#include <memory>
#include <optional>

namespace quillomatic::clap
{
// One plug-in instance: the processor and what presents it to the host, each part in a
// class of its own (parameters and events, ports and processing, the editor, the host's
// timer and descriptors; the state extension works on this object directly).
class ClapPlugin
{
public:
    ClapPlugin(const clap_plugin_descriptor_t& descriptor, const clap_host_t& host,
               std::unique_ptr<QuillomaticProcessor> processor);
    ~ClapPlugin();

    const clap_plugin_t* clapPlugin() const { return &plugin; }
    static ClapPlugin& from(const clap_plugin_t* plugin);

    HostServices host;
    std::unique_ptr<QuillomaticProcessor> processor;
    ClapParameters parameters;
    ClapAudio audio;
    ClapEditor editor;
    HostEventLoop eventLoop;

private:
    bool init();
    void destroy();
    // Main thread: what the audio thread left for it.
    void mainThreadWork();
    const void* getExtension(const char* id) const;

    clap_plugin_t plugin;
    bool initialised = false;
    std::optional<MainThreadEntry::Residence> residence; // from init on
};
} // namespace quillomatic::clap
