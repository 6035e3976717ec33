#pragma once

namespace quillomatic
{
// The gain that undoes a forward-and-inverse transform pair, given y0, the pair's
// response at index 0 to a unit impulse. A degenerate response (|y0| <= 1e-10 or
// NaN) falls back to 1 / frame size.
float fftGainFromImpulseResponse(float y0) noexcept;

// The overlap-add correction of a window applied twice (analysis and synthesis):
// one over the largest overlap sum of the squared window at the given hop. A
// degenerate window (largest sum <= 1e-10) falls back to 2/3.
float overlapAddGain(const float* window, int windowSize, int hop) noexcept;
} // namespace quillomatic
