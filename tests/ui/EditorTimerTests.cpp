/*
 * Drives the editor's timer callback one tick at a time and checks what each tick derives from the
 * processor's published atomics and parameters. Most tests use EditorFixture, whose timer is
 * stopped, so every expectation can count exact ticks. A test writes processor state or a
 * parameter, ticks, then reads private editor members through QuillomaticEditorTestAccess.
 * Expected values are worked from fixed per-tick factors and floors, so a change to any easing
 * constant shows up as an exact mismatch. Tables of steps or cases keep each run in one fixture
 * where order matters, and use a fresh fixture where it must not.
 */
#include "EditorTestSupport.h"
#include "Parameters.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace id = quillomatic::ParamIDs;
using uitest::EditorFixture;

// Builds the editor directly rather than through EditorFixture, so the timer is left as the
// constructor started it.
TEST(EditorTimer, RunsEveryThirtyThreeMillisecondsUntilTheEditorCloses)
{
    QuillomaticProcessor processor;
    QuillomaticEditor editor(processor);
    QuillomaticEditorTestAccess access{editor};
    EXPECT_TRUE(access.timerRunning());
    // At 33 ms a tick, the editor refreshes about 30 times a second.
    EXPECT_EQ(QuillomaticEditor::timerPeriodMs, 33);
}

// Levels jump up to a new peak and fall by 0.85 a tick; the peak-hold follows them up and
// falls by 0.9. A new peak that is not above the level does not hold it up.
TEST(EditorTimer, MeterBallistics)
{
    EditorFixture f;
    auto& level = f.access.meterLevels();
    auto& hold = f.access.meterPeaks();

    // Slot 5 is the right output peak; the slot order is the one in the feed array below.
    f.processor.outputPeakR = 1.0f;
    f.ticks(1);
    EXPECT_FLOAT_EQ(level[5], 1.0f);
    EXPECT_FLOAT_EQ(hold[5], 1.0f);

    f.processor.outputPeakR = 0.0f;
    // Each tick multiplies by its factor: 0.85, 0.85² = 0.7225, 0.85³ = 0.614125 for the level,
    // and 0.9, 0.81, 0.729 for the hold.
    const float expectedLevels[] = {0.85f, 0.7225f, 0.614125f};
    const float expectedHolds[] = {0.9f, 0.81f, 0.729f};
    for (int t = 0; t < 3; ++t)
    {
        f.ticks(1);
        EXPECT_NEAR(level[5], expectedLevels[t], 1e-6f) << "tick " << t;
        EXPECT_NEAR(hold[5], expectedHolds[t], 1e-6f) << "tick " << t;
    }

    // Between 0.85 of the level and the level: the level still falls.
    f.processor.outputPeakR = 0.6f;
    // 0.614125 × 0.85 = 0.52200625, which is below the fed 0.6, yet the level still takes the
    // plain decay.
    f.ticks(1);
    EXPECT_NEAR(level[5], 0.614125f * 0.85f, 1e-6f);

    // Each feed value reaches its own slot.
    std::atomic<float>* const feed[] = {&f.processor.inputPeakL,     &f.processor.inputPeakR,
                                        &f.processor.sidechainPeakL, &f.processor.sidechainPeakR,
                                        &f.processor.outputPeakL,    &f.processor.outputPeakR};
    // Values 2 to 7 are above every decayed level, so each slot jumps to its own value; because
    // they are distinct, a swapped slot is caught.
    for (int j = 0; j < 6; ++j)
        feed[j]->store(2.0f + static_cast<float>(j));
    f.ticks(1);
    for (int j = 0; j < 6; ++j)
        EXPECT_FLOAT_EQ(level[j], 2.0f + static_cast<float>(j)) << j;
}

