#include "EngineMath.h"
#include "FloatCompare.h"
#include "QuillomaticProcessor.h"
#include "SpectralHistory.h"

#include <algorithm>
#include <cmath>

using namespace quillomatic;

namespace
{
using BinArray = std::array<float, numBins>;

// A bin's direction as the cosine and sine of its phase atan2(im, re), taken without the
// phase itself: re / |X| and im / |X|. A silent bin points along its real part's sign,
// where atan2 puts it.
inline void directionOf(float re, float im, float magnitude, float& c, float& s) noexcept
{
    const bool audible = magnitude > 0.0f;
    const float divisor = audible ? magnitude : 1.0f;
    c = audible ? re / divisor : std::copysign(1.0f, re);
    s = audible ? im / divisor : 0.0f;
}

inline float magnitudeOf(float re, float im) noexcept
{
    return std::sqrt(re * re + im * im);
}

// Where the ghost's phase directions come from in the resynthesis.
enum class GhostDirection
{
    live,      // the ghost follows this frame's live spectrum
    sidechain, // captured in this frame: the sidechain spectrum still sits in scFftBuf
    phase      // scrubbed, advanced or kept: from the stored phases
};
} // namespace

void QuillomaticProcessor::processFrame(ChannelState& state, bool useSidechain, float haunt, float drift,
                                        float warpCubed, float whisper, float seance, int barFrames,
                                        float wobblePeriod, int shapeIndex)
{
    float* const fft = state.fftBuf.data();
    float* const liveMag = state.liveMag.data();
    float* const ghostMag = state.ghostMag.data();
    float* const ghostPhase = state.ghostPhase.data();
    float* const outMag = state.outMag.data();
    float* const smoothMag = state.smoothMag.data();

    // The live phases are kept as their directions: the resynthesis needs only their
    // cosines and sines.
    BinArray liveCos, liveSin;

    // Analysis.
    fftWindow.multiplyWithWindowingTable(fft, static_cast<size_t>(frameSize));
    forwardFFT.performRealOnlyForwardTransform(fft, true);

    for (int k = 0; k < numBins; ++k)
    {
        const float re = fft[2 * k], im = fft[2 * k + 1];
        liveMag[k] = magnitudeOf(re, im);
        directionOf(re, im, liveMag[k], liveCos[static_cast<size_t>(k)], liveSin[static_cast<size_t>(k)]);
    }

    const bool freezeOn = seance > 0.01f;
    auto ghostDirection = GhostDirection::phase;

    // Sidechain capture.
    if (useSidechain && !freezeOn)
    {
        float* const sc = state.scFftBuf.data();
        fftWindow.multiplyWithWindowingTable(sc, static_cast<size_t>(frameSize));
        forwardFFT.performRealOnlyForwardTransform(sc, true);

        for (int k = 0; k < numBins; ++k)
        {
            ghostMag[k] = magnitudeOf(sc[2 * k], sc[2 * k + 1]);
            ghostPhase[k] = fastAtan2(sc[2 * k + 1], sc[2 * k]);
        }
        state.ghostValid = true;
        pushHistoryFrame(state);
        ghostDirection = GhostDirection::sidechain;
    }

    // Freeze.
    if (freezeOn && state.histCount > 1)
        scrubGhost(state, seance, barFrames, wobblePeriod, shapeIndex);
    else
        state.scrubPosValid = false;
    if (freezeOn && state.ghostValid)
        advanceGhostPhase(state);

    // How far the live spectrum may show through where the ghost is quieter than it.
    float liveFloor = 0.0f;
    if (state.ghostValid && haunt > 0.0f)
    {
        float sumLive = 0.0f, sumGhost = 0.0f;
        for (int k = 0; k < numBins; ++k)
            sumLive += liveMag[k];
        for (int k = 0; k < numBins; ++k)
            sumGhost += ghostMag[k];

        const float ratio = sumLive > 1.0e-8f ? std::min(sumGhost / sumLive, 1.0f) : 1.0f;
        const float h = juce::jlimit(0.0f, 1.0f, (haunt - 0.15f) / 0.55f);
        liveFloor = (1.0f - h) * (1.0f - ratio);
    }

    // Live follow: the ghost becomes this frame's live spectrum.
    if (!useSidechain && !freezeOn)
    {
        for (int k = 0; k < numBins; ++k)
        {
            ghostMag[k] = liveMag[k];
            ghostPhase[k] = fastAtan2(fft[2 * k + 1], fft[2 * k]);
        }
        state.ghostValid = true;
        ghostDirection = GhostDirection::live;
    }

    // Leak, saturation, morph and attack/release smoothing, bin by bin.
    if (state.ghostValid)
    {
        const float leak = drift * drift * 0.05f;
        const bool morph = haunt > 0.0f || warpCubed > 0.0f;

        for (int k = 0; k < numBins; ++k)
        {
            const float live = liveMag[k];
            if (!morph)
            {
                ghostMag[k] = (1.0f - leak) * ghostMag[k] + leak * live;
                outMag[k] = live;
                continue;
            }

            const float g = (1.0f - leak) * ghostMag[k] + leak * live;
            ghostMag[k] = g;

            float warped = g;
            if (warpCubed > 0.0f)
            {
                const float j = live + g + 1.0e-10f;
                warped =
                    std::tanh((5.0f * warpCubed + 1.0f) * g / j) * j * warpCubed + (1.0f - warpCubed) * g;
            }

            float target = live;
            if (haunt > 0.0f)
            {
                const float ghostSide = std::max(1.0e-5f, std::max(live * liveFloor, warped));
                const float liveSide = std::max(1.0e-5f, live);
                // Where both sides agree the geometric blend is that value itself.
                target = exactlyEqual(ghostSide, liveSide)
                             ? ghostSide
                             : std::exp(haunt * std::log(ghostSide) + (1.0f - haunt) * std::log(liveSide));
            }

            const float clamped = std::min(4.0f * (warped + live) + 1.0e-10f, target);

            // Higher bins move more slowly; a frozen ghost slows every bin.
            const float x = static_cast<float>(k) / 1024.0f;
            const float c = 0.2f * (x * x);
            float attack = 0.85f - c;
            float release = 0.55f - c;
            if (freezeOn)
            {
                attack *= 0.8f;
                release *= 0.8f;
            }

            float s = smoothMag[k];
            if (clamped >= s)
                s = (1.0f - attack) * s + attack * clamped;
            else
                s = (1.0f - release) * s + release * clamped;
            smoothMag[k] = s;
            outMag[k] = s;
        }
    }
    else
    {
        std::copy_n(liveMag, numBins, outMag);
    }

    // Live push: every frame that is not frozen adds one frame to the history.
    if (!useSidechain && !freezeOn && state.ghostValid)
        pushHistoryFrame(state);

    // Whisper: the ghost's spectral envelope replaces the processed one.
    if (whisper > 0.01f && state.ghostValid)
    {
        BinArray outEnvelope, ghostEnvelope;
        const int whisperWidth = 4 + static_cast<int>(juce::jlimit(0.0f, 20.0f, 20.0f * whisper));
        triangularAverage(outMag, outEnvelope.data(), whisperWidth);
        triangularAverage(ghostMag, ghostEnvelope.data(), whisperWidth);

        for (size_t j = 0; j < static_cast<size_t>(numBins); ++j)
        {
            const float m = outMag[j];
            outMag[j] =
                std::min(4.0f * m + 1.0e-10f, m / (outEnvelope[j] + 1.0e-10f) * ghostEnvelope[j]) * whisper +
                (1.0f - whisper) * m;
        }
    }

    // Drift smear; outMag keeps the unsmeared values for the display.
    BinArray smearedMag;
    const int smearWidth =
        drift <= 0.01f ? 0 : std::max(1, static_cast<int>(juce::jlimit(0.0f, 24.0f, 24.0f * drift * drift)));
    if (smearWidth == 0)
        std::copy_n(outMag, numBins, smearedMag.data());
    else
        triangularAverage(outMag, smearedMag.data(), smearWidth);

    // Resynthesis: the phases move toward the ghost's by Haunt.
    if (state.ghostValid && haunt > 0.0f)
    {
        const float* const sc = state.scFftBuf.data();
        for (int k = 0; k < numBins; ++k)
        {
            const auto kk = static_cast<size_t>(k);
            float gc, gs;
            switch (ghostDirection)
            {
                case GhostDirection::live:
                    gc = liveCos[kk];
                    gs = liveSin[kk];
                    break;
                case GhostDirection::sidechain:
                    directionOf(sc[2 * k], sc[2 * k + 1], magnitudeOf(sc[2 * k], sc[2 * k + 1]), gc, gs);
                    break;
                case GhostDirection::phase:
                default:
                    gc = std::cos(ghostPhase[k]);
                    gs = std::sin(ghostPhase[k]);
                    break;
            }

            const float c = (1.0f - haunt) * liveCos[kk] + haunt * gc;
            const float s = (1.0f - haunt) * liveSin[kk] + haunt * gs;
            const float m = smearedMag[kk] / (std::sqrt(c * c + s * s) + 1.0e-10f);
            fft[2 * k] = m * c;
            fft[2 * k + 1] = m * s;
        }
    }
    else
    {
        for (size_t k = 0; k < static_cast<size_t>(numBins); ++k)
        {
            fft[2 * k] = smearedMag[k] * liveCos[k];
            fft[2 * k + 1] = smearedMag[k] * liveSin[k];
        }
    }

    // Synthesis.
    inverseFFT.performRealOnlyInverseTransform(fft);
    juce::FloatVectorOperations::multiply(fft, fftGain, frameSize);
    fftWindow.multiplyWithWindowingTable(fft, static_cast<size_t>(frameSize));
}
