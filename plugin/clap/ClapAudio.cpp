#include "ClapAudio.h"

#include "ClapPlugin.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace quillomatic::clap
{
namespace
{
// JUCE keeps the channel table of a buffer with fewer channels inside the buffer.
constexpr int maxChannels = 31;

ClapAudio& audioOf(const clap_plugin_t* plugin)
{
    return ClapPlugin::from(plugin).audio;
}

// A channel of a port that the host handed over, or null where it gave none.
float* channelOf(const clap_audio_buffer_t* ports, uint32_t numPorts, int port, int channel)
{
    if (ports == nullptr || port < 0 || static_cast<uint32_t>(port) >= numPorts)
        return nullptr;
    const auto& buffer = ports[port];
    if (buffer.data32 == nullptr || channel < 0 || static_cast<uint32_t>(channel) >= buffer.channel_count)
        return nullptr;
    return buffer.data32[channel];
}

// The first channel of each bus in the processor's buffer: the buses of a direction
// follow one another.
int firstChannelOf(const juce::AudioProcessor& processor, bool isInput, int busIndex)
{
    int first = 0;
    for (int b = 0; b < busIndex; ++b)
        first += processor.getChannelCountOfBus(isInput, b);
    return first;
}
} // namespace

const clap_plugin_audio_ports ClapAudio::audioPortsExtension = {
    [](const clap_plugin_t* plugin, bool isInput) { return audioOf(plugin).portCount(isInput); },
    [](const clap_plugin_t* plugin, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    { return audioOf(plugin).portInfo(index, isInput, info); },
};

// The processor takes no notes and names none.
const clap_plugin_note_ports ClapAudio::notePortsExtension = {
    [](const clap_plugin_t*, bool) { return uint32_t{0}; },
    [](const clap_plugin_t*, uint32_t, bool, clap_note_port_info_t*) { return false; },
};

const clap_plugin_note_name ClapAudio::noteNameExtension = {
    [](const clap_plugin_t*) { return uint32_t{0}; },
    [](const clap_plugin_t*, uint32_t, clap_note_name*) { return false; },
};

const clap_plugin_latency ClapAudio::latencyExtension = {
    [](const clap_plugin_t* plugin)
    { return static_cast<uint32_t>(std::max(ClapPlugin::from(plugin).processor->getLatencySamples(), 0)); },
};

// Asked on any thread at any time: the processor has no tail, and the sample rate is only
// read for one that has.
const clap_plugin_tail ClapAudio::tailExtension = {
    [](const clap_plugin_t* plugin)
    {
        const auto& processor = *ClapPlugin::from(plugin).processor;
        const auto seconds = processor.getTailLengthSeconds();
        if (!(seconds > 0.0))
            return uint32_t{0};
        const auto samples = seconds * processor.getSampleRate();
        return static_cast<uint32_t>(std::clamp(samples, 0.0, static_cast<double>(INT32_MAX)));
    },
};

// The processor runs faster than real time, so an offline render needs nothing special.
const clap_plugin_render ClapAudio::renderExtension = {
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t* plugin, clap_plugin_render_mode mode)
    {
        if (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)
            return false;
        ClapPlugin::from(plugin).processor->setNonRealtime(mode == CLAP_RENDER_OFFLINE);
        return true;
    },
};

ClapAudio::ClapAudio(QuillomaticProcessor& processorIn, HostServices& hostIn, ClapParameters& parametersIn)
    : processor(processorIn)
    , host(hostIn)
    , parameters(parametersIn)
{
    processor.setPlayHead(&playHead);
}

uint32_t ClapAudio::portCount(bool isInput) const
{
    return static_cast<uint32_t>(processor.getBusCount(isInput));
}

bool ClapAudio::portInfo(uint32_t index, bool isInput, clap_audio_port_info_t* info) const
{
    const auto* bus =
        index < portCount(isInput) ? processor.getBus(isInput, static_cast<int>(index)) : nullptr;
    if (bus == nullptr || info == nullptr)
        return false;

    *info = {};
    info->id = index;
    bus->getName().copyToUTF8(info->name, sizeof(info->name));
    info->channel_count = static_cast<uint32_t>(bus->getNumberOfChannels());
    info->port_type = info->channel_count == 2   ? CLAP_PORT_STEREO
                      : info->channel_count == 1 ? CLAP_PORT_MONO
                                                 : nullptr;
    const bool isMain = index == 0;
    info->flags = isMain ? static_cast<uint32_t>(CLAP_AUDIO_PORT_IS_MAIN) : 0u;
    // The main ports may share buffers: the processor works in place.
    info->in_place_pair = isMain && processor.getBusCount(!isInput) > 0 ? 0 : CLAP_INVALID_ID;
    return true;
}

bool ClapAudio::activate(double sampleRate, uint32_t, uint32_t maxFrames)
{
    const int numChannels =
        juce::jmax(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    if (isActive() || !std::isfinite(sampleRate) || sampleRate <= 0.0 || maxFrames == 0 ||
        maxFrames > static_cast<uint32_t>(INT_MAX) || numChannels > maxChannels)
        return false;

    try
    {
        scratch.assign(static_cast<size_t>(numChannels), std::vector<float>(maxFrames));
        processor.setRateAndBufferSizeDetails(sampleRate, static_cast<int>(maxFrames));
        processor.prepareToPlay(sampleRate, static_cast<int>(maxFrames));
        // The only moment at which a host takes a new latency without a restart.
        const auto latency = processor.getLatencySamples();
        if (latency != latencyKnownToHost && host.latency != nullptr && host.latency->changed != nullptr)
            host.latency->changed(&host.host);
        latencyKnownToHost = latency;
    }
    catch (const std::bad_alloc&)
    {
        scratch.clear();
        return false;
    }

    maxBlockSize = maxFrames;
    active.store(true, std::memory_order_release);
    return true;
}

void ClapAudio::deactivate()
{
    // The processor keeps its buffers: releaseResources would free nothing.
    active.store(false, std::memory_order_release);
}

void ClapAudio::reset()
{
    processor.reset();
}

clap_process_status ClapAudio::process(const clap_process_t& process)
{
    const HostServices::AudioThreadScope audioThread;
    if (!isActive())
        return CLAP_PROCESS_ERROR;

    parameters.applyHostEvents(process.in_events);

    std::optional<double> tempo;
    if (process.transport != nullptr && (process.transport->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        tempo = process.transport->tempo;
    playHead.setTempo(tempo);

    // The buffer ends after the sidechain channels that the host passed: the engine follows
    // the last of them where one is missing (a mono sidechain), and a host that passes none
    // (some pass the main ports only) gets the processor of a disabled sidechain bus, rather
    // than a connected sidechain playing silence.
    const auto numChannels = juce::jmax(firstChannelOf(processor, true, 1) + sidechainChannelsPassed(process),
                                        processor.getTotalNumOutputChannels());

    // A host must not send more than it announced; it is cut into blocks that fit.
    for (uint32_t offset = 0; offset < process.frames_count; offset += maxBlockSize)
        processChunk(process, offset, std::min(maxBlockSize, process.frames_count - offset), numChannels);

    parameters.sendQueuedEvents(process.out_events);
    return CLAP_PROCESS_CONTINUE;
}

int ClapAudio::sidechainChannelsPassed(const clap_process_t& process) const
{
    constexpr int sidechainPort = 1;
    if (processor.getBusCount(true) <= sidechainPort || process.audio_inputs == nullptr ||
        process.audio_inputs_count <= sidechainPort)
        return 0;
    const auto numChannels = static_cast<int>(
        std::min(process.audio_inputs[sidechainPort].channel_count,
                 static_cast<uint32_t>(processor.getChannelCountOfBus(true, sidechainPort))));
    for (int c = 0; c < numChannels; ++c)
        if (channelOf(process.audio_inputs, process.audio_inputs_count, sidechainPort, c) == nullptr)
            return 0;
    return numChannels;
}

void ClapAudio::processChunk(const clap_process_t& process, uint32_t offset, uint32_t numFrames,
                             int numChannels)
{
    // The block runs on copies: the inputs are read-only, and the processor applies the
    // sidechain gain in place.
    std::array<float*, maxChannels> channels{};
    for (int c = 0; c < numChannels; ++c)
    {
        channels[static_cast<size_t>(c)] = scratch[static_cast<size_t>(c)].data();
        std::fill_n(channels[static_cast<size_t>(c)], numFrames, 0.0f);
    }

    for (int bus = 0; bus < processor.getBusCount(true); ++bus)
    {
        const int first = firstChannelOf(processor, true, bus);
        for (int c = 0; c < processor.getChannelCountOfBus(true, bus) && first + c < numChannels; ++c)
            if (const auto* source = channelOf(process.audio_inputs, process.audio_inputs_count, bus, c))
                std::memcpy(channels[static_cast<size_t>(first + c)], source + offset,
                            numFrames * sizeof(float));
    }

    juce::AudioBuffer<float> buffer(channels.data(), numChannels, static_cast<int>(numFrames));
    processor.processBlock(buffer, midi);

    for (int bus = 0; bus < static_cast<int>(process.audio_outputs_count); ++bus)
    {
        auto& port = process.audio_outputs[bus];
        const int first = firstChannelOf(processor, false, bus);
        const int processed =
            bus < processor.getBusCount(false) ? processor.getChannelCountOfBus(false, bus) : 0;
        for (int c = 0; c < static_cast<int>(port.channel_count); ++c)
            if (auto* destination = channelOf(process.audio_outputs, process.audio_outputs_count, bus, c))
            {
                if (c < processed)
                    std::memcpy(destination + offset, channels[static_cast<size_t>(first + c)],
                                numFrames * sizeof(float));
                else
                    std::fill_n(destination + offset, numFrames, 0.0f); // a channel that we do not have
            }
        port.constant_mask = 0;
    }
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapAudio::TransportPlayHead::getPosition() const
{
    if (!tempo)
        return {};
    PositionInfo position;
    position.setBpm(*tempo);
    return position;
}
} // namespace quillomatic::clap
