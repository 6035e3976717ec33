#include "EngineMath.h"
#include "QuillomaticProcessor.h"
#include "SpectralHistory.h"

#include <algorithm>
#include <array>

using namespace quillomatic;

namespace
{
using BinArray = std::array<float, numBins>;

// Where the ghost's phase directions come from in the resynthesis.
enum class GhostDirection
{
    live,      // the ghost follows this frame's live spectrum
    sidechain, // captured in this frame: the sidechain spectrum is still at hand
    phase      // scrubbed, advanced or kept: from the stored phases
};
} // namespace

void QuillomaticProcessor::processFrame(ChannelState& state, bool useSidechain, float haunt, float drift,
                                        float warpCubed, float whisper, float seance, int barFrames,
                                        float wobblePeriod, int shapeIndex)
{
    const auto& simd = *kernels;
    float* const time = frameTime.data();
    float* const spectrum = frameSpectrum.data();
    float* const liveMag = state.liveMag.data();
    float* const ghostMag = state.ghostMag.data();
    float* const ghostPhase = state.ghostPhase.data();
    float* const outMag = state.outMag.data();

    const bool freezeOn = seance > 0.01f;
    const bool followLive = !useSidechain && !freezeOn; // the ghost becomes the live spectrum

    // While the ghost follows the input nothing changes it, or ghostValid, before the live
    // follow: its sum for the live floor is taken now, and the analysis writes the new ghost
    // in the same pass as the live magnitudes.
    float sumGhost = followLive && state.ghostValid && haunt > 0.0f ? simd.sum(ghostMag, numBins) : 0.0f;

    // Analysis. The live spectrum stays in its buffer until the resynthesis replaces it. A
    // frame that is not frozen pushes into the history row written next, which has gone cold
    // since it was written 512 frames ago: it is fetched meanwhile.
    simd.applyWindow(state.fftBuf.data(), windowTable.data(), time);
    transform.forward(time, spectrum);
    const auto row = static_cast<size_t>(state.histWrite);
    const float* const nextRow[] = {state.histMag[row].data(), state.histPhase[row].data()};
    const float sumLive = simd.analyse(spectrum, liveMag, followLive ? ghostMag : nullptr,
                                       followLive ? ghostPhase : nullptr, freezeOn ? nullptr : nextRow);

    auto ghostDirection = GhostDirection::phase;

    // Sidechain capture.
    if (useSidechain && !freezeOn)
    {
        simd.applyWindow(state.scFftBuf.data(), windowTable.data(), time);
        transform.forward(time, sidechainSpectrum.data());
        simd.magnitudesAndPhases(sidechainSpectrum.data(), ghostMag, ghostPhase);
        state.ghostValid = true;
        pushHistoryFrame(state);
        ghostDirection = GhostDirection::sidechain;
    }

    // Freeze.
    if (freezeOn && state.histCount > 1)
        scrubGhost(state, simd, seance, barFrames, wobblePeriod, shapeIndex);
    else
        state.scrubPosValid = false;
    if (freezeOn && state.ghostValid)
        advanceGhostPhase(state, simd);

    // How far the live spectrum may show through where the ghost is quieter than it; the
    // ghost as it is before the per-bin pass.
    float liveFloor = 0.0f;
    if (state.ghostValid && haunt > 0.0f)
    {
        if (!followLive)
            sumGhost = simd.sum(ghostMag, numBins);
        const float ratio = sumLive > 1.0e-8f ? std::min(sumGhost / sumLive, 1.0f) : 1.0f;
        const float h = juce::jlimit(0.0f, 1.0f, (haunt - 0.15f) / 0.55f);
        liveFloor = (1.0f - h) * (1.0f - ratio);
    }

    // Live follow: the ghost became this frame's live spectrum in the analysis.
    if (followLive)
    {
        state.ghostValid = true;
        ghostDirection = GhostDirection::live;
    }

    // Leak, saturation, morph and attack/release smoothing, bin by bin.
    if (state.ghostValid)
    {
        const float leak = drift * drift * 0.05f;
        if (haunt > 0.0f || warpCubed > 0.0f)
            simd.morph(liveMag, ghostMag, state.smoothMag.data(), outMag, leak, haunt, warpCubed, liveFloor,
                       freezeOn);
        else
            simd.leakGhost(liveMag, ghostMag, outMag, leak);
    }
    else
    {
        std::copy_n(liveMag, numBins, outMag);
    }

    // Live push: every frame that is not frozen adds one frame to the history.
    if (followLive)
        pushHistoryFrame(state);

    // Whisper: the ghost's spectral envelope replaces the processed one.
    if (whisper > 0.01f && state.ghostValid)
    {
        BinArray outEnvelope, ghostEnvelope;
        const int whisperWidth = 4 + static_cast<int>(juce::jlimit(0.0f, 20.0f, 20.0f * whisper));
        triangularAverage(outMag, outEnvelope.data(), whisperWidth);
        triangularAverage(ghostMag, ghostEnvelope.data(), whisperWidth);
        simd.transferEnvelope(outMag, outEnvelope.data(), ghostEnvelope.data(), whisper);
    }

    // Drift smear; outMag keeps the unsmeared values for the display.
    BinArray smearedMag;
    const int smearWidth =
        drift <= 0.01f ? 0 : std::max(1, static_cast<int>(juce::jlimit(0.0f, 24.0f, 24.0f * drift * drift)));
    if (smearWidth > 0)
        triangularAverage(outMag, smearedMag.data(), smearWidth);
    const float* const m = smearWidth > 0 ? smearedMag.data() : outMag; // the magnitudes resynthesised

    // Resynthesis: the phases move toward the ghost's by Haunt. A ghost that follows the live
    // spectrum has the live directions, and a direction blended with itself is itself, to
    // within rounding.
    const bool blend = state.ghostValid && haunt > 0.0f && ghostDirection != GhostDirection::live;
    if (blend && ghostDirection == GhostDirection::sidechain)
        simd.blendTowardSpectrum(m, liveMag, sidechainSpectrum.data(), haunt, spectrum);
    else if (blend)
        simd.blendTowardPhases(m, liveMag, ghostPhase, haunt, spectrum);
    else
        simd.withLiveDirections(m, liveMag, spectrum);

    // Synthesis: the transform pair gives back its input once scaled by inverseScale, and
    // fftGain corrects what is left.
    transform.inverse(spectrum, time);
    simd.applyGainAndWindow(time, fftGain * RealTransform::inverseScale, windowTable.data(),
                            state.fftBuf.data());
}
