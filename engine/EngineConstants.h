#pragma once

namespace quillomatic
{
// Frame geometry of the short-time spectral engine.
inline constexpr int fftOrder = 11;
inline constexpr int frameSize = 1 << fftOrder; // samples per analysis frame
inline constexpr int hopSize = 512;             // samples between frames
inline constexpr int numBins = frameSize / 2 + 1;
inline constexpr int halfSize = frameSize / 2; // complex values of the half-size transform
// An in-place real-only transform's buffer, the size that a channel's frame buffers keep; the
// engine's own transforms run out of place and read only their first frameSize samples.
inline constexpr int fftBufferSize = 2 * frameSize;
inline constexpr int fifoRefill = frameSize - hopSize; // samples kept in the FIFO after a frame
inline constexpr int historyFrames = 512;              // frames in the spectral history ring

// The frame completed at stream sample n plays its oldest sample, n - 2047, first:
// the wet path is one frame less one sample late, and every other path (dry mix,
// bypass) is aligned with it.
inline constexpr int engineLatencySamples = frameSize - 1; // samples

// The dry and bypass lines are read before they are written, so their length is their delay.
inline constexpr int dryLineLength = engineLatencySamples;    // samples
inline constexpr int bypassLineLength = engineLatencySamples; // samples

// Display feed geometry.
inline constexpr int displayBands = 64;
inline constexpr int displayRows = 3; // live, ghost, processed
inline constexpr int scopeSize = 256; // samples
} // namespace quillomatic
