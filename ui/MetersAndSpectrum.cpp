/*
 * Computes what the meter rows and the spectrum display draw. levelToMeterPosition sets each bar's
 * length in drawMeterRow and, through meterColourFor, the bar's colour. SpectrumArea fixes the
 * box, centre line and half height that both curve builders place their points against.
 * createSmoothPath turns a point list into an open curve.
 */
#include "MetersAndSpectrum.h"

#include "Fonts.h"

#include <cmath>

namespace quillomatic
{
namespace
{
constexpr float zeroDecibelPosition = 0.8333333f; // 60 of the meter's 72 dB

float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

float levelToMeterPosition(float level)
{
    if (!(level >= 0.001f)) // NaN too
        return 0.0f;
    // Worked values: level 1 (0 dB) gives 60/72 = 0.833, level 0.001 (-60 dB) gives 0, and level
    // 10 (+20 dB) gives 80/72, which is clamped to 1.
    const float position = (20.0f * std::log10(level) + 60.0f) / 72.0f;
    return position < 0.0f ? 0.0f : std::min(position, 1.0f);
}

juce::Colour meterColourFor(float position)
{
    const juce::Colour grey(0xFF2A2A2A), violet(0xFF4A2050), pink(0xFFFF0066), red(0xFFFF2020);
    // Three linear blends split at 0.4 and 0.83. Position 0.2 is halfway from grey to violet, and
    // 0.6 is about 0.47 of the way from violet to pink.
    if (position < 0.4f)
        return grey.interpolatedWith(violet, position / 0.4f);
    if (position < 0.83f)
        return violet.interpolatedWith(pink, (position - 0.4f) / 0.43f);
    return pink.interpolatedWith(red, (position - 0.83f) / 0.17f);
}

juce::Path createSmoothPath(const std::vector<juce::Point<float>>& pointList)
{
    juce::Path path;
    const auto n = pointList.size();
    if (n < 2)
        return path;

    path.startNewSubPath(pointList[0]);
    // Each inner point is a control point, and each segment ends halfway to the next point, so the
    // curve passes near the inner points, not through them. With two points the loop is skipped
    // and the path is one straight line.
    for (size_t i = 1; i + 1 < n; ++i)
    {
        const auto& p = pointList[i];
        const auto mid = (p + pointList[i + 1]) * 0.5f;
        path.quadraticTo(p, mid);
    }
    path.lineTo(pointList[n - 1]);
    return path;
}

void drawMeterRow(juce::Graphics& g, juce::Rectangle<int> rowBounds, float levelL, float levelR, float peakL,
                  float peakR, float clipLevel, const juce::String& labelText, juce::Slider& gainSlider)
{
    const auto row = rowBounds.toFloat();
    const float x = row.getX(), y = row.getY(), w = row.getWidth(), h = row.getHeight();

    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.setFont(legacyFont(10.0f));
    g.drawText(labelText, juce::Rectangle<float>(x - 30.0f, y, 28.0f, h), juce::Justification::centredRight,
               true);

    g.setColour(juce::Colour(0xFF0D0818));
    g.fillRoundedRectangle(x, y, w, h, 2.0f);

    // Each bar's length follows its level, its colour the peak-hold.
    const float cy = y + h / 2.0f;
    const float posL = levelToMeterPosition(levelL), posR = levelToMeterPosition(levelR);
    if (posL > 0.0f)
    {
        g.setColour(meterColourFor(levelToMeterPosition(peakL)).withAlpha(0.85f));
        g.fillRect(x, cy - 2.0f, std::max(0.0f, posL * w), 2.0f);
    }
    if (posR > 0.0f)
    {
        g.setColour(meterColourFor(levelToMeterPosition(peakR)).withAlpha(0.85f));
        g.fillRect(x, cy, std::max(0.0f, posR * w), 2.0f);
    }

    const float zx = x + w * zeroDecibelPosition;
    g.setColour(juce::Colours::white.withAlpha(0.15f));
    g.drawVerticalLine(static_cast<int>(zx), cy - 2.0f, cy + 2.0f);

    // The slider's range runs from the row's left edge to the 0 dB tick.
    const double value = gainSlider.getValue(), lo = gainSlider.getMinimum(), hi = gainSlider.getMaximum();
    // A value at the midpoint of the slider's range puts the marker at 5/12 of the row width from
    // its left edge.
    const float gx = x + static_cast<float>((value - lo) / (hi - lo)) * (w * zeroDecibelPosition);
    g.setColour(juce::Colours::white.withAlpha(0.9f));
    g.fillRect(gx - 0.5f, y, 1.0f, h);
    juce::Path diamond;
    diamond.addTriangle(gx, cy - 2.0f, gx + 2.0f, cy, gx - 2.0f, cy);
    diamond.addTriangle(gx - 2.0f, cy, gx + 2.0f, cy, gx, cy + 2.0f);
    g.fillPath(diamond);

    if (clipLevel > 0.001f)
    {
        g.setColour(juce::Colour(0xFFFF1133).withAlpha(clipLevel));
        g.fillRoundedRectangle(zx + 4.0f, y + 4.0f, (x + w) - zx - 8.0f, h - 8.0f, 2.0f);
    }

    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(x, y, w, h, 2.0f, 0.5f);
}

// Each size is clamped at zero for bounds under 4 units. For example, bounds of 100 by 60 at the
// origin give box (2, 2, 96, 56), y0 30 and hh 28.
SpectrumArea::SpectrumArea(juce::Rectangle<int> spectrumBounds)
    : box(spectrumBounds.toFloat().getX() + 2.0f, spectrumBounds.toFloat().getY() + 2.0f,
          std::max(0.0f, static_cast<float>(spectrumBounds.getWidth()) - 4.0f),
          std::max(0.0f, static_cast<float>(spectrumBounds.getHeight()) - 4.0f))
    , y0(box.getY() + box.getHeight() / 2.0f)
    , hh(box.getHeight() / 2.0f)
{
}

std::vector<juce::Point<float>> spectrumCurvePoints(const SpectrumArea& area, const float* bandValues,
                                                    bool mirrored, float valueScale)
{
    std::vector<juce::Point<float>> points;
    points.reserve(64);
    for (int i = 0; i < 64; ++i)
    {
        const float x = area.box.getX() + (static_cast<float>(i) / 63.0f) * area.box.getWidth();
        // bandValues must hold 64 floats. A scaled value of 0.5 with hh 28 puts the point 14 units
        // above y0, or 14 below it when mirrored.
        const float v = valueScale * finiteOrZero(bandValues[i]);
        points.emplace_back(x, mirrored ? area.y0 + v * area.hh : area.y0 - v * area.hh);
    }
    return points;
}

// Worked values: haunt 0 gives m 0 and k 1; 0.25 gives m 0.5 and k 0.5; 0.5 gives m 1 and k 0; 1
// gives m 0 and k -1, the mirrored spectrum.
MorphShape::MorphShape(float haunt)
    : m(1.0f - std::abs(2.0f * haunt - 1.0f))
    , k(1.0f - 2.0f * haunt)
    , pointCount(m > 0.01f ? 256 : 64)
{
}

int morphBandFor(int pointIndex, int pointCount)
{
    // With 256 points, four neighbours share a band: point 10 reads band 2.
    return juce::jlimit(0, 63, pointIndex * 64 / pointCount);
}

std::vector<juce::Point<float>> morphCurvePoints(const SpectrumArea& area, float haunt,
                                                 const float* processed, const float* scope)
{
    const MorphShape shape(haunt);
    const int n = shape.pointCount;
    std::vector<juce::Point<float>> points;
    points.reserve(256);
    for (int i = 0; i < n; ++i)
    {
        const float x =
            area.box.getX() + (static_cast<float>(i) / static_cast<float>(n - 1)) * area.box.getWidth();
        float y;
        // The pure branches index by i directly. The scope branch only runs with m above 0.01,
        // hence 256 points, and the processed branch only with m below 0.01, hence 64, matching
        // each array's size.
        if (shape.m > 0.99f)
            y = area.y0 - area.hh * finiteOrZero(scope[i]);
        else if (shape.m < 0.01f)
            y = area.y0 - area.hh * finiteOrZero(processed[i]) * shape.k;
        else
        {
            const float a = area.y0 - area.hh * finiteOrZero(processed[morphBandFor(i, n)]) * shape.k;
            const float b = area.y0 - area.hh * finiteOrZero(scope[juce::jlimit(0, 255, i * 256 / n)]);
            y = a + (b - a) * shape.m;
        }
        points.emplace_back(x, y);
    }
    return points;
}
} // namespace quillomatic
