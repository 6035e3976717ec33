/*
 * Loads a CLAP plug-in library, hosts one plug-in from it and records how the plug-in uses the
 * host, so tests can check threading and call-order rules. LoadedModule opens the library and
 * fetches its plug-in factory. TestHost exposes the host structure and only the extensions a test
 * offers, and records every rule broken by the thread or moment a callback arrives on. Instance
 * creates and drives the plug-in, sending start, stop, process and flush calls through
 * AudioThread, which runs one job at a time on its own thread while the caller blocks.
 * Instance::pump plays the host main loop, firing timers, requested main-thread callbacks and
 * ready file descriptors.
 */
#include "clap/ClapHost.h"

#include <dlfcn.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace clapTest
{
bool LoadedModule::unloadsForReal()
{
    // Only whether the variable is set matters, not its value; an empty value still counts as set.
    return std::getenv("QUILLOMATIC_CLAP_UNLOAD") != nullptr;
}

LoadedModule::LoadedModule(const std::string& path)
{
    // Without the variable, RTLD_NODELETE keeps the library mapped after dlclose, so its code and
    // static state survive across loads; with it, dlclose can really unmap the library.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (unloadsForReal() ? 0 : RTLD_NODELETE));
    if (handle == nullptr)
    {
        // The dlerror text is taken at once, because the next dl call may replace it.
        error = dlerror();
        return;
    }
    entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    if (entry == nullptr)
    {
        error = "no clap_entry";
        return;
    }
    // The version check runs first, so init is never called on an entry whose version the headers
    // reject; a failed init leaves initialised false, so deinit is not called later.
    if (!clap_version_is_compatible(entry->clap_version) || !entry->init(path.c_str()))
    {
        error = "clap_entry.init failed";
        return;
    }
    // Set before the factory lookup, so a module with no factory is still deinitialised by unload.
    initialised = true;
    factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        error = "no plug-in factory";
}

LoadedModule::~LoadedModule()
{
    unload();
}

// Each step clears its own field, so a second call, such as the destructor after an explicit
// unload, does nothing; deinit runs before dlclose because the entry lives inside the library.
void LoadedModule::unload()
{
    if (initialised)
        entry->deinit();
    initialised = false;
    factory = nullptr;
    if (handle != nullptr)
        dlclose(handle);
    handle = nullptr;
}

// The worker waits for a job pointer or for quit, runs the job outside the lock so the caller's
// meanwhile work can take the mutex, then clears pending and wakes the caller.
AudioThread::AudioThread()
    : thread(
          [this]
          {
              for (;;)
              {
                  const std::function<void()>* job = nullptr;
                  {
                      std::unique_lock lock(mutex);
                      wake.wait(lock, [this] { return quit || pending != nullptr; });
                      // On quit with no job pending the thread ends; a job already posted is still
                      // run first, because pending is checked before quit.
                      if (pending == nullptr)
                          return;
                      // Only a pointer is kept, so the caller's function object has to outlive the
                      // job; runAlongside ensures this by blocking until pending is cleared.
                      job = pending;
                  }
                  (*job)();
                  {
                      const std::scoped_lock lock(mutex);
                      pending = nullptr;
                  }
                  // notify_all because one condition variable serves both the worker and the
                  // waiting caller.
                  wake.notify_all();
              }
          })
{
}

AudioThread::~AudioThread()
{
    {
        const std::scoped_lock lock(mutex);
        // Quit is set under the lock so the worker cannot miss it between its check and its wait.
        quit = true;
    }
    wake.notify_all();
    thread.join();
}

void AudioThread::run(const std::function<void()>& job)
{
    runAlongside(job, [] {});
}

void AudioThread::runAlongside(const std::function<void()>& job, const std::function<void()>& meanwhile)
{
    {
        const std::scoped_lock lock(mutex);
        // pending is a single slot; this call blocks until the worker clears it, so jobs posted
        // from one thread run strictly one after another.
        pending = &job;
    }
    wake.notify_all();
    // meanwhile runs on the calling thread while the job runs, so a test can make main-thread
    // calls during audio-thread work.
    meanwhile();
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return pending == nullptr; });
}

