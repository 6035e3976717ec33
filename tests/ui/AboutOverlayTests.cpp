#include "AboutOverlay.h"
#include "BinaryData.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using uitest::pixelIs;

constexpr juce::uint32 backdrop = 0xDD0D0818;
constexpr juce::uint32 card = 0xFF1A0F2E;

juce::Image theLogo()
{
    return juce::ImageCache::getFromMemory(BinaryData::BrindlewickLogo_1024_png,
                                           BinaryData::BrindlewickLogo_1024_pngSize);
}

// An overlay at the editor's design size, shown, whose links are recorded instead of opened.
struct ShownOverlay
{
    explicit ShownOverlay(const juce::Image& logo)
        : overlay(logo)
    {
        overlay.setBounds(0, 0, 640, 540);
        overlay.setVisible(true);
        overlay.openLink = [this](const juce::URL& url) { opened.push_back(url.toString(false)); };
    }

    juce::Image paint() { return overlay.createComponentSnapshot(overlay.getLocalBounds()); }

    // Shows the overlay again, presses at p and tells whether the link was opened; a
    // press that does not open the link must hide the overlay.
    bool pressOpensLink(float x, float y)
    {
        overlay.setVisible(true);
        const auto before = opened.size();
        overlay.mouseDown(uitest::pressAt(overlay, {x, y}));
        const bool openedLink = opened.size() > before;
        EXPECT_NE(openedLink, !overlay.isVisible()) << x << ", " << y;
        return openedLink;
    }

    AboutOverlay overlay;
    std::vector<juce::String> opened;
};

TEST(AboutOverlay, DrawsTheCardCentredOverADarkenedBackdrop)
{
    ShownOverlay shown(theLogo());
    const auto image = shown.paint();

    // The card spans (160, 85) to (480, 455); probes clear of its outline and texts.
    EXPECT_TRUE(pixelIs(image, 100, 270, backdrop));
    EXPECT_TRUE(pixelIs(image, 157, 400, backdrop));
    EXPECT_TRUE(pixelIs(image, 163, 400, card));
    EXPECT_TRUE(pixelIs(image, 477, 400, card));
    EXPECT_TRUE(pixelIs(image, 482, 400, backdrop));
    EXPECT_TRUE(pixelIs(image, 320, 82, backdrop));
    EXPECT_TRUE(pixelIs(image, 320, 87, card));
    EXPECT_TRUE(pixelIs(image, 320, 452, card));
    EXPECT_TRUE(pixelIs(image, 320, 457, backdrop));
    EXPECT_TRUE(pixelIs(image, 170, 95, card));         // inside the rounded corner
    EXPECT_TRUE(pixelIs(image, 161, 86, backdrop, 40)); // outside it, near the outline

    uitest::saveSnapshot(image, "about_with_logo.png");
}

TEST(AboutOverlay, DrawsTheLogoSixtyFourHighAboveTheTexts)
{
    ShownOverlay withLogo(theLogo());
    ShownOverlay withoutLogo{juce::Image()};

    // (320, 150) lies on the logo's candle when there is a logo, and between the tagline
    // and the credit line when there is none.
    const auto with = withLogo.paint();
    EXPECT_FALSE(pixelIs(with, 320, 150, card, 8));
    EXPECT_EQ(with.getPixelAt(320, 150).getAlpha(), 255);

    const auto without = withoutLogo.paint();
    EXPECT_TRUE(pixelIs(without, 320, 150, card));
    uitest::saveSnapshot(without, "about_without_logo.png");
}

TEST(AboutOverlay, KeepsAWideLogosAspectRatioAndCentresIt)
{
    juce::Image wide(juce::Image::ARGB, 128, 64, true);
    wide.clear(wide.getBounds(), juce::Colours::red);
    ShownOverlay shown(wide);
    const auto image = shown.paint();

    // 64 high and so 128 wide, from x 256 to 384, y 101 to 165.
    EXPECT_TRUE(pixelIs(image, 257, 130, 0xFFFF0000));
    EXPECT_TRUE(pixelIs(image, 382, 130, 0xFFFF0000));
    EXPECT_TRUE(pixelIs(image, 320, 102, 0xFFFF0000));
    EXPECT_TRUE(pixelIs(image, 320, 163, 0xFFFF0000));
    EXPECT_TRUE(pixelIs(image, 254, 130, card));
    EXPECT_TRUE(pixelIs(image, 385, 130, card));
}

TEST(AboutOverlay, PressBeforeTheFirstPaintHidesWherever)
{
    ShownOverlay shown(theLogo());
    EXPECT_FALSE(shown.pressOpensLink(320.0f, 285.0f)); // where the link will be
    EXPECT_FALSE(shown.overlay.isVisible());
}

TEST(AboutOverlay, OpensTheLinkAcrossTheWholeStripAndHidesOutside)
{
    // With the logo the strip is (160, 277, 320, 18): left and top edges belong to it,
    // right and bottom edges do not.
    ShownOverlay shown(theLogo());
    shown.paint();

    EXPECT_TRUE(shown.pressOpensLink(160.0f, 277.0f));
    EXPECT_TRUE(shown.pressOpensLink(170.0f, 285.0f)); // left of the text
    EXPECT_TRUE(shown.pressOpensLink(470.0f, 285.0f)); // right of the text
    EXPECT_TRUE(shown.pressOpensLink(479.9f, 294.9f));
    EXPECT_FALSE(shown.pressOpensLink(480.0f, 285.0f));
    EXPECT_FALSE(shown.pressOpensLink(320.0f, 295.0f));
    EXPECT_FALSE(shown.pressOpensLink(159.9f, 285.0f));
    EXPECT_FALSE(shown.pressOpensLink(320.0f, 276.9f));
    EXPECT_FALSE(shown.pressOpensLink(320.0f, 400.0f)); // on the card
    EXPECT_FALSE(shown.pressOpensLink(40.0f, 40.0f));   // on the backdrop

    ASSERT_EQ(shown.opened.size(), 4u);
    for (const auto& url : shown.opened)
        EXPECT_EQ(url, "https://brindlewick.example/");
}

TEST(AboutOverlay, WithoutALogoTheLinkStripIs76Higher)
{
    ShownOverlay shown{juce::Image()};
    shown.paint();

    EXPECT_TRUE(shown.pressOpensLink(160.0f, 201.0f));
    EXPECT_TRUE(shown.pressOpensLink(479.9f, 218.9f));
    EXPECT_FALSE(shown.pressOpensLink(320.0f, 219.0f));
    EXPECT_FALSE(shown.pressOpensLink(320.0f, 200.9f));
    EXPECT_FALSE(shown.pressOpensLink(320.0f, 285.0f)); // where the strip lies with a logo
}

// The compiler pads a day below 10 with a blank: the card shows one.
TEST(AboutOverlay, ShowsTheBuildDateWithOneBlankBetweenItsWords)
{
    const struct
    {
        const char *date, *expected;
    } cases[] = {
        {"Dec  3 2026", "v1.0.0 | Build Dec 3 2026 11:22:21"},
        {"Jul 10 2026", "v1.0.0 | Build Jul 10 2026 11:22:21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AboutOverlay::versionLine(c.date, "11:22:21"), c.expected) << c.date;
}

TEST(AboutOverlay, SharesThePixelsOfTheImageItIsGiven)
{
    const juce::Image logo(juce::Image::ARGB, 8, 8, true);
    const AboutOverlay overlay(logo);
    EXPECT_EQ(logo.getReferenceCount(), 2); // this handle and the overlay's: no copy of the pixels
}
} // namespace
