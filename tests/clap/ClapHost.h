#pragma once

// A small CLAP host for the tests: it loads a module with dlopen, offers the host
// extensions that a DAW offers (each can be left out), keeps the main thread and an audio
// thread apart, and writes down what the plug-in asked of it and from which thread.

#include "ClapExtensions.h"
#include "clap/ClapTestSupport.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clapTest
{
// A module loaded and initialised; deinitialised and unloaded with the object. Like many
// hosts, the tests keep a module's code mapped after its last dlclose, unless
// QUILLOMATIC_CLAP_UNLOAD is set: the engine's FFTW plans are made for the life of the
// process, and a leak checker sees them lost once the code that holds them is gone.
class LoadedModule
{
public:
    static bool unloadsForReal();

    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Ends the module's use before the object goes: deinit, then dlclose.
    void unload();

    bool ok() const { return factory != nullptr; }

    std::string error;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;

private:
    void* handle = nullptr;
    bool initialised = false;
};

struct HostOffers
{
    bool threadCheck = true, timerSupport = true, posixFdSupport = true, latency = true, params = true,
         gui = true, log = true;

    static HostOffers nothing() { return {false, false, false, false, false, false, false}; }
};

// Runs work on the host's audio thread, one job at a time, and waits for it.
class AudioThread
{
public:
    AudioThread();
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    void run(const std::function<void()>& job);
    // Runs `meanwhile` on the calling thread while the job runs, then waits for the job.
    void runAlongside(const std::function<void()>& job, const std::function<void()>& meanwhile);
    std::thread::id id() const { return thread.get_id(); }

private:
    std::mutex mutex;
    std::condition_variable wake;
    const std::function<void()>* pending = nullptr;
    bool quit = false;
    std::thread thread;
};

class TestHost
{
public:
    explicit TestHost(HostOffers offersIn = {});
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host_t* get() const { return &host; }
    AudioThread audio;

    // What the plug-in asked for.
    std::atomic<int> latencyChanges{0}, flushRequests{0}, callbackRequests{0}, restartRequests{0};
    std::vector<uint32_t> rescans;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::map<clap_id, uint32_t> timers; // id, period in ms
    std::map<int, clap_posix_fd_flags_t> fds;
    std::vector<std::string> logLines() const;
    // Calls made on a thread where the CLAP rules forbid them.
    std::vector<std::string> violations() const;

    // How the host answers request_resize (it resizes its window there); yes by default.
    std::function<bool(uint32_t, uint32_t)> onResizeRequest;

    // Whether its main loop calls on_main_thread after request_callback: some hosts never do.
    bool answersCallbacks = true;
    // Whether its main loop ticks the plug-in's timers and watches its descriptors; when not,
    // it only answers callbacks.
    bool runsTimersAndDescriptors = true;

    // Set by the instance around activate: latency.changed belongs inside, for a plug-in
    // that declares CLAP 1.2 or later.
    bool insideActivate = false;
    bool pluginKeepsRulesOf12 = true;

private:
    friend class Instance;

    static TestHost& from(const clap_host_t* h) { return *static_cast<TestHost*>(h->host_data); }
    const void* extension(const char* id) const;
    bool onMainThread() const { return std::this_thread::get_id() == mainThread; }
    bool onAudioThread() const { return std::this_thread::get_id() == audio.id(); }
    void require(bool rule, const std::string& call);
    void log(const std::string& line);

    HostOffers offers;
    clap_host_t host{};
    std::thread::id mainThread;
    clap_id nextTimerId = 1;
    mutable std::mutex recordMutex;
    std::vector<std::string> ruleViolations, logs;
};

// A plug-in created by a host, initialised, and destroyed with the object.
class Instance
{
public:
    Instance(LoadedModule& module, TestHost& hostIn, const char* pluginId = nullptr);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return plugin != nullptr && initialised; }

    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    // On the audio thread, between start and stop of processing.
    clap_process_status process(const clap_process_t& process);
    void flushOnAudioThread(const clap_input_events_t* in, const clap_output_events_t* out);

    // The host's main loop for a while: the plug-in's timers, the descriptors it asked the
    // host to watch, and its callback requests.
    void pump(int milliseconds);

    clap_id parameter(const std::string& name) const;
    double value(clap_id id) const;

    TestHost& host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_audio_ports* audioPorts = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_gui* gui = nullptr;
    const clap_plugin_timer_support* timerSupport = nullptr;
    const clap_plugin_posix_fd_support* posixFdSupport = nullptr;

private:
    bool initialised = false;
    bool active = false;
};
} // namespace clapTest
