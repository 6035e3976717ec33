/*
 * Checks the embedded images, driven by the artwork table below. It checks their order in the
 * generated resource tables and the PNG header bytes of each file. It checks the decoded size, the
 * transparent corners and the share of transparent pixels, that icon strokes are pure white, and
 * that the image cache hands out one decoded logo. It also saves a sheet of all six for
 * inspection.
 */
#include "BinaryData.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One row per embedded file; tests that loop by index assume row i describes resource i.
struct Artwork
{
    const char* resourceName;
    const char* fileName;
    const char* data;
    int size;
    // Compared with both the width and the height in the PNG header and with the decoded image's
    // size.
    int side;                              // pixels, square
    double minTransparent, maxTransparent; // share of pixels with alpha 0
};

// In the order of the module's resource tables, logo first.
const Artwork artwork[] = {
    {"BrindlewickLogo_1024_png", "BrindlewickLogo_1024.png", BinaryData::BrindlewickLogo_1024_png,
     BinaryData::BrindlewickLogo_1024_pngSize, 1024, 0.5, 0.75},
    {"Icon_Ghost_png", "Icon_Ghost.png", BinaryData::Icon_Ghost_png, BinaryData::Icon_Ghost_pngSize, 512,
     0.77, 0.97},
    {"Icon_Voice_png", "Icon_Voice.png", BinaryData::Icon_Voice_png, BinaryData::Icon_Voice_pngSize, 512,
     0.77, 0.97},
    {"Icon_Shuffle_png", "Icon_Shuffle.png", BinaryData::Icon_Shuffle_png, BinaryData::Icon_Shuffle_pngSize,
     512, 0.77, 0.97},
    {"Icon_Blur_png", "Icon_Blur.png", BinaryData::Icon_Blur_png, BinaryData::Icon_Blur_pngSize, 512, 0.77,
     0.97},
    {"Icon_Overdrive_png", "Icon_Overdrive.png", BinaryData::Icon_Overdrive_png,
     BinaryData::Icon_Overdrive_pngSize, 512, 0.77, 0.97},
};

// Reads four bytes most significant first, as PNG stores its integers; casting to unsigned char
// first stops bytes of 0x80 and above from sign-extending. Bytes 00 00 04 00 give 1024.
juce::uint32 bigEndian32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (juce::uint32(b[0]) << 24) | (juce::uint32(b[1]) << 16) | (juce::uint32(b[2]) << 8) |
           juce::uint32(b[3]);
}

TEST(Artwork, ResourceTablesListTheSixFilesLogoFirst)
{
    // Asserted first, because the loop below reads six entries from both tables.
    ASSERT_EQ(BinaryData::namedResourceListSize, 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(BinaryData::namedResourceList[i], artwork[i].resourceName);
        EXPECT_STREQ(BinaryData::originalFilenames[i], artwork[i].fileName);
    }
}

TEST(Artwork, EachFileIsAn8BitRgbaPngWithoutInterlacing)
{
    for (const auto& a : artwork)
    {
        SCOPED_TRACE(a.fileName);
        // 33 bytes is the 8-byte signature plus the whole IHDR chunk (4 length, 4 type, 13 data, 4
        // CRC), so every fixed offset read below lies inside the file.
        ASSERT_GT(a.size, 33);
        EXPECT_EQ(std::memcmp(a.data, "\x89PNG\r\n\x1a\n", 8), 0);
        // The first chunk's type follows the signature and that chunk's four-byte length field.
        EXPECT_EQ(std::memcmp(a.data + 12, "IHDR", 4), 0);
        EXPECT_EQ(bigEndian32(a.data + 16), juce::uint32(a.side));
        EXPECT_EQ(bigEndian32(a.data + 20), juce::uint32(a.side));
        EXPECT_EQ(a.data[24], 8);                                  // bits per channel
        EXPECT_EQ(a.data[25], 6);                                  // colour type: RGBA
        EXPECT_EQ(a.data[28], 0);                                  // no interlacing
        // IEND carries no data, so its type is followed only by its four-byte CRC and starts eight
        // bytes before the end; a size constant that is too short or too long moves it off this
        // spot.
        EXPECT_EQ(std::memcmp(a.data + a.size - 8, "IEND", 4), 0); // the size constant ends with the file
    }
}

