#include "EditorScreens.h"
#include "Parameters.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

// The editor in a real window on the (virtual) desktop, with mouse events handed to its
// window peer, as the windowing system would: hit-testing, the scale transform and the
// z-order decide which component gets them.
namespace
{
namespace id = quillomatic::ParamIDs;

struct EditorWindow : uitest::EditorOnScreen
{
    explicit EditorWindow(int width = 640)
        : EditorOnScreen(width)
        , peer(editor->getPeer())
    {
        ticks(1);
    }

    void send(juce::Point<float> pixel, juce::ModifierKeys buttons)
    {
        time += 500; // far enough apart that no two presses make a double click
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, pixel, buttons,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation, time);
    }

    // A press at one pixel, moved in steps to another, released there.
    void drag(juce::Point<float> from, juce::Point<float> to)
    {
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        send(from, {});
        send(from, left);
        for (int step = 1; step <= 4; ++step)
            send(from + (to - from) * (static_cast<float>(step) / 4.0f), left);
        send(to, {});
    }

    void click(juce::Point<float> pixel) { drag(pixel, pixel); }

    juce::ComponentPeer* peer;
    juce::int64 time = juce::Time::currentTimeMillis();
};

TEST(EditorWindow, RoutesEventsThroughTheScaleAndTheZOrder)
{
    EditorWindow w(1280);
    ASSERT_NE(w.peer, nullptr);
    auto& a = w.access;

    // The Haunt knob's dial is at design (86, 383): pixel (172, 766) at twice the size.
    const float before = w.raw(id::haunt);
    w.drag({172.0f, 766.0f}, {172.0f, 706.0f});
    EXPECT_GT(w.raw(id::haunt), before);
    EXPECT_EQ(a.knobFlash()[0], 1.0f);

    w.send({400.0f, 766.0f}, {}); // over the Whisper knob
    EXPECT_TRUE(a.hintLabel().getText().startsWith("Whisper"));

    // The logo opens the About card, which then lies over every control.
    w.click({136.0f, 128.0f});
    EXPECT_TRUE(a.aboutOverlay().isVisible());
    const float haunt = w.raw(id::haunt);
    w.drag({172.0f, 766.0f}, {172.0f, 706.0f});
    EXPECT_EQ(w.raw(id::haunt), haunt) << "the card takes the press";
    EXPECT_FALSE(a.aboutOverlay().isVisible()) << "and hides";
}

// Every slider names itself in the hint line when the pointer enters it, and keeps its name
// while the pointer moves on over any part of it, such as a big knob's value box.
TEST(EditorWindow, EachSliderShowsItsHintWhileThePointerIsOverIt)
{
    EditorWindow w;
    auto& a = w.access;
    const struct
    {
        juce::Slider& slider;
        const char* hintStart;              // UTF-8
        juce::Point<float> point, valueBox; // pixels; valueBox (0, 0): none
        const char* parameterID;            // a state that shows the slider, if one is needed
        float value;
    } cases[] = {
        {a.hauntSlider(), "Haunt ", {86, 383}, {86, 466}, nullptr, 0.0f},
        {a.whisperSlider(), "Whisper ", {202, 383}, {202, 466}, nullptr, 0.0f},
        {a.seanceSlider(), "Freeze ", {275, 383}, {318, 466}, nullptr, 0.0f},
        {a.releaseSlider(), "Autoscrub \xe2\x80\x94", {300, 365}, {}, nullptr, 0.0f},
        {a.wobbleFreeMsSlider(), "Autoscrub FREE ", {300, 365}, {}, id::wobbleMode, 1.0f},
        {a.driftSlider(), "Drift ", {434, 383}, {434, 466}, nullptr, 0.0f},
        {a.warpSlider(), "Warp ", {552, 383}, {552, 466}, nullptr, 0.0f},
        {a.dryWetSlider(), "Dry/Wet ", {452, 180}, {}, nullptr, 0.0f},
        {a.inputGainSlider(), "Input Gain ", {540, 162}, {}, nullptr, 0.0f},
        {a.scGainSlider(), "SC Gain ", {540, 180}, {}, id::source, 1.0f},
        {a.outputGainSlider(), "Output Gain ", {540, 198}, {}, nullptr, 0.0f},
    };
    const juce::Point<float> background(600.0f, 100.0f);
    for (const auto& c : cases)
    {
        if (c.parameterID != nullptr)
        {
            w.set(c.parameterID, c.value);
            w.ticks(1);
        }
        const auto hintStart = juce::String::fromUTF8(c.hintStart);
        const auto& hint = a.hintLabel();

        w.send(background, {});
        EXPECT_EQ(hint.getText(), "") << hintStart;
        w.send(c.point, {});
        EXPECT_TRUE(hint.getText().startsWith(hintStart)) << hint.getText() << ", expected " << hintStart;
        if (!c.valueBox.isOrigin())
        {
            const auto* box = w.editor->getComponentAt(c.valueBox);
            ASSERT_TRUE(c.slider.isParentOf(box)) << hintStart << "has its value box there";
            w.send(c.valueBox, {});
            EXPECT_TRUE(hint.getText().startsWith(hintStart)) << hintStart << "on its value box";
        }
        w.send(background, {});
        EXPECT_EQ(hint.getText(), "") << hintStart;
    }
}