TEST(EditorTimer, ClipLightsDecayToAQuarterAndStayLit)
{
    EditorFixture f;
    // Index 1 is the sidechain clip light; index 0 must stay dark.
    f.processor.sidechainClipped = true;
    f.ticks(1);
    EXPECT_FALSE(f.processor.sidechainClipped.load()) << "the latch is taken";
    EXPECT_TRUE(f.access.clipLatched()[1]);
    // The light is already one decay step below full on the tick that latches it.
    EXPECT_NEAR(f.access.clipLevels()[1], 0.985f, 1e-6f);
    EXPECT_EQ(f.access.clipLevels()[0], 0.0f);

    // 49 more ticks make 50 in all; the floor of 0.25 is reached on the 51st and held after that.
    f.ticks(49);
    EXPECT_GT(f.access.clipLevels()[1], 0.25f) << "after 50 ticks";
    f.ticks(1);
    EXPECT_FLOAT_EQ(f.access.clipLevels()[1], 0.25f) << "after 51 ticks";
    f.ticks(20);
    EXPECT_FLOAT_EQ(f.access.clipLevels()[1], 0.25f);

    // A fresh clip resets the decay from any level, including the floor.
    f.processor.sidechainClipped = true;
    f.ticks(1);
    EXPECT_NEAR(f.access.clipLevels()[1], 0.985f, 1e-6f) << "a new clip lights it fully again";
}

// The dry/wet display eases from 0 toward 1, closing 8% of the gap each tick. Icon 1 eases from
// 0.3 toward 1, closing 15% a tick. A knob flash set to 1 lasts 16 ticks.
TEST(EditorTimer, EasesDryWetIconsAndDecaysKnobFlashes)
{
    EditorFixture f;
    f.set(id::dryWet, 1.0f);
    f.set(id::whisper, 0.5f);
    f.access.knobFlash()[3] = 1.0f;
    for (int n = 1; n <= 20; ++n)
    {
        f.ticks(1);
        // For example, tick 1 gives 0.08, and tick 20 gives 1 − 0.92²⁰ ≈ 0.811.
        EXPECT_NEAR(f.access.dryWetDisplay(), 1.0 - std::pow(0.92, n), 1e-5) << "tick " << n;
        // For example, tick 1 gives 1 − 0.7 × 0.85 = 0.405.
        EXPECT_NEAR(f.access.iconLevels()[1], 1.0 - 0.7 * std::pow(0.85, n), 1e-5) << "tick " << n;
        EXPECT_FLOAT_EQ(f.access.iconLevels()[2], 0.3f) << "Freeze at 0 is off";
        // The flash is positive through tick 16 and zero from tick 17.
        EXPECT_EQ(f.access.knobFlash()[3] > 0.0f, n < 17) << "tick " << n;
    }
}

// The switch follows the sidechain's coming and going, a click stands until the
// presence changes, and whatever sets "source" (automation, a restored state) shows. A
// click right after the host changed "source" toggles what the host set.
TEST(EditorTimer, KeepsTheSidechainSwitchInStep)
{
    // The steps run in one fixture, so each expectation depends on every step before it.
    EditorFixture f;
    auto& a = f.access;
    // Each step applies one action, then ticks once. After that, the switch, the raw source
    // parameter and the SC gain slider's visibility must all agree with the step's expected state.
    enum Action
    {
        tick,
        connect,
        disconnect,
        clickSwitch,
        hostSetsSidechain,
        hostSetsInput,
        hostSetsSidechainThenClick,
        hostSetsInputThenClick
    };
    const struct
    {
        Action action;
        bool sidechainOn;
    } steps[] = {
        {tick, false},
        {connect, true},
        {clickSwitch, false},
        {tick, false},
        {hostSetsSidechain, true},
        {hostSetsInput, false},
        {disconnect, false},
        {clickSwitch, true},
        {tick, true},
        {hostSetsInput, false},
        {connect, true},
        {disconnect, false},
        {hostSetsSidechainThenClick, false},
        {hostSetsSidechain, true},
        {hostSetsInputThenClick, true},
    };
    int step = 0;
    for (const auto& s : steps)
    {
        // Calls mouseDown directly at the switch's design point, so window hit-testing plays no
        // part.
        auto clickTheSwitch = [&f] { f.editor->mouseDown(uitest::pressAt(*f.editor, {495.0f, 179.0f})); };
        switch (s.action)
        {
            case connect:
                f.processor.sidechainActive = true;
                break;
            case disconnect:
                f.processor.sidechainActive = false;
                break;
            case clickSwitch:
                clickTheSwitch();
                break;
            case hostSetsSidechainThenClick:
                f.set(id::source, 1.0f);
                clickTheSwitch();
                break;
            case hostSetsInputThenClick:
                f.set(id::source, 0.0f);
                clickTheSwitch();
                break;
            case hostSetsSidechain:
                f.set(id::source, 1.0f);
                break;
            case hostSetsInput:
                f.set(id::source, 0.0f);
                break;
            case tick:
                break;
        }
        // Every action, including a plain tick, is followed by exactly one tick before the checks.
        f.ticks(1);
        EXPECT_EQ(a.sidechainOn(), s.sidechainOn) << "step " << step;
        EXPECT_EQ(f.raw(id::source) > 0.5f, s.sidechainOn) << "step " << step;
        EXPECT_EQ(a.scGainSlider().isVisible(), s.sidechainOn) << "step " << step;
        ++step;
    }
}

