/*
 * Drives the editor with synthetic mouse events and checks the hint line, cursor, parameter values
 * and control visibility that follow. Each test builds an EditorFixture and reaches controls
 * through its access object. Events come from uitest::pressAt at a point relative to the chosen
 * component. Expected hints are UTF-32 literals compared with sameCodePoints, so a dash, quote or
 * extra space that differs is reported with its position.
 */
#include "EditorTestSupport.h"
#include "Parameters.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
namespace id = quillomatic::ParamIDs;
using uitest::EditorFixture;

// The hint texts, written here as code points so that each is checked character by character.
juce::String text(const char32_t* codePoints)
{
    // juce_wchar is one 32-bit code point per unit, so the UTF-32 literal is read in place; the
    // input must be zero-terminated.
    return juce::String(juce::CharPointer_UTF32(reinterpret_cast<const juce::juce_wchar*>(codePoints)));
}

::testing::AssertionResult sameCodePoints(const juce::String& actual, const juce::String& expected)
{
    auto a = actual.getCharPointer();
    auto e = expected.getCharPointer();
    // The loop has no bound: it ends only at a mismatch or at a terminator both strings reach
    // together.
    for (int i = 0;; ++i)
    {
        const auto ca = a.getAndAdvance();
        const auto ce = e.getAndAdvance();
        // This runs before the terminator check, so a string that ends early fails here with U+0
        // instead of passing.
        if (ca != ce)
            return ::testing::AssertionFailure()
                   << "code point " << i << " is U+" << juce::String::toHexString((int) ca) << ", expected U+"
                   << juce::String::toHexString((int) ce) << " in \"" << expected << "\"";
        if (ca == 0)
            return ::testing::AssertionSuccess();
    }
}

TEST(EditorMouse, EachSliderNamesItselfInTheHintLine)
{
    EditorFixture f;
    auto& a = f.access;
    // Each case pairs a slider with its exact hint; the em dash, right quote and arrow are written
    // as escapes.
    const struct
    {
        juce::Slider& slider;
        const char32_t* hint;
    } cases[] = {
        {a.hauntSlider(), U"Haunt \u2014 morphs the live signal toward the captured ghost spectrum"},
        {a.whisperSlider(),
         U"Whisper \u2014 Transfer the ghost\u2019s spectral character onto the live signal"},
        {a.seanceSlider(), U"Freeze \u2014 scrub and freeze spectral history (one bar)"},
        {a.releaseSlider(),
         U"Autoscrub \u2014 tempo-synced wobble: left=fast (1/64 bar) \u2192 right=slow (1/1 bar)"},
        {a.wobbleFreeMsSlider(),
         U"Autoscrub FREE \u2014 stepless wobble rate in milliseconds (lock icon to switch back to sync)"},
        {a.driftSlider(), U"Drift \u2014 smear the ghost spectrum into an atmospheric wash"},
        {a.warpSlider(), U"Warp \u2014 saturate the ghost spectrum before blending"},
        {a.inputGainSlider(), U"Input Gain \u2014 adjust input level (dB)"},
        {a.scGainSlider(), U"SC Gain \u2014 adjust sidechain level (dB)"},
        {a.outputGainSlider(), U"Output Gain \u2014 adjust output level (dB)"},
        {a.dryWetSlider(), U"Dry/Wet \u2014 mix between dry input and processed ghost signal"},
    };
    for (const auto& c : cases)
    {
        // The event comes from the slider, so entering it must set that slider's hint and leaving
        // it must clear the line before the next case.
        f.editor->mouseEnter(uitest::pressAt(c.slider, {5.0f, 5.0f}));
        EXPECT_TRUE(sameCodePoints(a.hintLabel().getText(), text(c.hint)));
        f.editor->mouseExit(uitest::pressAt(c.slider, {5.0f, 5.0f}));
        EXPECT_EQ(a.hintLabel().getText(), "");
    }

    // A slider's move is not the editor's: the hint it shows stays.
    f.editor->mouseEnter(uitest::pressAt(a.hauntSlider(), {5.0f, 5.0f}));
    // A one-pixel move inside the slider must leave the entry hint in place.
    f.editor->mouseMove(uitest::pressAt(a.hauntSlider(), {6.0f, 5.0f}));
    EXPECT_TRUE(a.hintLabel().getText().startsWith("Haunt"));
}

