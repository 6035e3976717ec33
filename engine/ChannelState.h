#pragma once

#include "EngineConstants.h"

#include <vector>

namespace quillomatic
{
// Everything the spectral engine keeps for one output channel. Sized and cleared
// by QuillomaticProcessor::prepareToPlay; the audio thread only reads and
// overwrites these buffers, never resizes them.
struct ChannelState
{
    std::vector<float> inFifo;      // input samples of the frame being filled
    std::vector<float> olaAccum;    // overlap-add accumulator
    std::vector<float> fftBuf;      // transform work buffer, 2 x frame size
    std::vector<float> scFifo;      // sidechain samples, same positions as inFifo
    std::vector<float> scFftBuf;    // sidechain transform work buffer
    std::vector<float> ghostMag;    // ghost magnitudes, per bin
    std::vector<float> ghostPhase;  // ghost phases (radians), per bin
    std::vector<float> outMag;      // processed magnitudes of the latest frame
    std::vector<float> liveMag;     // live magnitudes of the latest frame
    std::vector<float> hopOut;      // finished output hop, one sample per incoming sample
    std::vector<float> dryDelay;    // input delay line of the dry mix
    std::vector<float> dryAltDelay; // sidechain (or input) delay line of the dry mix
    int dryPos = 0;
    std::vector<float> smoothMag;              // attack/release-smoothed output magnitudes
    std::vector<std::vector<float>> histMag;   // history ring of ghost magnitudes, one frame per row
    std::vector<std::vector<float>> histPhase; // history ring of ghost phases
    int histWrite = 0;                         // row written next
    int histCount = 0;                         // filled rows
    float scrubPos = 0.0f;                     // frames, from the oldest stored frame
    bool scrubPosValid = false;
    float lfoPhase = 0.0f;         // radians, 0..2 pi
    float wobbleOffsetNorm = 0.0f; // latest Autoscrub offset as a fraction of the scrub span
    int fifoCount = fifoRefill;    // samples in inFifo
    int hopReadPos = 0;            // next index of hopOut to play
    bool ghostValid = false;

    // Sizes every buffer and clears all state but the Autoscrub oscillator's,
    // which carries over a new preparation.
    void prepare();
};
} // namespace quillomatic
