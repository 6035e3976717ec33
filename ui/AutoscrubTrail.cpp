#include "AutoscrubTrail.h"

#include "EditorGeometry.h"
#include "QuillomaticEditor.h"

#include <cmath>

namespace quillomatic
{
bool trailVisible(float seance, float release, float wobbleMode, float wobbleFreeMs)
{
    return seance > 0.01f && autoscrubActive(release, wobbleMode, wobbleFreeMs);
}

float trailAngle(float scrubOffset, float seance)
{
    const float base = seance * trailSweep - trailHalfSweep;
    return juce::jlimit(-trailHalfSweep, trailHalfSweep, scrubOffset * trailSweep + base);
}

// The knob's dial is its bounds without the 20-unit text box below it; the value arc (5.5
// units wide) runs 2 units inside the dial's edge.
TrailGeometry::TrailGeometry(juce::Rectangle<int> freezeKnobBounds, float uiScale)
{
    const auto k = freezeKnobBounds.toFloat();
    const float dialHeight = k.getHeight() - 20.0f;
    centre = {(k.getX() + k.getWidth() / 2.0f) * uiScale, (k.getY() + dialHeight / 2.0f) * uiScale};
    ringThickness = 5.5f * uiScale;
    radius = (std::min(dialHeight, k.getWidth()) / 2.0f - 2.0f) * uiScale - ringThickness / 2.0f;
    pointerInner = radius - 0.7f * ringThickness;
    pointerOuter = radius + 0.7f * ringThickness;
}
} // namespace quillomatic

// Over the children, in window pixels from the design's origin: the last 30 scrub positions
// as arc segments, faint and thin at the old end, with a radial pointer at the newest. Not over
// the About card, which is a child too and lies over the Freeze knob.
void QuillomaticEditor::paintOverChildren(juce::Graphics& g)
{
    namespace id = quillomatic::ParamIDs;
    if (aboutOverlay.isVisible() || getWidth() <= 0 || getHeight() <= 0)
        return;
    const float seance = parameterValue(id::seance);
    if (!quillomatic::trailVisible(seance, parameterValue(id::release), parameterValue(id::wobbleMode),
                                   parameterValue(id::wobbleFreeMs)))
        return;

    juce::Graphics::ScopedSaveState fromDesignOrigin(g);
    g.addTransform(juce::AffineTransform::translation(designOffset));
    const quillomatic::TrailGeometry trail(seanceSlider.getBounds(), uiScale);
    const auto angleAt = [this, seance](int slot)
    { return quillomatic::trailAngle(scrubHistory[slot], seance); };
    const juce::Colour trailColour(0xFFFF3D7F);

    for (int i = 0; i < 29; ++i)
    {
        const float a = angleAt((scrubHistoryIndex + i) % 30);
        const float b = angleAt((scrubHistoryIndex + i + 1) % 30);
        if (std::abs(b - a) < 0.002f)
            continue;

        const float u = static_cast<float>(i + 1) / 29.0f;
        juce::Path segment;
        segment.addCentredArc(trail.centre.x, trail.centre.y, trail.radius, trail.radius, 0.0f,
                              std::min(a, b), std::max(a, b), true);
        g.setColour(trailColour.withAlpha(0.7f * u * u));
        g.strokePath(segment, juce::PathStrokeType((2.0f * u + 1.5f) * uiScale, juce::PathStrokeType::curved,
                                                   juce::PathStrokeType::rounded));
    }

    const float newest = angleAt((scrubHistoryIndex + 29) % 30);
    const auto along = [&trail, newest](float r)
    { return trail.centre + juce::Point<float>(std::sin(newest) * r, -std::cos(newest) * r); };
    g.setColour(juce::Colour(0xF2FF3D7F));
    g.drawLine({along(trail.pointerInner), along(trail.pointerOuter)}, 2.5f * uiScale);
}