// Positions on the editor's own surface, in window pixels, at three window sizes.
TEST(EditorMouse, TheSidechainSwitchAndRowAnswerInDesignUnits)
{
    const auto onEnter = U"Sidechain ON \u2014 Click to disable";
    // Differs from onEnter by one space before the dash, which the code-point comparison detects.
    const auto onMove = U"Sidechain ON  \u2014 Click to disable";
    const auto off = U"Sidechain OFF \u2014 Click to enable (connect a sidechain source in your DAW)";
    const auto rowOn = U"Sidechain active \u2014 click the radio switch or \u2018SC\u2019 label to disable";
    const auto rowOff = U"Sidechain inactive \u2014 click the radio switch or \u2018SC\u2019 label to enable";
    // As enterHint, empty means entry must leave the line unchanged; as moveHint, it means the
    // move must clear it.
    const auto none = U"";
    const auto hand = juce::MouseCursor::PointingHandCursor;
    const auto normal = juce::MouseCursor::NormalCursor;

    // x and y are window pixels at the given width, so (988, 356) at 1280 and (247, 89) at 320
    // both land on design (494, 178). toggles says whether the press flips the sidechain.
    const struct
    {
        float x, y; // pixels
        int width;
        bool sidechainOn;
        const char32_t *enterHint, *moveHint;
        juce::MouseCursor::StandardCursorType cursor;
        bool toggles;
    } cases[] = {
        {988, 356, 1280, true, onEnter, onMove, hand, true}, // the switch at design (494, 178)
        {494, 178, 640, false, off, off, hand, true},        // the switch
        {500, 180, 640, true, onEnter, onMove, hand, true},  // the "SC" label area
        {517, 186, 640, false, off, off, hand, true},        // its last unit
        {490, 173, 640, true, onEnter, onMove, hand, true},  // its first unit
        {247, 89, 320, false, off, off, hand, true},         // half size
        {550, 180, 640, true, none, rowOn, normal, false},   // the rest of the SC row
        {611, 186, 640, false, none, rowOff, normal, false}, // the row's last unit, on the LED
        {518, 180, 640, false, none, rowOff, normal, false}, // right of the label area
        {489, 180, 640, true, none, none, normal, false},    // left of the row
        {550, 187, 640, true, none, none, normal, false},    // below it
        {100, 100, 640, false, none, none, normal, false},   // the background
    };
    for (const auto& c : cases)
    {
        // Each case gets a fresh fixture, because a toggling press leaves the sidechain changed.
        EditorFixture f;
        auto& a = f.access;
        f.set(id::source, c.sidechainOn ? 1.0f : 0.0f);
        f.ticks(1);
        // Keeps the 640 by 540 aspect: width 1280 gives height 1080, and 320 gives 270.
        f.editor->setSize(c.width, c.width * 540 / 640);
        const auto what = juce::String(c.x) + ", " + juce::String(c.y) + " at " + juce::String(c.width);
        const auto event = uitest::pressAt(*f.editor, {c.x, c.y});

        // This marker tells an entry that writes nothing apart from one that writes an empty hint.
        a.hintLabel().setText("before", juce::dontSendNotification);
        f.editor->mouseEnter(event);
        EXPECT_TRUE(sameCodePoints(a.hintLabel().getText(), *c.enterHint == 0 ? "before" : text(c.enterHint)))
            << what << " (enter)";

        f.editor->mouseMove(event);
        EXPECT_TRUE(sameCodePoints(a.hintLabel().getText(), text(c.moveHint))) << what << " (move)";
        EXPECT_EQ(f.editor->getMouseCursor(), juce::MouseCursor(c.cursor)) << what;

        f.editor->mouseDown(event);
        // The new state is the start state flipped only when toggles is set. The editor flag, the
        // raw value and the normalized value must agree; for example, on with toggles gives off
        // and 0.
        EXPECT_EQ(a.sidechainOn(), c.sidechainOn != c.toggles) << what;
        EXPECT_EQ(f.raw(id::source) > 0.5f, c.sidechainOn != c.toggles) << what;
        EXPECT_EQ(f.processor.parameters.getParameter(id::source)->getValue(),
                  c.sidechainOn != c.toggles ? 1.0f : 0.0f);
        // The SC Gain slider is visible only while the sidechain is on.
        EXPECT_EQ(a.scGainSlider().isVisible(), a.sidechainOn()) << what;
    }
}

TEST(EditorMouse, AClickOnAClipLightPutsItOut)
{
    EditorFixture f;
    auto& a = f.access;
    // One tick with both flags raised latches both lights before any press.
    f.processor.inputClipped = true;
    f.processor.outputClipped = true;
    f.ticks(1);

    // The presses run in order on one editor. A miss changes nothing, the IN corner clears only
    // index 0, and the OUT corner then clears index 2.
    const struct
    {
        float x, y;
        bool in, out;
    } presses[] = {
        {595, 160, true, true},   // left of the IN light
        {596, 155, false, true},  // the IN light's corner
        {611, 204, false, false}, // the OUT light's far corner
    };
    for (const auto& p : presses)
    {
        f.editor->mouseDown(uitest::pressAt(*f.editor, {p.x, p.y}));
        EXPECT_EQ(a.clipLatched()[0], p.in) << p.x << ", " << p.y;
        EXPECT_EQ(a.clipLevels()[0] > 0.0f, p.in);
        EXPECT_EQ(a.clipLatched()[2], p.out) << p.x << ", " << p.y;
    }
    // After five more ticks, the IN level must still be zero.
    f.ticks(5);
    EXPECT_EQ(a.clipLevels()[0], 0.0f) << "lit again only by a new clip";
}

