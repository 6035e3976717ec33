#include "EngineMath.h"
#include "FloatCompare.h"
#include "QuillomaticProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// A NaN or infinite sample enters the engine as silence.
void silenceNonFinite(float* const* channels, int numChannels, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            if (!std::isfinite(channels[c][i]))
                channels[c][i] = 0.0f;
}

float peakOf(const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;
    const auto range = juce::FloatVectorOperations::findMinAndMax(samples, numSamples);
    return std::max(-range.getStart(), range.getEnd());
}

// Stores a pair of peaks, the right one standing in for the left without a second channel,
// and latches a clip.
void publishPeaks(float* const* channelData, int numChannels, int numSamples, std::atomic<float>& left,
                  std::atomic<float>& right, std::atomic<bool>& clipped) noexcept
{
    const float l = numChannels >= 1 ? peakOf(channelData[0], numSamples) : 0.0f;
    const float r = numChannels >= 2 ? peakOf(channelData[1], numSamples) : l;
    left.store(l);
    right.store(r);
    if (l >= 1.0f || r >= 1.0f)
        clipped.store(true);
}

bool allFinite(const std::vector<float>& values) noexcept
{
    // A NaN or an infinity has every exponent bit set.
    constexpr uint32_t exponent = 0x7f800000u;
    uint32_t nonFinite = 0;
    for (const float v : values)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        nonFinite |= static_cast<uint32_t>((bits & exponent) == exponent);
    }
    return nonFinite == 0;
}

// The state that carries from one frame to the next; once it holds a NaN or an infinity,
// every later frame would too.
bool carriedStateIsFinite(const ChannelState& state) noexcept
{
    return allFinite(state.olaAccum) && allFinite(state.smoothMag) && allFinite(state.ghostMag) &&
           allFinite(state.ghostPhase);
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
    publishPeaks(io, activeChannels, numSamples, inputPeakL, inputPeakR, inputClipped);

    // Sidechain gain and levels, measured whatever the source.
    applyGainStage(sidechain, numSidechain, numSamples, lastSidechainGain, sidechainGainLinear);
    silenceNonFinite(sidechain, numSidechain, numSamples);
    publishPeaks(sidechain, numSidechain, numSamples, sidechainPeakL, sidechainPeakR, sidechainClipped);

    // Mix.
    const bool mixNeeded = dryWet < 0.999f || lastDryWet < 0.999f;
    const float wetStep = numSamples > 0 ? (dryWet - lastDryWet) / static_cast<float>(numSamples) : 0.0f;

    const auto publishSpectra = [this](const ChannelState& state)
    {
        const float* rows[displayRows] = {state.liveMag.data(), state.ghostMag.data(), state.outMag.data()};
        constexpr float keep = 0.8f;
        constexpr float take = 1.0f - keep;
        for (int b = 0; b < displayBands; ++b)
        {
            const int bin = displayBandBins[static_cast<size_t>(b)];
            for (int row = 0; row < displayRows; ++row)
            {
                auto& band = displaySpectra[static_cast<size_t>(row)][static_cast<size_t>(b)];
                const float level = magnitudeToDisplayLevel(rows[row][bin]);
                band.store(keep * band.load(std::memory_order_relaxed) + take * level,
                           std::memory_order_relaxed);
            }
        }
        spectrumReady.store(true); // after the bands: a reader that sees it sees a whole hop
    };

    const auto completeFrame = [&](ChannelState& state, bool publishDisplay)
    {
        std::copy_n(state.inFifo.data(), frameSize, state.fftBuf.data());
        std::fill(state.fftBuf.begin() + frameSize, state.fftBuf.end(), 0.0f);
        if (useSidechain)
        {
            std::copy_n(state.scFifo.data(), frameSize, state.scFftBuf.data());
            std::fill(state.scFftBuf.begin() + frameSize, state.scFftBuf.end(), 0.0f);
        }

        processFrame(state, useSidechain, haunt, drift, warpCubed, whisper, seance, bar, period, shapeIndex);

        if (publishDisplay)
            publishSpectra(state);

        juce::FloatVectorOperations::addWithMultiply(state.olaAccum.data(), state.fftBuf.data(), olaGain,
                                                     frameSize);

        if (!carriedStateIsFinite(state))
        {
            resetChannel(state);
            return;
        }

        std::copy_n(state.olaAccum.data(), hopSize, state.hopOut.data());
        state.hopReadPos = 0;

        std::copy(state.inFifo.begin() + hopSize, state.inFifo.end(), state.inFifo.begin());
        std::copy(state.olaAccum.begin() + hopSize, state.olaAccum.end(), state.olaAccum.begin());
        std::fill(state.olaAccum.begin() + fifoRefill, state.olaAccum.end(), 0.0f);
        if (useSidechain)
            std::copy(state.scFifo.begin() + hopSize, state.scFifo.end(), state.scFifo.begin());
        state.fifoCount = fifoRefill;
    };

    // The spectral engine, one channel after the other.
    for (int c = 0; c < activeChannels; ++c)
    {
        auto& state = channels[static_cast<size_t>(c)];
        float* const samples = io[c];
        const float* const scSamples = useSidechain ? sidechain[juce::jmin(c, numSidechain - 1)] : nullptr;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const float s = scSamples != nullptr ? scSamples[i] : x;

            // The dry lines are read before they are written: their length is their delay.
            float dry = 0.0f;
            if (mixNeeded)
            {
                const auto pos = static_cast<size_t>(state.dryPos);
                dry = (1.0f - haunt) * state.dryDelay[pos] + haunt * state.dryAltDelay[pos];
                state.dryDelay[pos] = x;
                state.dryAltDelay[pos] = s;
                if (++state.dryPos == dryLineLength)
                    state.dryPos = 0;
            }

            const auto slot = static_cast<size_t>(state.fifoCount);
            state.inFifo[slot] = x;
            if (scSamples != nullptr)
                state.scFifo[slot] = s;
            if (++state.fifoCount >= frameSize)
                completeFrame(state, c == 0);

            // The iteration that completes a frame plays its oldest sample.
            float y = state.hopOut[static_cast<size_t>(state.hopReadPos++)];
            if (mixNeeded)
            {
                const float w = static_cast<float>(i) * wetStep + lastDryWet;
                y = (1.0f - w) * dry + w * y;
            }
            samples[i] = y;
        }
    }

    lastDryWet = dryWet;

    if (!channels.empty())
        wobbleScrubOffset.store(channels.front().wobbleOffsetNorm);

    for (int c = activeChannels; c < numOutputs; ++c)
        buffer.clear(c, 0, numSamples);

    applyGainStage(io, activeChannels, numSamples, lastOutputGain, outputGainLinear);

    // Scope: the channel mix of the output.
    int scopeIndex = scopeWriteIndex.load();
    for (int i = 0; i < numSamples; ++i)
    {
        float v = 0.0f;
        for (int c = 0; c < activeChannels; ++c)
            v += io[c][i];
        if (activeChannels >= 2)
            v *= 0.5f;
        scopeRing[static_cast<size_t>(scopeIndex)].store(v, std::memory_order_relaxed);
        scopeIndex = (scopeIndex + 1) % scopeSize;
    }
    scopeWriteIndex.store(scopeIndex);

    publishPeaks(io, activeChannels, numSamples, outputPeakL, outputPeakR, outputClipped);
}
