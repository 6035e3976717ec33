#pragma once

#include "ClapExtensions.h"
#include "ClapParameters.h"
#include "HostServices.h"
#include "QuillomaticProcessor.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/note-ports.h>
#include <clap/process.h>

#include <atomic>
#include <optional>
#include <vector>

namespace quillomatic::clap
{
// The processor's audio side as the host sees it: its ports (main stereo in and out, and
// the stereo sidechain; no note ports), activation with the latency, the block callback,
// and the tail and rendering answers.
class ClapAudio
{
public:
    ClapAudio(QuillomaticProcessor& processorIn, HostServices& hostIn, ClapParameters& parametersIn);

    static const clap_plugin_audio_ports audioPortsExtension;
    static const clap_plugin_note_ports notePortsExtension;
    static const clap_plugin_note_name noteNameExtension;
    static const clap_plugin_latency latencyExtension;
    static const clap_plugin_tail tailExtension;
    static const clap_plugin_render renderExtension;

    // Main thread.
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    bool isActive() const { return active.load(std::memory_order_acquire); }

    // Audio thread.
    clap_process_status process(const clap_process_t& process);
    void reset();

private:
    // The tempo of the host's transport, the only part of it the processor reads.
    class TransportPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;
        void setTempo(std::optional<double> bpm) { tempo = bpm; } // audio thread, before the block

    private:
        std::optional<double> tempo;
    };

    uint32_t portCount(bool isInput) const;
    bool portInfo(uint32_t index, bool isInput, clap_audio_port_info_t* info) const;
    // How many of the sidechain's channels the block carries (at most the bus's): none where
    // the port is missing or any of its channels is.
    int sidechainChannelsPassed(const clap_process_t& process) const;
    // Runs one block of at most the announced size on the first `numChannels` of scratch.
    void processChunk(const clap_process_t& process, uint32_t offset, uint32_t numFrames, int numChannels);

    QuillomaticProcessor& processor;
    HostServices& host;
    ClapParameters& parameters;

    TransportPlayHead playHead;
    juce::MidiBuffer midi;
    // Where the block runs when the host's buffers cannot take it in place: the main
    // channels when the host gave no output, and always the sidechain, since the processor
    // applies its gain in place and the host's inputs are read-only.
    std::vector<std::vector<float>> scratch;
    uint32_t maxBlockSize = 0; // frames
    // The latency that the host last heard of (samples): a host knows none before the first
    // activation, although the processor has had its latency from the start.
    int latencyKnownToHost = 0;
    std::atomic<bool> active{false};
};
} // namespace quillomatic::clap
