/*
 * Checks how the editor builds its children, styles them, binds them to parameters, tints its
 * icons, lays them out at the design size and when scaled, and limits its size; it also checks the
 * headroom geometry helper. Most tests build an EditorFixture and reach private state through
 * QuillomaticEditorTestAccess. A few build the processor and editor directly, so that parameters
 * are set before the editor exists. Expected bounds are in design units of a 640 by 540 window. A
 * scaled size shows up only in getBoundsInParent, the child transforms and uiScale.
 */
#include "EditorGeometry.h"
#include "EditorTestSupport.h"
#include "Parameters.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace id = quillomatic::ParamIDs;
using uitest::EditorFixture;
using Rect = juce::Rectangle<int>;

// One expected child: a name for failure messages, the pointer compared with the editor's child at
// the same z-position, and whether it should start visible.
struct Child
{
    const char* name;
    juce::Component* component;
    bool visible;
};

// Bottom to top, as the constructor adds them.
std::vector<Child> expectedChildren(QuillomaticEditorTestAccess& a, bool sidechainOn)
{
    // Order matters, since index i is compared with getChildComponent(i), so the list must hold
    // all 22 children. Only scGainSlider depends on the argument. wobbleFreeMsSlider and
    // aboutOverlay always start hidden, and the resizer is held by a smart pointer, hence get().
    return {{"logoClickArea", &a.logoClickArea(), true},
            {"seanceSlider", &a.seanceSlider(), true},
            {"hauntSlider", &a.hauntSlider(), true},
            {"driftSlider", &a.driftSlider(), true},
            {"warpSlider", &a.warpSlider(), true},
            {"whisperSlider", &a.whisperSlider(), true},
            {"releaseSlider", &a.releaseSlider(), true},
            {"wobbleFreeMsSlider", &a.wobbleFreeMsSlider(), false},
            {"dryWetSlider", &a.dryWetSlider(), true},
            {"hauntLabel", &a.hauntLabel(), true},
            {"whisperLabel", &a.whisperLabel(), true},
            {"freezeLabel", &a.freezeLabel(), true},
            {"blurLabel", &a.blurLabel(), true},
            {"driveLabel", &a.driveLabel(), true},
            {"hintLabel", &a.hintLabel(), true},
            {"wobbleShapeButton", &a.wobbleShapeButton(), true},
            {"wobbleSyncFreeButton", &a.wobbleSyncFreeButton(), true},
            {"inputGainSlider", &a.inputGainSlider(), true},
            {"scGainSlider", &a.scGainSlider(), sidechainOn},
            {"outputGainSlider", &a.outputGainSlider(), true},
            {"aboutOverlay", &a.aboutOverlay(), false},
            {"resizer", a.resizer().get(), true}};
}

