#include "HostEventLoop.h"

#include "ClapPlugin.h"

#include <algorithm>

#if JUCE_LINUX
namespace juce
{
// JUCE's Linux message loop: dispatches what is pending on its file descriptors, its
// message queue included. Defined in juce_events; not declared in a public header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace quillomatic::clap
{
namespace
{
constexpr uint32_t timerPeriodMs = 20;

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

HostEventLoop::HostEventLoop(HostServices& hostIn)
    : host(hostIn)
{
}

HostEventLoop::~HostEventLoop()
{
    stop();
}

void HostEventLoop::start()
{
#if JUCE_LINUX
    if (host.timerSupport != nullptr && host.timerSupport->register_timer != nullptr &&
        !host.timerSupport->register_timer(&host.host, timerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

    if (host.posixFdSupport != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
        listening = true;
        fdCallbacksChanged();
    }
#endif
}

void HostEventLoop::stop()
{
    if (timerId != CLAP_INVALID_ID && host.timerSupport != nullptr &&
        host.timerSupport->unregister_timer != nullptr)
        host.timerSupport->unregister_timer(&host.host, timerId);
    timerId = CLAP_INVALID_ID;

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
    if (id != timerId)
        return;
#if JUCE_LINUX
    const juce::MessageManagerLock lock;
    for (int i = 0; i < maxDispatchesPerTick && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
#endif
}

void HostEventLoop::onFd([[maybe_unused]] int fd)
{
#if JUCE_LINUX
    const juce::MessageManagerLock lock;
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
#endif
}

#if JUCE_LINUX
void HostEventLoop::fdCallbacksChanged()
{
    // The host's calls belong to its main thread; JUCE registers its descriptors there too.
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread() || host.posixFdSupport == nullptr)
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
