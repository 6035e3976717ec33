#include "FloatCompare.h"
#include "LookAndFeels.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using uitest::isTransparent;
using uitest::pixelIs;

constexpr float pi = juce::MathConstants<float>::pi;

// The framework's default rotary range, which the editor's knobs keep.
constexpr float defaultStart = 1.2f * pi;
constexpr float defaultEnd = 2.8f * pi;

// A range that puts ticks 0, 2, 4 and 6 straight up, right, down and left, so that a
// probe pixel lies wholly inside a tick.
constexpr float tickTestStart = 0.0f;
constexpr float tickTestEnd = 1.75f * pi;

juce::Image drawKnob(juce::LookAndFeel_V4& lookAndFeel, int width, int height, float sliderPos,
                     float start = defaultStart, float end = defaultEnd)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    juce::Slider slider;
    lookAndFeel.drawRotarySlider(g, 0, 0, width, height, sliderPos, start, end, slider);
    return image;
}

// A small knob whose centre shows the given text.
struct TextKnob
{
    explicit TextKnob(const char* utf8)
    {
        lookAndFeel.valueText = [text = juce::String::fromUTF8(utf8)](juce::Slider&) { return text; };
    }

    GhostReleaseLookAndFeel lookAndFeel;
};

TEST(KnobGeometry, RadiiFollowTheShorterSideAndTheValueWidth)
{
    const quillomatic::KnobGeometry wobbleRate(0, 0, 54, 54, 4.0f);
    EXPECT_FLOAT_EQ(wobbleRate.r, 23.0f);
    EXPECT_FLOAT_EQ(wobbleRate.rb, 18.5f);

    const quillomatic::KnobGeometry bigKnob(10, 20, 108, 146, 5.5f);
    EXPECT_FLOAT_EQ(bigKnob.cx, 64.0f);
    EXPECT_FLOAT_EQ(bigKnob.cy, 93.0f);
    EXPECT_FLOAT_EQ(bigKnob.r, 49.25f);
    EXPECT_FLOAT_EQ(bigKnob.rb, 44.0f);

    const auto right = bigKnob.pointAt(0.5f * pi, 10.0f); // clockwise from straight up
    EXPECT_NEAR(right.x, 74.0f, 1.0e-4f);
    EXPECT_NEAR(right.y, 93.0f, 1.0e-4f);
}

// A big knob above its value box: 108 x 146, centre (54, 73), r = 49.25, rb = 44.
TEST(GhostLookAndFeel, DrawsShadowBodyRimArcsAndThumbInTheirColours)
{
    GhostLookAndFeel lookAndFeel;
    const auto half = drawKnob(lookAndFeel, 108, 146, 0.5f);

    EXPECT_TRUE(pixelIs(half, 54, 73, 0xFF1A0F2E)); // body
    // The shadow disc (radius 44.5, 1.5 lower) shows only beneath the body.
    EXPECT_TRUE(pixelIs(half, 54, 118, 0x4C000000, 2));
    EXPECT_TRUE(isTransparent(half, 54, 120));
    EXPECT_TRUE(isTransparent(half, 54, 27)); // 1 unit above the body: no shadow there

    // The faint rim lights the left side of the disc only.
    const auto left = half.getPixelAt(10, 73);
    const auto right = half.getPixelAt(97, 73);
    EXPECT_GE(int(left.getRed()) - int(right.getRed()), 5);
    EXPECT_LE(right.getRed(), 0x1A);

    EXPECT_TRUE(pixelIs(half, 7, 57, 0xFFFF0066));   // value arc, at 1.6 pi
    EXPECT_TRUE(pixelIs(half, 100, 57, 0xFF251540)); // track beyond the value, at 2.4 pi
    EXPECT_TRUE(pixelIs(half, 54, 23, 0xFFFF4891));  // thumb at the top: accent brightened by 0.4

    const auto full = drawKnob(lookAndFeel, 108, 146, 1.0f);
    EXPECT_TRUE(pixelIs(full, 100, 57, 0xFFFF0066));
    EXPECT_TRUE(pixelIs(full, 54, 23, 0xFFFF0066)); // the value arc passes the top
    EXPECT_TRUE(isTransparent(full, 54, 140));      // no arc through the bottom gap
}

