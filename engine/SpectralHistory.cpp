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

    state.histWrite = (state.histWrite + 1) % historyFrames;
    if (state.histCount < historyFrames)
        ++state.histCount;
}

void scrubGhost(ChannelState& state, float seance, int barFrames, float wobblePeriod, int shapeIndex) noexcept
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

    const int oldestSlot = (state.histWrite - filledFrames + historyFrames) % historyFrames;
    const float* mags[4];
    const float* phases[4];
    for (int n = 0; n < 4; ++n)
    {
        const auto slot =
            static_cast<size_t>((oldestSlot + positiveModulo(i - 1 + n, filledFrames)) % historyFrames);
        mags[n] = state.histMag[slot].data();
        phases[n] = state.histPhase[slot].data();
    }

    const float w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];
    for (int k = 0; k < numBins; ++k)
    {
        state.ghostMag[static_cast<size_t>(k)] =
            w0 * mags[0][k] + w1 * mags[1][k] + w2 * mags[2][k] + w3 * mags[3][k];

        // Phases are blended as unit vectors, so that frames on either side of -pi/pi agree.
        const float p0 = phases[0][k], p1 = phases[1][k], p2 = phases[2][k], p3 = phases[3][k];
        const float y = w0 * std::sin(p0) + w1 * std::sin(p1) + w2 * std::sin(p2) + w3 * std::sin(p3);
        const float x = w0 * std::cos(p0) + w1 * std::cos(p1) + w2 * std::cos(p2) + w3 * std::cos(p3);
        state.ghostPhase[static_cast<size_t>(k)] = fastAtan2(y, x);
    }

    state.ghostValid = true;
}

void advanceGhostPhase(ChannelState& state) noexcept
{
    float* phase = state.ghostPhase.data();
    for (int k = 0; k < numBins; ++k)
    {
        // A sinusoid at bin k's centre turns by k pi/2 over a hop of a quarter frame.
        const float x = phase[k] + static_cast<float>(k) * twoPi * 0.25f;
        phase[k] = x - twoPi * std::floor((x + pi) / twoPi);
    }
}
} // namespace quillomatic
