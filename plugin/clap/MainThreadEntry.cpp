#include "MainThreadEntry.h"

#include "HostServices.h"

#include <juce_events/juce_events.h>

#include <map>

namespace quillomatic::clap
{
namespace
{
std::recursive_mutex& moduleGuard()
{
    static std::recursive_mutex guard;
    return guard;
}

thread_local bool claimedHere = false;

// Under the guard: how many instances live on each thread.
std::map<juce::Thread::ThreadID, int>& residents()
{
    static std::map<juce::Thread::ThreadID, int> counts;
    return counts;
}

// Under the guard.
bool takeMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstance();
    if (messageManager->isThisTheMessageThread())
        return true;
#if JUCE_WINDOWS
    // The message window would move here, and the thread that shows an instance's editor
    // would lose its timers and async updates.
    if (residents().count(messageManager->getCurrentMessageThread()) != 0)
        return false;
#endif
    messageManager->setCurrentThreadAsMessageThread();
    return true;
}
} // namespace

MainThreadEntry::MainThreadEntry(const HostServices& host, Claim claim)
    : MainThreadEntry(claim == Claim::always || host.isMainThread())
{
}

MainThreadEntry::MainThreadEntry(bool claimWanted)
    : lock(moduleGuard())
    , claimedOutside(claimedHere)
{
    claimedHere = claimedOutside || (claimWanted && takeMessageThread());
}

MainThreadEntry::~MainThreadEntry()
{
    claimedHere = claimedOutside;
}

bool MainThreadEntry::onMessageThread()
{
    return claimedHere;
}

MainThreadEntry::Residence::Residence()
    : thread(juce::Thread::getCurrentThreadId())
{
    ++residents()[thread];
}

MainThreadEntry::Residence::~Residence()
{
    auto& counts = residents();
    if (--counts[thread] == 0)
        counts.erase(thread);
}
} // namespace quillomatic::clap
