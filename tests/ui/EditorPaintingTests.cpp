#include "AutoscrubTrail.h"
#include "EditorScreens.h"
#include "MetersAndSpectrum.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
namespace id = quillomatic::ParamIDs;
using uitest::EditorOnScreen;
using uitest::pixelIs;

constexpr juce::uint32 panelFill = 0xFF1A0F2E;

TEST(Meters, MapLevelsOntoTheirScale)
{
    const struct
    {
        float level, position;
    } cases[] = {
        {0.0005f, 0.0f},       {0.001f, 0.0f},
        {1.0f, 5.0f / 6.0f},   {10.0f, 1.0f},
        {-1.0f, 0.0f},         {0.1f, 40.0f / 72},
        {std::nanf(""), 0.0f}, {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(quillomatic::levelToMeterPosition(c.level), c.position, 1e-6f) << c.level;
}

TEST(Meters, ColourTheirBarsInThreeSegments)
{
    const struct
    {
        float position;
        juce::uint32 argb;
    } cases[] = {{0.0f, 0xFF2A2A2A}, {0.4f, 0xFF4A2050}, {0.83f, 0xFFFF0066}, {1.0f, 0xFFFF2020}};
    for (const auto& c : cases)
        EXPECT_EQ(quillomatic::meterColourFor(c.position).getARGB(), c.argb) << c.position;

    // 5/6 is only a few steps past pink toward red.
    const auto atZeroDecibels = quillomatic::meterColourFor(5.0f / 6.0f);
    EXPECT_EQ(atZeroDecibels.getRed(), 0xFF);
    EXPECT_NEAR(atZeroDecibels.getBlue(), 0x66, 2);
}

// The path's elements, as a list of (type, points).
std::vector<std::pair<juce::Path::Iterator::PathElementType, std::vector<float>>>
elementsOf(const juce::Path& path)
{
    std::vector<std::pair<juce::Path::Iterator::PathElementType, std::vector<float>>> elements;
    juce::Path::Iterator it(path);
    while (it.next())
    {
        using E = juce::Path::Iterator;
        switch (it.elementType)
        {
            case E::startNewSubPath:
            case E::lineTo:
                elements.push_back({it.elementType, {it.x1, it.y1}});
                break;
            case E::quadraticTo:
                elements.push_back({it.elementType, {it.x1, it.y1, it.x2, it.y2}});
                break;
            case E::cubicTo:
            case E::closePath:
                elements.push_back({it.elementType, {}});
                break;
        }
    }
    return elements;
}

TEST(SpectrumDisplay, SmoothPathsRunThroughMidpoints)
{
    using E = juce::Path::Iterator;
    EXPECT_TRUE(quillomatic::createSmoothPath({{1.0f, 2.0f}}).isEmpty());

    const auto line = elementsOf(quillomatic::createSmoothPath({{0, 0}, {10, 4}}));
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0], std::make_pair(E::startNewSubPath, std::vector<float>{0, 0}));
    EXPECT_EQ(line[1], std::make_pair(E::lineTo, std::vector<float>{10, 4}));

    const auto curve = elementsOf(quillomatic::createSmoothPath({{0, 0}, {10, 4}, {20, 0}}));
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_EQ(curve[0], std::make_pair(E::startNewSubPath, std::vector<float>{0, 0}));
    EXPECT_EQ(curve[1], std::make_pair(E::quadraticTo, std::vector<float>{10, 4, 15, 2}));
    EXPECT_EQ(curve[2], std::make_pair(E::lineTo, std::vector<float>{20, 0}));
}

