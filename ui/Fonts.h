#pragma once

#include <juce_graphics/juce_graphics.h>

// Fonts of the user interface, all in the default typeface. JUCE 8 builds fonts from
// juce::FontOptions and offers two kinds of metrics; JUCE 7 has neither, so there
// both helpers give its one kind of font.
namespace quillomatic
{
// A font of the given height and juce::Font style flags with the legacy metrics of
// the framework's height-and-flags constructor: the texts of the About card and labels.
juce::Font legacyFont(float height, int styleFlags = juce::Font::plain);

// A bold font with the default metrics of juce::FontOptions: the small knobs' value texts.
juce::Font boldFont(float height);
} // namespace quillomatic
