/*
 * Gives tests a way into the editor's private state, and a ready-made processor with its editor.
 * QuillomaticEditorTestAccess holds a reference to one editor. It forwards the timer calls to it
 * and offers one accessor per listed member, each returning a reference to the live field, so a
 * test can both read and write it. EditorFixture builds the processor, then the editor over it,
 * then the access over the editor, and stops the editor's timer. From then on the editor's state
 * moves only when a test calls tick or ticks.
 */
#pragma once

#include "QuillomaticEditor.h"
#include "support/EngineHarness.h"

#include <memory>

// The tests' window onto the editor's private members.
struct QuillomaticEditorTestAccess
{
    // A reference, so this object must not be used after the editor it was built on is destroyed.
    QuillomaticEditor& e;

    // Runs one timer callback synchronously, the same step the running timer would take each
    // period.
    void tick() { e.timerCallback(); }
    void stopTimer() { e.stopTimer(); }
    bool timerRunning() const { return e.isTimerRunning(); }

// Each expansion defines a method named after the member that returns it as auto&, so tests change
// the editor's own field in place; the macro is undefined after the list so it does not reach
// files that include this header.
#define QUILLOMATIC_EDITOR_MEMBER(name)                                                                      \
    auto& name()                                                                                             \
    {                                                                                                        \
        return e.name;                                                                                       \
    }
    QUILLOMATIC_EDITOR_MEMBER(logoImage)
    QUILLOMATIC_EDITOR_MEMBER(logoBounds)
    QUILLOMATIC_EDITOR_MEMBER(logoClickArea)
    QUILLOMATIC_EDITOR_MEMBER(knobIcons)
    QUILLOMATIC_EDITOR_MEMBER(scaledKnobIcons)
    QUILLOMATIC_EDITOR_MEMBER(ghostLookAndFeel)
    QUILLOMATIC_EDITOR_MEMBER(releaseLookAndFeel)
    QUILLOMATIC_EDITOR_MEMBER(freeRateLookAndFeel)
    QUILLOMATIC_EDITOR_MEMBER(dryWetLookAndFeel)
    QUILLOMATIC_EDITOR_MEMBER(aboutOverlay)
    QUILLOMATIC_EDITOR_MEMBER(seanceSlider)
    QUILLOMATIC_EDITOR_MEMBER(releaseSlider)
    QUILLOMATIC_EDITOR_MEMBER(wobbleFreeMsSlider)
    QUILLOMATIC_EDITOR_MEMBER(hauntSlider)
    QUILLOMATIC_EDITOR_MEMBER(driftSlider)
    QUILLOMATIC_EDITOR_MEMBER(warpSlider)
    QUILLOMATIC_EDITOR_MEMBER(whisperSlider)
    QUILLOMATIC_EDITOR_MEMBER(dryWetSlider)
    QUILLOMATIC_EDITOR_MEMBER(hauntLabel)
    QUILLOMATIC_EDITOR_MEMBER(whisperLabel)
    QUILLOMATIC_EDITOR_MEMBER(freezeLabel)
    QUILLOMATIC_EDITOR_MEMBER(blurLabel)
    QUILLOMATIC_EDITOR_MEMBER(driveLabel)
    QUILLOMATIC_EDITOR_MEMBER(sidechainOn)
    QUILLOMATIC_EDITOR_MEMBER(lastSidechainActive)
    QUILLOMATIC_EDITOR_MEMBER(sidechainPulsePhase)
    QUILLOMATIC_EDITOR_MEMBER(sidechainSwitchBounds)
    QUILLOMATIC_EDITOR_MEMBER(sidechainLabelBounds)
    QUILLOMATIC_EDITOR_MEMBER(sidechainRowBounds)
    QUILLOMATIC_EDITOR_MEMBER(inputGainSlider)
    QUILLOMATIC_EDITOR_MEMBER(scGainSlider)
    QUILLOMATIC_EDITOR_MEMBER(outputGainSlider)
    QUILLOMATIC_EDITOR_MEMBER(meterLevels)
    QUILLOMATIC_EDITOR_MEMBER(meterPeaks)
    QUILLOMATIC_EDITOR_MEMBER(clipLatched)
    QUILLOMATIC_EDITOR_MEMBER(clipLevels)
    QUILLOMATIC_EDITOR_MEMBER(spectrumSnapshot)
    QUILLOMATIC_EDITOR_MEMBER(scopeSnapshot)
    QUILLOMATIC_EDITOR_MEMBER(scrubHistory)
    QUILLOMATIC_EDITOR_MEMBER(scrubHistoryIndex)
    QUILLOMATIC_EDITOR_MEMBER(meterRowBounds)
    QUILLOMATIC_EDITOR_MEMBER(clipLedBounds)
    QUILLOMATIC_EDITOR_MEMBER(spectrumBounds)
    QUILLOMATIC_EDITOR_MEMBER(iconBounds)
    QUILLOMATIC_EDITOR_MEMBER(knobFlash)
    QUILLOMATIC_EDITOR_MEMBER(iconLevels)
    QUILLOMATIC_EDITOR_MEMBER(dryWetDisplay)
    QUILLOMATIC_EDITOR_MEMBER(hintLabel)
    QUILLOMATIC_EDITOR_MEMBER(constrainer)
    QUILLOMATIC_EDITOR_MEMBER(resizer)
    QUILLOMATIC_EDITOR_MEMBER(uiScale)
    QUILLOMATIC_EDITOR_MEMBER(designOffset)
    QUILLOMATIC_EDITOR_MEMBER(wobbleShapeButton)
    QUILLOMATIC_EDITOR_MEMBER(wobbleSyncFreeButton)
#undef QUILLOMATIC_EDITOR_MEMBER
};

namespace uitest
{
// A processor with its editor, as a host holds them; the editor's timer is stopped, so
// that each test ticks it by hand.
struct EditorFixture
{
    // The processor is already constructed here, because it is declared before editor.
    EditorFixture()
        : editor(std::make_unique<QuillomaticEditor>(processor))
        , access{*editor}
    {
        // The editor starts its timer when it is built, so it is stopped here; a test then knows
        // exactly how many ticks have run.
        access.stopTimer();
    }

    // The raw value of a parameter, as the editor reads it.
    float raw(const char* id) const { return processor.parameters.getRawParameterValue(id)->load(); }
    // Changes go through the harness rather than the atomic that raw reads.
    void set(const char* id, float value) { harness::setParameter(processor, id, value); }

    // A count of zero or less runs no tick.
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            access.tick();
    }

    // Declaration order sets construction order: processor before the editor that is built from
    // it, and access after the editor it dereferences; destruction runs in reverse, so the editor
    // goes before its processor.
    QuillomaticProcessor processor;
    std::unique_ptr<QuillomaticEditor> editor;
    QuillomaticEditorTestAccess access;
};
} // namespace uitest
