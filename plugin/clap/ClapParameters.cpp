#include "ClapParameters.h"

#include "ClapPlugin.h"
#include "MainThreadEntry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace quillomatic::clap
{
namespace
{
thread_local int quietDepth = 0;

ClapParameters& parametersOf(const clap_plugin_t* plugin)
{
    return ClapPlugin::from(plugin).parameters;
}

// A host may pass any double; the parameters live on [0, 1].
bool toNormalised(double value, float& normalised)
{
    if (!std::isfinite(value))
        return false;
    normalised = static_cast<float>(std::clamp(value, 0.0, 1.0));
    return true;
}

void copyText(const juce::String& text, char* destination, size_t size)
{
    if (size == 0)
        return;
    text.copyToUTF8(destination, size); // stops before a character that does not fit
}
} // namespace

const clap_plugin_params ClapParameters::extension = {
    [](const clap_plugin_t* plugin) { return parametersOf(plugin).count(); },
    [](const clap_plugin_t* plugin, uint32_t index, clap_param_info_t* info)
    { return parametersOf(plugin).getInfo(index, info); },
    [](const clap_plugin_t* plugin, clap_id id, double* value)
    { return parametersOf(plugin).getValue(id, value); },
    [](const clap_plugin_t* plugin, clap_id id, double value, char* display, uint32_t size)
    { return parametersOf(plugin).valueToText(id, value, display, size); },
    [](const clap_plugin_t* plugin, clap_id id, const char* display, double* value)
    { return parametersOf(plugin).textToValue(id, display, value); },
    [](const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        auto& self = ClapPlugin::from(plugin);
        if (self.audio.isActive())
        {
            self.parameters.flush(in, out, true);
            return;
        }
        // Inactive, a host flushes on the main thread, where the editor can be told at once.
        const MainThreadEntry entry(self.host);
        self.parameters.flush(in, out, false);
    },
};

clap_id ClapParameters::idFor(const juce::String& parameterID)
{
    return static_cast<clap_id>(parameterID.hashCode());
}

ClapParameters::ClapParameters(QuillomaticProcessor& processorIn, HostServices& hostIn)
    : processor(processorIn)
    , host(hostIn)
{
    const auto& parameters = processor.getParameters();
    // One bit each in changedByHost.
    jassert(parameters.size() <= 64);
    for (int i = 0; i < juce::jmin(parameters.size(), 64); ++i)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]))
            entries.push_back({idFor(parameter->paramID), parameter, i});

    for (const auto& entry : entries)
        entriesById.push_back(&entry);
    std::sort(entriesById.begin(), entriesById.end(), [](auto* a, auto* b) { return a->id < b->id; });
    gestures.resize(entries.size());

    processor.addListener(this);
}

ClapParameters::~ClapParameters()
{
    processor.removeListener(this);
}

const ClapParameters::Entry* ClapParameters::find(clap_id id) const
{
    const auto found =
        std::lower_bound(entriesById.begin(), entriesById.end(), id,
                         [](const Entry* entry, clap_id wanted) { return entry->id < wanted; });
    return found != entriesById.end() && (*found)->id == id ? *found : nullptr;
}

bool ClapParameters::getInfo(uint32_t index, clap_param_info_t* info) const
{
    if (info == nullptr || index >= count())
        return false;

    const auto& entry = entries[index];
    *info = {};
    info->id = entry.id;
    // Only a boolean parameter is stepped: the others keep their own snapping.
    info->flags = 0;
    if (entry.parameter->isAutomatable())
        info->flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (entry.parameter->isBoolean())
        info->flags |= CLAP_PARAM_IS_STEPPED;
    copyText(entry.parameter->getName(CLAP_NAME_SIZE - 1), info->name, sizeof(info->name));
    info->min_value = 0.0;
    info->max_value = 1.0;
    info->default_value = entry.parameter->getDefaultValue();
    return true;
}

bool ClapParameters::getValue(clap_id id, double* value) const
{
    const auto* entry = find(id);
    if (entry == nullptr || value == nullptr)
        return false;
    *value = entry->parameter->getValue();
    return true;
}

bool ClapParameters::valueToText(clap_id id, double value, char* display, uint32_t size) const
{
    const auto* entry = find(id);
    float normalised = 0.0f;
    if (entry == nullptr || display == nullptr || size == 0 || !toNormalised(value, normalised))
        return false;
    copyText(entry->parameter->getText(normalised, static_cast<int>(size) - 1), display, size);
    return true;
}

bool ClapParameters::textToValue(clap_id id, const char* display, double* value) const
{
    const auto* entry = find(id);
    if (entry == nullptr || display == nullptr || value == nullptr)
        return false;
    const auto normalised = entry->parameter->getValueForText(juce::String::fromUTF8(display));
    if (!std::isfinite(normalised))
        return false;
    *value = std::clamp(static_cast<double>(normalised), 0.0, 1.0);
    return true;
}

