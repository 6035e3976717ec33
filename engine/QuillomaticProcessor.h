#pragma once

#include "ChannelState.h"
#include "EngineConstants.h"
#include "EngineMath.h"
#include "Parameters.h"
#include "SpectralKernels.h"
#include "SpectralTransform.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

class QuillomaticProcessor : public juce::AudioProcessor
{
public:
    QuillomaticProcessor();
    ~QuillomaticProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override; // defined with the editor
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // What a plug-in wrapper needs beyond the framework's interface.
    // Restores a state block like setStateInformation; false when the block is refused,
    // and then nothing has changed.
    bool restoreState(const void* data, int sizeInBytes);
    // Sets a parameter's normalised value from the audio thread with atomic stores alone:
    // the next block runs on it and a saved state carries it, but no listener is told (the
    // wrapper tells them later, on the message thread). A non-finite value is ignored.
    void setParameterFromAudioThread(int parameterIndex, float normalisedValue) noexcept;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState parameters;

    // Display feed: written by the audio thread, read by the editor's timer.
    // Every element is atomic; where order does not matter it is accessed relaxed.
    std::atomic<bool> sidechainActive{false};
    std::atomic<float> inputPeakL{0.0f}, inputPeakR{0.0f};
    std::atomic<float> sidechainPeakL{0.0f}, sidechainPeakR{0.0f};
    std::atomic<float> outputPeakL{0.0f}, outputPeakR{0.0f};
    std::atomic<bool> inputClipped{false}, sidechainClipped{false}, outputClipped{false};
    std::array<std::array<std::atomic<float>, quillomatic::displayBands>, quillomatic::displayRows>
        displaySpectra{};
    std::atomic<bool> spectrumReady{false};
    std::array<std::atomic<float>, quillomatic::scopeSize> scopeRing{};
    std::atomic<int> scopeWriteIndex{0};
    std::atomic<float> hostBpm{120.0f};
    std::atomic<double> currentSampleRate{44100.0};
    std::atomic<float> wobbleScrubOffset{0.0f};

private:
    friend struct QuillomaticProcessorTestAccess;

    void processFrame(quillomatic::ChannelState& state, bool useSidechain, float haunt, float drift,
                      float warpCubed, float whisper, float seance, int barFrames, float wobblePeriod,
                      int shapeIndex);

    // Writes the raw input into the bypass lines; the block callback keeps them primed.
    void primeBypassLines(const juce::AudioBuffer<float>& buffer, int numChannels);

    float lastInputGain = 1.0f;     // linear
    float lastSidechainGain = 1.0f; // linear
    float lastOutputGain = 1.0f;    // linear
    float lastDryWet = 1.0f;

    std::vector<std::vector<float>> bypassDelay;
    int bypassDelayPos = 0;

    quillomatic::RealTransform transform;
    juce::dsp::WindowingFunction<float> fftWindow{static_cast<size_t>(quillomatic::frameSize),
                                                  juce::dsp::WindowingFunction<float>::hann, true};
    float fftGain = 1.0f;
    float olaGain = 1.0f;

    // The per-bin loops for this processor, chosen when preparing.
    const quillomatic::SpectralKernels* kernels = &quillomatic::selectSpectralKernels();

    // Work buffers of the transforms, shared by the channels, whose frames are processed
    // one after the other: the analysis window's values, a frame in time, and the spectra
    // of the input and the sidechain.
    quillomatic::AlignedFloats windowTable{quillomatic::frameSize};
    quillomatic::AlignedFloats frameTime{quillomatic::frameSize};
    quillomatic::AlignedFloats frameSpectrum{quillomatic::spectrumFloats};
    quillomatic::AlignedFloats sidechainSpectrum{quillomatic::spectrumFloats};

    std::vector<quillomatic::ChannelState> channels;

    std::atomic<float>* hauntParam = nullptr;
    std::atomic<float>* driftParam = nullptr;
    std::atomic<float>* whisperParam = nullptr;
    std::atomic<float>* warpParam = nullptr;
    std::atomic<float>* sourceParam = nullptr;
    std::atomic<float>* seanceParam = nullptr;
    std::atomic<float>* releaseParam = nullptr;
    std::atomic<float>* wobbleShapeParam = nullptr;
    std::atomic<float>* wobbleModeParam = nullptr;
    std::atomic<float>* wobbleFreeMsParam = nullptr;
    std::atomic<float>* inputGainParam = nullptr;
    std::atomic<float>* outputGainParam = nullptr;
    std::atomic<float>* scGainParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;

    // Ranges and defaults of the parameters, from the parameter objects, that tame the raw
    // values on the audio thread.
    quillomatic::ParameterBoundsTable parameterBounds;

    // The bin that each display band reads.
    std::array<int, quillomatic::displayBands> displayBandBins{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillomaticProcessor)
};
