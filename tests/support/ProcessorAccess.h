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
};

using Access = QuillomaticProcessorTestAccess;
