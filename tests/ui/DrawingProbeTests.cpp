#include "AutoscrubTrail.h"
#include "BinaryData.h"
#include "EditorScreens.h"
#include "Fonts.h"
#include "MetersAndSpectrum.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

// Pixel probes of what the editor draws, each into an image of its own and away from text:
// a meter row, the Autoscrub trail, the glyphs of the two small Autoscrub buttons, and the
// icon of each big knob. One probe looks at text on purpose: the dot of each bold i.
namespace
{
namespace id = quillomatic::ParamIDs;
using uitest::pixelIs;

constexpr juce::uint32 rowFill = 0xFF0D0818;
constexpr juce::uint32 accent = 0xFFFF3D7F; // the trail and the small buttons

// Paints into a transparent image, magnified, so that a probe at the centre of a design
// unit sees that unit's colour and not its antialiased edge.
template <typename Draw>
juce::Image magnified(int width, int height, float zoom, Draw&& draw)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(width * zoom), juce::roundToInt(height * zoom),
                      true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(zoom));
    draw(g);
    return image;
}

juce::Colour over(juce::uint32 top, float alpha, juce::uint32 beneath)
{
    return juce::Colour(beneath).overlaidWith(juce::Colour(top).withAlpha(alpha));
}

// The row at (40, 5, 94, 14): bars along its centre line y 12, the 0 dB tick at column 118,
// the clip light in (122.3, 9) to (130, 15), the gain marker's line from y 5 to 19.
TEST(Meters, DrawBarsByTheirPeakTheZeroDecibelTickTheGainMarkerAndTheClipLight)
{
    constexpr float zoom = 4.0f;
    const juce::Rectangle<int> row(40, 5, 94, 14);
    const float zeroDecibels = 40.0f + 94.0f * 5.0f / 6.0f; // 118.3
    const auto gainMarkerX = [&](double decibels)
    { return 40.0f + static_cast<float>((decibels + 24.0) / 36.0) * (zeroDecibels - 40.0f); };
    const auto barColour = [](float peak)
    {
        return over(quillomatic::meterColourFor(quillomatic::levelToMeterPosition(peak)).getARGB(), 0.85f,
                    rowFill);
    };

    struct Probe
    {
        float x, y; // design units
        juce::Colour expected;
        const char* what;
    };
    const struct
    {
        float levelL, levelR, peakL, peakR, clip;
        double gain; // dB
        std::vector<Probe> probes;
    } cases[] = {
        // Each bar as long as its level, coloured by its peak-hold: red for a peak above 0 dB,
        // pink-violet for one at -20 dB; beyond its end the row is dark.
        {1.0f,
         0.1f,
         4.0f,
         0.1f,
         0.0f,
         -24.0,
         {{110.0f, 11.0f, barColour(4.0f), "left bar, red by its peak"},
          {60.0f, 13.0f, barColour(0.1f), "right bar, by its peak"},
          {100.0f, 13.0f, juce::Colour(rowFill), "beyond the right bar"},
          {126.0f, 12.0f, juce::Colour(rowFill), "no clip light"}}},
        // Silence: the tick, the marker at 0 dB (24/36 of the way to the tick), a lit clip light.
        {0.0f,
         0.0f,
         0.0f,
         0.0f,
         1.0f,
         0.0,
         {{118.5f, 11.0f, over(0xFFFFFFFF, 0.15f, rowFill), "0 dB tick"},
          {118.5f, 8.0f, juce::Colour(rowFill), "above the tick"},
          {gainMarkerX(0.0), 6.0f, over(0xFFFFFFFF, 0.9f, rowFill), "gain marker's line"},
          {gainMarkerX(0.0) + 1.0f, 12.0f, over(0xFFFFFFFF, 0.9f, rowFill), "gain marker's diamond"},
          {gainMarkerX(0.0) + 1.0f, 8.0f, juce::Colour(rowFill), "beside the marker"},
          {60.0f, 11.0f, juce::Colour(rowFill), "no bar"},
          {126.0f, 12.0f, juce::Colour(0xFFFF1133), "clip light"}}},
        // A latched light after its decay, and the marker at the top of the range, on the tick.
        {0.0f,
         0.0f,
         0.0f,
         0.0f,
         0.25f,
         12.0,
         {{126.0f, 12.0f, over(0xFFFF1133, 0.25f, rowFill), "dimmed clip light"},
          {zeroDecibels, 6.0f, over(0xFFFFFFFF, 0.9f, rowFill), "gain marker at +12 dB"}}},
    };
    for (const auto& c : cases)
    {
        juce::Slider gain;
        gain.setRange(-24.0, 12.0, 0.1);
        gain.setValue(c.gain);
        const auto image = magnified(140, 24, zoom,
                                     [&](juce::Graphics& g)
                                     {
                                         g.fillAll(juce::Colour(0xFF1A0F2E));
                                         quillomatic::drawMeterRow(g, row, c.levelL, c.levelR, c.peakL,
                                                                   c.peakR, c.clip, "IN", gain);
                                     });
        for (const auto& p : c.probes)
            EXPECT_TRUE(pixelIs(image, static_cast<int>(p.x * zoom), static_cast<int>(p.y * zoom),
                                p.expected.getARGB(), 2))
                << p.what;
    }
}