TEST(EditorMouse, TheShapeButtonCyclesTheShapeWhileTheAutoscrubRuns)
{
    EditorFixture f;
    auto& button = f.access.wobbleShapeButton();
    auto* shape = f.processor.parameters.getParameter(id::wobbleShape);

    // The rate is 0 and the mode is Sync, so the Autoscrub is off.
    button.mouseDown(uitest::pressAt(button, {3, 3}));
    EXPECT_EQ(shape->getValue(), 0.0f) << "the Autoscrub is off: the click is ignored";
    button.mouseEnter(uitest::pressAt(button, {3, 3}));
    EXPECT_EQ(f.access.hintLabel().getText(), "");

    f.set(id::release, 1.0f);
    // Three shapes in normalized steps of 0.5: each press advances one step, and the step after
    // 1.0 wraps to 0.0.
    for (const float expected : {0.5f, 1.0f, 0.0f, 0.5f})
    {
        button.mouseDown(uitest::pressAt(button, {3, 3}));
        EXPECT_EQ(shape->getValue(), expected);
    }

    const char32_t* hints[] = {U"LFO shape: Triangle (2-way) \u2014 click to cycle",
                               U"LFO shape: Saw forward \u2014 click to cycle",
                               U"LFO shape: Saw backward \u2014 click to cycle"};
    for (int s = 0; s < 3; ++s)
    {
        // The raw shape index 0 to 2 picks the hint expected below.
        f.set(id::wobbleShape, static_cast<float>(s));
        button.mouseEnter(uitest::pressAt(button, {3, 3}));
        EXPECT_TRUE(sameCodePoints(f.access.hintLabel().getText(), text(hints[s])));
        EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
        button.mouseExit(uitest::pressAt(button, {3, 3}));
        EXPECT_EQ(f.access.hintLabel().getText(), "");
    }

    // In Free mode the Autoscrub runs at any sync rate.
    f.set(id::release, 0.0f);
    // Free mode makes the button respond at rate 0; from the last shape, the press wraps to 0.
    f.set(id::wobbleMode, 1.0f);
    f.set(id::wobbleShape, 2.0f);
    button.mouseDown(uitest::pressAt(button, {3, 3}));
    EXPECT_EQ(shape->getValue(), 0.0f);
}

TEST(EditorMouse, ThePadlockTogglesTheModeWhileItIsDrawnAndNamesIt)
{
    EditorFixture f;
    auto& lock = f.access.wobbleSyncFreeButton();
    auto* mode = f.processor.parameters.getParameter(id::wobbleMode);
    // A nonzero rate keeps the padlock drawn in both modes.
    f.set(id::release, 1.0f);
    const struct
    {
        float written;
        const char32_t* hint;
    } steps[] = {
        {1.0f, U"Wobble FREE mode \u2014 stepless ms rate, click to switch to tempo sync"},
        {0.0f, U"Wobble SYNC mode \u2014 tempo-synced divisions, click to switch to free rate"},
    };
    for (const auto& s : steps)
    {
        // Each press flips the mode, Sync to Free and then back, and the hint names the mode just
        // entered.
        lock.mouseDown(uitest::pressAt(lock, {3, 3}));
        EXPECT_EQ(mode->getValue(), s.written);
        lock.mouseEnter(uitest::pressAt(lock, {3, 3}));
        EXPECT_TRUE(sameCodePoints(f.access.hintLabel().getText(), text(s.hint)));
        lock.mouseExit(uitest::pressAt(lock, {3, 3}));
        EXPECT_EQ(f.access.hintLabel().getText(), "");
    }

    // At rate 0 the padlock shows in Free mode only: a click switches to Sync, where it
    // disappears, and a second click before the next tick changes nothing.
    f.set(id::release, 0.0f);
    f.set(id::wobbleMode, 1.0f);
    lock.mouseDown(uitest::pressAt(lock, {3, 3}));
    EXPECT_EQ(mode->getValue(), 0.0f);
    lock.mouseDown(uitest::pressAt(lock, {3, 3}));
    EXPECT_EQ(mode->getValue(), 0.0f) << "a padlock that is not drawn takes no click";
}

TEST(EditorMouse, TheLogoOpensTheAboutCardOnlyOnAClickInsideIt)
{
    EditorFixture f;
    auto& logo = f.access.logoClickArea();
    auto& about = f.access.aboutOverlay();

    // Releases just outside the area, at x 130 or 120 on the right or y -1 above, must not open
    // the card.
    for (const auto release : {juce::Point<float>(130.0f, 60.0f), juce::Point<float>(120.0f, 60.0f),
                               juce::Point<float>(60.0f, -1.0f)})
    {
        logo.mouseUp(uitest::pressAt(logo, release));
        EXPECT_FALSE(about.isVisible()) << release.toString();
    }

    // x 119 opens the card while 120 does not, so the right edge is pinned to one pixel.
    logo.mouseUp(uitest::pressAt(logo, {119.0f, 60.0f}));
    EXPECT_TRUE(about.isVisible());
    const int count = f.editor->getNumChildComponents();
    // Child order is z-order: the card must be second from the top, under only the resizer.
    EXPECT_EQ(f.editor->getChildComponent(count - 2), &about) << "above every control";
    EXPECT_EQ(f.editor->getChildComponent(count - 1), f.access.resizer().get()) << "the resizer stays on top";
}
} // namespace
