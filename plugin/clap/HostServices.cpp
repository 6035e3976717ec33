/*
 * Looks up the host's extensions once, and answers the wrapper's thread questions, logs and
 * callback requests through them. The audio-thread test combines the host's thread-check with a
 * per-thread flag that AudioThreadScope raises and restores, so the flag holds even for hosts
 * without thread-check.
 */
#include "HostServices.h"

namespace quillomatic::clap
{
namespace
{
// One flag per thread, set only through AudioThreadScope.
thread_local bool insideAudioCallback = false;

template <typename Extension>
const Extension* extensionOf(const clap_host_t& host, const char* id)
{
    // Null both when the host has no get_extension and when it offers nothing for that id.
    return host.get_extension != nullptr ? static_cast<const Extension*>(host.get_extension(&host, id))
                                         : nullptr;
}
} // namespace

HostServices::HostServices(const clap_host_t& hostIn)
    : host(hostIn)
{
}

void HostServices::findExtensions()
{
    params = extensionOf<clap_host_params>(host, CLAP_EXT_PARAMS);
    latency = extensionOf<clap_host_latency>(host, CLAP_EXT_LATENCY);
    gui = extensionOf<clap_host_gui>(host, CLAP_EXT_GUI);
    hostLog = extensionOf<clap_host_log>(host, CLAP_EXT_LOG);
    threadCheck = extensionOf<clap_host_thread_check>(host, CLAP_EXT_THREAD_CHECK);
    timerSupport = extensionOf<clap_host_timer_support>(host, CLAP_EXT_TIMER_SUPPORT);
    posixFdSupport = extensionOf<clap_host_posix_fd_support>(host, CLAP_EXT_POSIX_FD_SUPPORT);
}

bool HostServices::isMainThread(bool assumed) const
{
    if (threadCheck != nullptr && threadCheck->is_main_thread != nullptr)
        return threadCheck->is_main_thread(&host);
    return assumed;
}

bool HostServices::isAudioThread() const
{
    // The scope's flag comes first; without it, a host lacking thread-check makes this false.
    if (insideAudioCallback)
        return true;
    return threadCheck != nullptr && threadCheck->is_audio_thread != nullptr &&
           threadCheck->is_audio_thread(&host);
}

void HostServices::log(clap_log_severity severity, const char* message) const
{
    // Logging is skipped on the audio thread, so the host's logger is never called from there.
    if (hostLog != nullptr && hostLog->log != nullptr && !isAudioThread())
        hostLog->log(&host, severity, message);
}

void HostServices::requestCallback() const
{
    if (host.request_callback != nullptr)
        host.request_callback(&host);
}

HostServices::AudioThreadScope::AudioThreadScope()
    : wasInside(insideAudioCallback)
{
    insideAudioCallback = true;
}

HostServices::AudioThreadScope::~AudioThreadScope()
{
    // Restores the previous value rather than clearing it, so a nested scope leaves an outer one
    // still marked.
    insideAudioCallback = wasInside;
}
} // namespace quillomatic::clap
