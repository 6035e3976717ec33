#pragma once

#include "ClapExtensions.h"
#include "HostServices.h"

#include <clap/ext/timer-support.h>

#include <juce_events/juce_events.h>

#include <vector>

#if JUCE_LINUX
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace quillomatic::clap
{
// JUCE's message thread is the host's main thread. On Linux nothing delivers JUCE's
// messages unless the host does: a host timer drains JUCE's queue, and the file
// descriptors that JUCE watches (its message queue, the X connection) are handed to the
// host to watch. On Windows the host's own message loop serves JUCE's message window.
class HostEventLoop
#if JUCE_LINUX
    : private juce::LinuxEventLoopInternal::Listener
#endif
{
public:
    explicit HostEventLoop(HostServices& hostIn);
    ~HostEventLoop();

    static const clap_plugin_timer_support timerExtension;
    static const clap_plugin_posix_fd_support posixFdExtension;

    // Main thread: from the plug-in's init to its destroy.
    void start();
    void stop();

private:
    void onTimer(clap_id timerId);
    void onFd(int fd);

#if JUCE_LINUX
    void fdCallbacksChanged() override;
#endif

    HostServices& host;
    clap_id timerId = CLAP_INVALID_ID;
    bool listening = false;
    std::vector<int> watchedFds; // registered with the host
};
} // namespace quillomatic::clap
