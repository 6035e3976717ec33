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

TEST(EditorWindow, ACornerDragResizesAtTheFixedAspect)
{
    EditorWindow w;
    w.drag({632.0f, 532.0f}, {832.0f, 560.0f});
    const int width = w.editor->getWidth();
    const int height = w.editor->getHeight();
    EXPECT_GT(width, 700);
    EXPECT_NEAR(height, width * 540.0 / 640.0, 1.0);
    EXPECT_FLOAT_EQ(w.access.uiScale(), static_cast<float>(width) / 640.0f);

    w.drag({static_cast<float>(width) - 8, static_cast<float>(height) - 8}, {10.0f, 10.0f});
    EXPECT_EQ(w.editor->getWidth(), 320);
    EXPECT_EQ(w.editor->getHeight(), 270);
}
} // namespace
