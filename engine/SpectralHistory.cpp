/*
 * Keeps a ring of past ghost spectra per channel and rebuilds the ghost from it. pushHistoryFrame
 * stores the current ghost magnitudes and phases at histWrite. scrubGhost turns the Freeze amount,
 * bar length and oscillator into a fractional frame position, eases the stored position toward it,
 * and blends the four frames around it with B-spline weights back into the ghost. All of this
 * state lives in ChannelState.
 */
#include "SpectralHistory.h"

#include "EngineMath.h"

#include <algorithm>
#include <cmath>

namespace quillomatic
{
void pushHistoryFrame(ChannelState& state) noexcept
{
    const auto row = static_cast<size_t>(state.histWrite);
    std::copy_n(state.ghostMag.data(), numBins, state.histMag[row].data());
    std::copy_n(state.ghostPhase.data(), numBins, state.histPhase[row].data());

    // Once the ring is full, histWrite also marks the oldest frame, which the next push
    // overwrites.
    state.histWrite = (state.histWrite + 1) % historyFrames;
    if (state.histCount < historyFrames)
        ++state.histCount;
}

void scrubGhost(ChannelState& state, const SpectralKernels& kernels, float seance, int barFrames,
                float wobblePeriod, int shapeIndex) noexcept
{
    const int filledFrames = std::min(state.histCount, historyFrames);
    const int scrubSpan = std::min(barFrames, state.histCount);

    // The oscillator advances before it is read: the first scrubbed frame is already one
    // step into the cycle.
    float wobbleOffset = 0.0f; // frames
    if (wobblePeriod > 0.5f && filledFrames > 1)
    {
        state.lfoPhase = advanceLfoPhase(state.lfoPhase, wobblePeriod);
        wobbleOffset = 0.5f * wobblePeriod * wobbleLfoShape(shapeIndex, state.lfoPhase / twoPi);
    }
    else
    {
        state.lfoPhase = 0.0f;
    }

    const float position = clampScrubPosition(scrubTarget(scrubSpan, seance, wobbleOffset), filledFrames);
    if (state.scrubPosValid)
    {
        // Each call closes a quarter of the gap: moving from 0 toward 8, the position reads 2,
        // then 3.5.
        state.scrubPos = state.scrubPos + (position - state.scrubPos) * 0.25f;
    }
    else
    {
        // A new freeze goes straight to its target.
        state.scrubPos = position;
        state.scrubPosValid = true;
    }

    state.wobbleOffsetNorm = scrubSpan > 1 ? wobbleOffset / static_cast<float>(scrubSpan - 1) : 0.0f;

    const float readPosition = clampScrubPosition(state.scrubPos, filledFrames);
    const float whole = std::floor(readPosition);
    const int i = static_cast<int>(whole);
    const auto weights = bSplineWeights(readPosition - whole);

    // Slot of the oldest stored frame; for example, if historyFrames and the fill are both 16,
    // histWrite 3 gives slot 3.
    const int oldestSlot = (state.histWrite - filledFrames + historyFrames) % historyFrames;
    const float* mags[4];
    const float* phases[4];
    for (int n = 0; n < 4; ++n)
    {
        // Frames i-1 to i+2 are counted from the oldest and wrapped within the filled frames.
        const auto slot =
            static_cast<size_t>((oldestSlot + positiveModulo(i - 1 + n, filledFrames)) % historyFrames);
        mags[n] = state.histMag[slot].data();
        phases[n] = state.histPhase[slot].data();
    }

    kernels.blendFrames(mags, phases, weights.data(), state.ghostMag.data(), state.ghostPhase.data());

    state.ghostValid = true;
}

void advanceGhostPhase(ChannelState& state, const SpectralKernels& kernels) noexcept
{
    kernels.advancePhases(state.ghostPhase.data());
}
} // namespace quillomatic
