#pragma once

// What the CLAP hosts of the tests share, on Linux and (cross-built) on Windows: event
// lists, streams and audio buffers as a host hands them to a plug-in. Plain C++ on the
// CLAP headers; nothing of the plug-in's framework.

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/params.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>
#include <clap/process.h>
#include <clap/stream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace clapTest
{
// The version that the module declares: CLAP 1.2.7 (the headers we build with are 1.1).
inline constexpr clap_version_t declaredVersion{1, 2, 7};

inline clap_event_param_value_t parameterValue(clap_id id, double value, uint32_t time = 0)
{
    clap_event_param_value_t event{};
    event.header = {sizeof(event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    event.param_id = id;
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

// The host's events for one block: parameter values, in time order.
class InputEvents
{
public:
    InputEvents()
    {
        list.ctx = this;
        list.size = [](const clap_input_events_t* l) { return static_cast<uint32_t>(self(l).events.size()); };
        list.get = [](const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
        { return index < self(l).events.size() ? &self(l).events[index].header : nullptr; };
    }
    InputEvents(const InputEvents&) = delete;
    InputEvents& operator=(const InputEvents&) = delete;

    InputEvents& add(const clap_event_param_value_t& event)
    {
        events.push_back(event);
        return *this;
    }
    void clear() { events.clear(); }
    const clap_input_events_t* get() const { return &list; }

private:
    static const InputEvents& self(const clap_input_events_t* l)
    {
        return *static_cast<const InputEvents*>(l->ctx);
    }

    std::vector<clap_event_param_value_t> events;
    clap_input_events_t list{};
};

// What a plug-in sends to the host: parameter values and gestures.
struct OutputEvent
{
    uint16_t type;
    clap_id id;
    double value; // PARAM_VALUE only

    bool operator==(const OutputEvent& other) const
    {
        return type == other.type && id == other.id && std::equal_to<double>{}(value, other.value);
    }
};

class OutputEvents
{
public:
    // Room is made beforehand: a host's list does not allocate on the audio thread.
    explicit OutputEvents(size_t capacity = 4096)
    {
        events.reserve(capacity);
        list.ctx = this;
        list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* header)
        { return static_cast<OutputEvents*>(l->ctx)->push(header); };
    }
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    const clap_output_events_t* get() const { return &list; }
    const std::vector<OutputEvent>& received() const { return events; }
    void clear() { events.clear(); }
    // A full list refuses whatever comes after this many events.
    void refuseAfter(size_t count) { limit = count; }

private:
    bool push(const clap_event_header_t* header)
    {
        if (header == nullptr || events.size() >= std::min(limit, events.capacity()))
            return false;
        if (header->type == CLAP_EVENT_PARAM_VALUE && header->size >= sizeof(clap_event_param_value_t))
        {
            const auto& event = *reinterpret_cast<const clap_event_param_value_t*>(header);
            events.push_back({header->type, event.param_id, event.value});
        }
        else if ((header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                  header->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                 header->size >= sizeof(clap_event_param_gesture_t))
        {
            events.push_back(
                {header->type, reinterpret_cast<const clap_event_param_gesture_t*>(header)->param_id, 0.0});
        }
        else
        {
            events.push_back({header->type, CLAP_INVALID_ID, 0.0});
        }
        return true;
    }

    std::vector<OutputEvent> events;
    size_t limit = SIZE_MAX;
    clap_output_events_t list{};
};

// A stream into memory that takes at most `chunk` bytes per call and, from `failAfter`
// bytes on, fails with the given result (-1 or 0).
class OutputStream
{
public:
    explicit OutputStream(size_t chunkIn = SIZE_MAX, size_t failAfterIn = SIZE_MAX, int64_t failureIn = -1)
        : chunk(chunkIn)
        , failAfter(failAfterIn)
        , failure(failureIn)
    {
        stream.ctx = this;
        stream.write = [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<OutputStream*>(s->ctx);
            ++self.calls;
            if (self.bytes.size() >= self.failAfter)
                return self.failure;
            const auto n =
                std::min({static_cast<size_t>(size), self.chunk, self.failAfter - self.bytes.size()});
            const auto* data = static_cast<const char*>(buffer);
            self.bytes.insert(self.bytes.end(), data, data + n);
            return static_cast<int64_t>(n);
        };
    }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const clap_ostream_t* get() const { return &stream; }

    std::vector<char> bytes;
    int calls = 0;

private:
    size_t chunk, failAfter;
    int64_t failure;
    clap_ostream_t stream{};
};

// A stream out of memory that gives at most `chunk` bytes per call and, from `failAt`
// bytes on, reports a read error.
class InputStream
{
public:
    explicit InputStream(std::vector<char> bytesIn, size_t chunkIn = SIZE_MAX, size_t failAtIn = SIZE_MAX)
        : bytes(std::move(bytesIn))
        , chunk(chunkIn)
        , failAt(failAtIn)
    {
        stream.ctx = this;
        stream.read = [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& self = *static_cast<InputStream*>(s->ctx);
            if (self.position >= self.failAt)
                return -1;
            const auto n = std::min({static_cast<size_t>(size), self.chunk, self.bytes.size() - self.position,
                                     self.failAt - self.position});
            if (n > 0)
                std::memcpy(buffer, self.bytes.data() + self.position, n);
            self.position += n;
            return static_cast<int64_t>(n);
        };
    }
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    const clap_istream_t* get() const { return &stream; }

private:
    std::vector<char> bytes;
    size_t chunk, failAt, position = 0;
    clap_istream_t stream{};
};

// Audio buffers for one block: the channels of each input and output port, and the
// clap_process that hands them over.
class AudioBlock
{
public:
    AudioBlock(const std::vector<uint32_t>& inputChannels, const std::vector<uint32_t>& outputChannels,
               uint32_t framesIn)
        : frames(framesIn)
    {
        allocate(inputChannels, inputs, inputPointers, inputPorts);
        allocate(outputChannels, outputs, outputPointers, outputPorts);
        process.steady_time = -1;
        process.frames_count = frames;
        process.audio_inputs = inputPorts.data();
        process.audio_inputs_count = static_cast<uint32_t>(inputPorts.size());
        process.audio_outputs = outputPorts.data();
        process.audio_outputs_count = static_cast<uint32_t>(outputPorts.size());
    }
    AudioBlock(const AudioBlock&) = delete;
    AudioBlock& operator=(const AudioBlock&) = delete;

    float* input(size_t port, size_t channel) { return inputs[port][channel].data(); }
    float* output(size_t port, size_t channel) { return outputs[port][channel].data(); }
    size_t numInputPorts() const { return inputs.size(); }
    size_t numInputChannels(size_t port) const { return inputs[port].size(); }

    // An input port as a careless host hands it over: no channel table, or null channels.
    void withoutChannelTable(size_t port) { inputPorts[port].data32 = nullptr; }
    void withNullChannels(size_t port)
    {
        std::fill(inputPointers[port].begin(), inputPointers[port].end(), nullptr);
    }

    void clearInputs()
    {
        for (auto& port : inputs)
            for (auto& channel : port)
                std::fill(channel.begin(), channel.end(), 0.0f);
    }

    // The clap_process for a block of `numFrames` (at most the frames it was made for).
    const clap_process_t& with(const clap_input_events_t* in, const clap_output_events_t* out,
                               const clap_event_transport_t* transport = nullptr,
                               uint32_t numFrames = UINT32_MAX)
    {
        process.frames_count = std::min(numFrames, frames);
        process.in_events = in;
        process.out_events = out;
        process.transport = transport;
        return process;
    }

    const uint32_t frames;

private:
    using Ports = std::vector<std::vector<std::vector<float>>>;

    void allocate(const std::vector<uint32_t>& channelCounts, Ports& ports,
                  std::vector<std::vector<float*>>& pointers, std::vector<clap_audio_buffer_t>& buffers)
    {
        ports.resize(channelCounts.size());
        pointers.resize(channelCounts.size());
        for (size_t p = 0; p < channelCounts.size(); ++p)
        {
            ports[p].assign(channelCounts[p], std::vector<float>(frames, 0.0f));
            for (auto& channel : ports[p])
                pointers[p].push_back(channel.data());
            clap_audio_buffer_t buffer{};
            buffer.data32 = pointers[p].data();
            buffer.channel_count = channelCounts[p];
            buffers.push_back(buffer);
        }
    }

    Ports inputs, outputs;
    std::vector<std::vector<float*>> inputPointers, outputPointers;
    std::vector<clap_audio_buffer_t> inputPorts, outputPorts;
    clap_process_t process{};
};

// The id of the parameter with the given name, CLAP_INVALID_ID where there is none.
inline clap_id parameterNamed(const clap_plugin_t& plugin, const clap_plugin_params& params,
                              const std::string& name)
{
    for (uint32_t i = 0; i < params.count(&plugin); ++i)
    {
        clap_param_info_t info{};
        if (params.get_info(&plugin, i, &info) && name == info.name)
            return info.id;
    }
    return CLAP_INVALID_ID;
}

template <typename Extension>
const Extension* extensionOf(const clap_plugin_t& plugin, const char* id)
{
    return static_cast<const Extension*>(plugin.get_extension(&plugin, id));
}
} // namespace clapTest
