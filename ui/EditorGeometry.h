#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>

// Pure helpers of the editor's layout, timer and mouse handling, in design units.
namespace quillomatic
{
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

// A point in window pixels as design units, each coordinate truncated toward zero.
juce::Point<int> toDesignUnits(juce::Point<float> pixels, float uiScale);
} // namespace quillomatic