TEST(Editor, BuildsItsChildrenInOrderWithTheirVisibility)
{
    // Runs once with source at 0 and once at 1; the checks below treat any value above 0.5 as the
    // sidechain being on.
    for (const float source : {0.0f, 1.0f})
    {
        QuillomaticProcessor processor;
        // Set before the editor is constructed, so the constructor, not a later listener callback,
        // has to pick up the sidechain state.
        harness::setParameter(processor, id::source, source);
        QuillomaticEditor editor(processor);
        QuillomaticEditorTestAccess access{editor};

        const auto expected = expectedChildren(access, source > 0.5f);
        // An assertion rather than an expectation, so the loop below never asks for a child index
        // that does not exist.
        ASSERT_EQ(editor.getNumChildComponents(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(editor.getChildComponent(static_cast<int>(i)), expected[i].component)
                << "z-position " << i << ": " << expected[i].name;
            EXPECT_EQ(expected[i].component->isVisible(), expected[i].visible) << expected[i].name;
        }
        // Although the resizer is already last in z-order, it must also carry the always-on-top
        // flag.
        EXPECT_TRUE(access.resizer()->isAlwaysOnTop());
        EXPECT_EQ(access.sidechainOn(), source > 0.5f);
        // The hint text starts empty at the design size of 640 by 540, which is uiScale 1.
        EXPECT_EQ(access.hintLabel().getText(), "");
        EXPECT_EQ(editor.getWidth(), 640);
        EXPECT_EQ(editor.getHeight(), 540);
        EXPECT_FLOAT_EQ(access.uiScale(), 1.0f);
        // The editor uses the ghost look-and-feel, while these three sliders each get their own.
        // Only the release one draws division ticks.
        EXPECT_EQ(&editor.getLookAndFeel(), &access.ghostLookAndFeel());
        EXPECT_EQ(&access.releaseSlider().getLookAndFeel(), &access.releaseLookAndFeel());
        EXPECT_EQ(&access.wobbleFreeMsSlider().getLookAndFeel(), &access.freeRateLookAndFeel());
        EXPECT_EQ(&access.dryWetSlider().getLookAndFeel(), &access.dryWetLookAndFeel());
        EXPECT_FALSE(access.freeRateLookAndFeel().showDivisionTicks);
        EXPECT_FALSE(access.dryWetLookAndFeel().showDivisionTicks);
        EXPECT_TRUE(access.releaseLookAndFeel().showDivisionTicks);
    }
}

TEST(Editor, StylesItsKnobsAndSliders)
{
    EditorFixture f;
    auto& a = f.access;
    // The five big rotary knobs share one style: a 60 by 20 text box below, a fully transparent
    // outline and a 250-pixel drag sensitivity.
    for (auto* knob :
         {&a.hauntSlider(), &a.whisperSlider(), &a.seanceSlider(), &a.driftSlider(), &a.warpSlider()})
    {
        EXPECT_EQ(knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ(knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ(knob->getTextBoxWidth(), 60);
        EXPECT_EQ(knob->getTextBoxHeight(), 20);
        EXPECT_EQ(knob->findColour(juce::Slider::textBoxOutlineColourId), juce::Colour(0x00000000));
        EXPECT_EQ(knob->getMouseDragSensitivity(), 250);
    }
    // The three small knobs show no text box, and release is the only one with a slower 280-pixel
    // drag.
    for (auto* knob : {&a.releaseSlider(), &a.wobbleFreeMsSlider(), &a.dryWetSlider()})
        EXPECT_EQ(knob->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(a.releaseSlider().getMouseDragSensitivity(), 280);

    // Each gain slider is horizontal, spans -24 to +12 and shows a left-right resize cursor; the
    // logo area shows a pointing hand.
    for (auto* gain : {&a.inputGainSlider(), &a.scGainSlider(), &a.outputGainSlider()})
    {
        EXPECT_EQ(gain->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ(gain->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ(gain->getMinimum(), -24.0);
        EXPECT_EQ(gain->getMaximum(), 12.0);
        EXPECT_EQ(gain->getMouseCursor(), juce::MouseCursor(juce::MouseCursor::LeftRightResizeCursor));
    }
    EXPECT_EQ(a.logoClickArea().getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}

// Each knob and gain slider drives its parameter, and the parameter its slider; a change
// from either side after construction flashes the big knob it belongs to.
TEST(Editor, AttachesElevenSlidersToTheirParametersBothWays)
{
    EditorFixture f;
    auto& a = f.access;
    // fromSlider is written through the slider and fromParameter through the parameter. flashIndex
    // is the knobFlash slot that must read exactly 1 after both writes.
    const struct
    {
        juce::Slider& slider;
        const char* parameterID;
        double fromSlider, fromParameter;
        int flashIndex; // -1: no big knob
    } cases[] = {
        {a.inputGainSlider(), id::inputGain, -7.3, 4.2, -1},
        {a.scGainSlider(), id::scGain, 3.5, -20.0, -1},
        {a.outputGainSlider(), id::outputGain, 11.9, -24.0, -1},
        {a.seanceSlider(), id::seance, 0.37, 0.81, 2},
        {a.releaseSlider(), id::release, 5.0, 2.0, -1},
        {a.wobbleFreeMsSlider(), id::wobbleFreeMs, 1234.5, 17.0, -1},
        {a.hauntSlider(), id::haunt, 0.2, 0.9, 0},
        {a.driftSlider(), id::drift, 0.64, 0.12, 3},
        {a.warpSlider(), id::warp, 0.45, 1.0, 4},
        {a.whisperSlider(), id::whisper, 0.66, 0.05, 1},
        {a.dryWetSlider(), id::dryWet, 0.3, 0.75, -1},
    };

    for (const auto& c : cases)
    {
        // Clearing every flash first means each case sees only the flash its own writes caused.
        for (auto& flash : a.knobFlash())
            flash = 0.0f;
        // A synchronous notification pushes the value through the attachment before the parameter
        // is read back.
        c.slider.setValue(c.fromSlider, juce::sendNotificationSync);
        // The tolerance is relative with a floor of 1e-4. For 1234.5 it allows 0.12345; for 0.37
        // it allows 1e-4.
        const auto tolerance = [](double v) { return 1e-4 * std::max(1.0, std::abs(v)); };
        EXPECT_NEAR(f.raw(c.parameterID), c.fromSlider, tolerance(c.fromSlider))
            << c.parameterID << " from the slider";

        f.set(c.parameterID, static_cast<float>(c.fromParameter));
        EXPECT_NEAR(c.slider.getValue(), c.fromParameter, tolerance(c.fromParameter))
            << c.parameterID << " from the parameter";

        // The slots run haunt 0, whisper 1, seance 2, drift 3, warp 4. A flashIndex of -1 means
        // all five must stay at 0.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(a.knobFlash()[k], k == c.flashIndex ? 1.0f : 0.0f) << c.parameterID << ", knob " << k;
    }
}

// Values that exist before the editor opens must not count as changes, so no flash fires, and each
// icon level sits at 0.3.
TEST(Editor, OpensWithoutFlashingKnobsThatAlreadyHaveValues)
{
    QuillomaticProcessor processor;
    for (const char* parameterID : {id::haunt, id::whisper, id::seance, id::drift, id::warp})
        harness::setParameter(processor, parameterID, 0.7f);
    QuillomaticEditor editor(processor);
    QuillomaticEditorTestAccess access{editor};
    for (float flash : access.knobFlash())
        EXPECT_EQ(flash, 0.0f);
    for (float level : access.iconLevels())
        EXPECT_FLOAT_EQ(level, 0.3f);
}

// Samples every seventh pixel of the first 512-wide icon. Pixels that are partly transparent are
// skipped; fully opaque ones must match the tint exactly.
TEST(Editor, TintsEveryIconPixelAndKeepsOnlyItsAlpha)
{
    EditorFixture f;
    const auto& icon = f.access.knobIcons()[0];
    ASSERT_TRUE(icon.isValid());
    EXPECT_EQ(icon.getWidth(), 512);
    int opaque = 0, clear = 0;
    for (int y = 0; y < icon.getHeight(); y += 7)
        for (int x = 0; x < icon.getWidth(); x += 7)
        {
            const auto pixel = icon.getPixelAt(x, y);
            if (pixel.getAlpha() == 0)
                ++clear;
            else if (pixel.getAlpha() == 255)
            {
                ++opaque;
                // An assertion stops at the first wrong pixel instead of reporting hundreds.
                ASSERT_EQ(pixel.getARGB(), 0xFF8844BBu) << x << ", " << y;
            }
        }
    // Both counts must be non-zero, which proves the sample grid hit opaque and clear areas alike.
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);
}

// The meter rows are 18 apart (155, 173, 191). In each 94-wide row the gain slider takes the first
// 78 units and the clip LED the last 16. Each icon is centred in its column, for example 32 + (108
// - 66) / 2 = 53. Release and the free-rate knob share one 54-unit square centred in the seance
// column: 264 + 27 = 291.
TEST(EditorLayout, PlacesEveryChildAtItsDesignBounds)
{
    EditorFixture f;
    auto& a = f.access;
    const struct
    {
        const char* name;
        Rect actual, expected;
    } cases[] = {
        {"aboutOverlay", a.aboutOverlay().getBounds(), {0, 0, 640, 540}},
        {"logoBounds", a.logoBounds(), {8, 4, 120, 120}},
        {"logoClickArea", a.logoClickArea().getBounds(), {8, 4, 120, 120}},
        {"meterRow IN", a.meterRowBounds()[0], {518, 155, 94, 14}},
        {"clipLed IN", a.clipLedBounds()[0], {596, 155, 16, 14}},
        {"inputGainSlider", a.inputGainSlider().getBounds(), {518, 155, 78, 14}},
        {"meterRow SC", a.meterRowBounds()[1], {518, 173, 94, 14}},
        {"clipLed SC", a.clipLedBounds()[1], {596, 173, 16, 14}},
        {"scGainSlider", a.scGainSlider().getBounds(), {518, 173, 78, 14}},
        {"meterRow OUT", a.meterRowBounds()[2], {518, 191, 94, 14}},
        {"clipLed OUT", a.clipLedBounds()[2], {596, 191, 16, 14}},
        {"outputGainSlider", a.outputGainSlider().getBounds(), {518, 191, 78, 14}},
        {"sidechainSwitch", a.sidechainSwitchBounds(), {492, 176, 8, 8}},
        {"sidechainLabel", a.sidechainLabelBounds(), {490, 173, 28, 14}},
        {"sidechainRow", a.sidechainRowBounds(), {490, 173, 122, 14}},
        {"dryWetSlider", a.dryWetSlider().getBounds(), {422, 150, 60, 60}},
        {"spectrum", a.spectrumBounds(), {36, 155, 376, 50}},
        {"hauntSlider", a.hauntSlider().getBounds(), {32, 310, 108, 166}},
        {"hauntLabel", a.hauntLabel().getBounds(), {32, 256, 108, 14}},
        {"icon haunt", a.iconBounds()[0], {53, 271, 66, 66}},
        {"whisperSlider", a.whisperSlider().getBounds(), {148, 310, 108, 166}},
        {"whisperLabel", a.whisperLabel().getBounds(), {148, 256, 108, 14}},
        {"icon whisper", a.iconBounds()[1], {169, 271, 66, 66}},
        {"seanceSlider", a.seanceSlider().getBounds(), {264, 310, 108, 166}},
        {"freezeLabel", a.freezeLabel().getBounds(), {264, 256, 108, 14}},
        {"icon freeze", a.iconBounds()[2], {285, 271, 66, 66}},
        {"driftSlider", a.driftSlider().getBounds(), {380, 310, 108, 166}},
        {"blurLabel", a.blurLabel().getBounds(), {380, 256, 108, 14}},
        {"icon blur", a.iconBounds()[3], {401, 271, 66, 66}},
        {"warpSlider", a.warpSlider().getBounds(), {496, 310, 112, 166}},
        {"driveLabel", a.driveLabel().getBounds(), {496, 256, 112, 14}},
        {"icon drive", a.iconBounds()[4], {518, 271, 69, 69}},
        {"releaseSlider", a.releaseSlider().getBounds(), {291, 356, 54, 54}},
        {"wobbleFreeMsSlider", a.wobbleFreeMsSlider().getBounds(), {291, 356, 54, 54}},
        {"wobbleShapeButton", a.wobbleShapeButton().getBounds(), {307, 412, 22, 12}},
        {"wobbleSyncFreeButton", a.wobbleSyncFreeButton().getBounds(), {311, 389, 14, 15}},
        {"hintLabel", a.hintLabel().getBounds(), {20, 516, 600, 20}},
        {"resizer", a.resizer()->getBounds(), {624, 524, 16, 16}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;

    // The hint label must let clicks pass through to whatever lies beneath it.
    EXPECT_FALSE(uitest::interceptsClicks(a.hintLabel()).first);
    for (int i = 0; i < 5; ++i)
    {
        const auto& icon = a.scaledKnobIcons()[i];
        ASSERT_TRUE(icon.isValid());
        EXPECT_EQ(icon.getWidth(), a.iconBounds()[i].getWidth());
        // Height is compared with the width of the bounds because the icons are square; at scale 1
        // each scaled icon matches its design bounds.
        EXPECT_EQ(icon.getHeight(), a.iconBounds()[i].getWidth());
    }
}

// At twice the size every child covers twice its design area on screen, and reports its
// design bounds itself; the corner resizer stays a 16-pixel corner.
TEST(EditorLayout, ScalesEveryChildButTheResizer)
{
    EditorFixture f;
    auto& editor = *f.editor;
    // Exactly twice the design size gives a uiScale of 2.
    editor.setSize(1280, 1080);
    EXPECT_FLOAT_EQ(f.access.uiScale(), 2.0f);

    // getBounds stays in design units, and getBoundsInParent applies the child's transform, so
    // each should be double the other.
    for (auto* child : editor.getChildren())
    {
        // The resizer is left out because it works in real pixels: 1280 - 16 = 1264.
        if (child == f.access.resizer().get())
            continue;
        const auto design = child->getBounds();
        EXPECT_EQ(child->getBoundsInParent(),
                  Rect(design.getX() * 2, design.getY() * 2, design.getWidth() * 2, design.getHeight() * 2))
            << child->getComponentID() << " at design " << design.toString();
    }
    EXPECT_EQ(f.access.hauntSlider().getBounds(), Rect(32, 310, 108, 166));
    EXPECT_EQ(f.access.resizer()->getBoundsInParent(), Rect(1264, 1064, 16, 16));
    EXPECT_TRUE(f.access.resizer()->getTransform().isIdentity());
}

TEST(EditorLayout, KeepsTheAspectAndTheMinimumSize)
{
    EditorFixture f;
    auto& editor = *f.editor;

    // A 100 by 100 request is raised to the minimum of 320 by 270, half the design size. The icons
    // then scale to 66 * 0.5 = 33 and 69 * 0.5 = 34.5, truncated to 34.
    editor.setBoundsConstrained({0, 0, 100, 100});
    EXPECT_EQ(editor.getWidth(), 320);
    EXPECT_EQ(editor.getHeight(), 270);
    EXPECT_FLOAT_EQ(f.access.uiScale(), 0.5f);
    EXPECT_EQ(f.access.scaledKnobIcons()[0].getWidth(), 33);
    EXPECT_EQ(f.access.scaledKnobIcons()[4].getWidth(), 34); // the 69-unit Drive icon

    // The width is kept and the height follows the aspect ratio: 1000 * 540 / 640 = 843.75, and
    // the tolerance of 1 allows for rounding.
    editor.setBoundsConstrained({0, 0, 1000, 300});
    EXPECT_EQ(editor.getWidth(), 1000);
    EXPECT_NEAR(editor.getHeight(), 1000.0 * 540.0 / 640.0, 1.0);

    EXPECT_TRUE(editor.isResizable());
    EXPECT_EQ(editor.getConstrainer(), &f.access.constrainer());
    EXPECT_DOUBLE_EQ(f.access.constrainer().getFixedAspectRatio(), 640.0 / 540.0);
}

TEST(EditorLayout, RescalesIconsOnlyWhenTheirPixelSizeChanges)
{
    EditorFixture f;
    auto& icons = f.access.scaledKnobIcons();
    // Comparing juce::Image values compares their shared pixel data, so this copy can show whether
    // the icon was replaced.
    const juce::Image before = icons[0];

    f.editor->setSize(641, 541); // 66 * 1.0015625 truncates to 66 again
    EXPECT_EQ(icons[0], before) << "the same image, not a new one";

    // 700 / 640 = 1.09375 and 66 * 1.09375 = 72.19, which truncates to 72, so the icon must be
    // rebuilt.
    f.editor->setSize(700, 591);
    EXPECT_NE(icons[0], before);
    EXPECT_EQ(icons[0].getWidth(), 72);
}

// A host may give the window no area for a while (no window can have none on the desktop,
// so this runs without one): nothing is laid out or painted, and the next real size lays
// everything out again.
TEST(EditorLayout, AWindowOfNoAreaIsNeitherLaidOutNorPainted)
{
    // The seance and release values, plus a filled scrub history, give paint() visible things to
    // draw if it ran.
    EditorFixture f;
    auto& a = f.access;
    f.set(id::seance, 0.5f);
    f.set(id::release, 3.0f); // the Autoscrub trail is drawn
    // Fills 30 history entries with 0.1 so the Autoscrub trail would not be empty.
    std::fill(a.scrubHistory(), a.scrubHistory() + 30, 0.1f);
    f.editor->setSize(1280, 1080);
    const auto transform = a.hauntSlider().getTransform();

    for (const auto size : {juce::Point<int>(0, 0), {1280, 0}, {0, 1080}})
    {
        f.editor->setSize(size.x, size.y);
        // When a size has no area, the editor keeps the previous scale and transforms rather than
        // computing a scale of zero.
        EXPECT_FLOAT_EQ(a.uiScale(), 2.0f) << size.toString();
        EXPECT_EQ(a.hauntSlider().getTransform(), transform) << size.toString();

        // Starts fully clear, so any drawing by paint or paintOverChildren would leave a pixel
        // that is not transparent.
        juce::Image image(juce::Image::ARGB, 64, 64, true);
        {
            juce::Graphics g(image);
            f.editor->paint(g);
            f.editor->paintOverChildren(g);
        }
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_TRUE(uitest::isTransparent(image, x, y))
                    << x << ", " << y << " at " << size.toString();
    }

    // The minimum size then brings back a real scale of 0.5, applied as the child transform.
    f.editor->setSize(320, 270);
    EXPECT_FLOAT_EQ(a.uiScale(), 0.5f);
    EXPECT_EQ(a.hauntSlider().getTransform(), juce::AffineTransform::scale(0.5f));
}

TEST(EditorLayout, KeepsTheSidechainGainSliderHiddenWhileTheSwitchIsOff)
{
    EditorFixture f;
    // Resizing alone must keep the slider hidden. Setting the flag takes effect at the next
    // layout, because layout reads sidechainOn.
    f.editor->setSize(800, 675);
    EXPECT_FALSE(f.access.scGainSlider().isVisible());
    f.access.sidechainOn() = true;
    f.editor->setSize(640, 540);
    EXPECT_TRUE(f.access.scGainSlider().isVisible());
}

TEST(EditorLayout, FitsTheLogoAtItsAspectUpToTwoHundredWide)
{
    EditorFixture f;
    const struct
    {
        int width, height;
        Rect expected;
    } cases[] = {{600, 200, {8, 4, 200, 120}}, {100, 200, {8, 4, 60, 120}}, {1024, 1024, {8, 4, 120, 120}}};
    for (const auto& c : cases)
    {
        f.access.logoImage() = juce::Image(juce::Image::ARGB, c.width, c.height, true);
        // Called directly because the editor's size does not change, so setSize would not trigger
        // a layout.
        f.editor->resized();
        EXPECT_EQ(f.access.logoBounds(), c.expected) << c.width << " x " << c.height;
        EXPECT_EQ(f.access.logoClickArea().getBounds(), c.expected);
    }

    // A logo that did not decode leaves the area where it was.
    f.access.logoImage() = {};
    f.editor->resized();
    EXPECT_EQ(f.access.logoBounds(), Rect(8, 4, 120, 120));
}

TEST(EditorGeometry, HeadroomIsTheRowRightOfItsZeroDecibelMark)
{
    // For a 94-wide row the headroom is its last 16 units, and for a 72-wide row its last 12. A
    // row of zero width gives an empty rectangle at the row's own x.
    EXPECT_EQ(quillomatic::headroomArea({518, 155, 94, 14}), Rect(596, 155, 16, 14));
    EXPECT_EQ(quillomatic::headroomArea({0, 0, 72, 10}), Rect(60, 0, 12, 10));
    EXPECT_EQ(quillomatic::headroomArea({5, 0, 0, 10}), Rect(5, 0, 0, 10));
}
} // namespace
