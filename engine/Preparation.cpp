/*
 * Works out the gains that correct the transform pair and the overlap-add, and resets the engine
 * for playback. prepareToPlay sizes one ChannelState and one bypass line per output channel. It
 * picks the kernels before the transform is prepared with them, then measures the transform's
 * round trip with an impulse and the window's overlap sum. ChannelState::prepare clears every
 * buffer and counter.
 */
#include "GainCorrection.h"
#include "QuillomaticProcessor.h"

#include <cmath>

namespace quillomatic
{
// For example, a pair that returns a unit impulse as 2 after inverseScale gives a gain of 0.5.
float fftGainFromImpulseResponse(float y0) noexcept
{
    constexpr float threshold = 1.0e-10f;
    if (std::abs(y0) > threshold) // false for NaN as well
        return 1.0f / y0;
    return 1.0f / static_cast<float>(frameSize);
}

// Tries each start offset and sums the squared window at every hop from it. Offsets from hop
// onward sum a subset of an earlier offset's terms, so the largest sum is always among the first
// hop offsets. A window whose squared values overlap to 1.5 everywhere gives 2/3.
float overlapAddGain(const float* window, int windowSize, int hop) noexcept
{
    float largest = 0.0f;
    for (int i = 0; i < windowSize; ++i)
    {
        float sum = 0.0f;
        for (int j = i; j < windowSize; j += hop)
            sum += window[j] * window[j];
        largest = std::max(largest, sum);
    }

    constexpr float threshold = 1.0e-10f;
    if (largest > threshold)
        return 1.0f / largest;
    return 2.0f / 3.0f;
}

void ChannelState::prepare()
{
    const auto clear = [](std::vector<float>& v, int size) { v.assign(static_cast<size_t>(size), 0.0f); };

    clear(inFifo, frameSize);
    clear(olaAccum, frameSize);
    clear(fftBuf, fftBufferSize);
    clear(scFifo, frameSize);
    clear(scFftBuf, fftBufferSize);
    clear(ghostMag, numBins);
    clear(ghostPhase, numBins);
    clear(outMag, numBins);
    clear(liveMag, numBins);
    clear(hopOut, hopSize);
    clear(smoothMag, numBins);

    histMag.resize(historyFrames);
    histPhase.resize(historyFrames);
    for (auto& row : histMag)
        clear(row, numBins);
    for (auto& row : histPhase)
        clear(row, numBins);

    // With histCount at 0, the freeze scrub stays off until the history holds at least two frames.
    histWrite = 0;
    histCount = 0;
    scrubPos = 0.0f;
    scrubPosValid = false;
    fifoCount = fifoRefill;
    hopReadPos = 0;
    // Until a ghost is captured or followed, processFrame copies the live magnitudes straight to
    // the output.
    ghostValid = false;

    clear(dryDelay, dryLineLength);
    clear(dryAltDelay, dryLineLength);
    dryPos = 0;

    // lfoPhase and wobbleOffsetNorm carry over: a running Autoscrub continues.
}
} // namespace quillomatic

using namespace quillomatic;

void QuillomaticProcessor::prepareToPlay(double sampleRate, int /*maximumExpectedSamplesPerBlock*/)
{
    currentSampleRate.store(sampleRate);

    const auto numChannels = static_cast<size_t>(juce::jmax(0, getTotalNumOutputChannels()));
    channels.resize(numChannels);
    for (auto& state : channels)
        state.prepare();

    bypassDelay.resize(numChannels);
    for (auto& line : bypassDelay)
        line.assign(static_cast<size_t>(bypassLineLength), 0.0f);
    bypassDelayPos = 0;

    kernels = &selectSpectralKernels();
    transform.prepare(*kernels);

    {
        AlignedFloats impulse(frameSize), spectrum(spectrumFloats), response(frameSize);
        impulse.data()[0] = 1.0f;
        transform.forward(impulse.data(), spectrum.data());
        transform.inverse(spectrum.data(), response.data());
        fftGain = fftGainFromImpulseResponse(response.data()[0] * RealTransform::inverseScale);
    }

    olaGain = overlapAddGain(windowTable.data(), frameSize, hopSize);

    setLatencySamples(engineLatencySamples); // tells the host only when the value changes
}