TEST(EditorWindow, TheButtonsInsideTheFreezeKnobLetClicksThroughUnlessTheyAreDrawn)
{
    EditorWindow w;
    const juce::Point<float> shapeButton(318.0f, 418.0f), padlock(318.0f, 396.0f);

    // Freeze at 0: the press on the shape button reaches the Freeze knob beneath.
    w.drag(shapeButton, shapeButton.translated(0.0f, -40.0f));
    EXPECT_GT(w.raw(id::seance), 0.0f);

    // Freeze on, Sync with the Autoscrub off: neither button is drawn.
    w.set(id::seance, 0.5f);
    w.ticks(1);
    w.click(padlock);
    w.click(shapeButton);
    EXPECT_EQ(w.raw(id::wobbleMode), 0.0f);
    EXPECT_EQ(w.raw(id::wobbleShape), 0.0f);

    // With the Autoscrub running both take their clicks.
    w.set(id::release, 3.0f);
    w.ticks(1);
    const float seance = w.raw(id::seance);
    w.click(shapeButton);
    EXPECT_EQ(w.raw(id::wobbleShape), 1.0f);
    w.click(padlock);
    EXPECT_EQ(w.raw(id::wobbleMode), 1.0f);
    EXPECT_EQ(w.raw(id::seance), seance);
}

TEST(EditorWindow, TheSidechainGainSliderTakesADrag)
{
    EditorWindow w;
    w.click({495.0f, 180.0f}); // the switch
    w.ticks(1);
    ASSERT_TRUE(w.access.scGainSlider().isVisible());

    // The slider takes the value under the pointer, within its thumb's margins.
    w.drag({530.0f, 180.0f}, {580.0f, 180.0f});
    const float right = w.raw(id::scGain);
    EXPECT_GT(right, 0.0f);
    w.drag({580.0f, 180.0f}, {525.0f, 180.0f});
    EXPECT_LT(w.raw(id::scGain), right - 20.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(w.access.scGainSlider().getValue()), w.raw(id::scGain));
}