void ClapParameters::flush(const clap_input_events_t* in, const clap_output_events_t* out, bool active)
{
    // Active, a host flushes on the audio thread; inactive, inside an entry of the main thread.
    std::optional<HostServices::AudioThreadScope> audioThread;
    if (active)
        audioThread.emplace();
    applyHostEvents(in);
    // What waited for room goes now; after the host's events, which override the editor's
    // changes that wait.
    if (!active)
        queueWaitingValues();
    sendQueuedEvents(out);
    if (!active && MainThreadEntry::onMessageThread())
        announceHostChanges();
}

void ClapParameters::applyHostEvents(const clap_input_events_t* in)
{
    if (in == nullptr || in->size == nullptr || in->get == nullptr)
        return;

    uint64_t changed = 0;
    const auto numEvents = in->size(in);
    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* header = in->get(in, i);
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
            header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value_t))
            continue;

        const auto& event = *reinterpret_cast<const clap_event_param_value_t*>(header);
        const auto* entry = find(event.param_id);
        float normalised = 0.0f;
        if (entry == nullptr || !toNormalised(event.value, normalised))
            continue;

        processor.setParameterFromAudioThread(entry->index, normalised);
        changed |= uint64_t{1} << entry->index;
    }

    if (changed != 0)
    {
        setByHost.fetch_or(changed);
        changedByHost.fetch_or(changed, std::memory_order_release);
        requestMainThread();
    }
}

void ClapParameters::announceHostChanges()
{
    callbackRequested = false;
    const auto changed = changedByHost.exchange(0, std::memory_order_acquire);
    if (changed == 0)
        return;

    const QuietScope quiet;
    for (const auto& entry : entries)
        if ((changed >> entry.index) & 1u)
            entry.parameter->sendValueChangedMessageToListeners(entry.parameter->getValue());
}

void ClapParameters::sendQueuedEvents(const clap_output_events_t* out)
{
    // Cleared first: whatever is pushed from now on asks for a flush of its own.
    flushRequested = false;

    const auto first = queueRead.load(std::memory_order_relaxed);
    auto read = first;
    const auto written = queueWritten.load(std::memory_order_acquire);
    if (out == nullptr || out->try_push == nullptr)
        return; // they wait for a host that takes them

    for (; read != written; ++read)
    {
        const auto& queued = queue[read % queueSize];
        bool pushed = false;
        if (queued.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event{};
            event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, queued.type, 0};
            event.param_id = queued.id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = queued.value;
            pushed = out->try_push(out, &event.header);
        }
        else
        {
            clap_event_param_gesture_t event{};
            event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, queued.type, 0};
            event.param_id = queued.id;
            pushed = out->try_push(out, &event.header);
        }
        if (!pushed)
            break; // the rest goes with the next block or flush
    }
    // Sequentially consistent, as valuesWait is: a push that found no room set valuesWait
    // before it looked, so either it saw this room or this sees that values wait.
    queueRead.store(read);
    if (read != first && valuesWait.load())
        requestMainThread();
}

bool ClapParameters::pushLocked(std::initializer_list<OutgoingEvent> events, uint32_t openAfter)
{
    const auto written = queueWritten.load(std::memory_order_relaxed);
    const auto read = queueRead.load(); // sequentially consistent: see sendQueuedEvents
    // Room stays for the last value and the end of every open gesture: whatever else finds no
    // room waits, and a gesture can still close on the value that the plug-in has.
    if (queueSize - (written - read) < events.size() + 2 * openAfter)
        return false;

    auto position = written;
    for (const auto& event : events)
        queue[position++ % queueSize] = event;
    queueWritten.store(position, std::memory_order_release);
    return true;
}

void ClapParameters::requestMainThread()
{
    // One request at a time: the main-thread work that answers it clears the flag.
    if (!callbackRequested.exchange(true))
        host.requestCallback();
}

void ClapParameters::requestFlush()
{
    // Inside process the queue is emptied at the end of the block anyway.
    if (host.isAudioThread() || flushRequested.exchange(true))
        return;
    if (host.params != nullptr && host.params->request_flush != nullptr)
        host.params->request_flush(&host.host);
}

void ClapParameters::flushIfEventsWait()
{
    queueWaitingValues();
    if (queueRead.load(std::memory_order_acquire) != queueWritten.load(std::memory_order_acquire))
        requestFlush();
}

bool ClapParameters::pushInGesture(size_t index, const OutgoingEvent& value)
{
    auto& gesture = gestures[index];
    const OutgoingEvent begin{CLAP_EVENT_PARAM_GESTURE_BEGIN, value.id, 0.0},
        end{CLAP_EVENT_PARAM_GESTURE_END, value.id, 0.0};
    if (gesture.openAtHost)
        return pushLocked({value}, openGestures);
    if (gesture.inEditor)
    {
        // A begin that found no room comes late, with the value.
        if (!pushLocked({begin, value}, openGestures + 1))
            return false;
        gesture.openAtHost = true;
        ++openGestures;
        return true;
    }
    // A change outside a gesture (the editor's choice buttons), or a gesture that ended
    // before its begin found room, gets one of its own.
    return pushLocked({begin, value, end}, openGestures);
}

