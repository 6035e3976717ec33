/*
 * Draws the plug-in's rotary knobs and bold labels. Each drawRotarySlider first builds a
 * KnobGeometry, fills the body disc and calls drawArcs for the track and value arcs. It then adds
 * its own parts: shadow, rim and thumb for the big knobs, or ticks and a centre text or drawn
 * snowflake for the small ones. The small-knob class sets the inherited colour and width fields in
 * its constructor, and drawArcs and KnobGeometry then follow them.
 */
#include "LookAndFeels.h"

#include "Fonts.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace quillomatic
{
// The value stroke's outer edge lies 2 units inside the area, and the body leaves a 2.5-unit gap
// inside the stroke. Width 100, height 80 and valueWidth 5.5 give r = 35.25 and rb = 30.
KnobGeometry::KnobGeometry(int x, int y, int width, int height, float valueWidth)
    : cx(static_cast<float>(x) + static_cast<float>(width) * 0.5f)
    , cy(static_cast<float>(y) + static_cast<float>(height) * 0.5f)
    , r(static_cast<float>(std::min(width, height)) * 0.5f - 2.0f - valueWidth * 0.5f)
    , rb(r - valueWidth * 0.5f - 2.5f)
{
}

juce::Point<float> KnobGeometry::pointAt(float angle, float radius) const
{
    // Screen y grows downward, hence the minus: angle 0 gives (cx, cy - radius), and pi/2 gives
    // (cx + radius, cy).
    return {cx + radius * std::sin(angle), cy - radius * std::cos(angle)};
}
} // namespace quillomatic

