/*
 * Builds the editor's fonts for both JUCE 7 and 8 and draws text by filling glyph outlines: each
 * drawing helper lays out glyphs in the context's current font and fills their combined path with
 * the context's current colour or brush.
 */
#include "Fonts.h"

namespace quillomatic
{
namespace
{
// One path holds every glyph, so the whole text is filled in a single pass.
void fillOutlines(juce::Graphics& g, const juce::GlyphArrangement& glyphs)
{
    juce::Path outlines;
    glyphs.createPath(outlines);
    g.fillPath(outlines);
}
} // namespace

juce::Font legacyFont(float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(
        juce::FontOptions(height, styleFlags).withMetricsKind(juce::TypefaceMetricsKind::legacy));
#else
    return juce::Font(height, styleFlags);
#endif
}

juce::Font boldFont(float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(height).withStyle("Bold"));
#else
    return juce::Font(height, juce::Font::bold);
#endif
}

void drawTextFromOutlines(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                          juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    // Laid out at the origin on one line no wider than the area, ending in an ellipsis when cut;
    // justifyGlyphs then moves the glyphs into the area.
    glyphs.addCurtailedLineOfText(g.getCurrentFont(), text, 0.0f, 0.0f, area.getWidth(), true);
    glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(),
                         area.getHeight(), justification);
    fillOutlines(g, glyphs);
}

void drawFittedTextFromOutlines(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                juce::Justification justification, int maximumLines,
                                float minimumHorizontalScale)
{
    const auto box = area.toFloat();
    juce::GlyphArrangement glyphs;
    // Fitting may spread the text over up to maximumLines lines and squeeze it horizontally down
    // to minimumHorizontalScale.
    glyphs.addFittedText(g.getCurrentFont(), text, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                         justification, maximumLines, minimumHorizontalScale);
    fillOutlines(g, glyphs);
}
} // namespace quillomatic
