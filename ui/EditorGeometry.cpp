/*
 * Stateless helpers that the editor shares for its layout, its Autoscrub gating, its parameter
 * reads and writes, and mapping between window pixels and design units. fitDesign yields the scale
 * and offset that resized stores, and toDesignUnits uses those same two values to turn a pointer
 * position back into design units.
 */
#include "EditorGeometry.h"

#include "EngineMath.h"
#include "KnobValueTexts.h"

#include <algorithm>
#include <cmath>

namespace quillomatic
{
juce::Rectangle<int> headroomArea(juce::Rectangle<int> row)
{
    // The cast truncates toward zero: a 94-wide row gives 94 * -60 / 72 = -78.33, so b is -78, and
    // the area starts 78 units in and is 16 wide.
    const auto b = static_cast<int>(static_cast<float>(row.getWidth()) * -60.0f / 72.0f); // negative
    return {row.getX() - b, row.getY(), juce::jmax(0, row.getWidth() + b), row.getHeight()};
}

bool autoscrubActive(float release, float wobbleMode, float wobbleFreeMs)
{
    if (readSwitch(wobbleMode))
        return wobbleFreeMs >= 1.0f;
    // In Sync mode, a rate index of 0 counts as stopped.
    return divisionIndex(release) >= 1;
}

float parameterValue(const juce::AudioProcessorValueTreeState& parameters, const char* parameterID)
{
    const auto* parameter = parameters.getParameter(parameterID);
    const auto* raw = parameters.getRawParameterValue(parameterID);
    jassert(parameter != nullptr && raw != nullptr);
    // A relaxed load is enough here, because the read needs no ordering with any other shared
    // value.
    return readParameterValue(raw->load(std::memory_order_relaxed), boundsOf(*parameter));
}

void writeChoice(juce::AudioProcessorValueTreeState& parameters, const char* parameterID, int index)
{
    auto* parameter = parameters.getParameter(parameterID);
    const auto& range = parameter->getNormalisableRange();
    parameter->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(static_cast<float>(index))));
}

DesignFit fitDesign(int width, int height)
{
    jassert(width > 0 && height > 0);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    // A 1280 x 540 window gives scale min(2, 1) = 1, an x margin of floor((1280 - 640) / 2) = 320
    // and a y margin of 0.
    const float scale = std::min(w / static_cast<float>(designWidth), h / static_cast<float>(designHeight));
    // Half the spare pixels, whole; never negative where the scaled design fills a side.
    auto margin = [scale](float pixels, int designUnits)
    { return std::floor(std::max(0.0f, pixels - static_cast<float>(designUnits) * scale) / 2.0f); };
    return {scale, {margin(w, designWidth), margin(h, designHeight)}};
}

juce::Point<int> toDesignUnits(juce::Point<float> pixels, float uiScale, juce::Point<float> offset)
{
    // Limited before the conversion, so that a window of no width cannot make it undefined.
    auto toUnits = [uiScale](float pixel)
    {
        // floor rather than truncation: -0.5 becomes -1, so points in the left or top margin stay
        // negative instead of counting as unit 0.
        return static_cast<int>(
            std::floor(juce::jlimit(-1.0e6f, 1.0e6f, uiScale > 0.0f ? pixel / uiScale : 0.0f)));
    };
    return {toUnits(pixels.x - offset.x), toUnits(pixels.y - offset.y)};
}
} // namespace quillomatic