// The trail at twice the design size, painted alone: the Freeze knob's centre (636, 766),
// the arc's radius 98.5 and the pointer 7.7 either side of it, in window pixels.
TEST(AutoscrubTrail, DrawsSegmentsFadingTowardTheOldEndAndAPointerAtTheNewest)
{
    uitest::EditorFixture f;
    auto& a = f.access;
    f.editor->setSize(1280, 1080);
    f.set(id::seance, 0.5f); // the trail's scale is centred on the top
    f.set(id::release, 3.0f);
    const juce::Point<float> centre(636.0f, 766.0f);
    const float radius = 98.5f, pointerHalf = 7.7f;
    const auto at = [&](float angle, float r)
    { return centre + juce::Point<float>(std::sin(angle), -std::cos(angle)) * r; };

    const auto paintTrail = [&]
    {
        juce::Image image(juce::Image::ARGB, 1280, 1080, true);
        juce::Graphics g(image);
        f.editor->paintOverChildren(g);
        return image;
    };
    const auto alphaAt = [](const juce::Image& image, juce::Point<float> p)
    { return image.getPixelAt(static_cast<int>(p.x), static_cast<int>(p.y)).getAlpha(); };

    // Oldest first from the index: offsets -0.42 to 0.45, so 0.14 radians a segment.
    a.scrubHistoryIndex() = 7;
    for (int i = 0; i < 30; ++i)
        a.scrubHistory()[(7 + i) % 30] = -0.42f + 0.03f * static_cast<float>(i);
    const auto angleOf = [](int i)
    { return (-0.42f + 0.03f * static_cast<float>(i)) * quillomatic::trailSweep; };
    const auto image = paintTrail();

    const struct
    {
        int segment; // 0 oldest, 28 newest
        int alpha;   // 0.7 u^2 of 255, u = (segment + 1) / 29
    } segments[] = {{28, 179}, {20, 94}, {10, 26}, {0, 0}};
    for (const auto& s : segments)
    {
        const float middle = (angleOf(s.segment) + angleOf(s.segment + 1)) / 2.0f;
        EXPECT_NEAR(alphaAt(image, at(middle, radius)), s.alpha, 3) << "segment " << s.segment;
        if (s.alpha > 60)
        {
            EXPECT_TRUE(pixelIs(image, (int) at(middle, radius).x, (int) at(middle, radius).y,
                                juce::Colour(accent).withAlpha((juce::uint8) s.alpha).getARGB(), 3));
        }
        EXPECT_EQ(alphaAt(image, at(middle, radius - 5.0f)), 0) << "inside the arc, segment " << s.segment;
        EXPECT_EQ(alphaAt(image, at(middle, radius + 5.0f)), 0) << "outside the arc, segment " << s.segment;
    }

    const float newest = angleOf(29);
    EXPECT_TRUE(
        pixelIs(image, (int) at(newest, radius + 6.0f).x, (int) at(newest, radius + 6.0f).y, 0xF2FF3D7F, 3))
        << "the pointer, outside the newest segment";
    EXPECT_TRUE(
        pixelIs(image, (int) at(newest, radius - 6.0f).x, (int) at(newest, radius - 6.0f).y, 0xF2FF3D7F, 3))
        << "the pointer, inside it";
    EXPECT_EQ(alphaAt(image, at(newest, radius + pointerHalf + 2.0f)), 0) << "beyond the pointer's end";

    // No movement: no segment, only the pointer, here at the knob's own setting (the top).
    std::fill(a.scrubHistory(), a.scrubHistory() + 30, 0.0f);
    const auto still = paintTrail();
    EXPECT_GT(alphaAt(still, at(0.0f, radius + 6.0f)), 200) << "the pointer";
    EXPECT_EQ(alphaAt(still, at(0.3f, radius)), 0) << "no segment";
    EXPECT_EQ(alphaAt(still, at(-0.3f, radius)), 0) << "no segment";
}

