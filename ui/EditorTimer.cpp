#include "QuillomaticEditor.h"

#include "EditorGeometry.h"
#include "EngineMath.h"

#include <algorithm>
#include <cmath>

// The editor's one link from the engine to the screen, every 33 ms on the message thread.
void QuillomaticEditor::timerCallback()
{
    namespace id = quillomatic::ParamIDs;
    auto& feed = processorRef;
    constexpr auto relaxed = std::memory_order_relaxed;

    for (auto& flash : knobFlash)
        if (flash > 0.0f)
            flash = std::max(flash - 0.06f, 0.0f);

    // A sidechain that comes or goes switches the source; a click on the switch stands
    // until the presence changes again.
    const bool sidechainPresent = feed.sidechainActive.load(relaxed);
    if (sidechainPresent != lastSidechainActive)
    {
        lastSidechainActive = sidechainPresent;
        writeSource(sidechainPresent);
    }
    // The switch shows the parameter itself, whoever set it: the step above, host
    // automation, a restored state or an undo.
    sidechainOn = quillomatic::readSwitch(parameterValue(id::source));
    scGainSlider.setVisible(sidechainOn);

    const float newPeaks[6] = {feed.inputPeakL.load(relaxed),     feed.inputPeakR.load(relaxed),
                               feed.sidechainPeakL.load(relaxed), feed.sidechainPeakR.load(relaxed),
                               feed.outputPeakL.load(relaxed),    feed.outputPeakR.load(relaxed)};
    for (int j = 0; j < 6; ++j)
        meterLevels[j] = newPeaks[j] > meterLevels[j] ? newPeaks[j] : meterLevels[j] * 0.85f;
    for (int j = 0; j < 6; ++j)
        meterPeaks[j] = meterLevels[j] > meterPeaks[j] ? meterLevels[j] : meterPeaks[j] * 0.9f;

    std::atomic<bool>* const latches[3] = {&feed.inputClipped, &feed.sidechainClipped, &feed.outputClipped};
    for (int k = 0; k < 3; ++k)
        if (latches[k]->exchange(false, relaxed))
        {
            clipLatched[k] = true;
            clipLevels[k] = 1.0f;
        }
    for (int k = 0; k < 3; ++k)
        if (clipLatched[k] && clipLevels[k] > 0.25f)
            clipLevels[k] = std::max(clipLevels[k] - 0.015f, 0.25f);

    dryWetDisplay += (parameterValue(id::dryWet) - dryWetDisplay) * 0.08f;

    const char* const knobParameters[5] = {id::haunt, id::whisper, id::seance, id::drift, id::warp};
    for (int i = 0; i < 5; ++i)
    {
        const float target = parameterValue(knobParameters[i]) > 0.0f ? 1.0f : 0.3f;
        iconLevels[i] += (target - iconLevels[i]) * 0.15f;
    }

    // The controls inside the Freeze knob: one rate knob at a time, by mode; a button that
    // draws nothing lets clicks through to the knob beneath.
    const float seance = parameterValue(id::seance);
    const bool freezeOn = seance > 0.0f;
    const bool freeMode = quillomatic::readSwitch(parameterValue(id::wobbleMode));
    releaseSlider.setEnabled(freezeOn && !freeMode);
    releaseSlider.setVisible(!freeMode);
    wobbleFreeMsSlider.setEnabled(freezeOn && freeMode);
    wobbleFreeMsSlider.setVisible(freeMode);
    wobbleShapeButton.setEnabled(freezeOn);
    wobbleShapeButton.setInterceptsMouseClicks(freezeOn && wobbleShapeButton.isDrawn(), false);
    wobbleSyncFreeButton.setEnabled(freezeOn);
    wobbleSyncFreeButton.setInterceptsMouseClicks(freezeOn && wobbleSyncFreeButton.isDrawn(), false);
    releaseSlider.setAlpha(iconLevels[2]);
    wobbleFreeMsSlider.setAlpha(iconLevels[2]);
    const float buttonAlpha = std::max(0.0f, (iconLevels[2] - 0.3f) / 0.7f);
    wobbleShapeButton.setAlpha(buttonAlpha);
    wobbleSyncFreeButton.setAlpha(buttonAlpha);

    scrubHistory[scrubHistoryIndex] = freezeOn ? feed.wobbleScrubOffset.load(relaxed) : 0.0f;
    scrubHistoryIndex = (scrubHistoryIndex + 1) % 30;

    if (!sidechainOn)
        sidechainPulsePhase = std::fmod(sidechainPulsePhase + 0.14f, quillomatic::twoPi);

    if (feed.spectrumReady.load(relaxed))
    {
        for (int row = 0; row < 3; ++row)
            for (int band = 0; band < 64; ++band)
                spectrumSnapshot[row][band] =
                    feed.displaySpectra[static_cast<size_t>(row)][static_cast<size_t>(band)].load(relaxed);
        // Oldest sample first: the one at the write index.
        const auto w = static_cast<size_t>(feed.scopeWriteIndex.load(relaxed));
        for (size_t j = 0; j < 256; ++j)
            scopeSnapshot[j] = feed.scopeRing[(w + j) % 256].load(relaxed);
    }

    repaint();
}