TEST(GhostLookAndFeel, AtZeroDrawsNoValueArcAndADarkThumb)
{
    GhostLookAndFeel lookAndFeel;

    // The thumb sits at the start angle, around (25, 113).
    for (const float atZero : {0.0f, 0.001f})
    {
        const auto image = drawKnob(lookAndFeel, 108, 146, atZero);
        EXPECT_TRUE(pixelIs(image, 25, 112, 0xFF574B6C)) << atZero; // track brightened by 0.3
        EXPECT_TRUE(pixelIs(image, 7, 57, 0xFF251540)) << atZero;   // track only
    }

    const auto justAbove = drawKnob(lookAndFeel, 108, 146, 0.0011f);
    EXPECT_TRUE(pixelIs(justAbove, 25, 112, 0xFFFF4891));
}

TEST(GhostLookAndFeel, TakesItsColoursFromItsMembersNotFromTheSlider)
{
    GhostLookAndFeel lookAndFeel;
    lookAndFeel.trackColour = juce::Colour(0xFF00FF00);
    lookAndFeel.accentColour = juce::Colour(0xFF0000FF);

    juce::Image image(juce::Image::ARGB, 108, 146, true);
    {
        juce::Graphics g(image);
        juce::Slider slider;
        slider.setColour(juce::Slider::rotarySliderFillColourId, juce::Colours::red);
        slider.setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colours::red);
        slider.setColour(juce::Slider::thumbColourId, juce::Colours::red);
        lookAndFeel.drawRotarySlider(g, 0, 0, 108, 146, 0.5f, defaultStart, defaultEnd, slider);
    }
    EXPECT_TRUE(pixelIs(image, 7, 57, 0xFF0000FF));
    EXPECT_TRUE(pixelIs(image, 100, 57, 0xFF00FF00));
}