// The shape button's glyph at 8 times its 22 x 12 units, on its dark plate, probed where the
// three glyphs differ: the triangle's start and end, the saws' vertical edge, the rising
// saw's ramp and the falling saw's ramp (which the triangle's fall runs close beside).
TEST(SmallControls, TheShapeButtonDrawsTheGlyphOfEachShape)
{
    uitest::EditorFixture f;
    auto& button = f.access.wobbleShapeButton();
    constexpr float zoom = 8.0f;
    constexpr juce::uint32 plate = 0xD92A1A3A;
    const struct
    {
        juce::Point<float> point; // units
        std::vector<int> shapes;  // the glyphs that cover it
        const char* what;
    } probes[] = {
        {{4.3f, 6.0f}, {0}, "triangle's start"},        {{17.25f, 7.5f}, {0}, "triangle's last rise"},
        {{16.0f, 4.0f}, {1, 2}, "saw's vertical edge"}, {{7.0f, 7.5f}, {2}, "rising ramp"},
        {{13.0f, 7.5f}, {0, 1}, "falling ramp"},        {{11.0f, 10.5f}, {}, "plate below the glyph"},
    };
    for (const auto& [release, shape] : {std::pair(3.0f, 0), {3.0f, 1}, {3.0f, 2}, {0.0f, 1}})
    {
        f.set(id::release, release);
        f.set(id::wobbleShape, static_cast<float>(shape));
        const auto image = magnified(22, 12, zoom, [&](juce::Graphics& g) { button.paint(g); });
        const bool drawn = release > 0.0f; // the Autoscrub runs
        for (const auto& p : probes)
        {
            const bool onGlyph = std::find(p.shapes.begin(), p.shapes.end(), shape) != p.shapes.end();
            const auto expected = !drawn ? 0x00000000u : onGlyph ? accent : plate;
            EXPECT_TRUE(pixelIs(image, (int) (p.point.x * zoom), (int) (p.point.y * zoom), expected, 2))
                << p.what << ", shape " << shape << ", release " << release;
        }
    }
}

// The padlock at 8 times its 14 x 15 units: its body, the keyhole, the top of the shackle
// and the shackle's right side, which only the closed lock has.
TEST(SmallControls, ThePadlockIsClosedForSyncOpenForFreeAndGoneWhenNothingRuns)
{
    uitest::EditorFixture f;
    auto& lock = f.access.wobbleSyncFreeButton();
    constexpr float zoom = 8.0f;
    constexpr juce::uint32 sync = 0xFFBB7799, free = accent, keyhole = 0xFF180E28;

    const struct
    {
        float mode, release;
        juce::uint32 colour; // 0: not drawn
        bool closed;
    } cases[] = {
        {0.0f, 3.0f, sync, true},
        {1.0f, 3.0f, free, false},
        {1.0f, 0.0f, free, false}, // Free shows even with the sync rate at 0
        {0.0f, 0.0f, 0, false},
    };
    for (const auto& c : cases)
    {
        f.set(id::wobbleMode, c.mode);
        f.set(id::release, c.release);
        const auto image = magnified(14, 15, zoom, [&](juce::Graphics& g) { lock.paint(g); });
        const auto expect = [&](float x, float y, juce::uint32 expected, const char* where)
        {
            EXPECT_TRUE(pixelIs(image, (int) (x * zoom), (int) (y * zoom), expected, 2))
                << where << ", mode " << c.mode << ", release " << c.release;
        };
        expect(4.0f, 13.0f, c.colour, "body");
        expect(7.0f, 11.9f, c.colour == 0 ? 0u : keyhole, "keyhole");
        expect(7.0f, 4.6f, c.colour, "shackle's top");
        expect(10.3f, 6.6f, c.closed ? c.colour : 0u, "shackle's right side");
        expect(7.0f, 7.0f, 0u, "inside the shackle");
    }
}

