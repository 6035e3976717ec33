/*
 * Checks the value-to-text functions of three knobs against one table. Each row is checked twice:
 * as the text drawn from a slider, and as the slider's text-from-value conversion for the same
 * value. textsOf picks the function pair for a row's Knob. A single slider with a wide range and
 * no step carries every table value unchanged into both functions. Further tests pin the snowflake
 * text to one code point and show that divisionIndex clamps NaN, infinities and huge values into 0
 * to 7.
 */
#include "KnobValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace quillomatic;

// Chooses which pair of text functions textsOf calls.
enum class Knob
{
    division, // the wobble-rate knob
    freeRate, // the free-rate knob, milliseconds
    dryWet
};

struct TextRow
{
    Knob knob;
    double value;
    const char* text; // UTF-8
};

const char* const snowflake = "\xe2\x9d\x84";

// The text drawn in the knob and the slider's text-from-value conversion.
struct Texts
{
    juce::String drawn, fromValue;
};

// Returns the drawn text first and the converted text second, both from the slider's current
// value.
Texts textsOf(Knob knob, juce::Slider& slider)
{
    const double value = slider.getValue();
    switch (knob)
    {
        case Knob::division:
            return {divisionValueText(slider), divisionTextFromValue(value)};
        case Knob::freeRate:
            return {freeRateValueText(slider), freeRateTextFromValue(value)};
        case Knob::dryWet:
            return {dryWetValueText(slider), dryWetTextFromValue(value)};
    }
    // Reached only if knob holds a value that is none of the three enumerators.
    return {};
}

TEST(KnobValueTexts, ShowTheTableTextsWithRoundingTiesToEven)
{
    // Worked cases: division 0.49 + 0.5 = 0.99 truncates to index 0, while 0.5 gives 1; −0.7 + 0.5
    // = −0.2 truncates to 0. Free rate 999.5 rounds to 1000 but stays in milliseconds, since only
    // 1000 and above switch to seconds. Dry/wet 0.125 gives 12.5, which rounds to 12; 0.135 gives
    // 13.5, which rounds to 14.
    const TextRow rows[] = {
        // Division index: v + 0.5 truncated, clamped to 0..7.
        {Knob::division, 0.0, snowflake},
        {Knob::division, 0.49, snowflake},
        {Knob::division, 0.5, "1/64"},
        {Knob::division, 2.0, "1/32"},
        {Knob::division, 3.0, "1/16"},
        {Knob::division, 4.0, "1/8"},
        {Knob::division, 5.0, "1/4"},
        {Knob::division, 6.0, "1/2"},
        {Knob::division, 6.5, "1/1"},
        {Knob::division, 7.2, "1/1"},
        {Knob::division, 100.0, "1/1"},
        {Knob::division, -0.3, snowflake},
        {Knob::division, -0.7, snowflake},
        {Knob::division, -5.0, snowflake},
        // Free rate: snowflake below 1 ms, whole milliseconds below 1000, then seconds.
        {Knob::freeRate, 0.9, snowflake},
        {Knob::freeRate, 1.0, "1ms"},
        {Knob::freeRate, 250.0, "250ms"},
        {Knob::freeRate, 999.4, "999ms"},
        {Knob::freeRate, 999.5, "1000ms"}, // the tie goes to the even 1000, still below the seconds
        {Knob::freeRate, 1000.0, "1.0s"},
        {Knob::freeRate, 1049.0, "1.0s"},
        {Knob::freeRate, 1051.0, "1.1s"},
        {Knob::freeRate, 2500.0, "2.5s"},
        {Knob::freeRate, 3999.9, "4.0s"},
        {Knob::freeRate, 4000.0, "4.0s"},
        // Dry/wet: whole percent, ties to even.
        {Knob::dryWet, 0.0, "0%"},
        {Knob::dryWet, 0.125, "12%"},
        {Knob::dryWet, 0.135, "14%"},
        {Knob::dryWet, 0.5, "50%"},
        {Knob::dryWet, 0.999, "100%"},
        {Knob::dryWet, 1.0, "100%"},
    };

    juce::Slider slider;
    // A range of −1000 to 10000 with interval 0 neither clamps nor snaps any table value, which
    // the ASSERT below confirms for each row.
    slider.setRange(-1000.0, 10000.0, 0.0);

    for (const auto& row : rows)
    {
        // No notification is sent, so only the value changes.
        slider.setValue(row.value, juce::dontSendNotification);
        ASSERT_EQ(slider.getValue(), row.value);
        const auto expected = juce::String::fromUTF8(row.text);
        const auto texts = textsOf(row.knob, slider);
        EXPECT_EQ(texts.drawn, expected) << "value " << row.value;

        // The text-from-value conversions give the same texts, except that the free
        // rate never shows the snowflake there.
        if (row.knob != Knob::freeRate || row.value >= 1.0)
            EXPECT_EQ(texts.fromValue, expected) << "value " << row.value;
        else
            EXPECT_FALSE(texts.fromValue.contains(juce::String::fromUTF8(snowflake)))
                << "value " << row.value;
    }
}

TEST(KnobValueTexts, SnowflakeIsTheOneCodePointU2744)
{
    const auto text = snowflakeText();
    // Length 1 means one code point, not the three UTF-8 bytes.
    ASSERT_EQ(text.length(), 1);
    EXPECT_EQ(text[0], static_cast<juce::juce_wchar>(0x2744));
    // Division index 0 converts to the same snowflake.
    EXPECT_EQ(text, divisionTextFromValue(0.0));
}

TEST(KnobValueTexts, DivisionIndexAbsorbsValuesNoHostSends)
{
    // NaN and both infinities, and ±1e300, land on the ends of the 0 to 7 range.
    EXPECT_EQ(divisionIndex(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(divisionIndex(-std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(divisionIndex(std::numeric_limits<double>::infinity()), 7);
    EXPECT_EQ(divisionIndex(1.0e300), 7);
    EXPECT_EQ(divisionIndex(-1.0e300), 0);
}
} // namespace
