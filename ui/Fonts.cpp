#include "Fonts.h"

namespace quillomatic
{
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
} // namespace quillomatic
