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

// Bold texts are drawn by filling their glyphs' outlines. The software renderer draws a glyph
// from its glyph cache and, in a colour brighter than mid-grey, multiplies its coverage by up
// to 1.8 (white). On Linux the glyphs' outlines are not hinted, so at small sizes the narrow
// gap between a bold i's dot and its stem falls across two rows of partial coverage, which
// that product fills up: the i reads as an l. A filled outline keeps each pixel's coverage as
// the font has it, at every size.

// As juce::Graphics::drawText with an ellipsis for a text too wide, in the current font.
void drawTextFromOutlines(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification);

// As juce::Graphics::drawFittedText, in the current font.
void drawFittedTextFromOutlines(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                juce::Justification justification, int maximumLines,
                                float minimumHorizontalScale);
} // namespace quillomatic
