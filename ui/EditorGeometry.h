#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

// Pure helpers of the editor's layout, timer and mouse handling, in design units.
namespace quillomatic
{
// The space in which the editor is laid out and drawn, scaled as a whole to the window.
inline constexpr int designWidth = 640;  // design units
inline constexpr int designHeight = 540; // design units

// The part of a meter row right of its 0 dB mark: the meter runs from -60 to +12 dB,
// so the mark lies at 60/72 of the width.
juce::Rectangle<int> headroomArea(juce::Rectangle<int> row);

// Whether the Autoscrub oscillator moves the scrub: in Free mode while the free period is
// at least 1 ms, in Sync mode while the rate index is at least 1. Raw parameter values.
bool autoscrubActive(float release, float wobbleMode, float wobbleFreeMs);

// A parameter's raw value as the editor uses it: a NaN or infinite one counts as the
// default, and the value is kept inside the parameter's range.
float parameterValue(const juce::AudioProcessorValueTreeState& parameters, const char* parameterID);

// Writes a choice parameter's index as a user's click: through the host-notifying path,
// without a change gesture.
void writeChoice(juce::AudioProcessorValueTreeState& parameters, const char* parameterID, int index);

// How the 640 x 540 design space sits in a window with an area: scaled by the smaller of the
// two ratios, so that all of it shows whatever shape the host gives the window, and centred
// on whole pixels, so that the design keeps to the pixel grid.
struct DesignFit
{
    float scale;               // window pixels per design unit
    juce::Point<float> offset; // pixels, where the design's origin lies
};
DesignFit fitDesign(int width, int height);

// A point in window pixels as design units, each coordinate rounded down, so that a point in
// the margin left of or above the design never counts as its first unit.
juce::Point<int> toDesignUnits(juce::Point<float> pixels, float uiScale, juce::Point<float> offset);
} // namespace quillomatic