// Haunt picks what the morph curve shows: the processed spectrum at either end, the scope
// trace in the middle, half of each at a quarter (each band serving four points).
TEST(SpectrumDisplay, MorphCurvePointsFollowHaunt)
{
    const quillomatic::SpectrumArea area({36, 155, 376, 50}); // box (38, 157, 372, 46)
    ASSERT_EQ(area.box, juce::Rectangle<float>(38, 157, 372, 46));
    ASSERT_EQ(area.y0, 180.0f);
    ASSERT_EQ(area.hh, 23.0f);

    float processed[64], scope[256];
    for (int j = 0; j < 64; ++j)
        processed[j] = static_cast<float>(j) / 64.0f;
    for (int q = 0; q < 256; ++q)
        scope[q] = -static_cast<float>(q) / 256.0f;

    const struct
    {
        float haunt;
        int count;
        float processedScale,
            scopeShare; // y = y0 - hh * (P[band] * processedScale * (1 - share) + W[q] * share)
    } cases[] = {
        {0.0f, 64, 1.0f, 0.0f}, {0.25f, 256, 0.5f, 0.5f}, {0.5f, 256, 0.0f, 1.0f}, {1.0f, 64, -1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        const auto points = quillomatic::morphCurvePoints(area, c.haunt, processed, scope);
        ASSERT_EQ(static_cast<int>(points.size()), c.count) << c.haunt;
        for (int i = 0; i < c.count; ++i)
        {
            const int band = c.count == 64 ? i : quillomatic::morphBandFor(i, c.count);
            const float expected =
                area.y0 - area.hh * (processed[band] * c.processedScale * (1.0f - c.scopeShare) +
                                     scope[i * 256 / c.count] * c.scopeShare);
            ASSERT_NEAR(points[static_cast<size_t>(i)].y, expected, 1e-4f)
                << "haunt " << c.haunt << ", point " << i;
            ASSERT_NEAR(points[static_cast<size_t>(i)].x,
                        38.0f + 372.0f * static_cast<float>(i) / static_cast<float>(c.count - 1), 1e-3f);
        }
    }
    EXPECT_EQ(quillomatic::morphBandFor(0, 256), 0);
    EXPECT_EQ(quillomatic::morphBandFor(7, 256), 1);
    EXPECT_EQ(quillomatic::morphBandFor(255, 256), 63);

    // The middle of the box: point 31 of the 64-point curves is the last left of it.
    const auto spectrum = quillomatic::morphCurvePoints(area, 0.0f, processed, scope);
    EXPECT_LT(spectrum[31].x, area.box.getCentreX());
    EXPECT_GT(spectrum[32].x, area.box.getCentreX());
    EXPECT_NEAR(spectrum[31].x + spectrum[32].x, 2.0f * area.box.getCentreX(), 1e-3f);

    // One value that is not a number lies on the centre line instead of off the screen.
    processed[10] = std::numeric_limits<float>::infinity();
    scope[3] = std::nanf("");
    EXPECT_EQ(quillomatic::morphCurvePoints(area, 0.0f, processed, scope)[10].y, area.y0);
    EXPECT_EQ(quillomatic::morphCurvePoints(area, 0.5f, processed, scope)[3].y, area.y0);
    EXPECT_EQ(quillomatic::spectrumCurvePoints(area, processed, true, 1.0f)[10].y, area.y0);
}

TEST(AutoscrubTrail, RunsOnlyWhileFreezeAndTheAutoscrubDo)
{
    const struct
    {
        float seance, release, mode, freeMs;
        bool visible;
    } cases[] = {
        {0.01f, 1.0f, 0.0f, 250.0f, false}, {0.02f, 1.0f, 0.0f, 250.0f, true},
        {0.5f, 0.0f, 0.0f, 250.0f, false},  {0.5f, 0.0f, 1.0f, 1.0f, true},
        {0.5f, 7.0f, 1.0f, 0.5f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillomatic::trailVisible(c.seance, c.release, c.mode, c.freeMs), c.visible)
            << c.seance << " " << c.release << " " << c.mode << " " << c.freeMs;

    EXPECT_FLOAT_EQ(quillomatic::trailAngle(0.0f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(quillomatic::trailAngle(0.3f, 1.0f), quillomatic::trailHalfSweep);
    EXPECT_FLOAT_EQ(quillomatic::trailAngle(-2.0f, 0.5f), -quillomatic::trailHalfSweep);
}

TEST(AutoscrubTrail, RunsOnTheFreezeKnobsValueArcAtEverySize)
{
    for (const float scale : {1.0f, 0.5f})
    {
        const quillomatic::TrailGeometry trail({264, 310, 108, 166}, scale);
        EXPECT_FLOAT_EQ(trail.centre.x, 318.0f * scale);
        EXPECT_FLOAT_EQ(trail.centre.y, 383.0f * scale);
        EXPECT_FLOAT_EQ(trail.ringThickness, 5.5f * scale);
        EXPECT_FLOAT_EQ(trail.radius, 49.25f * scale);
        EXPECT_NEAR(trail.pointerInner, 45.4f * scale, 1e-4f);
        EXPECT_NEAR(trail.pointerOuter, 53.1f * scale, 1e-4f);
    }
}

// Pixel probes on snapshots of the window, away from text.
TEST(EditorPainting, FillsThePanelsAndDrawsTheSidechainSwitch)
{
    EditorOnScreen on;
    auto image = on.snapshot();
    EXPECT_TRUE(pixelIs(image, 100, 490, panelFill)) << "knob panel";
    EXPECT_TRUE(pixelIs(image, 25, 212, panelFill)) << "meter panel";
    EXPECT_TRUE(pixelIs(image, 496, 180, 0xFF1A0F28)) << "the switch's body while off";
    const auto veiled = image.getPixelAt(570, 175).getBrightness(); // the SC gain marker, veiled

    on.set(id::source, 1.0f);
    on.ticks(1);
    image = on.snapshot();
    EXPECT_TRUE(pixelIs(image, 496, 180, 0xFFFF0066)) << "the switch while on";
    EXPECT_GT(image.getPixelAt(570, 175).getBrightness(), veiled + 0.4f) << "the marker unveiled";
}

// The corner glow is filled only over the square that it reaches: every pixel around it comes
// out as a fill of the whole window would leave it, at every size and shape of the window.
// Both sides are drawn by the JUCE under test, whose gradients blend as it does (JUCE 7.0.6
// interpolates their colours unpremultiplied, which dims this glow).
TEST(EditorPainting, FillsTheCornerGlowAsAWholeWindowFillWould)
{
    // Where nothing but the background and the glow is drawn, in design units: the glow's
    // square (-20, -35) to (180, 165) and a band around it, less the logo's halo (2, 0) to
    // (134, 128) and the meter panel from (16, 140), each with a unit to spare.
    const auto onlyGlow = [](juce::Point<float> p)
    {
        const bool nearGlow = p.x < 200.0f && p.y < 185.0f;
        const bool onHalo = p.x >= 1.0f && p.x < 135.0f && p.y >= -1.0f && p.y < 129.0f;
        const bool onMeterPanel = p.x >= 15.0f && p.y >= 139.0f;
        return nearGlow && !onHalo && !onMeterPanel;
    };

    uitest::EditorFixture f;
    for (const auto size :
         {juce::Point<int>(320, 270), {640, 540}, {1000, 844}, {1280, 1080}, {1100, 600}, {640, 1080}})
    {
        f.editor->setSize(size.x, size.y);
        const auto transform =
            juce::AffineTransform::scale(f.access.uiScale()).translated(f.access.designOffset());

        juce::Image painted(juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g(painted);
            f.editor->paint(g);
        }
        // The same JUCE's fills of the whole window: the background alone, and with the glow.
        const auto fillWhole = [&](bool withGlow)
        {
            juce::Image image(juce::Image::ARGB, size.x, size.y, true);
            juce::Graphics g(image);
            g.addTransform(transform);
            g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xFF150A24), 0.0f,
                                                             juce::Colour(0xFF0D0818), 540.0f));
            g.fillAll();
            if (withGlow)
            {
                g.setGradientFill(juce::ColourGradient(juce::Colour(0x20FF0066), {80.0f, 65.0f},
                                                       juce::Colour(0x00000000), {180.0f, 65.0f}, true));
                g.fillAll();
            }
            return image;
        };
        const auto background = fillWhole(false), whole = fillWhole(true);

        int glowing = 0, glowingAnywhere = 0;
        const auto toDesign = transform.inverted();
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const bool glows = whole.getPixelAt(x, y) != background.getPixelAt(x, y);
                glowingAnywhere += glows ? 1 : 0;
                if (onlyGlow(juce::Point<float>(x + 0.5f, y + 0.5f).transformedBy(toDesign)))
                {
                    ASSERT_EQ(painted.getPixelAt(x, y), whole.getPixelAt(x, y))
                        << x << ", " << y << " at " << size.toString();
                    glowing += glows ? 1 : 0;
                }
            }
        // Most of the glow lies under the logo's halo and the meter panel: a fifth of it is
        // left to compare, however bright this JUCE blends it.
        EXPECT_GE(glowing * 5, glowingAnywhere)
            << "the glow shows in the compared area at " << size.toString();
    }
}

