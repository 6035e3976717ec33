/*
 * Turns knob values into the short texts drawn in the small knobs. The Slider overloads read the
 * slider's current value and pass it to the value converters. The free-rate overload shows the
 * snowflake text below 1 ms instead.
 */
#include "KnobValueTexts.h"

namespace quillomatic
{
juce::String snowflakeText()
{
    return juce::String::fromUTF8(divisionLabels[0]);
}

int divisionIndex(double value)
{
    // Adding 0.5 before truncating rounds halves up: 2.49 gives 2, and 2.5 gives 3.
    const double shifted = value + 0.5;
    if (!(shifted >= 0.0)) // also NaN
        return 0;
    if (shifted >= numDivisions - 1)
        return numDivisions - 1;
    return static_cast<int>(shifted);
}

juce::String divisionTextFromValue(double value)
{
    return juce::String::fromUTF8(divisionLabels[static_cast<size_t>(divisionIndex(value))]);
}

juce::String freeRateTextFromValue(double milliseconds)
{
    if (milliseconds >= 1000.0)
        return juce::String(milliseconds / 1000.0, 1) + "s";
    // Values just under a second round up here: 999.6 gives "1000ms", while 2500 gives "2.5s".
    return juce::String(juce::roundToInt(milliseconds)) + "ms";
}

juce::String dryWetTextFromValue(double proportion)
{
    return juce::String(juce::roundToInt(proportion * 100.0)) + "%";
}

juce::String divisionValueText(juce::Slider& slider)
{
    return divisionTextFromValue(slider.getValue());
}

juce::String freeRateValueText(juce::Slider& slider)
{
    const double milliseconds = slider.getValue();
    return milliseconds < 1.0 ? snowflakeText() : freeRateTextFromValue(milliseconds);
}

juce::String dryWetValueText(juce::Slider& slider)
{
    return dryWetTextFromValue(slider.getValue());
}
} // namespace quillomatic