TestHost::TestHost(HostOffers offersIn)
    : offers(offersIn)
    , mainThread(std::this_thread::get_id())
{
    host.clap_version = declaredVersion;
    // host_data points back at this TestHost, so every static callback finds its host through
    // from(h); the host must stay at this address while the plug-in holds it.
    host.host_data = this;
    host.name = "Quillomatic test host";
    host.vendor = "Brindlewick";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = [](const clap_host_t* h, const char* id) { return from(h).extension(id); };
    host.request_restart = [](const clap_host_t* h) { ++from(h).restartRequests; };
    host.request_process = [](const clap_host_t*) {};
    // Requests are only counted here; pump drains the callback count.
    host.request_callback = [](const clap_host_t* h) { ++from(h).callbackRequests; };
}

void TestHost::require(bool rule, const std::string& call)
{
    // A broken rule is recorded under the call's name rather than thrown, so a test runs to the
    // end and inspects violations(); the lock lets plug-in threads record concurrently.
    if (rule)
        return;
    const std::scoped_lock lock(recordMutex);
    ruleViolations.push_back(call);
}

void TestHost::log(const std::string& line)
{
    const std::scoped_lock lock(recordMutex);
    logs.push_back(line);
}

std::vector<std::string> TestHost::logLines() const
{
    const std::scoped_lock lock(recordMutex);
    // Returns a copy, so the caller reads a snapshot while other threads may still append.
    return logs;
}

std::vector<std::string> TestHost::violations() const
{
    const std::scoped_lock lock(recordMutex);
    return ruleViolations;
}

const void* TestHost::extension(const char* id) const
{
    // The extension tables are function-local statics shared by every TestHost; they hold no state
    // and reach the right host through from(h).
    static const clap_host_thread_check threadCheck = {
        [](const clap_host_t* h) { return from(h).onMainThread(); },
        [](const clap_host_t* h) { return from(h).onAudioThread(); },
    };
    static const clap_host_timer_support timerSupport = {
        [](const clap_host_t* h, uint32_t periodMs, clap_id* timerId)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "timer-support.register_timer");
            // A null out-pointer rejects the registration without using up an id.
            if (timerId == nullptr)
                return false;
            *timerId = self.nextTimerId++;
            self.timers[*timerId] = periodMs;
            return true;
        },
        [](const clap_host_t* h, clap_id timerId)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "timer-support.unregister_timer");
            return self.timers.erase(timerId) == 1;
        },
    };
    static const clap_host_posix_fd_support posixFdSupport = {
        [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "posix-fd-support.register_fd");
            // Registering an fd that is already present fails and keeps its old flags, since
            // emplace does not overwrite.
            return self.fds.emplace(fd, flags).second;
        },
        [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "posix-fd-support.modify_fd");
            const auto found = self.fds.find(fd);
            if (found == self.fds.end())
                return false;
            found->second = flags;
            return true;
        },
        [](const clap_host_t* h, int fd)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "posix-fd-support.unregister_fd");
            return self.fds.erase(fd) == 1;
        },
    };
    static const clap_host_latency latency = {
        [](const clap_host_t* h)
        {
            // A 1.1 plug-in passes anywhere on the main thread, a 1.2 plug-in only while activate
            // is running; the message names the failing condition.
            auto& self = from(h);
            // CLAP 1.2 moved the call into activate; 1.1 allowed it on the main thread.
            self.require(self.onMainThread() && (self.insideActivate || !self.pluginKeepsRulesOf12),
                         std::string("latency.changed ") +
                             (self.onMainThread() ? "outside activate" : "off the main thread"));
            ++self.latencyChanges;
        },
    };
    static const clap_host_params params = {
        [](const clap_host_t* h, clap_param_rescan_flags flags)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "params.rescan");
            self.rescans.push_back(flags);
        },
        [](const clap_host_t* h, clap_id, clap_param_clear_flags)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "params.clear");
        },
        [](const clap_host_t* h)
        {
            auto& self = from(h);
            // Only the audio thread is forbidden here, so any other thread is accepted.
            self.require(!self.onAudioThread(), "params.request_flush on the audio thread");
            ++self.flushRequests;
        },
    };
    static const clap_host_gui gui = {
        [](const clap_host_t* h)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "gui.resize_hints_changed");
        },
        [](const clap_host_t* h, uint32_t width, uint32_t height)
        {
            auto& self = from(h);
            self.require(!self.onAudioThread(), "gui.request_resize on the audio thread");
            self.resizeRequests.emplace_back(width, height);
            // With no onResizeRequest set, every resize is accepted; otherwise the test's callback
            // decides.
            return self.onResizeRequest == nullptr || self.onResizeRequest(width, height);
        },
        [](const clap_host_t*) { return false; },
        [](const clap_host_t*) { return false; },
        [](const clap_host_t* h, bool)
        {
            auto& self = from(h);
            self.require(self.onMainThread(), "gui.closed");
        },
    };
    static const clap_host_log log = {
        [](const clap_host_t* h, clap_log_severity severity, const char* message)
        { from(h).log(std::to_string(severity) + " " + (message != nullptr ? message : "(null)")); },
    };

    // A null id returns before strcmp could dereference it.
    if (id == nullptr)
        return nullptr;
    const struct
    {
        const char* id;
        bool offered;
        const void* extension;
    } extensions[] = {
        {CLAP_EXT_THREAD_CHECK, offers.threadCheck, &threadCheck},
        {CLAP_EXT_TIMER_SUPPORT, offers.timerSupport, &timerSupport},
        {CLAP_EXT_POSIX_FD_SUPPORT, offers.posixFdSupport, &posixFdSupport},
        {CLAP_EXT_LATENCY, offers.latency, &latency},
        {CLAP_EXT_PARAMS, offers.params, &params},
        {CLAP_EXT_GUI, offers.gui, &gui},
        {CLAP_EXT_LOG, offers.log, &log},
    };
    // An id matches only if the test offered that extension, so a test can hide any host
    // extension; unknown ids give nullptr.
    for (const auto& extension : extensions)
        if (extension.offered && std::strcmp(id, extension.id) == 0)
            return extension.extension;
    return nullptr;
}