// Each big knob shows its own picture: the icon files, decoded here, told apart by the
// strokes that each knob's square shows at full brightness.
TEST(EditorPainting, EachKnobShowsItsOwnIcon)
{
    uitest::EditorOnScreen on;
    auto& a = on.access;
    const struct
    {
        const char* file;
        const char* data;
        int size;
    } icons[] = {
        {"Icon_Ghost.png", BinaryData::Icon_Ghost_png, BinaryData::Icon_Ghost_pngSize},
        {"Icon_Voice.png", BinaryData::Icon_Voice_png, BinaryData::Icon_Voice_pngSize},
        {"Icon_Shuffle.png", BinaryData::Icon_Shuffle_png, BinaryData::Icon_Shuffle_pngSize},
        {"Icon_Blur.png", BinaryData::Icon_Blur_png, BinaryData::Icon_Blur_pngSize},
        {"Icon_Overdrive.png", BinaryData::Icon_Overdrive_png, BinaryData::Icon_Overdrive_pngSize},
    };
    const struct
    {
        const char* knob;
        int icon; // in the table above
    } knobs[] = {{"Haunt", 0}, {"Whisper", 2}, {"Freeze", 1}, {"Blur", 3}, {"Drive", 4}};

    on.set(id::haunt, 0.0f); // no value arc near the squares
    std::fill(a.iconLevels(), a.iconLevels() + 5, 1.0f);
    const auto image = on.snapshot();
    const juce::Colour panel(0xFF1A0F2E), tint(0xFF8844BB);

    for (int k = 0; k < 5; ++k)
    {
        // How much of the tint each pixel of the knob's square shows, against each file's alpha.
        const auto square = a.iconBounds()[k];
        float mismatch[5] = {};
        for (int i = 0; i < 5; ++i)
        {
            const auto file =
                juce::ImageCache::getFromMemory(icons[i].data, icons[i].size)
                    .rescaled(square.getWidth(), square.getHeight(), juce::Graphics::highResamplingQuality);
            for (int y = 0; y < square.getHeight(); ++y)
                for (int x = 0; x < square.getWidth(); ++x)
                {
                    const auto shown = image.getPixelAt(square.getX() + x, square.getY() + y);
                    const float tinted = juce::jlimit(0.0f, 1.0f,
                                                      float(shown.getRed() - panel.getRed()) /
                                                          float(tint.getRed() - panel.getRed()));
                    mismatch[i] += std::abs(tinted - file.getPixelAt(x, y).getFloatAlpha());
                }
        }
        const int expected = knobs[k].icon;
        for (int i = 0; i < 5; ++i)
            if (i != expected)
            {
                EXPECT_LT(mismatch[expected] * 3.0f, mismatch[i])
                    << knobs[k].knob << " shows " << icons[expected].file << ", not " << icons[i].file;
            }
    }
}

// An i of a bold text as laid out, in design units: its stem's columns, its dot's rows and the
// top of its stem.
struct LetterI
{
    float left, right, dotTop, dotBottom, stemTop;
};

std::vector<LetterI> lettersI(const juce::GlyphArrangement& glyphs)
{
    std::vector<LetterI> found;
    for (const auto& glyph : glyphs)
    {
        if (glyph.getCharacter() != 'i')
            continue;
        juce::Path outline;
        glyph.createPath(outline);
        std::vector<juce::Rectangle<float>> contours; // the dot's and the stem's
        juce::Path contour;
        for (juce::Path::Iterator it(outline); it.next();)
            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                    if (!contour.isEmpty())
                        contours.push_back(contour.getBounds());
                    contour.clear();
                    contour.startNewSubPath(it.x1, it.y1);
                    break;
                case juce::Path::Iterator::lineTo:
                    contour.lineTo(it.x1, it.y1);
                    break;
                case juce::Path::Iterator::quadraticTo:
                    contour.quadraticTo(it.x1, it.y1, it.x2, it.y2);
                    break;
                case juce::Path::Iterator::cubicTo:
                    contour.cubicTo(it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                    break;
                case juce::Path::Iterator::closePath:
                    break;
            }
        contours.push_back(contour.getBounds());
        std::sort(contours.begin(), contours.end(),
                  [](const auto& a, const auto& b) { return a.getY() < b.getY(); });
        EXPECT_EQ(contours.size(), 2u) << "an i of two contours";
        if (contours.size() == 2)
            found.push_back({contours[1].getX(), contours[1].getRight(), contours[0].getY(),
                             contours[0].getBottom(), contours[1].getY()});
    }
    return found;
}