TEST(GhostLookAndFeel, TextEditorsGetNoBackgroundAndNoOutline)
{
    GhostLookAndFeel lookAndFeel;
    juce::TextEditor editor;
    juce::Image image(juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g(image);
        lookAndFeel.fillTextEditorBackground(g, 60, 20, editor);
        lookAndFeel.drawTextEditorOutline(g, 60, 20, editor);
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_TRUE(isTransparent(image, x, y)) << x << ", " << y;
}

// The wobble-rate knob: 54 x 54, centre (27, 27), r = 23, rb = 18.5.
TEST(GhostReleaseLookAndFeel, DrawsABodyAndArcsWithoutShadowOrRim)
{
    GhostReleaseLookAndFeel lookAndFeel;
    lookAndFeel.showDivisionTicks = false;
    const auto image = drawKnob(lookAndFeel, 54, 54, 1.0f);

    EXPECT_TRUE(pixelIs(image, 27, 42, 0xFF16092A)); // body, below the centre text
    EXPECT_TRUE(pixelIs(image, 9, 27, 0xFF16092A));  // no rim on the left
    EXPECT_TRUE(isTransparent(image, 27, 47));       // no shadow below the body
    EXPECT_TRUE(pixelIs(image, 4, 19, 0xFFAA3380));  // value arc, at 1.6 pi
}

// 55 x 55 over the tick-test range: centre (27.5, 27.5), r = 23.5, ticks from 21.25 to
// 25.75; the probes lie at radius 25, outside the track.
TEST(GhostReleaseLookAndFeel, MarksTheCurrentDivisionTick)
{
    GhostReleaseLookAndFeel lookAndFeel;
    const int top[] = {27, 2}, right[] = {52, 27}, bottom[] = {27, 52}, left[] = {2, 27};
    constexpr juce::uint32 current = 0xFFC97FAF, other = 0x47FFFFFF;

    const auto atZero = drawKnob(lookAndFeel, 55, 55, 0.0f, tickTestStart, tickTestEnd);
    EXPECT_TRUE(pixelIs(atZero, top[0], top[1], current));
    EXPECT_TRUE(pixelIs(atZero, right[0], right[1], other));
    EXPECT_TRUE(pixelIs(atZero, bottom[0], bottom[1], other));
    EXPECT_TRUE(pixelIs(atZero, left[0], left[1], other));

    const auto atFour = drawKnob(lookAndFeel, 55, 55, 4.0f / 7.0f, tickTestStart, tickTestEnd);
    EXPECT_TRUE(pixelIs(atFour, bottom[0], bottom[1], current));
    EXPECT_TRUE(pixelIs(atFour, left[0], left[1], other));

    // Strictly less than half a division: exactly 1/14 away, neither neighbour is current.
    const auto nearZero = drawKnob(lookAndFeel, 55, 55, 0.07f, tickTestStart, tickTestEnd);
    EXPECT_TRUE(pixelIs(nearZero, top[0], top[1], current));
    const auto halfway = drawKnob(lookAndFeel, 55, 55, 1.0f / 14.0f, tickTestStart, tickTestEnd);
    EXPECT_FALSE(pixelIs(halfway, top[0], top[1], current, 8));
}

TEST(GhostReleaseLookAndFeel, DrawsNoTicksWhenTheyAreOff)
{
    GhostReleaseLookAndFeel lookAndFeel;
    lookAndFeel.showDivisionTicks = false;

    for (const float sliderPos : {0.0f, 2.0f / 7.0f})
    {
        const auto image = drawKnob(lookAndFeel, 55, 55, sliderPos, tickTestStart, tickTestEnd);
        EXPECT_TRUE(isTransparent(image, 27, 52)) << sliderPos;
        EXPECT_TRUE(isTransparent(image, 2, 27)) << sliderPos;
        if (quillomatic::exactlyEqual(sliderPos, 0.0f))
            EXPECT_TRUE(isTransparent(image, 27, 2));
        else
            EXPECT_TRUE(pixelIs(image, 52, 27, 0xFFAA3380, 10)); // the value arc's rounded end, no tick on it
    }
}

// 111 x 111: centre (55.5, 55.5), rb = 47, snowflake arms 19.74 long and 4.23 thick.
// The probes lie on the upward and downward arms, above and below any line of text.
TEST(GhostReleaseLookAndFeel, DrawsTheSnowflakeOnlyForTheExactText)
{
    struct Case
    {
        const char* text;
        bool snowflake;
    };
    const Case cases[] = {
        {"\xe2\x9d\x84", true},   {"\xe2\x9d\x84x", false},
        {" \xe2\x9d\x84", false}, {"\xe2\x9d\x84\xe2\x9d\x84", false},
        {"1/64", false},          {"", false},
    };

    for (const auto& c : cases)
    {
        TextKnob knob(c.text);
        knob.lookAndFeel.showDivisionTicks = false;
        const auto image = drawKnob(knob.lookAndFeel, 111, 111, 0.0f);

        for (const int y : {37, 73})
        {
            if (c.snowflake)
                EXPECT_GT(image.getPixelAt(55, y).getRed(), 200) << c.text << " at y " << y;
            else
                EXPECT_TRUE(pixelIs(image, 55, y, 0xFF16092A)) << c.text << " at y " << y;
        }
    }
}

TEST(GhostReleaseLookAndFeel, ValueTextHeightFollowsTheCodePointCount)
{
    struct Case
    {
        const char* text;
        float bodyRadius;
        float height;
    };
    const Case cases[] = {
        {"1/64", 18.5f, 10.175f},                                  // up to four characters: 0.55 rb
        {"250ms", 18.5f, 8.14f},                                   // more than four: 0.44 rb
        {"\xe2\x9d\x84\xe2\x9d\x84\xe2\x9d\x84x", 18.5f, 10.175f}, // 10 bytes but 4 characters
        {"\xe2\x9d\x84\xe2\x9d\x84\xe2\x9d\x84xy", 18.5f, 8.14f},
        {"", 18.5f, 10.175f},
        {"1/1", 10.0f, 7.0f}, // never below 7
        {"250ms", 15.0f, 7.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(
            GhostReleaseLookAndFeel::valueTextHeight(juce::String::fromUTF8(c.text), c.bodyRadius), c.height)
            << c.text;
}

TEST(GhostReleaseLookAndFeel, DefaultsToTheDivisionTextOfTheSlider)
{
    GhostReleaseLookAndFeel lookAndFeel;
    juce::Slider slider;
    slider.setRange(0.0, 7.0, 1.0);
    slider.setValue(3.0, juce::dontSendNotification);
    ASSERT_TRUE(lookAndFeel.valueText);
    EXPECT_EQ(lookAndFeel.valueText(slider), "1/16");
    EXPECT_EQ(lookAndFeel.accentColour, juce::Colour(0xFFAA3380));
    EXPECT_EQ(lookAndFeel.trackColour, juce::Colour(0xFF251540));
    EXPECT_FLOAT_EQ(lookAndFeel.trackWidth, 2.0f);
    EXPECT_FLOAT_EQ(lookAndFeel.valueWidth, 4.0f);
}

// A slider that carries the look-and-feel draws exactly what the look-and-feel draws
// for its proportion and the default angles; tick i marks value i.
TEST(GhostReleaseLookAndFeel, DrawsTheWobbleRateSliderThroughTheFramework)
{
    GhostReleaseLookAndFeel lookAndFeel;
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange(0.0, 7.0, 1.0);
    slider.setValue(3.0, juce::dontSendNotification);
    slider.setLookAndFeel(&lookAndFeel);
    slider.setBounds(0, 0, 54, 54);

    const auto snapshot = slider.createComponentSnapshot(slider.getLocalBounds());
    slider.setLookAndFeel(nullptr);

    juce::Image expected(juce::Image::ARGB, 54, 54, true);
    {
        juce::Graphics g(expected);
        lookAndFeel.drawRotarySlider(g, 0, 0, 54, 54, 3.0f / 7.0f, defaultStart, defaultEnd, slider);
    }
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 54; ++x)
            ASSERT_EQ(snapshot.getPixelAt(x, y).getARGB(), expected.getPixelAt(x, y).getARGB())
                << x << ", " << y;
}

// Knobs at a few values on a panel, twice the size, for a person to look at.
TEST(LookAndFeelSnapshots, SaveKnobPictures)
{
    GhostLookAndFeel big;
    GhostReleaseLookAndFeel release, freeRate, dryWet;
    freeRate.showDivisionTicks = false;
    freeRate.valueText = quillomatic::freeRateValueText;
    dryWet.showDivisionTicks = false;
    dryWet.valueText = quillomatic::dryWetValueText;

    struct Row
    {
        juce::LookAndFeel_V4* lookAndFeel;
        double start, end, interval;
        double values[4];
        int width, height;
    };
    const Row rows[] = {
        {&big, 0.0, 1.0, 0.01, {0.0, 0.25, 0.6, 1.0}, 108, 146},
        {&release, 0.0, 7.0, 1.0, {0.0, 1.0, 3.0, 7.0}, 54, 54},
        {&freeRate, 0.0, 4000.0, 0.0, {0.5, 250.0, 999.5, 2500.0}, 54, 54},
        {&dryWet, 0.0, 1.0, 0.0, {0.0, 0.125, 0.5, 1.0}, 60, 60},
    };

    constexpr int scale = 2, cellWidth = 120, cellHeight = 150;
    juce::Image sheet(juce::Image::ARGB, 4 * cellWidth * scale, 4 * cellHeight * scale, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xFF1A0F2E));
        g.addTransform(juce::AffineTransform::scale(static_cast<float>(scale)));

        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
            {
                const auto& r = rows[row];
                juce::Slider slider;
                slider.setRange(r.start, r.end, r.interval);
                slider.setValue(r.values[column], juce::dontSendNotification);
                const auto proportion =
                    static_cast<float>(slider.valueToProportionOfLength(slider.getValue()));
                r.lookAndFeel->drawRotarySlider(g, column * cellWidth + (cellWidth - r.width) / 2,
                                                row * cellHeight + (cellHeight - r.height) / 2, r.width,
                                                r.height, proportion, defaultStart, defaultEnd, slider);
            }
        }
    }
    uitest::saveSnapshot(sheet, "knobs.png");
}
} // namespace