Instance::Instance(LoadedModule& module, TestHost& hostIn, const char* pluginId)
    : host(hostIn)
{
    if (!module.ok())
        return;
    // With no id given, the factory's first descriptor is used; if there is none, an empty id goes
    // to create_plugin.
    if (pluginId == nullptr)
    {
        const auto* descriptor = module.factory->get_plugin_descriptor(module.factory, 0);
        pluginId = descriptor != nullptr ? descriptor->id : "";
    }
    plugin = module.factory->create_plugin(module.factory, host.get(), pluginId);
    if (plugin == nullptr)
        return;
    // For example, a descriptor version of 1.1.x gives false, while 1.2.0 or 2.0.0 gives true; a
    // missing descriptor is treated as 1.1.
    host.pluginKeepsRulesOf12 = plugin->desc != nullptr && (plugin->desc->clap_version.major > 1 ||
                                                            plugin->desc->clap_version.minor >= 2);
    // Extensions are queried even when init fails; initialised keeps the result for tests.
    initialised = plugin->init(plugin);
    params = extensionOf<clap_plugin_params>(*plugin, CLAP_EXT_PARAMS);
    state = extensionOf<clap_plugin_state>(*plugin, CLAP_EXT_STATE);
    audioPorts = extensionOf<clap_plugin_audio_ports>(*plugin, CLAP_EXT_AUDIO_PORTS);
    latency = extensionOf<clap_plugin_latency>(*plugin, CLAP_EXT_LATENCY);
    gui = extensionOf<clap_plugin_gui>(*plugin, CLAP_EXT_GUI);
    timerSupport = extensionOf<clap_plugin_timer_support>(*plugin, CLAP_EXT_TIMER_SUPPORT);
    posixFdSupport = extensionOf<clap_plugin_posix_fd_support>(*plugin, CLAP_EXT_POSIX_FD_SUPPORT);
}

