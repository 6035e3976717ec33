#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The two instruments of the editor: the meter rows and the spectrum display. All
// coordinates are design units.
namespace quillomatic
{
// A linear level's place on a meter running from -60 dB (0) to +12 dB (1): 0 dB sits
// at 5/6. Below 0.001 (and NaN) it is 0.
float levelToMeterPosition(float level);

// A level bar's colour for a position on the meter: grey, then violet, pink and red.
juce::Colour meterColourFor(float position);

// An open path through the points: quadratic segments through the midpoints, a straight
// line to the last point. Fewer than two points give an empty path.
juce::Path createSmoothPath(const std::vector<juce::Point<float>>& pointList);

// One meter row: its label, two level bars coloured by their peak-hold, the 0 dB tick, the
// gain slider's marker and the clip light.
void drawMeterRow(juce::Graphics& g, juce::Rectangle<int> rowBounds, float levelL, float levelR, float peakL,
                  float peakR, float clipLevel, const juce::String& labelText, juce::Slider& gainSlider);

// The spectrum box's drawing area: the box less 2 units on every side, its centre line and
// its half height. A curve value of 1 reaches the top (or, mirrored, the bottom) edge.
struct SpectrumArea
{
    explicit SpectrumArea(juce::Rectangle<int> spectrumBounds);

    juce::Rectangle<float> box;
    float y0; // centre line
    float hh; // half height
};

// The 64 points of a band curve: band 0 at the left edge, band 63 at the right. A value that
// is not finite counts as 0.
std::vector<juce::Point<float>> spectrumCurvePoints(const SpectrumArea& area, const float* bandValues,
                                                    bool mirrored, float valueScale);

// Where the morph curve is drawn for a Haunt value: the processed spectrum at its ends (up
// at 0, mirrored at 1), the output's scope trace in its middle, a blend in between.
struct MorphShape
{
    explicit MorphShape(float haunt);

    float m;        // 1 - |2h - 1|: the share of the scope trace
    float k;        // 1 - 2h: the processed spectrum's direction and scale
    int pointCount; // 256 while the trace shows, else 64
};

// The morph curve's points from the processed spectrum (64 bands) and the scope trace (256
// samples); values that are not finite count as 0.
std::vector<juce::Point<float>> morphCurvePoints(const SpectrumArea& area, float haunt,
                                                 const float* processed, const float* scope);

// The band of the processed spectrum that point i of n reads while blending.
int morphBandFor(int pointIndex, int pointCount);
} // namespace quillomatic