namespace
{
using quillomatic::KnobGeometry;

// At or below this proportion a knob counts as at zero: no value arc.
constexpr float minimumShownValue = 0.001f;

// A tick is current while the value lies less than half a division from it.
constexpr float halfDivision = 1.0f / (2.0f * static_cast<float>(quillomatic::numDivisions - 1));

juce::Colour colour(juce::uint32 argb)
{
    return juce::Colour(argb);
}

void strokeArc(juce::Graphics& g, const KnobGeometry& knob, float radius, float fromAngle, float toAngle,
               const juce::PathStrokeType& stroke)
{
    juce::Path arc;
    arc.addCentredArc(knob.cx, knob.cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath(arc, stroke);
}

juce::PathStrokeType roundedStroke(float width)
{
    return {width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
}

void fillDisc(juce::Graphics& g, float cx, float cy, float radius)
{
    g.fillEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void drawLineBetween(juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
{
    g.drawLine(from.x, from.y, to.x, to.y, thickness);
}

// Six arms with a cross-bar each, in the current colour; the first arm points up.
void drawSnowflake(juce::Graphics& g, const KnobGeometry& knob)
{
    const float armLength = 0.42f * knob.rb;
    const float thickness = std::max(0.09f * knob.rb, 1.0f);
    const juce::Point<float> centre(knob.cx, knob.cy);
    constexpr float armStep = juce::MathConstants<float>::pi / 3.0f;

    for (int i = 0; i < 6; ++i)
        drawLineBetween(g, centre, knob.pointAt(static_cast<float>(i) * armStep, armLength), thickness);

    const float halfBar = 0.22f * armLength;
    for (int i = 0; i < 6; ++i)
    {
        const float armAngle = static_cast<float>(i) * armStep;
        const auto barCentre = knob.pointAt(armAngle, 0.55f * armLength);
        const float across = armAngle + juce::MathConstants<float>::halfPi;
        // The bar runs at right angles to its arm, using pointAt's sin and -cos convention. The
        // upward arm (angle 0) gets across = pi/2 and offset (halfBar, 0), which is a horizontal
        // bar.
        const juce::Point<float> offset(halfBar * std::sin(across), -halfBar * std::cos(across));
        drawLineBetween(g, barCentre - offset, barCentre + offset, thickness);
    }
}
} // namespace

GhostLookAndFeel::GhostLookAndFeel()
    : trackColour(quillomatic::palette::track)
    , accentColour(quillomatic::palette::accent)
{
}

GhostLookAndFeel::~GhostLookAndFeel() = default;

void GhostLookAndFeel::fillTextEditorBackground(juce::Graphics&, int, int, juce::TextEditor&) {}

void GhostLookAndFeel::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}

void GhostLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const auto font = getLabelFont(label);
    // Only a bold label that is not being edited takes the outline route. Any other label falls
    // back to the framework's drawing, including while its editor is open.
    if (!font.isBold() || label.isBeingEdited())
    {
        juce::LookAndFeel_V4::drawLabel(g, label);
        return;
    }

    g.fillAll(label.findColour(juce::Label::backgroundColourId));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
    g.setFont(font);
    const auto area = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
    // The allowed number of lines is the area height over the font height, at least one: a 30-unit
    // area with a 12-unit font allows 2.
    quillomatic::drawFittedTextFromOutlines(
        g, label.getText(), area, label.getJustificationType(),
        std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
        label.getMinimumHorizontalScale());
    g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    g.drawRect(label.getLocalBounds());
}

void GhostLookAndFeel::drawArcs(juce::Graphics& g, const KnobGeometry& knob, float sliderPos,
                                float rotaryStartAngle, float rotaryEndAngle, float valueAngle) const
{
    g.setColour(trackColour);
    strokeArc(g, knob, knob.r, rotaryStartAngle, rotaryEndAngle, roundedStroke(trackWidth));

    // A value at or below the threshold draws only the track, so a knob at zero shows no stub of
    // accent.
    if (sliderPos > minimumShownValue)
    {
        g.setColour(accentColour);
        strokeArc(g, knob, knob.r, rotaryStartAngle, valueAngle, roundedStroke(valueWidth));
    }
}

void GhostLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider&)
{
    using namespace quillomatic::palette;

    const KnobGeometry knob(x, y, width, height, valueWidth);
    const float rb = knob.rb;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    g.setColour(colour(knobShadow));
    // The shadow is 1 unit larger than the body, centred horizontally and moved 1.5 units down, so
    // it shows mostly below the disc.
    g.fillEllipse(knob.cx - rb - 0.5f, knob.cy - rb + 1.0f, 2.0f * rb + 1.0f, 2.0f * rb + 1.0f);

    g.setColour(colour(panel));
    fillDisc(g, knob.cx, knob.cy, rb);

    g.setColour(colour(rimHighlight));
    // Negative angles run counter-clockwise from the top, so this arc from -2.5 to -0.6 lies on
    // the body's left side, half a unit inside its edge.
    strokeArc(g, knob, rb - 0.5f, -2.5f, -0.6f, juce::PathStrokeType(1.0f));

    drawArcs(g, knob, sliderPos, rotaryStartAngle, rotaryEndAngle, angle);

    const auto thumb = knob.pointAt(angle, knob.r);
    g.setColour(sliderPos > minimumShownValue ? accentColour.brighter(0.4f) : trackColour.brighter(0.3f));
    // The thumb's radius is half the value stroke less 0.5, so it stays within the arc: a width of
    // 5.5 gives 2.25.
    fillDisc(g, thumb.x, thumb.y, valueWidth * 0.5f - 0.5f);
}

GhostReleaseLookAndFeel::GhostReleaseLookAndFeel()
{
    // These lines overwrite the inherited fields. For the same area, the smaller valueWidth gives
    // larger r and rb, because KnobGeometry subtracts less.
    trackColour = juce::Colour(quillomatic::palette::track);
    accentColour = juce::Colour(quillomatic::palette::smallKnobAccent);
    trackWidth = 2.0f;
    valueWidth = 4.0f;
}

GhostReleaseLookAndFeel::~GhostReleaseLookAndFeel() = default;

float GhostReleaseLookAndFeel::valueTextHeight(const juce::String& text, float bodyRadius)
{
    // length counts characters: "1/64" (4) uses 0.55, and "1000ms" (6) uses 0.44. With rb 20 that
    // gives 11 and 8.8; rb 10 gives 5.5, which is raised to 7.
    const float share = text.length() > 4 ? 0.44f : 0.55f;
    return std::max(share * bodyRadius, 7.0f);
}

void GhostReleaseLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                               float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                               juce::Slider& slider)
{
    using namespace quillomatic::palette;

    const KnobGeometry knob(x, y, width, height, valueWidth);
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    g.setColour(colour(smallKnobBody));
    fillDisc(g, knob.cx, knob.cy, knob.rb);

    drawArcs(g, knob, sliderPos, rotaryStartAngle, rotaryEndAngle, angle);

    if (showDivisionTicks)
    {
        for (int i = 0; i < quillomatic::numDivisions; ++i)
        {
            const float t = static_cast<float>(i) / static_cast<float>(quillomatic::numDivisions - 1);
            const float tickAngle = rotaryStartAngle + t * (rotaryEndAngle - rotaryStartAngle);
            // A tick is lit while the value lies within 1/14 of it: sliderPos 0.45 is 0.021 from
            // tick 3 (0.4286), so tick 3 lights.
            const bool current = std::abs(sliderPos - t) < halfDivision;

            g.setColour(current ? accentColour.brighter(0.6f) : colour(divisionTick));
            drawLineBetween(g, knob.pointAt(tickAngle, knob.r - 2.25f),
                            knob.pointAt(tickAngle, knob.r + 2.25f), current ? 2.0f : 1.0f);
        }
    }

    // Nothing else ever empties valueText; an empty one just leaves the centre blank.
    const auto text = valueText ? valueText(slider) : juce::String();
    g.setColour(colour(knobValueText));

    // Equality with the snowflake text, whichever converter produced it, swaps the glyph for the
    // drawn figure in the same text colour.
    if (text == quillomatic::snowflakeText())
    {
        drawSnowflake(g, knob);
        return;
    }

    g.setFont(quillomatic::boldFont(valueTextHeight(text, knob.rb)));
    g.drawText(text,
               juce::Rectangle<float>(knob.cx - knob.rb, knob.cy - knob.rb, 2.0f * knob.rb, 2.0f * knob.rb),
               juce::Justification::centred, true);
}