// A fully opaque pixel of an icon, in window pixels at the design size.
juce::Point<int> opaqueIconPixel(QuillomaticEditorTestAccess& a, int knob)
{
    const auto& icon = a.scaledKnobIcons()[knob];
    for (int y = icon.getHeight() / 4; y < icon.getHeight(); ++y)
        for (int x = icon.getWidth() / 4; x < icon.getWidth(); ++x)
            if (icon.getPixelAt(x, y).getAlpha() == 255)
                return a.iconBounds()[knob].getPosition() + juce::Point<int>(x, y);
    ADD_FAILURE() << "no opaque pixel in icon " << knob;
    return {};
}

TEST(EditorPainting, DrawsIconsAtTheirBrightnessAndFlashesAboveAThreshold)
{
    EditorOnScreen on;
    auto& a = on.access;
    const auto p = opaqueIconPixel(a, 0);
    const juce::Colour panel(panelFill), tint(0xFF8844BB), lilac(0xFFD080FF);

    const struct
    {
        float level, flash;
        juce::Colour expected;
    } cases[] = {
        {0.3f, 0.0f, panel.overlaidWith(tint.withAlpha(0.3f))},
        {1.0f, 0.0f, tint},
        {1.0f, 0.001f, tint},
        {1.0f, 0.5f, tint.overlaidWith(lilac.withAlpha(0.425f))},
        {0.3f, 1.0f, panel.overlaidWith(tint.withAlpha(0.3f)).overlaidWith(lilac.withAlpha(0.255f))},
    };
    for (const auto& c : cases)
    {
        a.iconLevels()[0] = c.level;
        a.knobFlash()[0] = c.flash;
        EXPECT_TRUE(pixelIs(on.snapshot(), p.x, p.y, c.expected.getARGB(), 3))
            << "level " << c.level << ", flash " << c.flash;
    }
}

