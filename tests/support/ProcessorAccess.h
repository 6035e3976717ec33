/*
 * Gives tests static accessors into a QuillomaticProcessor's members. channels returns a mutable
 * reference, so a test can alter per-channel state; the others return const references or copies
 * of the current values. processFrame passes its arguments unchanged, in order, to the processor's
 * own frame step.
 */
#pragma once

#include "QuillomaticProcessor.h"

// The tests' window onto the processor's private engine state.
struct QuillomaticProcessorTestAccess
{
    static std::vector<quillomatic::ChannelState>& channels(QuillomaticProcessor& p) { return p.channels; }
    static const std::vector<std::vector<float>>& bypassDelay(QuillomaticProcessor& p)
    {
        return p.bypassDelay;
    }
    static int bypassDelayPos(QuillomaticProcessor& p) { return p.bypassDelayPos; }
    static float fftGain(QuillomaticProcessor& p) { return p.fftGain; }
    static float olaGain(QuillomaticProcessor& p) { return p.olaGain; }
    // Dereferences the processor's kernels pointer, so it must be non-null whenever this is
    // called.
    static const quillomatic::SpectralKernels& kernels(QuillomaticProcessor& p) { return *p.kernels; }
    static void processFrame(QuillomaticProcessor& p, quillomatic::ChannelState& state, bool useSidechain,
                             float haunt, float drift, float warpCubed, float whisper, float seance,
                             int barFrames, float wobblePeriod, int shapeIndex)
    {
        p.processFrame(state, useSidechain, haunt, drift, warpCubed, whisper, seance, barFrames, wobblePeriod,
                       shapeIndex);
    }
};

using Access = QuillomaticProcessorTestAccess;
