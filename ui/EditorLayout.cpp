#include "QuillomaticEditor.h"

#include "EditorGeometry.h"

#include <cmath>

juce::AffineTransform QuillomaticEditor::designTransform() const
{
    return juce::AffineTransform::scale(uiScale).translated(designOffset);
}

// Every child is placed in design units and scaled as a whole, except the corner resizer,
// which stays a 16-pixel corner of the window at every size. A host may give the window
// another shape than the design's: the design then fits its shorter side and is centred.
void QuillomaticEditor::resized()
{
    constexpr int resizerSize = 16; // pixels

    // A window of no area has no scale; the next real size lays everything out again.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto fit = quillomatic::fitDesign(getWidth(), getHeight());
    uiScale = fit.scale;
    designOffset = fit.offset;

    const auto transform = designTransform();
    for (auto* child : getChildren())
        if (child != resizer.get())
            child->setTransform(transform);

    resizer->setBounds(getWidth() - resizerSize, getHeight() - resizerSize, resizerSize, resizerSize);

    // The card's backdrop covers the margins too, and the card stays centred on the design.
    auto spare = [this](float pixels) { return static_cast<int>(std::ceil(pixels / uiScale)); };
    const auto designSize = juce::Point<float>(designWidth, designHeight) * uiScale;
    const auto window = juce::Point<float>(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    const auto farMargin = window - designSize - designOffset; // pixels, the larger side
    aboutOverlay.setBounds(
        juce::Rectangle<int>(designWidth, designHeight).expanded(spare(farMargin.x), spare(farMargin.y)));

    if (logoImage.isValid())
    {
        const float logoHeight = 120.0f;
        const auto width = static_cast<int>(
            juce::jmin(200.0f, logoHeight / static_cast<float>(juce::jmax(logoImage.getHeight(), 1)) *
                                   static_cast<float>(logoImage.getWidth())));
        logoBounds = {8, 4, width, static_cast<int>(logoHeight)};
        logoClickArea.setBounds(logoBounds);
        logoClickArea.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }

    juce::Slider* const gainSliders[] = {&inputGainSlider, &scGainSlider, &outputGainSlider};
    const int rowY[] = {155, 173, 191};
    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<int> row(518, rowY[i], 94, 14);
        meterRowBounds[i] = row;
        clipLedBounds[i] = quillomatic::headroomArea(row);
        const auto& led = clipLedBounds[i];

        if (i == 1)
        {
            sidechainSwitchBounds = {row.getX() - 26, row.getY() + row.getHeight() / 2 - 4, 8, 8};
            const int left = sidechainSwitchBounds.getX() - 2;
            sidechainRowBounds = {left, row.getY(), juce::jmax(0, led.getRight() - left), row.getHeight()};
            sidechainLabelBounds = {juce::jmin(left, row.getX()), row.getY(),
                                    juce::jmax(0, row.getX() - left), row.getHeight()};
        }

        gainSliders[i]->setBounds(row.getX(), row.getY(), juce::jmax(0, led.getX() - row.getX()),
                                  row.getHeight());
    }
    scGainSlider.setVisible(sidechainOn);

    dryWetSlider.setBounds(422, 150, 60, 60);
    spectrumBounds = {36, 155, 376, 50};

    hauntSlider.setBounds(32, 310, 108, 166);
    whisperSlider.setBounds(148, 310, 108, 166);
    seanceSlider.setBounds(264, 310, 108, 166);

    // The rate knobs sit in the middle of the Freeze knob's dial, above its 20-unit text box.
    const auto knob = seanceSlider.getBounds();
    const int dial = juce::jmax(knob.getHeight() - 20, 0);
    const int diameter = juce::jmin(dial, knob.getWidth());
    const int small = diameter / 2;
    releaseSlider.setBounds(knob.getX() + knob.getWidth() / 2 - small / 2, knob.getY() + dial / 2 - small / 2,
                            small, small);
    wobbleFreeMsSlider.setBounds(releaseSlider.getBounds());
    const auto rate = releaseSlider.getBounds();
    wobbleShapeButton.setBounds(knob.getX() + knob.getWidth() / 2 - 11, rate.getY() + rate.getHeight() + 2,
                                22, 12);
    wobbleSyncFreeButton.setBounds(knob.getX() + knob.getWidth() / 2 - 7,
                                   rate.getY() + rate.getHeight() / 2 + 6, 14, 15);

    driftSlider.setBounds(380, 310, 108, 166);
    warpSlider.setBounds(496, 310, 112, 166);

    int iconIndex = 0;
    auto placeLabelAndIcon = [this, &iconIndex, labelY = 256](juce::Label& label, const juce::Slider& forKnob)
    {
        const auto k = forKnob.getBounds();
        label.setBounds(k.getX(), labelY, k.getWidth(), 14);
        const auto d = static_cast<int>(static_cast<float>(k.getWidth()) * 0.62f);
        iconBounds[iconIndex++] = {k.getX() + k.getWidth() / 2 - d / 2, labelY + 15, d, d};
    };
    placeLabelAndIcon(hauntLabel, hauntSlider);
    placeLabelAndIcon(whisperLabel, whisperSlider);
    placeLabelAndIcon(freezeLabel, seanceSlider);
    placeLabelAndIcon(blurLabel, driftSlider);
    placeLabelAndIcon(driveLabel, warpSlider);

    // Rescaling is costly: only when the size on screen changes. The Whisper knob shows
    // the icon loaded third, the Freeze knob the one loaded second.
    const int iconSource[] = {0, 2, 1, 3, 4};
    for (int i = 0; i < 5; ++i)
    {
        const auto size = static_cast<int>(static_cast<float>(iconBounds[i].getWidth()) * uiScale);
        const auto& source = knobIcons[iconSource[i]];
        auto& scaled = scaledKnobIcons[i];
        if (size > 0 && source.isValid() &&
            (!scaled.isValid() || scaled.getWidth() != size || scaled.getHeight() != size))
            scaled = source.rescaled(size, size, juce::Graphics::highResamplingQuality);
    }

    hintLabel.setBounds(20, 516, 600, 20);
    hintLabel.setInterceptsMouseClicks(false, false);
}
