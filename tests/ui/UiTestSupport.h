#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <utility>

namespace uitest
{
// Fails unless the pixel's colour, read back unpremultiplied, lies within `tolerance`
// of the expected ARGB value in every channel.
inline ::testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, juce::uint32 expectedArgb,
                                          int tolerance = 1)
{
    const auto actual = image.getPixelAt(x, y);
    const juce::Colour expected(expectedArgb);
    auto near = [tolerance](juce::uint8 a, juce::uint8 b) { return std::abs(int(a) - int(b)) <= tolerance; };
    if (near(actual.getAlpha(), expected.getAlpha()) && near(actual.getRed(), expected.getRed()) &&
        near(actual.getGreen(), expected.getGreen()) && near(actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is 0x" << actual.toDisplayString(true) << ", expected 0x"
           << expected.toDisplayString(true);
}

// Whether a component takes clicks itself, and whether its children do.
inline std::pair<bool, bool> interceptsClicks(const juce::Component& component)
{
    bool self = false, children = false;
    component.getInterceptsMouseClicks(self, children);
    return {self, children};
}

inline bool isTransparent(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getAlpha() == 0;
}

// Saves a picture into the test's build folder, for a person to look at.
inline void saveSnapshot(const juce::Image& image, const char* fileName)
{
    const juce::File folder(QUILLOMATIC_UI_SNAPSHOT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile(fileName);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    EXPECT_TRUE(out.openedOk() && png.writeImageToStream(image, out)) << file.getFullPathName();
}

// A left-button press at a point in the component's own coordinates.
inline juce::MouseEvent pressAt(juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return {juce::Desktop::getInstance().getMainMouseSource(),
            position,
            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &component,
            &component,
            now,
            position,
            now,
            1,
            false};
}
} // namespace uitest