// The sidechain is active before the editor exists, but the switch only follows it once the first
// tick has run.
TEST(EditorTimer, AnEditorOpenedWithASidechainSwitchesToItOnItsFirstTick)
{
    QuillomaticProcessor processor;
    processor.sidechainActive = true;
    QuillomaticEditor editor(processor);
    QuillomaticEditorTestAccess access{editor};
    access.stopTimer();
    EXPECT_FALSE(access.sidechainOn());
    access.tick();
    EXPECT_TRUE(access.sidechainOn());
    // That first tick also writes source = 1 into the parameter.
    EXPECT_EQ(processor.parameters.getRawParameterValue(id::source)->load(), 1.0f);
}

// The four controls inside the Freeze knob, with the Autoscrub active in Free mode and a
// button that draws nothing letting clicks through.
TEST(EditorTimer, EnablesShowsAndFadesTheControlsInsideTheFreezeKnob)
{
    // Each row gives the Freeze, mode and rate values to set, then what is expected of the rate
    // knobs, the buttons and their alphas; 77/255 is the faded knob alpha when Freeze is off.
    const struct
    {
        float seance, mode, release;
        bool rateEnabled, rateVisible, freeEnabled, freeVisible;
        bool buttonsEnabled, shapeTakesClicks, lockTakesClicks;
        float knobAlpha, buttonAlpha;
    } cases[] = {
        // Freeze off: everything disabled, the buttons faded out and transparent to clicks.
        {0.0f, 0.0f, 0.0f, false, true, false, false, false, false, false, 77 / 255.0f, 0.0f},
        {0.0f, 1.0f, 3.0f, false, false, false, true, false, false, false, 77 / 255.0f, 0.0f},
        // Sync with the Autoscrub off: neither button is drawn, so neither takes clicks.
        {0.5f, 0.0f, 0.0f, true, true, false, false, true, false, false, 1.0f, 1.0f},
        {0.5f, 0.0f, 3.0f, true, true, false, false, true, true, true, 1.0f, 1.0f},
        // Free mode runs the Autoscrub whatever the sync rate.
        {0.5f, 1.0f, 0.0f, false, false, true, true, true, true, true, 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        // A fresh fixture for each row, so no eased state carries over from the row before.
        EditorFixture f;
        f.set(id::seance, c.seance);
        f.set(id::wobbleMode, c.mode);
        f.set(id::release, c.release);
        // 120 ticks let the eased brightness reach its settled value before the alphas are
        // compared.
        f.ticks(120); // the Freeze icon's brightness settles
        auto& a = f.access;
        const auto what = juce::String("seance ") + juce::String(c.seance) + ", mode " +
                          juce::String(c.mode) + ", release " + juce::String(c.release);

        EXPECT_EQ(a.releaseSlider().isEnabled(), c.rateEnabled) << what;
        EXPECT_EQ(a.releaseSlider().isVisible(), c.rateVisible) << what;
        EXPECT_EQ(a.wobbleFreeMsSlider().isEnabled(), c.freeEnabled) << what;
        EXPECT_EQ(a.wobbleFreeMsSlider().isVisible(), c.freeVisible) << what;
        for (juce::Component* button : {static_cast<juce::Component*>(&a.wobbleShapeButton()),
                                        static_cast<juce::Component*>(&a.wobbleSyncFreeButton())})
        {
            EXPECT_EQ(button->isEnabled(), c.buttonsEnabled) << what;
            EXPECT_NEAR(button->getAlpha(), c.buttonAlpha, 1.0f / 255) << what;
            EXPECT_FALSE(uitest::interceptsClicks(*button).second) << what;
        }
        EXPECT_EQ(uitest::interceptsClicks(a.wobbleShapeButton()).first, c.shapeTakesClicks) << what;
        EXPECT_EQ(uitest::interceptsClicks(a.wobbleSyncFreeButton()).first, c.lockTakesClicks) << what;
        EXPECT_NEAR(a.releaseSlider().getAlpha(), c.knobAlpha, 1.0f / 255) << what;
        EXPECT_NEAR(a.wobbleFreeMsSlider().getAlpha(), c.knobAlpha, 1.0f / 255) << what;
    }
}

// The editor is ticked with Freeze off first, then with Freeze on, so the zeros and the 0.25 land
// in known slots.
TEST(EditorTimer, RecordsTheScrubOffsetOnlyWhileFreezeIsOn)
{
    EditorFixture f;
    f.processor.wobbleScrubOffset = 0.25f;
    f.ticks(3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(f.access.scrubHistory()[k], 0.0f);

    f.set(id::seance, 0.4f);
    f.ticks(28);
    // The index advances on all 31 ticks: 31 mod 30 = 1. Slots 0 to 2 were passed with Freeze off,
    // slots 3 to 29 and then slot 0 again got 0.25, which leaves slot 2 at zero.
    EXPECT_EQ(f.access.scrubHistoryIndex(), 1) << "31 ticks wrap the ring of 30";
    EXPECT_EQ(f.access.scrubHistory()[0], 0.25f);
    EXPECT_EQ(f.access.scrubHistory()[29], 0.25f);
    EXPECT_EQ(f.access.scrubHistory()[2], 0.0f);
}

// The phase grows by 0.14 a tick (two ticks give 0.28), wraps below 2π, and stays where it was
// while the sidechain is on.
TEST(EditorTimer, PulsesTheSwitchOnlyWhileTheSidechainIsOff)
{
    EditorFixture f;
    f.ticks(2);
    EXPECT_NEAR(f.access.sidechainPulsePhase(), 0.28f, 1e-6f);
    f.ticks(100);
    EXPECT_GE(f.access.sidechainPulsePhase(), 0.0f);
    EXPECT_LT(f.access.sidechainPulsePhase(), 6.2831855f) << "wraps at 2 pi";

    const float phase = f.access.sidechainPulsePhase();
    f.set(id::source, 1.0f);
    f.ticks(5);
    EXPECT_EQ(f.access.sidechainPulsePhase(), phase);
}

// Nothing is copied before the first published hop; afterwards the spectra and the scope
// ring, oldest sample (the one at the write index) first, on every tick.
TEST(EditorTimer, CopiesSpectraAndTheScopeRingOnceASpectrumIsReady)
{
    // Every row, band and scope slot gets a distinct value, so any misplaced copy shows.
    EditorFixture f;
    for (size_t row = 0; row < 3; ++row)
        for (size_t band = 0; band < 64; ++band)
            f.processor.displaySpectra[row][band] = static_cast<float>(row * 100 + band);
    for (size_t k = 0; k < 256; ++k)
        f.processor.scopeRing[k] = static_cast<float>(k);
    f.processor.scopeWriteIndex = 44;

    f.ticks(1);
    // With spectrumReady still false, both snapshots keep their initial zeros.
    EXPECT_EQ(f.access.spectrumSnapshot()[2][5], 0.0f);
    EXPECT_EQ(f.access.scopeSnapshot()[0], 0.0f);

    f.processor.spectrumReady = true;
    f.ticks(1);
    for (int row = 0; row < 3; ++row)
        for (int band = 0; band < 64; ++band)
            ASSERT_EQ(f.access.spectrumSnapshot()[row][band], static_cast<float>(row * 100 + band));
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ(f.access.scopeSnapshot()[j], static_cast<float>((44 + j) % 256)) << j;
}

// A NaN that reaches a parameter's value reads as the default, so the eased displays
// recover instead of staying NaN.
TEST(EditorTimer, ANonFiniteParameterValueCountsAsItsDefault)
{
    // The NaN is stored straight into the raw atomic, which skips the parameter's own range
    // handling.
    EditorFixture f;
    *f.processor.parameters.getRawParameterValue(id::dryWet) = std::nanf("");
    f.ticks(3);
    EXPECT_TRUE(std::isfinite(f.access.dryWetDisplay()));
}
} // namespace