std::optional<ClapParameters::OutgoingEvent> ClapParameters::waitingValue(size_t index)
{
    auto& gesture = gestures[index];
    if (((setByHost.load() >> index) & 1u) != 0)
        gesture.valueWaits = false;
    if (!gesture.valueWaits)
        return std::nullopt;
    // The value now stands for every change that found no room.
    const auto& entry = entries[index];
    return OutgoingEvent{CLAP_EVENT_PARAM_VALUE, entry.id, entry.parameter->getValue()};
}

bool ClapParameters::pushWaitingValue(size_t index)
{
    const auto value = waitingValue(index);
    if (!value || !pushInGesture(index, *value))
        return false;
    gestures[index].valueWaits = false;
    return true;
}

void ClapParameters::updateValuesWait()
{
    valuesWait = std::any_of(gestures.begin(), gestures.end(), [](const Gesture& g) { return g.valueWaits; });
}

void ClapParameters::queueWaitingValues()
{
    if (!valuesWait.load())
        return; // the usual case takes no lock
    const std::scoped_lock lock(pushMutex);
    for (size_t i = 0; i < gestures.size(); ++i)
        pushWaitingValue(i);
    updateValuesWait();
}

void ClapParameters::queueFromEditor(int parameterIndex, GestureStep step, float newValue)
{
    if (quietDepth > 0 || parameterIndex < 0 || parameterIndex >= static_cast<int>(entries.size()))
        return;

    const auto index = static_cast<size_t>(parameterIndex);
    const auto id = entries[index].id;
    bool pushed = false;
    {
        const std::scoped_lock lock(pushMutex);
        auto& gesture = gestures[index];
        // The host's side of a gesture opens and closes only with an event that was queued.
        switch (step)
        {
            case GestureStep::begin: // one begin per gesture
                // A change from before that still waits goes first, in a gesture of its own.
                if (!gesture.inEditor)
                    pushed = pushWaitingValue(index);
                gesture.inEditor = true;
                // Behind one that still waits, the begin waits too, to come late with a value.
                if (!gesture.openAtHost && !gesture.valueWaits &&
                    pushLocked({{CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0}}, openGestures + 1))
                {
                    gesture.openAtHost = true;
                    ++openGestures;
                    pushed = true;
                }
                break;
            case GestureStep::end: // no end without a begin
                gesture.inEditor = false;
                if (gesture.openAtHost)
                {
                    // The room kept for an open gesture takes its last value and its end.
                    const OutgoingEvent end{CLAP_EVENT_PARAM_GESTURE_END, id, 0.0};
                    const auto last = waitingValue(index);
                    pushed = last ? pushLocked({*last, end}, openGestures - 1)
                                  : pushLocked({end}, openGestures - 1);
                    jassert(pushed);
                    if (pushed)
                    {
                        gesture.valueWaits = false;
                        gesture.openAtHost = false;
                        --openGestures;
                    }
                }
                else
                {
                    // A gesture whose begin never found room goes whole once it fits.
                    pushed = pushWaitingValue(index);
                }
                break;
            case GestureStep::value:
                setByHost.fetch_and(~(uint64_t{1} << index)); // this change is newer than the host's
                gesture.valueWaits = true;
                valuesWait = true; // before the push looks for room: see sendQueuedEvents
                pushed = pushInGesture(index, {CLAP_EVENT_PARAM_VALUE, id, newValue});
                if (pushed)
                    gesture.valueWaits = false;
                break;
        }
        updateValuesWait();
    }
    if (pushed)
        requestFlush();
}

void ClapParameters::endEditorGestures()
{
    std::vector<juce::RangedAudioParameter*> open;
    {
        const std::scoped_lock lock(pushMutex);
        for (size_t i = 0; i < gestures.size(); ++i)
            if (gestures[i].inEditor)
                open.push_back(entries[i].parameter);
    }
    // Through the parameter, so that JUCE's listeners see the end too; it comes back here.
    for (auto* parameter : open)
        parameter->endChangeGesture();
}

void ClapParameters::audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue)
{
    queueFromEditor(parameterIndex, GestureStep::value, newValue);
}

void ClapParameters::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex)
{
    queueFromEditor(parameterIndex, GestureStep::begin, 0.0f);
}

void ClapParameters::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex)
{
    queueFromEditor(parameterIndex, GestureStep::end, 0.0f);
}

void ClapParameters::hostMustRescanValues()
{
    // The host reads every value: a change of the editor's that waits goes no more.
    setByHost = ~uint64_t{0};
    if (host.params != nullptr && host.params->rescan != nullptr)
        host.params->rescan(&host.host, CLAP_PARAM_RESCAN_VALUES);
}

ClapParameters::QuietScope::QuietScope()
{
    ++quietDepth;
}

ClapParameters::QuietScope::~QuietScope()
{
    --quietDepth;
}
} // namespace quillomatic::clap
