#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The texts that the three small knobs show in their centre, and the same texts as
// text-from-value conversions of their sliders.
namespace quillomatic
{
inline constexpr int numDivisions = 8;

// UTF-8 texts of the "release" values 0 to 7: Autoscrub off (U+2744 SNOWFLAKE), then
// one wobble cycle per 1/64 bar up to one per bar.
inline constexpr std::array<const char*, numDivisions> divisionLabels{"\xe2\x9d\x84", "1/64", "1/32", "1/16",
                                                                      "1/8",          "1/4",  "1/2",  "1/1"};

// The one-character text "❄", drawn by the small knobs as a snowflake.
juce::String snowflakeText();

// v + 0.5 truncated toward zero, clamped to 0..7; NaN counts as 0.
int divisionIndex(double value);

juce::String divisionTextFromValue(double value);
juce::String freeRateTextFromValue(double milliseconds); // "250ms", "2.5s"
juce::String dryWetTextFromValue(double proportion);     // "50%"

// The value texts drawn in the knobs, computed from the slider's current value.
juce::String divisionValueText(juce::Slider& slider);
juce::String freeRateValueText(juce::Slider& slider); // "❄" below 1 ms: the free rate is off there
juce::String dryWetValueText(juce::Slider& slider);
} // namespace quillomatic