// How much the least lit row between an i's dot and its stem keeps, as a share of the dot's
// brightest row or the stem, whichever is dimmer, by a measure of each row.
template <typename Row>
float shareBetweenDotAndStem(const LetterI& i, float scale, Row&& row)
{
    float dot = 0.0f;
    for (int y = (int) std::floor(i.dotTop * scale); y < (int) std::ceil(i.dotBottom * scale); ++y)
        dot = std::max(dot, row(y));
    float gap = dot;
    for (int y = (int) std::floor(i.dotBottom * scale); y <= (int) std::floor(i.stemTop * scale); ++y)
        gap = std::min(gap, row(y));
    const float stem = row((int) std::floor(i.stemTop * scale) + 2);
    return gap / std::min(dot, stem);
}

// The light that the picture shows: each row summed across the stem's columns, less the
// background two rows above the dot.
float lightBetweenDotAndStem(const juce::Image& image, const LetterI& i, float scale)
{
    const int left = (int) std::floor(i.left * scale), right = (int) std::ceil(i.right * scale);
    const int above = (int) std::floor(i.dotTop * scale) - 2;
    return shareBetweenDotAndStem(i, scale,
                                  [&](int y)
                                  {
                                      float light = 0.0f;
                                      for (int x = left; x < right; ++x)
                                          light += image.getPixelAt(x, y).getBrightness() -
                                                   image.getPixelAt(x, above).getBrightness();
                                      return light;
                                  });
}

// The share of each row that the outline itself covers: what a renderer that keeps each
// pixel's coverage as the font has it shows, for the gap that the font in use leaves at this size.
float coveredBetweenDotAndStem(const LetterI& i, float scale)
{
    const float dotTop = i.dotTop * scale, dotBottom = i.dotBottom * scale, stemTop = i.stemTop * scale;
    return shareBetweenDotAndStem(
        i, scale,
        [&](int y)
        {
            const auto overlap = [y](float top, float bottom) {
                return juce::jlimit(0.0f, 1.0f,
                                    std::min(bottom, y + 1.0f) - std::max(top, static_cast<float>(y)));
            };
            // the stem runs on below the rows looked at
            return overlap(dotTop, dotBottom) + overlap(stemTop, std::numeric_limits<float>::infinity());
        });
}

// The bold texts keep the dots of their i's at every size: "Whisper" and "Drive" in the knobs'
// captions and the title "Quillomatic". How much of a gap there is to show depends on the
// default typeface: at 320 wide the captions are 7 pixels high, and DejaVu Sans leaves 0.4 of
// a pixel between dot and stem, a dimmer row, while Liberation Sans leaves 0.6 of a pixel
// under a dot itself less than a pixel high, straddling rows that no renderer can tell apart.
// So each gap is judged against the light that the font's own outline leaves there.
TEST(EditorPainting, BoldTextsKeepTheDotsOfTheirIsAtEverySize)
{
    uitest::EditorOnScreen on;
    auto& a = on.access;
    for (const int width : {320, 640, 1280})
    {
        on.editor->setSize(width, width * 540 / 640);
        const float scale = a.uiScale();
        const auto image = on.snapshot();

        std::vector<std::pair<juce::String, juce::GlyphArrangement>> texts;
        for (auto* label : {&a.whisperLabel(), &a.driveLabel()})
        {
            const auto area = label->getBorderSize().subtractedFrom(label->getBounds()).toFloat();
            juce::GlyphArrangement glyphs;
            glyphs.addFittedText(label->getFont(), label->getText(), area.getX(), area.getY(),
                                 area.getWidth(), area.getHeight(), label->getJustificationType(), 1);
            texts.emplace_back(label->getText(), glyphs);
        }
        juce::GlyphArrangement title; // as the editor places it
        title.addCurtailedLineOfText(quillomatic::legacyFont(28.0f, juce::Font::bold), "Quillomatic", 0.0f,
                                     0.0f, 620.0f, true);
        title.justifyGlyphs(0, title.getNumGlyphs(), 0.0f, 25.0f, 620.0f, 32.0f,
                            juce::Justification::centredRight);
        texts.emplace_back("Quillomatic", title);

        int found = 0;
        for (const auto& [text, glyphs] : texts)
            for (const auto& i : lettersI(glyphs))
            {
                // A tenth to spare: the outline is drawn antialiased, not as its bounds.
                EXPECT_LE(lightBetweenDotAndStem(image, i, scale), coveredBetweenDotAndStem(i, scale) + 0.1f)
                    << "the i of " << text << " at " << width << " wide, x " << i.left * scale;
                ++found;
            }
        EXPECT_EQ(found, 4);
    }
}
} // namespace
