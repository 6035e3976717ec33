#pragma once

#include "ClapExtensions.h"

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

namespace quillomatic::clap
{
// What the wrapper uses of its host: the extensions that the host offers, looked up when
// the plug-in initialises (null where the host offers none), and the thread rules.
class HostServices
{
public:
    explicit HostServices(const clap_host_t& hostIn);

    // On the main thread, in the plug-in's init: a host may answer get_extension only then.
    void findExtensions();

    // The host's own answer where it offers thread-check; otherwise whatever the caller
    // assumes, since the host's thread rules are the only other source.
    bool isMainThread(bool assumed = true) const;
    // Inside process, or inside a flush on the audio thread, or where the host says so.
    bool isAudioThread() const;

    // Writes to the host's log, if it has one. Never from the audio thread.
    void log(clap_log_severity severity, const char* message) const;

    // Asks for on_main_thread. Safe from any thread.
    void requestCallback() const;

    const clap_host_t& host;
    const clap_host_params* params = nullptr;
    const clap_host_latency* latency = nullptr;
    const clap_host_gui* gui = nullptr;
    const clap_host_log* hostLog = nullptr;
    const clap_host_thread_check* threadCheck = nullptr;
    const clap_host_timer_support* timerSupport = nullptr;
    const clap_host_posix_fd_support* posixFdSupport = nullptr;

    // Marks the calling thread as the audio thread while it lives: process, and a flush
    // while active, run inside one.
    class AudioThreadScope
    {
    public:
        AudioThreadScope();
        ~AudioThreadScope();
        AudioThreadScope(const AudioThreadScope&) = delete;
        AudioThreadScope& operator=(const AudioThreadScope&) = delete;

    private:
        bool wasInside;
    };
};
} // namespace quillomatic::clap
