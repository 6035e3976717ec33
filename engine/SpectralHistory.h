#pragma once

#include "ChannelState.h"
#include "SpectralKernels.h"

// The spectral history of a channel and the freeze scrub through it. Steps of the frame
// processor, on the audio thread only; none of them allocates.
namespace quillomatic
{
// Copies the ghost spectrum into the history ring, over the oldest frame once it is full.
void pushHistoryFrame(ChannelState& state) noexcept;

// Rewrites the ghost from the history at the position that the Freeze amount and the
// Autoscrub oscillator set, smoothed from frame to frame and interpolated between four
// neighbouring frames. Needs at least two stored frames.
void scrubGhost(ChannelState& state, const SpectralKernels& kernels, float seance, int barFrames,
                float wobblePeriod, int shapeIndex) noexcept;

// Advances every ghost phase by its bin's phase step over one hop, wrapped into [-pi, pi).
void advanceGhostPhase(ChannelState& state, const SpectralKernels& kernels) noexcept;
} // namespace quillomatic
