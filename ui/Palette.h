#pragma once

#include <juce_core/juce_core.h>

// The user interface's colours as ARGB constants (0xAARRGGBB), one name per colour.
namespace quillomatic::palette
{
inline constexpr juce::uint32 accent = 0xFFFF0066;        // product name, value arc, card outline, link
inline constexpr juce::uint32 panel = 0xFF1A0F2E;         // big knob body, About card, panels
inline constexpr juce::uint32 track = 0xFF251540;         // knob track arcs
inline constexpr juce::uint32 knobShadow = 0x4C000000;    // drop shadow under a big knob
inline constexpr juce::uint32 rimHighlight = 0x0AFFFFFF;  // faint rim on a big knob's left side
inline constexpr juce::uint32 smallKnobBody = 0xFF16092A; // body of the three small knobs
inline constexpr juce::uint32 smallKnobAccent = 0xFFAA3380;
inline constexpr juce::uint32 divisionTick = 0x47FFFFFF;  // a division tick other than the current one
inline constexpr juce::uint32 knobValueText = 0xE6FFFFFF; // value text or snowflake in a small knob
inline constexpr juce::uint32 aboutBackdrop = 0xDD0D0818; // lets the editor show through the About card
inline constexpr juce::uint32 aboutTagline = 0x73FFFFFF;
inline constexpr juce::uint32 aboutText = 0xD9FFFFFF; // credit line and maker's name
inline constexpr juce::uint32 aboutVersion = 0x4CFFFFFF;
inline constexpr juce::uint32 iconTint = 0xFF8844BB; // every knob icon, whatever its own colours
} // namespace quillomatic::palette
