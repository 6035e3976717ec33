#pragma once

#include <juce_graphics/juce_graphics.h>

// The comet trail over the Freeze knob: where it runs and how it is gated. Angles are in
// radians, clockwise from 12 o'clock, as juce::Path::addCentredArc measures them.
namespace quillomatic
{
// The trail's own scale: the Freeze amount 0..1 sweeps 270 degrees, centred on the top, and
// a scrub offset of 1 is another 270 degrees.
inline constexpr float trailSweep = 4.712388f;     // radians
inline constexpr float trailHalfSweep = 2.356194f; // radians

// Drawn while Freeze is above 0.01 and the Autoscrub runs. Raw parameter values.
bool trailVisible(float seance, float release, float wobbleMode, float wobbleFreeMs);

// The angle of a history entry: the Freeze knob's own setting plus the offset, pinned to the
// ends of the sweep.
float trailAngle(float scrubOffset, float seance);

// Where the trail runs, in window pixels: on the Freeze knob's value arc.
struct TrailGeometry
{
    TrailGeometry(juce::Rectangle<int> freezeKnobBounds, float uiScale);

    juce::Point<float> centre;
    float ringThickness;
    float radius;
    float pointerInner, pointerOuter; // the pointer's radial span
};
} // namespace quillomatic