TEST(Artwork, EachDecodesToItsSizeWithItsShapeInTheAlphaChannel)
{
    for (const auto& a : artwork)
    {
        SCOPED_TRACE(a.fileName);
        const auto image = juce::ImageCache::getFromMemory(a.data, a.size);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), a.side);
        EXPECT_EQ(image.getHeight(), a.side);
        EXPECT_TRUE(image.hasAlphaChannel());

        const int last = a.side - 1;
        EXPECT_TRUE(uitest::isTransparent(image, 0, 0));
        EXPECT_TRUE(uitest::isTransparent(image, last, 0));
        EXPECT_TRUE(uitest::isTransparent(image, 0, last));
        EXPECT_TRUE(uitest::isTransparent(image, last, last));

        // Something fully opaque crosses the picture's centre column: the ghost's head,
        // or the logo's badge.
        bool opaqueOnCentreColumn = false;
        // Stops at the first pixel with alpha 255, scanning top to bottom down column side / 2.
        for (int y = 0; y < a.side && !opaqueOnCentreColumn; ++y)
            opaqueOnCentreColumn = image.getPixelAt(a.side / 2, y).getAlpha() == 255;
        EXPECT_TRUE(opaqueOnCentreColumn);

        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
        int transparent = 0;
        for (int y = 0; y < a.side; ++y)
            for (int x = 0; x < a.side; ++x)
                transparent += pixels.getPixelColour(x, y).getAlpha() == 0 ? 1 : 0;
        // For the logo, a share of 0.6 means about 629,000 of its 1,048,576 pixels are fully
        // transparent, inside its 0.5 to 0.75 bounds.
        const double share = transparent / double(a.side * a.side);
        EXPECT_GE(share, a.minTransparent);
        EXPECT_LE(share, a.maxTransparent);
    }
}

TEST(Artwork, IconsAreWhiteStrokesAndTheBlurIconHasSoftEdges)
{
    // Fails on any fully opaque pixel that is not pure white. It returns the fraction of pixels
    // whose alpha lies strictly between 0 and 255, a measure of soft edges.
    auto partlyTransparentShare = [](const juce::Image& image)
    {
        int partly = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt(x, y);
                if (pixel.getAlpha() == 255)
                {
                    EXPECT_EQ(pixel.getARGB(), 0xFFFFFFFFu) << x << ", " << y;
                }
                partly += pixel.getAlpha() > 0 && pixel.getAlpha() < 255 ? 1 : 0;
            }
        return partly / double(image.getWidth() * image.getHeight());
    };

    const auto ghost =
        juce::ImageCache::getFromMemory(BinaryData::Icon_Ghost_png, BinaryData::Icon_Ghost_pngSize);
    const auto blur =
        juce::ImageCache::getFromMemory(BinaryData::Icon_Blur_png, BinaryData::Icon_Blur_pngSize);
    // Hard strokes leave under 2% of the ghost partly transparent, while the blurred icon must
    // exceed 5%.
    EXPECT_LT(partlyTransparentShare(ghost), 0.02);
    EXPECT_GT(partlyTransparentShare(blur), 0.05);
}

TEST(Artwork, TheLogoIsDecodedOnceForAllWhoAskWhileItIsCached)
{
    const auto first = juce::ImageCache::getFromMemory(BinaryData::BrindlewickLogo_1024_png,
                                                       BinaryData::BrindlewickLogo_1024_pngSize);
    const auto second = juce::ImageCache::getFromMemory(BinaryData::BrindlewickLogo_1024_png,
                                                        BinaryData::BrindlewickLogo_1024_pngSize);
    ASSERT_TRUE(first.isValid());
    // JUCE image handles compare equal only when they share one pixel store, so a second decode
    // would fail both checks.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(first.getPixelData(), second.getPixelData());
}

// The artwork as the editor shows it: icons tinted lilac, on the panel colour.
TEST(Artwork, SavePicture)
{
    // Six 140-pixel cells, each image drawn into a 120 by 120 area inset 10 pixels from its cell.
    juce::Image sheet(juce::Image::ARGB, 6 * 140, 140, true);
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xFF1A0F2E));
        for (int i = 0; i < 6; ++i)
        {
            const auto image = juce::ImageCache::getFromMemory(artwork[i].data, artwork[i].size);
            const juce::Rectangle<float> area(float(i * 140 + 10), 10.0f, 120.0f, 120.0f);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            // The logo keeps its own colours. Each icon is drawn with its alpha channel filled by
            // the current colour, so it comes out in the lilac set just before.
            if (i == 0)
            {
                g.drawImage(image, area);
                continue;
            }
            g.setColour(juce::Colour(0xFF8844BB));
            g.drawImage(image, area, juce::RectanglePlacement::centred, true);
        }
    }
    uitest::saveSnapshot(sheet, "artwork.png");
}
} // namespace