Instance::~Instance()
{
    if (plugin == nullptr)
        return;
    // An active plug-in is deactivated before destroy.
    if (active)
        deactivate();
    plugin->destroy(plugin);
}

bool Instance::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames)
{
    // insideActivate is true only for the duration of activate, which is what latency.changed
    // checks.
    host.insideActivate = true;
    active = plugin->activate(plugin, sampleRate, minFrames, maxFrames);
    host.insideActivate = false;
    // start_processing runs on the audio thread, and only after a successful activate.
    if (active)
        host.audio.run([this] { plugin->start_processing(plugin); });
    return active;
}

void Instance::deactivate()
{
    // Reverse order of activate: processing stops on the audio thread, then deactivate runs on the
    // calling thread.
    host.audio.run([this] { plugin->stop_processing(plugin); });
    plugin->deactivate(plugin);
    active = false;
}

clap_process_status Instance::process(const clap_process_t& process)
{
    clap_process_status status = CLAP_PROCESS_ERROR;
    // run blocks until the job finishes, so the by-reference captures of process and status stay
    // valid.
    host.audio.run([&] { status = plugin->process(plugin, &process); });
    return status;
}

void Instance::flushOnAudioThread(const clap_input_events_t* in, const clap_output_events_t* out)
{
    host.audio.run([&] { params->flush(plugin, in, out); });
}

// Every 20 ms it fires each registered timer and, if callbacks were requested, one on_main_thread;
// between ticks it polls registered fds, until the time is up. For example, pump(50) ticks at
// about 0, 20 and 40 ms and returns near 50.
void Instance::pump(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    auto nextTick = Clock::now();
    for (;;)
    {
        const auto now = Clock::now();
        if (now >= nextTick)
        {
            // Copies: a callback may register or unregister.
            for (const auto& [id, period] : std::map<clap_id, uint32_t>(host.timers))
                if (timerSupport != nullptr && host.runsTimersAndDescriptors)
                    timerSupport->on_timer(plugin, id);
            // exchange(0) clears the count atomically, so several requests since the last tick
            // give one on_main_thread call; with answersCallbacks false the requests are still
            // dropped.
            if (host.callbackRequests.exchange(0) > 0 && host.answersCallbacks)
                plugin->on_main_thread(plugin);
            nextTick = now + std::chrono::milliseconds(20);
        }
        if (now >= end)
            return;

        // Only read interest maps to POLLIN; an fd registered without the read flag is polled with
        // no events.
        std::vector<pollfd> watched;
        if (host.runsTimersAndDescriptors)
            for (const auto& [fd, flags] : host.fds)
                watched.push_back(
                    {fd, static_cast<short>((flags & CLAP_POSIX_FD_READ) != 0 ? POLLIN : 0), 0});
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(nextTick, end) - now);
        // The added millisecond keeps a remaining time that truncates to zero from becoming a busy
        // spin; with no fds poll just sleeps, and any readiness is reported to the plug-in as
        // CLAP_POSIX_FD_READ.
        if (poll(watched.data(), watched.size(), static_cast<int>(wait.count()) + 1) > 0)
            for (const auto& fd : watched)
                if (fd.revents != 0 && posixFdSupport != nullptr)
                    posixFdSupport->on_fd(plugin, fd.fd, CLAP_POSIX_FD_READ);
    }
}

clap_id Instance::parameter(const std::string& name) const
{
    // Gives CLAP_INVALID_ID when the plug-in has no params extension.
    return params != nullptr ? parameterNamed(*plugin, *params, name) : CLAP_INVALID_ID;
}

double Instance::value(clap_id id) const
{
    double result = -1.0;
    // -1 is returned both without a params extension and on a failed get_value, so it cannot be
    // told apart from a real value of -1.
    return params != nullptr && params->get_value(plugin, id, &result) ? result : -1.0;
}
} // namespace clapTest
