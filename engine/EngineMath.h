#pragma once

#include "EngineConstants.h"

#include <array>
#include <cmath>

namespace juce
{
class RangedAudioParameter;
}

// The engine's small pure functions: parameter reading, tempo and Autoscrub timing,
// display mapping, the scrub's interpolation and the triangular spectral windows.
namespace quillomatic
{
inline constexpr float twoPi = 6.2831855f; // single precision, as the engine computes
inline constexpr float pi = 3.1415927f;

//==============================================================================
// Parameter reading

// What a raw parameter value is tamed with: the parameter's range and default, in its own units.
struct ParameterBounds
{
    float start = 0.0f;
    float end = 1.0f;
    float defaultValue = 0.0f;
};

ParameterBounds boundsOf(const juce::RangedAudioParameter& parameter);

// The same for every parameter, by name; taken from the parameter objects.
struct ParameterBoundsTable
{
    ParameterBounds haunt, drift, warp, whisper, source, seance, release, wobbleShape, wobbleMode,
        wobbleFreeMs, inputGain, outputGain, scGain, dryWet;
};

// A raw value as the engine uses it: a NaN or infinite value counts as the default, and
// every value is clamped to the range.
float readParameterValue(float raw, const ParameterBounds& bounds) noexcept;

// An index parameter: value + 0.5 truncated toward zero, then clamped to 0..lastIndex.
// The clamp happens in float, so no out-of-range float is ever converted to int.
int readIndex(float value, int lastIndex) noexcept;

// A two-way choice: above 0.5 is the second choice.
inline bool readSwitch(float value) noexcept
{
    return value > 0.5f;
}

// 10^(dB / 20), in single precision.
float decibelsToGain(float decibels) noexcept;

//==============================================================================
// Tempo and Autoscrub timing

// One 4/4 bar in hops, 1 to 512. A tempo that is NaN or below 20 counts as 20; a
// degenerate sample rate gives the nearest bound.
int barFrames(double sampleRate, float bpm) noexcept;

// The Autoscrub period in hops, 0 when it is off. Free mode: the free period in ms held
// between 2 and 512 hops. Sync: 1/2^(7 - rateIndex) of a bar, off at index 0.
float wobblePeriod(bool freeMode, float freeMs, int rateIndex, int barFrames, double sampleRate) noexcept;

// The oscillator's shape at phase fraction p (0..1): 0 triangle, 1 rising saw, 2 falling saw.
float wobbleLfoShape(int shapeIndex, float p) noexcept;

// Advances the oscillator phase (radians) by one hop of the given period and keeps it in
// 0..2 pi, also for periods shorter than one hop.
float advanceLfoPhase(float phase, float period) noexcept;

//==============================================================================
// Freeze scrub

// a mod n in 0..n - 1, for n above 0.
int positiveModulo(int a, int n) noexcept;

// Where the Freeze knob and the wobble offset put the scrub, in frames from the oldest one.
float scrubTarget(int scrubSpan, float seance, float wobbleOffset) noexcept;

// A position held within 0..filledFrames - 1; NaN counts as 0.
float clampScrubPosition(float position, int filledFrames) noexcept;

// Uniform cubic B-spline weights of the frames at i - 1, i, i + 1, i + 2 for a fraction t.
std::array<float, 4> bSplineWeights(float t) noexcept;

//==============================================================================
// Spectral windows

// The widest triangle that the spectral windows use, in bins either side.
inline constexpr int maxTriangleHalfWidth = 24;

// The triangular average over bins j - halfWidth .. j + halfWidth with weights
// 1 - |i - j| / (halfWidth + 1), cut off at the spectrum's ends and normalised by the
// weights actually used; for all numBins bins of non-negative values. Computed with running
// sums; the half-width is held within 0..maxTriangleHalfWidth.
void triangularAverage(const float* in, float* out, int halfWidth) noexcept;

//==============================================================================
// Spectra

// atan2(y, x) within 4 ulp of the exact angle, with std::atan2's signed zeros and
// quadrants, written so that loops over whole spectra vectorise: the library's atan2
// costs several times more per bin. The vector loops repeat it operation for operation.
inline float fastAtan2(float y, float x) noexcept
{
    const float ax = std::abs(x), ay = std::abs(y);
    const float larger = ax > ay ? ax : ay;
    const float smaller = ax > ay ? ay : ax;

    // The angle of a = smaller / larger, 0..1. Above tan(pi/8), atan(a) = pi/4 +
    // atan((a - 1) / (a + 1)) brings the argument into 0..tan(pi/8); written as
    // (smaller - larger) / (smaller + larger), either way takes one division.
    const bool shift = smaller > 0.41421356f * larger;
    const float numerator = shift ? smaller - larger : smaller;
    const float denominator = shift ? smaller + larger : (larger > 0.0f ? larger : 1.0f);
    const float t = numerator / denominator;
    const float z = t * t;
    float r =
        (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z *
            t +
        t;
    r = shift ? r + 0.78539816f : r;

    r = ay > ax ? 1.5707964f - r : r;
    r = std::signbit(x) ? pi - r : r;
    return std::copysign(r, y);
}

//==============================================================================
// Display

// A bin magnitude as a display level 0..1: -80 dB and below give 0, +40 dB and above 1.
float magnitudeToDisplayLevel(float magnitude) noexcept;

// The bin that display band b (0..63) reads: logarithmically spaced, 0 to 974.
int displayBandBin(int band) noexcept;
} // namespace quillomatic