TEST(EditorPainting, DrawsTheResizeGripInWindowPixelsAtEverySize)
{
    juce::Image corners[2];
    int i = 0;
    for (const int width : {320, 1280})
    {
        EditorOnScreen on(width);
        const auto image = on.snapshot();
        corners[i++] = image.getClippedImage({image.getWidth() - 16, image.getHeight() - 16, 16, 16});
    }
    int lit = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            ASSERT_TRUE(pixelIs(corners[1], x, y, corners[0].getPixelAt(x, y).getARGB(), 3))
                << x << ", " << y;
            lit += corners[0].getPixelAt(x, y).getBrightness() > 0.2f ? 1 : 0;
        }
    EXPECT_GT(lit, 10) << "the grip shows";
}

// However loud the output, the spectrum display draws only inside its dark box, whose
// corners are rounded.
TEST(EditorPainting, KeepsTheSpectrumCurvesInsideTheirBox)
{
    EditorOnScreen on;
    auto& a = on.access;
    on.set(id::haunt, 0.3f); // the processed spectrum blended with the scope trace
    on.set(id::inputGain, 12.0f);
    on.set(id::outputGain, 12.0f);
    uitest::playTestSignal(on.processor, a, 1.0);
    const auto loudScope = std::vector<float>(a.scopeSnapshot(), a.scopeSnapshot() + 256);
    const float peak = *std::max_element(loudScope.begin(), loudScope.end(),
                                         [](float x, float y) { return std::abs(x) < std::abs(y); });
    ASSERT_GT(std::abs(peak), 1.0f) << "the trace reaches beyond the box";
    const auto loud = on.snapshot();

    std::fill(&a.spectrumSnapshot()[0][0], &a.spectrumSnapshot()[0][0] + 3 * 64, 0.0f);
    std::fill(a.scopeSnapshot(), a.scopeSnapshot() + 256, 0.0f);
    const auto silent = on.snapshot();

    // The box as it is drawn: the spectrum bounds less 2 on every side, with corners of 4.
    // A pixel whose centre lies a unit or more outside it cannot touch it.
    juce::Path box;
    box.addRoundedRectangle(a.spectrumBounds().toFloat().reduced(2.0f), 4.0f);
    juce::Path reach;
    reach.addRoundedRectangle(a.spectrumBounds().toFloat().reduced(1.0f), 5.0f);
    int changedInside = 0, cornerPixels = 0;
    for (int y = 0; y < silent.getHeight(); ++y)
        for (int x = 0; x < silent.getWidth(); ++x)
        {
            const juce::Point<float> centre(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            const bool same = loud.getPixelAt(x, y) == silent.getPixelAt(x, y);
            if (box.contains(centre))
                changedInside += same ? 0 : 1;
            else if (!reach.contains(centre))
            {
                ASSERT_TRUE(same) << "pixel " << x << ", " << y << " outside the box";
                cornerPixels += a.spectrumBounds().contains(x, y) ? 1 : 0;
            }
        }
    EXPECT_GT(changedInside, 1000);
    EXPECT_GT(cornerPixels, 100) << "the band and corners between the bounds and the box are checked";
}

// Painting draws and changes nothing: twice the same picture, the same members.
// The trail is drawn after every child, the About card included, and the Freeze knob lies
// under the card: while the card shows, there is no trail.
TEST(EditorPainting, DrawsNoAutoscrubTrailOverTheAboutCard)
{
    EditorOnScreen on;
    auto& a = on.access;
    on.set(id::seance, 0.5f);
    on.set(id::release, 3.0f);
    for (int k = 0; k < 30; ++k)
        a.scrubHistory()[k] = 0.01f * static_cast<float>(k);

    const auto trailPixels = [&on]
    {
        juce::Image image(juce::Image::ARGB, 640, 540, true);
        juce::Graphics g(image);
        on.editor->paintOverChildren(g);
        int drawn = 0;
        for (int y = 0; y < 540; ++y)
            for (int x = 0; x < 640; ++x)
                drawn += uitest::isTransparent(image, x, y) ? 0 : 1;
        return drawn;
    };
    EXPECT_GT(trailPixels(), 100);
    a.logoClickArea().onClick();
    EXPECT_EQ(trailPixels(), 0);
    a.aboutOverlay().setVisible(false);
    EXPECT_GT(trailPixels(), 100);
}

TEST(EditorPainting, IsPure)
{
    EditorOnScreen on;
    auto& a = on.access;
    on.set(id::seance, 0.6f);
    on.set(id::release, 2.0f);
    uitest::playTestSignal(on.processor, a, 0.5);
    a.knobFlash()[2] = 0.6f;

    const auto bytesOf = [&a]
    {
        juce::MemoryBlock bytes;
        const auto add = [&bytes](const void* data, size_t size) { bytes.append(data, size); };
        add(a.meterLevels(), sizeof(a.meterLevels()));
        add(a.meterPeaks(), sizeof(a.meterPeaks()));
        add(a.clipLevels(), sizeof(a.clipLevels()));
        add(a.spectrumSnapshot(), sizeof(a.spectrumSnapshot()));
        add(a.scopeSnapshot(), sizeof(a.scopeSnapshot()));
        add(a.scrubHistory(), sizeof(a.scrubHistory()));
        add(a.knobFlash(), sizeof(a.knobFlash()));
        add(a.iconLevels(), sizeof(a.iconLevels()));
        add(&a.dryWetDisplay(), sizeof(float));
        add(&a.sidechainPulsePhase(), sizeof(float));
        add(&a.scrubHistoryIndex(), sizeof(int));
        add(&a.uiScale(), sizeof(float));
        return bytes;
    };
    const auto before = bytesOf();
    const auto first = on.snapshot();
    const auto second = on.snapshot();
    EXPECT_EQ(bytesOf(), before);
    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            ASSERT_EQ(first.getPixelAt(x, y), second.getPixelAt(x, y)) << x << ", " << y;
}

// Pictures of the window for a person to look at, in the build folder.
TEST(EditorScreenshots, SaveTheWindowAsAUserSeesIt)
{
    for (const int width : {320, 640, 1280})
    {
        EditorOnScreen on(width);
        uitest::playTestSignal(on.processor, on.access, 1.5);
        uitest::saveSnapshot(on.snapshot(), ("editor-" + std::to_string(width) + ".png").c_str());
    }
    {
        EditorOnScreen on;
        on.set(id::source, 0.0f);
        on.ticks(4);
        uitest::saveSnapshot(on.snapshot(), "editor-sidechain-off.png");
        on.set(id::source, 1.0f);
        on.ticks(1);
        uitest::saveSnapshot(on.snapshot(), "editor-sidechain-on.png");
    }
    {
        EditorOnScreen on(1280);
        uitest::playWithTheTrailRunning(on);
        EXPECT_GT(*std::max_element(on.access.scrubHistory(), on.access.scrubHistory() + 30) -
                      *std::min_element(on.access.scrubHistory(), on.access.scrubHistory() + 30),
                  0.01f)
            << "the trail moves";
        uitest::saveSnapshot(on.snapshot(), "editor-freeze-trail.png");
    }
    {
        // The About card opened over the Freeze knob while the Autoscrub trail runs looks
        // exactly as it does over a still editor: the card is opaque, and the trail is not
        // drawn over it.
        EditorOnScreen still, frozen;
        uitest::playWithTheTrailRunning(frozen);
        for (auto* on : {&still, &frozen})
            on->access.logoClickArea().onClick();
        const auto about = still.snapshot(), aboutOverFreeze = frozen.snapshot();
        uitest::saveSnapshot(about, "editor-about.png");
        uitest::saveSnapshot(aboutOverFreeze, "editor-about-freeze.png");

        juce::Path card; // inside its outline
        card.addRoundedRectangle(juce::Rectangle<float>(160.0f, 85.0f, 320.0f, 370.0f).reduced(2.0f), 10.0f);
        int compared = 0;
        for (int y = 85; y < 455; ++y)
            for (int x = 160; x < 480; ++x)
                if (card.contains(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f))
                {
                    ASSERT_EQ(aboutOverFreeze.getPixelAt(x, y), about.getPixelAt(x, y)) << x << ", " << y;
                    ++compared;
                }
        EXPECT_GT(compared, 100000);
    }
    {
        // A window of another shape than the design's, as a host that resizes freely leaves it.
        EditorOnScreen on;
        on.editor->setSize(1100, 600);
        uitest::playTestSignal(on.processor, on.access, 1.5);
        uitest::saveSnapshot(on.snapshot(), "editor-1100x600.png");
    }
}
} // namespace
