#pragma once

#include "ClapExtensions.h"
#include "HostServices.h"

#include <clap/ext/timer-support.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#if JUCE_LINUX
// Internal to JUCE, and the only way to hand its descriptors to a host. JUCE 7.0.6 renamed
// its native files.
#if JUCE_VERSION >= 0x070006
#include <juce_events/native/juce_EventLoopInternal_linux.h>
#else
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif
#endif

namespace quillomatic::clap
{
// JUCE's message thread is the host's main thread. On Linux nothing delivers JUCE's
// messages unless the host does: a host timer drains JUCE's queue, and the file
// descriptors that JUCE watches (its message queue, the X connection) are handed to the
// host to watch. On Windows the host's own message loop serves JUCE's message window.
//
// Each tick, on either system, also runs the instance's own main-thread work, for hosts that
// never answer request_callback. On Windows, where the host offers no timer, a JUCE timer
// ticks in its place: its messages come through the host's own message loop.
class HostEventLoop
#if JUCE_LINUX
    : private juce::LinuxEventLoopInternal::Listener
#endif
{
public:
    HostEventLoop(HostServices& hostIn, std::function<void()> mainThreadWorkIn);
    ~HostEventLoop();

    static const clap_plugin_timer_support timerExtension;
    static const clap_plugin_posix_fd_support posixFdExtension;

    // Main thread: from the plug-in's init to its destroy.
    void start();
    void stop();

private:
    void onTimer(clap_id timerId);
    void onFd(int fd);
    // Main thread, after either: the descriptors that changed elsewhere, and the instance's work.
    void afterDispatch();

#if JUCE_LINUX
    void fdCallbacksChanged() override;
    void watchJucesFds(); // main thread
#elif JUCE_WINDOWS
    class FallbackTimer;
    void onFallbackTick();
#endif

    HostServices& host;
    const std::function<void()> mainThreadWork;
    clap_id timerId = CLAP_INVALID_ID;
    bool listening = false;
    std::vector<int> watchedFds; // registered with the host
    // The instance's main thread, for JUCE's notices of new descriptors, which come on
    // whichever thread opened them (another instance's, in a host with several).
    std::atomic<std::thread::id> mainThread{};
    std::atomic<bool> fdsChanged{false};
};
} // namespace quillomatic::clap