// A host may size the window without asking the editor's constrainer: the design then fits
// the shorter side, centred on whole pixels, the background fills the margins, the grip stays
// in the window's corner, and the pointer finds every control where it is drawn.
TEST(EditorWindow, FitsTheDesignIntoAWindowOfAnyShape)
{
    const struct
    {
        int width, height;
        float scale;
        juce::Point<float> offset; // pixels
    } cases[] = {
        {640, 540, 1.0f, {0, 0}},               // the design's aspect
        {1280, 1080, 2.0f, {0, 0}},             // twice the size
        {1100, 600, 600.0f / 540.0f, {194, 0}}, // wider, as a host that resizes freely leaves it
        {640, 1080, 1.0f, {0, 270}},            // taller
        {801, 540, 1.0f, {80, 0}},              // an odd margin: the design on whole pixels
    };
    const juce::Colour top(0xFF150A24), bottom(0xFF0D0818); // the background, top to bottom
    juce::Image referenceCorner;
    EditorWindow w;
    auto& a = w.access;
    for (const auto& c : cases)
    {
        w.set(id::source, 0.0f);
        w.ticks(1);
        w.editor->setSize(c.width, c.height);
        const auto what = juce::String(c.width) + " x " + juce::String(c.height);
        EXPECT_FLOAT_EQ(a.uiScale(), c.scale) << what;
        EXPECT_EQ(a.designOffset(), c.offset) << what;

        const auto pixel = [&c](float x, float y) { return juce::Point<float>(x, y) * c.scale + c.offset; };
        const auto knob = a.hauntSlider().getBoundsInParent().toFloat();
        const juce::Rectangle<float> expectedKnob(pixel(32, 310), pixel(140, 476));
        EXPECT_LT(knob.getTopLeft().getDistanceFrom(expectedKnob.getTopLeft()), 1.5f) << what;
        EXPECT_LT(knob.getBottomRight().getDistanceFrom(expectedKnob.getBottomRight()), 1.5f) << what;

        const auto image = w.snapshot();
        const auto probe = [&](juce::Point<float> p, juce::Colour expected, const char* where)
        {
            EXPECT_TRUE(uitest::pixelIs(image, (int) p.x, (int) p.y, expected.getARGB(), 2))
                << where << ", " << what;
        };
        probe(pixel(100, 490), juce::Colour(0xFF1A0F2E), "knob panel");
        probe(pixel(496, 180), juce::Colour(0xFF1A0F28), "the sidechain switch");
        // The background continues into the margins: down each side, above and below.
        const float row = pixel(0, 300).y;
        if (c.offset.x > 0)
            probe({c.offset.x / 2, row}, image.getPixelAt((int) pixel(8, 300).x, (int) row), "left margin");
        if (c.offset.y > 0)
        {
            probe({c.width / 2.0f, c.offset.y / 2}, top, "top margin");
            probe({c.width / 2.0f, c.height - c.offset.y / 2}, bottom, "bottom margin");
        }

        // The grip in the window's corner, the same pixels at every shape and size, under the
        // corner resizer, which is not scaled either.
        EXPECT_EQ(a.resizer()->getBoundsInParent(),
                  juce::Rectangle<int>(c.width - 16, c.height - 16, 16, 16));
        a.resizer()->setVisible(false); // JUCE's own lines: not ours to probe
        const auto corner = w.snapshot().getClippedImage({c.width - 16, c.height - 16, 16, 16});
        a.resizer()->setVisible(true);
        if (!referenceCorner.isValid())
            referenceCorner = corner.createCopy();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_TRUE(uitest::pixelIs(corner, x, y, referenceCorner.getPixelAt(x, y).getARGB(), 3))
                    << x << ", " << y << " in the corner, " << what;

        // The pointer, through the same transform: a knob's hint, and the sidechain switch.
        w.send(pixel(202, 383), {});
        EXPECT_TRUE(a.hintLabel().getText().startsWith("Whisper")) << what;
        w.click(pixel(495, 179));
        EXPECT_EQ(w.raw(id::source), 1.0f) << what;
        w.click(pixel(489, 179)); // just left of the switch's label area
        EXPECT_EQ(w.raw(id::source), 1.0f) << what;

        // The About card darkens the margins too, and a click there hides it.
        if (!c.offset.isOrigin())
        {
            const auto margin = (c.offset / 2.0f).toInt();
            const auto before = w.snapshot().getPixelAt(margin.x, margin.y);
            w.click(pixel(60, 60)); // the logo
            ASSERT_TRUE(a.aboutOverlay().isVisible()) << what;
            EXPECT_LT(w.snapshot().getPixelAt(margin.x, margin.y).getBrightness(),
                      before.getBrightness() * 0.75f)
                << what;
            w.click(margin.toFloat());
            EXPECT_FALSE(a.aboutOverlay().isVisible()) << what;
        }
    }
}

TEST(EditorWindow, ACornerDragResizesAtTheFixedAspect)
{
    EditorWindow w;
    w.drag({632.0f, 532.0f}, {832.0f, 560.0f});
    const int width = w.editor->getWidth();
    const int height = w.editor->getHeight();
    EXPECT_GT(width, 700);
    EXPECT_NEAR(height, width * 540.0 / 640.0, 1.0);
    EXPECT_FLOAT_EQ(w.access.uiScale(), std::min(width / 640.0f, height / 540.0f));

    w.drag({static_cast<float>(width) - 8, static_cast<float>(height) - 8}, {10.0f, 10.0f});
    EXPECT_EQ(w.editor->getWidth(), 320);
    EXPECT_EQ(w.editor->getHeight(), 270);
}
} // namespace
