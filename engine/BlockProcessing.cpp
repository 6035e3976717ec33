#include "EngineMath.h"
#include "FloatCompare.h"
#include "QuillomaticProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace quillomatic;

namespace
{
// Moves a channel from the previous block's gain to this block's: a plain gain when the
// two agree to within float tolerance, otherwise a ramp that ends one step short of the
// new gain, where the next block starts.
void applyGainRamp(float* samples, int numSamples, float startGain, float endGain) noexcept
{
    if (numSamples <= 0)
        return;

    if (juce::approximatelyEqual(startGain, endGain))
    {
        if (!quillomatic::exactlyEqual(startGain, 1.0f))
            juce::FloatVectorOperations::multiply(samples, startGain, numSamples);
        return;
    }

    const float increment = (endGain - startGain) / static_cast<float>(numSamples);
    float gain = startGain;
    for (int i = 0; i < numSamples; ++i)
    {
        samples[i] *= gain;
        gain += increment;
    }
}

// Takes the channels from the last block's gain to this one's. Both at exactly 1 leave
// the samples untouched.
void applyGainStage(float* const* channels, int numChannels, int numSamples, float& lastGain,
                    float gain) noexcept
{
    if (!(quillomatic::exactlyEqual(gain, 1.0f) && quillomatic::exactlyEqual(lastGain, 1.0f)))
        for (int c = 0; c < numChannels; ++c)
            applyGainRamp(channels[c], numSamples, lastGain, gain);
    lastGain = gain;
}

// A NaN or infinite sample enters the engine as silence. Every sample is stored back, so
// that the loop vectorises.
void silenceNonFinite(float* const* channels, int numChannels, int numSamples) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();
    for (int c = 0; c < numChannels; ++c)
    {
        float* const x = channels[c];
        for (int i = 0; i < numSamples; ++i)
            x[i] = std::abs(x[i]) <= largest ? x[i] : 0.0f; // false for NaN
    }
}

// Stores a pair of peaks, the right one standing in for the left without a second channel,
// and latches a clip.
void publishPeaks(const SpectralKernels& simd, float* const* channelData, int numChannels, int numSamples,
                  std::atomic<float>& left, std::atomic<float>& right, std::atomic<bool>& clipped) noexcept
{
    const float l = numChannels >= 1 ? simd.peak(channelData[0], numSamples) : 0.0f;
    const float r = numChannels >= 2 ? simd.peak(channelData[1], numSamples) : l;
    left.store(l);
    right.store(r);
    if (l >= 1.0f || r >= 1.0f)
        clipped.store(true);
}

// The state that carries from one frame to the next; once it holds a NaN or an infinity,
// every later frame would too.
bool carriedStateIsFinite(const ChannelState& state, const SpectralKernels& simd) noexcept
{
    const auto finite = [&simd](const std::vector<float>& v)
    { return simd.allFinite(v.data(), static_cast<int>(v.size())); };
    return finite(state.hopOut) && finite(state.olaAccum) && finite(state.smoothMag) &&
           finite(state.ghostMag) && finite(state.ghostPhase);
}

// Clears a poisoned channel as a new preparation would, so that it recovers by itself.
void resetChannel(ChannelState& state) noexcept
{
    state.prepare(); // same sizes: no allocation
    if (!std::isfinite(state.lfoPhase))
        state.lfoPhase = 0.0f;
    if (!std::isfinite(state.wobbleOffsetNorm))
        state.wobbleOffsetNorm = 0.0f;
}
} // namespace

void QuillomaticProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numOutputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());

    // Parameters, once per block, each defaulted when non-finite and held in its range.
    const auto read = [](const std::atomic<float>* raw, const ParameterBounds& bounds)
    { return readParameterValue(raw->load(std::memory_order_relaxed), bounds); };
    const auto& bounds = parameterBounds;

    const float haunt = read(hauntParam, bounds.haunt);
    const float drift = read(driftParam, bounds.drift);
    const float warp = read(warpParam, bounds.warp);
    const float warpCubed = warp * warp * warp;
    const float whisper = read(whisperParam, bounds.whisper);
    const bool wantSidechain = readSwitch(read(sourceParam, bounds.source));
    const float seance = read(seanceParam, bounds.seance);
    const int rateIndex = readIndex(read(releaseParam, bounds.release), 7);
    const int shapeIndex = readIndex(read(wobbleShapeParam, bounds.wobbleShape), 2);
    const bool freeMode = readSwitch(read(wobbleModeParam, bounds.wobbleMode));
    const float freePeriod = read(wobbleFreeMsParam, bounds.wobbleFreeMs); // ms
    const float inputGainLinear = decibelsToGain(read(inputGainParam, bounds.inputGain));
    const float outputGainLinear = decibelsToGain(read(outputGainParam, bounds.outputGain));
    const float sidechainGainLinear = decibelsToGain(read(scGainParam, bounds.scGain));
    const float dryWet = read(dryWetParam, bounds.dryWet);

    // Host tempo.
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm())
                hostBpm.store(static_cast<float>(*bpm));

    const double sampleRate = currentSampleRate.load();
    const int bar = barFrames(sampleRate, hostBpm.load());
    const float period = wobblePeriod(freeMode, freePeriod, rateIndex, bar, sampleRate); // hops

    const int activeChannels = juce::jmin(static_cast<int>(channels.size()), numOutputs);

    primeBypassLines(buffer, activeChannels);

    // The sidechain's channels follow the main input's inside the buffer, as far as the
    // buffer holds them.
    int numSidechain = 0;
    float* const* sidechain = nullptr;
    if (getBusCount(true) > 1)
    {
        const auto* bus = getBus(true, 1);
        const int offset = getChannelIndexInProcessBlockBuffer(true, 1, 0);
        if (bus != nullptr && bus->getNumberOfChannels() > 0 && offset < buffer.getNumChannels())
        {
            numSidechain = juce::jmin(bus->getNumberOfChannels(), buffer.getNumChannels() - offset);
            sidechain = buffer.getArrayOfWritePointers() + offset;
        }
    }
    sidechainActive.store(numSidechain > 0);
    const bool useSidechain = wantSidechain && numSidechain > 0;

    float* const* io = buffer.getArrayOfWritePointers();

    // Input gain and levels.
    applyGainStage(io, activeChannels, numSamples, lastInputGain, inputGainLinear);
    silenceNonFinite(io, activeChannels, numSamples);
    publishPeaks(*kernels, io, activeChannels, numSamples, inputPeakL, inputPeakR, inputClipped);

    // Sidechain gain and levels, measured whatever the source.
    applyGainStage(sidechain, numSidechain, numSamples, lastSidechainGain, sidechainGainLinear);
    silenceNonFinite(sidechain, numSidechain, numSamples);
    publishPeaks(*kernels, sidechain, numSidechain, numSamples, sidechainPeakL, sidechainPeakR,
                 sidechainClipped);

    // Mix.
    const bool mixNeeded = dryWet < 0.999f || lastDryWet < 0.999f;
    const float wetStep = numSamples > 0 ? (dryWet - lastDryWet) / static_cast<float>(numSamples) : 0.0f;

    const auto publishSpectra = [this](const ChannelState& state)
    {
        const float* rows[displayRows] = {state.liveMag.data(), state.ghostMag.data(), state.outMag.data()};
        std::array<float, displayRows * displayBands> levels;
        for (int row = 0; row < displayRows; ++row)
            for (int b = 0; b < displayBands; ++b)
                levels[static_cast<size_t>(row * displayBands + b)] =
                    rows[row][displayBandBins[static_cast<size_t>(b)]];
        kernels->displayLevels(levels.data(), levels.data(), displayRows * displayBands);

        constexpr float keep = 0.8f;
        constexpr float take = 1.0f - keep;
        for (int row = 0; row < displayRows; ++row)
            for (int b = 0; b < displayBands; ++b)
            {
                auto& band = displaySpectra[static_cast<size_t>(row)][static_cast<size_t>(b)];
                const float level = levels[static_cast<size_t>(row * displayBands + b)];
                band.store(keep * band.load(std::memory_order_relaxed) + take * level,
                           std::memory_order_relaxed);
            }
        spectrumReady.store(true); // after the bands: a reader that sees it sees a whole hop
    };

    const auto completeFrame = [&](ChannelState& state, bool publishDisplay)
    {
        // The upper halves of the frame buffers are never written after preparation: they
        // stay zero.
        std::copy_n(state.inFifo.data(), frameSize, state.fftBuf.data());
        if (useSidechain)
            std::copy_n(state.scFifo.data(), frameSize, state.scFftBuf.data());

        processFrame(state, useSidechain, haunt, drift, warpCubed, whisper, seance, bar, period, shapeIndex);

        if (publishDisplay)
            publishSpectra(state);

        // The overlap-add yields the next hop and moves the accumulator on by one.
        kernels->overlapAdd(state.olaAccum.data(), state.fftBuf.data(), olaGain, state.hopOut.data());
        if (!carriedStateIsFinite(state, *kernels))
        {
            resetChannel(state);
            return;
        }
        state.hopReadPos = 0;

        std::copy(state.inFifo.begin() + hopSize, state.inFifo.end(), state.inFifo.begin());
        if (useSidechain)
            std::copy(state.scFifo.begin() + hopSize, state.scFifo.end(), state.scFifo.begin());
        state.fifoCount = fifoRefill;
    };

    // The spectral engine, one channel after the other, in runs of samples that end with the
    // sample that completes a frame (or with the block). Each sample is treated as if alone:
    // the run only saves the bookkeeping.
    std::array<float, hopSize> dryRun; // the dry signal of the run's samples
    for (int c = 0; c < activeChannels; ++c)
    {
        auto& state = channels[static_cast<size_t>(c)];
        float* const samples = io[c];
        const float* const scSamples = useSidechain ? sidechain[juce::jmin(c, numSidechain - 1)] : nullptr;

        for (int start = 0; start < numSamples;)
        {
            const int length = std::min(frameSize - state.fifoCount, numSamples - start); // 1..512
            float* const x = samples + start;
            const float* const s = scSamples != nullptr ? scSamples + start : x;

            // The inputs are taken before the outputs overwrite them. The dry lines are read
            // before they are written: their length is their delay.
            if (mixNeeded)
            {
                for (int i = 0; i < length; ++i)
                {
                    const auto pos = static_cast<size_t>(state.dryPos);
                    dryRun[static_cast<size_t>(i)] =
                        (1.0f - haunt) * state.dryDelay[pos] + haunt * state.dryAltDelay[pos];
                    state.dryDelay[pos] = x[i];
                    state.dryAltDelay[pos] = s[i];
                    if (++state.dryPos == dryLineLength)
                        state.dryPos = 0;
                }
            }

            std::copy_n(x, length, state.inFifo.data() + state.fifoCount);
            if (scSamples != nullptr)
                std::copy_n(s, length, state.scFifo.data() + state.fifoCount);
            state.fifoCount += length;

            // The run plays the current hop, except that the sample completing a frame plays
            // the new frame's oldest sample.
            const bool completes = state.fifoCount >= frameSize;
            const int fromCurrentHop = completes ? length - 1 : length;
            std::copy_n(state.hopOut.data() + state.hopReadPos, fromCurrentHop, x);
            state.hopReadPos += fromCurrentHop;
            if (completes)
            {
                completeFrame(state, c == 0);
                x[length - 1] = state.hopOut[static_cast<size_t>(state.hopReadPos++)];
            }

            if (mixNeeded)
            {
                for (int i = 0; i < length; ++i)
                {
                    const float w = static_cast<float>(start + i) * wetStep + lastDryWet;
                    x[i] = (1.0f - w) * dryRun[static_cast<size_t>(i)] + w * x[i];
                }
            }

            start += length;
        }
    }

    lastDryWet = dryWet;

    if (!channels.empty())
        wobbleScrubOffset.store(channels.front().wobbleOffsetNorm);

    for (int c = activeChannels; c < numOutputs; ++c)
        buffer.clear(c, 0, numSamples);

    applyGainStage(io, activeChannels, numSamples, lastOutputGain, outputGainLinear);

    // Scope: the channel mix of the output. Only the block's last scopeSize samples stay in
    // the ring; the index still advances by the whole block.
    static_assert((scopeSize & (scopeSize - 1)) == 0, "the ring index wraps with a mask");
    const int scopeStart = std::max(0, numSamples - scopeSize);
    const int scopeCount = numSamples - scopeStart;
    std::array<float, scopeSize> mix{}; // each sample's sum starts from 0, channel 0 first
    for (int c = 0; c < activeChannels; ++c)
        for (int i = 0; i < scopeCount; ++i)
            mix[static_cast<size_t>(i)] += io[c][scopeStart + i];
    if (activeChannels >= 2)
        for (int i = 0; i < scopeCount; ++i)
            mix[static_cast<size_t>(i)] *= 0.5f;

    int scopeIndex = (scopeWriteIndex.load() + scopeStart) & (scopeSize - 1);
    for (int i = 0; i < scopeCount; ++i)
    {
        scopeRing[static_cast<size_t>(scopeIndex)].store(mix[static_cast<size_t>(i)],
                                                         std::memory_order_relaxed);
        scopeIndex = (scopeIndex + 1) & (scopeSize - 1);
    }
    scopeWriteIndex.store(scopeIndex);

    publishPeaks(*kernels, io, activeChannels, numSamples, outputPeakL, outputPeakR, outputClipped);
}
