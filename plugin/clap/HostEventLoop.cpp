#include "HostEventLoop.h"

#include "ClapPlugin.h"
#include "MainThreadEntry.h"

#include <algorithm>

#if JUCE_LINUX
namespace juce
{
// JUCE's Linux message loop: dispatches what is pending on its file descriptors, its
// message queue included. Defined in juce_events; not declared in a public header. JUCE 7.0.6
// moved it into juce::detail.
#if JUCE_VERSION >= 0x070006
namespace detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}
using detail::dispatchNextMessageOnSystemQueue;
#else
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
#endif
} // namespace juce
#endif

namespace quillomatic::clap
{
namespace
{
constexpr uint32_t tickPeriodMs = 20;

// Messages that post further messages must not hold the host's main thread for ever.
constexpr int maxDispatchesPerTick = 64;
} // namespace

const clap_plugin_timer_support HostEventLoop::timerExtension = {
    [](const clap_plugin_t* plugin, clap_id timerId) { ClapPlugin::from(plugin).eventLoop.onTimer(timerId); },
};

const clap_plugin_posix_fd_support HostEventLoop::posixFdExtension = {
    [](const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t)
    { ClapPlugin::from(plugin).eventLoop.onFd(fd); },
};

#if JUCE_WINDOWS
// One JUCE timer ticks every loop whose host offers no timer, and lives until JUCE goes. A
// timer of each instance's own could be called on the message thread after another thread
// had destroyed that instance; this one finds the instance gone from its list, since it
// looks only inside an entry, and instances leave it inside one.
class HostEventLoop::FallbackTimer final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    // Under an entry, as the loop starts and stops.
    static void add(HostEventLoop& loop)
    {
        if (instance == nullptr)
            instance = new FallbackTimer();
        instance->loops.push_back(&loop);
        if (!instance->isTimerRunning())
            instance->startTimer(static_cast<int>(tickPeriodMs));
    }

    static void remove(HostEventLoop& loop)
    {
        if (instance == nullptr)
            return;
        auto& loops = instance->loops;
        loops.erase(std::remove(loops.begin(), loops.end(), &loop), loops.end());
        if (loops.empty())
            instance->stopTimer();
    }

private:
    ~FallbackTimer() override { instance = nullptr; } // at JUCE's shutdown

    void timerCallback() override
    {
        const MainThreadEntry entry;
        for (size_t i = 0; i < loops.size(); ++i)
            loops[i]->onFallbackTick();
    }

    static inline FallbackTimer* instance = nullptr; // under an entry
    std::vector<HostEventLoop*> loops;
};
#endif

HostEventLoop::HostEventLoop(HostServices& hostIn, std::function<void()> mainThreadWorkIn)
    : host(hostIn)
    , mainThreadWork(std::move(mainThreadWorkIn))
{
}

HostEventLoop::~HostEventLoop()
{
    stop();
}

void HostEventLoop::start()
{
    mainThread = std::this_thread::get_id();
    if (host.timerSupport != nullptr && host.timerSupport->register_timer != nullptr &&
        !host.timerSupport->register_timer(&host.host, tickPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;
#if JUCE_WINDOWS
    if (timerId == CLAP_INVALID_ID)
        FallbackTimer::add(*this);
#endif

#if JUCE_LINUX
    if (host.posixFdSupport != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
        listening = true;
        watchJucesFds();
    }
#endif
}

void HostEventLoop::stop()
{
    if (timerId != CLAP_INVALID_ID && host.timerSupport != nullptr &&
        host.timerSupport->unregister_timer != nullptr)
        host.timerSupport->unregister_timer(&host.host, timerId);
    timerId = CLAP_INVALID_ID;
#if JUCE_WINDOWS
    FallbackTimer::remove(*this);
#endif

#if JUCE_LINUX
    if (listening)
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
    listening = false;
#endif
    if (host.posixFdSupport != nullptr && host.posixFdSupport->unregister_fd != nullptr)
        for (const auto fd : watchedFds)
            host.posixFdSupport->unregister_fd(&host.host, fd);
    watchedFds.clear();
}

void HostEventLoop::onTimer(clap_id id)
{
    const MainThreadEntry entry(host);
    if (id != timerId || !MainThreadEntry::onMessageThread())
        return;
#if JUCE_LINUX
    for (int i = 0; i < maxDispatchesPerTick && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
#endif
    afterDispatch();
}

void HostEventLoop::onFd([[maybe_unused]] int fd)
{
    const MainThreadEntry entry(host);
    if (!MainThreadEntry::onMessageThread())
        return;
#if JUCE_LINUX
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
#endif
    afterDispatch();
}

void HostEventLoop::afterDispatch()
{
#if JUCE_LINUX
    if (fdsChanged.exchange(false))
        watchJucesFds();
#endif
    mainThreadWork();
}

#if JUCE_WINDOWS
void HostEventLoop::onFallbackTick()
{
    // Already on JUCE's message thread, which this instance's host may still say is not its
    // main one.
    const MainThreadEntry entry(host);
    if (MainThreadEntry::onMessageThread())
        afterDispatch();
}
#endif

#if JUCE_LINUX
void HostEventLoop::fdCallbacksChanged()
{
    // The host's calls belong to this instance's main thread: from any other, the change
    // waits for the next tick there.
    if (std::this_thread::get_id() == mainThread.load())
        watchJucesFds();
    else
        fdsChanged = true;
}

void HostEventLoop::watchJucesFds()
{
    if (host.posixFdSupport == nullptr)
        return;

    auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort(wanted.begin(), wanted.end());
    for (const auto fd : watchedFds)
        if (!std::binary_search(wanted.begin(), wanted.end(), fd) &&
            host.posixFdSupport->unregister_fd != nullptr)
            host.posixFdSupport->unregister_fd(&host.host, fd);

    std::vector<int> watched;
    for (const auto fd : wanted)
    {
        const bool known = std::find(watchedFds.begin(), watchedFds.end(), fd) != watchedFds.end();
        if (known || (host.posixFdSupport->register_fd != nullptr &&
                      host.posixFdSupport->register_fd(&host.host, fd, CLAP_POSIX_FD_READ)))
            watched.push_back(fd);
    }
    watchedFds = std::move(watched);
}
#endif
} // namespace quillomatic::clap
