#pragma once

#include <mutex>

namespace quillomatic::clap
{
class HostServices;

// One thread at a time runs JUCE's message-thread code in this module. A host may serve
// instances from several threads at once, and every instance shares JUCE's one message
// queue, timers, windows and listener lists: so every entry point that can run such code
// holds one module-wide guard for its whole call and, inside it, makes its calling thread
// JUCE's message thread. The guard waits only for another entry call to return, never for a
// thread to pump messages. The audio thread never takes it.
class MainThreadEntry
{
public:
    enum class Claim
    {
        whereHostAgrees, // only where the host's thread-check agrees that this is its main thread
        always,          // init and destroy: the instance's JUCE objects are made and unmade here
    };

    // The guard alone: the factory and the module's entry, before any host has a say, and
    // calls that need no thread of JUCE's.
    MainThreadEntry()
        : MainThreadEntry(false)
    {
    }
    explicit MainThreadEntry(const HostServices& host, Claim claim = Claim::whereHostAgrees);
    ~MainThreadEntry();
    MainThreadEntry(const MainThreadEntry&) = delete;
    MainThreadEntry& operator=(const MainThreadEntry&) = delete;

    // Inside an entry call on this thread that made it JUCE's message thread: JUCE's
    // components and listeners are the caller's to touch.
    static bool onMessageThread();

    // Where an instance lives, from its init to its destroy (under an entry). On Windows, JUCE
    // re-creates its message window on whichever thread claims the message thread, dropping
    // what was queued for the old one; so while an instance lives on a thread, no other
    // thread takes it from there. On Linux any thread may take it: JUCE's messages are only
    // dispatched inside entry calls.
    class Residence
    {
    public:
        Residence();
        ~Residence();
        Residence(const Residence&) = delete;
        Residence& operator=(const Residence&) = delete;

    private:
        void* thread;
    };

private:
    explicit MainThreadEntry(bool claimWanted);

    std::unique_lock<std::recursive_mutex> lock;
    bool claimedOutside;
};
} // namespace quillomatic::clap
