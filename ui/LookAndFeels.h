#pragma once

#include "KnobValueTexts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quillomatic
{
// Where a knob is drawn inside a slider's rotary area, in the area's coordinates.
struct KnobGeometry
{
    KnobGeometry(int x, int y, int width, int height, float valueWidth);

    // The point at the given radius along an angle in radians: 0 points straight up
    // and angles grow clockwise, as in juce::Path::addCentredArc.
    juce::Point<float> pointAt(float angle, float radius) const;

    float cx, cy; // centre
    float r;      // radius of the track and value arcs
    float rb;     // radius of the body disc
};
} // namespace quillomatic

// The big knobs: a dark disc with a drop shadow and a faint rim, a track arc, a value
// arc and a thumb dot. Also draws text editors without background or outline, so that
// editing a knob's value box shows only the text, and bold labels from their outlines.
class GhostLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GhostLookAndFeel();
    ~GhostLookAndFeel() override;

    void fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                  juce::TextEditor& editor) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // As the framework draws a label, but a bold text from its glyphs' outlines, so that a
    // small bold i keeps its dot (the knobs' captions).
    void drawLabel(juce::Graphics& g, juce::Label& label) override;

    juce::Colour trackColour;
    juce::Colour accentColour;
    float trackWidth = 2.5f; // stroke width of the track arc
    float valueWidth = 5.5f; // stroke width of the value arc; also sets the radii and the thumb

protected:
    // The track arc and, for a value above zero, the value arc up to valueAngle.
    void drawArcs(juce::Graphics& g, const quillomatic::KnobGeometry& knob, float sliderPos,
                  float rotaryStartAngle, float rotaryEndAngle, float valueAngle) const;
};

// The three small knobs: thinner, no shadow, rim or thumb, eight optional division
// ticks, and a short value text (or a drawn snowflake) in the centre.
class GhostReleaseLookAndFeel : public GhostLookAndFeel
{
public:
    GhostReleaseLookAndFeel();
    ~GhostReleaseLookAndFeel() override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // Font height of a value text in a knob of the given body radius: texts of more than
    // four characters (code points) are drawn smaller; never below 7.
    static float valueTextHeight(const juce::String& text, float bodyRadius);

    bool showDivisionTicks = true;
    std::function<juce::String(juce::Slider&)> valueText = quillomatic::divisionValueText;
};
