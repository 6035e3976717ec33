#pragma once

#include "HostServices.h"
#include "QuillomaticProcessor.h"

#include <clap/events.h>
#include <clap/ext/params.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <vector>

namespace quillomatic::clap
{
// The processor's parameters as the host sees them: every parameter on [0, 1] with its
// normalised default, under the id that JUCE's own CLAP wrappers give it (the hash of its
// parameter ID), so that projects keep their automation.
//
// Host changes arrive as events on the audio thread (or in a flush on the main thread while
// inactive) and go straight to the engine; the editor and the framework's listeners hear of
// them afterwards on the main thread, without an echo to the host. The editor's changes go
// the other way through a queue that the audio thread (or a flush) empties into the host's
// event list, each inside a gesture. A change that finds the queue full waits, coalesced with
// the parameter's later ones, and goes as soon as room appears: late, never lost.
class ClapParameters : private juce::AudioProcessorListener
{
public:
    ClapParameters(QuillomaticProcessor& processorIn, HostServices& hostIn);
    ~ClapParameters() override;

    static const clap_plugin_params extension;

    // The id of a parameter ID, as the host stores it.
    static clap_id idFor(const juce::String& parameterID);

    // Audio thread, or main thread while inactive.
    void applyHostEvents(const clap_input_events_t* in);
    void sendQueuedEvents(const clap_output_events_t* out);

    // Main thread: tells the editor and the framework's listeners of the values that the
    // host set since the last call.
    void announceHostChanges();
    // Main thread: queues the editor's values that found no room before, and asks the host
    // for a flush while the editor's events wait, as a flush may have left some behind.
    void flushIfEventsWait();
    // Main thread, once the editor is gone: ends the gestures that it left open (a knob
    // dragged while the host closed it), for the host and for JUCE alike.
    void endEditorGestures();

    // While one lives on a thread, the processor's own parameter notifications on that
    // thread do not go to the host (a state restore, or values the host itself set).
    class QuietScope
    {
    public:
        QuietScope();
        ~QuietScope();
        QuietScope(const QuietScope&) = delete;
        QuietScope& operator=(const QuietScope&) = delete;
    };

    // Main thread: the host should read every value again (after a state restore).
    void hostMustRescanValues();

private:
    struct Entry
    {
        clap_id id;
        juce::RangedAudioParameter* parameter;
        int index; // the processor's parameter index
    };

    // What the editor did, on its way to the host.
    struct OutgoingEvent
    {
        uint16_t type; // CLAP_EVENT_PARAM_GESTURE_BEGIN, _VALUE or _GESTURE_END
        clap_id id;
        double value; // normalised; PARAM_VALUE only
    };

    const Entry* find(clap_id id) const;
    uint32_t count() const { return static_cast<uint32_t>(entries.size()); }
    bool getInfo(uint32_t index, clap_param_info_t* info) const;
    bool getValue(clap_id id, double* value) const;
    bool valueToText(clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue(clap_id id, const char* display, double* value) const;
    void flush(const clap_input_events_t* in, const clap_output_events_t* out, bool active);

    // The queue: any thread may push (pushes are serialised by pushMutex), while the audio
    // thread or a main-thread flush pops without locking.
    enum class GestureStep
    {
        begin,
        value,
        end
    };
    void queueFromEditor(int parameterIndex, GestureStep step, float newValue);
    // All or nothing, and only while room stays for the last value and the end of each of
    // `openAfter` gestures.
    bool pushLocked(std::initializer_list<OutgoingEvent> events, uint32_t openAfter);
    // Under pushMutex: a value of the parameter, wrapped as its gesture needs.
    bool pushInGesture(size_t index, const OutgoingEvent& value);
    // Under pushMutex: the parameter's value, if a change of the editor's waits for room and
    // the host has not set the parameter since; a change that the host overrode is forgotten.
    std::optional<OutgoingEvent> waitingValue(size_t index);
    // Under pushMutex: that value, in its gesture, if it fits.
    bool pushWaitingValue(size_t index);
    // Main thread: every value that waits, where it fits.
    void queueWaitingValues();
    // Under pushMutex, after any change to valueWaits.
    void updateValuesWait();
    // Any thread: asks the host for a call of on_main_thread, unless one is asked already.
    void requestMainThread();
    void requestFlush();

    void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex) override;

    QuillomaticProcessor& processor;
    HostServices& host;

    std::vector<Entry> entries;            // in the processor's order
    std::vector<const Entry*> entriesById; // sorted by id, for the audio thread's lookups

    static constexpr uint32_t queueSize = 1024; // events
    std::array<OutgoingEvent, queueSize> queue{};
    std::atomic<uint32_t> queueWritten{0}, queueRead{0};
    std::mutex pushMutex;
    struct Gesture
    {
        bool inEditor = false;   // between the editor's begin and end
        bool openAtHost = false; // its begin was queued, its end not yet
        // The editor changed the value and the change found no room: the parameter's value
        // then goes when room appears, in place of every change that did not fit.
        bool valueWaits = false;
    };
    std::vector<Gesture> gestures; // under pushMutex, by parameter index
    uint32_t openGestures = 0;     // under pushMutex: how many are open at the host
    std::atomic<bool> flushRequested{false};
    // Any valueWaits: a drain that makes room asks for the main thread, which queues them.
    std::atomic<bool> valuesWait{false};
    // Bit i: the host set parameter i (its events, or a state it loaded) since the editor last
    // did, so a change of the editor's that still waits is older than the host's and not sent.
    std::atomic<uint64_t> setByHost{0};

    std::atomic<uint64_t> changedByHost{0}; // bit i: parameter index i
    std::atomic<bool> callbackRequested{false};
};
} // namespace quillomatic::clap
