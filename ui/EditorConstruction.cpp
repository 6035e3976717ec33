/*
 * Builds the editor's whole component tree. It loads the logo and the tinted knob icons, then
 * styles and adds every knob, label, button and gain slider. It binds each slider to its
 * parameter, starts the timer and sets up the hidden About overlay and the fixed-aspect resizer.
 * The order of steps matters: attachments come before the flash callbacks, and sidechainOn and the
 * resizer must exist before setSize runs the first layout. The destructor undoes the timer and
 * every look-and-feel link. Two small wrappers read parameters and write the input source switch.
 */
#include "QuillomaticEditor.h"

#include "BinaryData.h"
#include "EditorGeometry.h"
#include "EngineMath.h"
#include "Fonts.h"
#include "Palette.h"

namespace
{
// An image that fails to decode comes back invalid; the card and the layout each check isValid and
// go without the logo.
juce::Image loadLogo()
{
    return juce::ImageCache::getFromMemory(BinaryData::BrindlewickLogo_1024_png,
                                           BinaryData::BrindlewickLogo_1024_pngSize);
}
} // namespace

QuillomaticEditor::QuillomaticEditor(QuillomaticProcessor& p)
    : juce::AudioProcessorEditor(p)
    , processorRef(p)
    , aboutOverlay(loadLogo())
    , wobbleShapeButton(p)
    , wobbleSyncFreeButton(p)
{
    namespace id = quillomatic::ParamIDs;

    // The image cache hands back the logo that the About card decoded: one copy of the pixels.
    logoImage = loadLogo();

    // Only the alpha of an icon is kept; every pixel takes the tint's colour.
    auto loadTintedIcon = [tint = juce::Colour(quillomatic::palette::iconTint)](const void* data, int size)
    {
        // A decode failure leaves an invalid image in the slot, and resized skips invalid sources
        // when it rescales.
        const auto src = juce::ImageCache::getFromMemory(data, size);
        if (!src.isValid())
            return juce::Image();

        // A cleared, fully transparent ARGB image of the source's size, filled pixel by pixel once
        // at construction.
        juce::Image dst(juce::Image::ARGB, src.getWidth(), src.getHeight(), true);
        for (int y = 0; y < src.getHeight(); ++y)
            for (int x = 0; x < src.getWidth(); ++x)
                dst.setPixelAt(x, y, tint.withAlpha(src.getPixelAt(x, y).getAlpha()));
        return dst;
    };
    // Slots follow load order, not knob order; resized maps slots onto knobs through its own
    // table.
    knobIcons[0] = loadTintedIcon(BinaryData::Icon_Ghost_png, BinaryData::Icon_Ghost_pngSize);
    knobIcons[1] = loadTintedIcon(BinaryData::Icon_Voice_png, BinaryData::Icon_Voice_pngSize);
    knobIcons[2] = loadTintedIcon(BinaryData::Icon_Shuffle_png, BinaryData::Icon_Shuffle_pngSize);
    knobIcons[3] = loadTintedIcon(BinaryData::Icon_Blur_png, BinaryData::Icon_Blur_pngSize);
    knobIcons[4] = loadTintedIcon(BinaryData::Icon_Overdrive_png, BinaryData::Icon_Overdrive_pngSize);

    auto showAboutOverlay = [this]
    {
        aboutOverlay.setVisible(true);
        // toFront(false) raises the card above the other children without taking keyboard focus;
        // the always-on-top resizer stays above it.
        aboutOverlay.toFront(false);
    };
    logoClickArea.onClick = showAboutOverlay;
    logoClickArea.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible(logoClickArea);

    setLookAndFeel(&ghostLookAndFeel);

    auto styleKnob = [](juce::Slider& slider)
    {
        slider.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        // The 20-unit text box below the dial is the same 20 units that resized and the trail
        // geometry subtract to find the dial.
        slider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, 60, 20);
        slider.setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(quillomatic::palette::accent));
        slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000));
        slider.setColour(juce::Slider::thumbColourId, juce::Colour(0xFFFFFFFF));
    };

    for (auto* knob : {&seanceSlider, &hauntSlider, &driftSlider, &warpSlider, &whisperSlider})
    {
        styleKnob(*knob);
        addAndMakeVisible(*knob);
    }

    styleKnob(releaseSlider);
    // The release knob has its own look-and-feel and no text box, because resized places it inside
    // the Freeze knob's dial.
    releaseSlider.setLookAndFeel(&releaseLookAndFeel);
    releaseSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible(releaseSlider);
    releaseSlider.setMouseDragSensitivity(280); // pixels for the whole range

    styleKnob(wobbleFreeMsSlider);
    freeRateLookAndFeel.showDivisionTicks = false;
    freeRateLookAndFeel.valueText = quillomatic::freeRateValueText;
    wobbleFreeMsSlider.setLookAndFeel(&freeRateLookAndFeel);
    wobbleFreeMsSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    // Added without being shown; resized gives it the same bounds as releaseSlider.
    wobbleFreeMsSlider.setVisible(false);
    addChildComponent(wobbleFreeMsSlider);

    styleKnob(dryWetSlider);
    dryWetLookAndFeel.showDivisionTicks = false;
    dryWetLookAndFeel.valueText = quillomatic::dryWetValueText;
    dryWetSlider.setLookAndFeel(&dryWetLookAndFeel);
    dryWetSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible(dryWetSlider);

    auto styleKnobLabel = [](juce::Label& label)
    {
        label.setJustificationType(juce::Justification::centred);
        label.setFont(quillomatic::legacyFont(14.0f, juce::Font::bold));
        label.setColour(juce::Label::textColourId, juce::Colours::white);
    };
    juce::Label* const knobLabels[] = {&hauntLabel, &whisperLabel, &freezeLabel, &blurLabel, &driveLabel};
    for (auto* label : knobLabels)
        styleKnobLabel(*label);
    for (auto* label : knobLabels)
        addAndMakeVisible(*label);

    hintLabel.setJustificationType(juce::Justification::centredLeft);
    hintLabel.setFont(quillomatic::legacyFont(11.0f));
    hintLabel.setColour(juce::Label::textColourId, juce::Colours::white.withAlpha(0.5f));
    // The two wobble buttons receive a pointer to this label through hintLabelRef, so they write
    // into the same label as the knobs.
    addAndMakeVisible(hintLabel);

    wobbleShapeButton.hintLabelRef = &hintLabel;
    addAndMakeVisible(wobbleShapeButton);
    wobbleSyncFreeButton.hintLabelRef = &hintLabel;
    addAndMakeVisible(wobbleSyncFreeButton);

    // With the events of their children too: the pointer on a big knob's value box is still
    // on the knob, and its hint stays.
    for (auto* knob : {&seanceSlider, &releaseSlider, &wobbleFreeMsSlider, &hauntSlider, &driftSlider,
                       &warpSlider, &whisperSlider, &dryWetSlider})
        knob->addMouseListener(this, true);

    // The gain sliders draw nothing: the meter rows painted beneath them show through.
    auto styleGainSlider = [this](juce::Slider& slider)
    {
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        for (auto colourId :
             {juce::Slider::trackColourId, juce::Slider::backgroundColourId, juce::Slider::thumbColourId})
            slider.setColour(colourId, juce::Colour(0x00000000));
        slider.setRange(-24.0, 12.0, 0.1); // dB
        slider.setMouseCursor(juce::MouseCursor::LeftRightResizeCursor);
        // Listening to the slider's children too keeps hints working over every part of the
        // slider.
        slider.addMouseListener(this, true);
        addAndMakeVisible(slider);
    };
    for (auto* slider : {&inputGainSlider, &scGainSlider, &outputGainSlider})
        styleGainSlider(*slider);

    auto& tree = processorRef.parameters;
    // Each attachment loads the parameter's current value into its slider as soon as it is made,
    // and keeps the two in step in both directions afterwards.
    auto attach = [&tree](const char* parameterID, juce::Slider& slider)
    { return std::make_unique<SliderAttachment>(tree, parameterID, slider); };
    inputGainAttachment = attach(id::inputGain, inputGainSlider);
    scGainAttachment = attach(id::scGain, scGainSlider);
    outputGainAttachment = attach(id::outputGain, outputGainSlider);
    seanceAttachment = attach(id::seance, seanceSlider);
    releaseAttachment = attach(id::release, releaseSlider);
    wobbleFreeMsAttachment = attach(id::wobbleFreeMs, wobbleFreeMsSlider);
    hauntAttachment = attach(id::haunt, hauntSlider);
    driftAttachment = attach(id::drift, driftSlider);
    warpAttachment = attach(id::warp, warpSlider);
    whisperAttachment = attach(id::whisper, whisperSlider);
    dryWetAttachment = attach(id::dryWet, dryWetSlider);

    // Read once here, before the first layout, because resized uses it to show or hide
    // scGainSlider.
    sidechainOn = quillomatic::readSwitch(parameterValue(id::source));

    // After the attachments, so that the values they load when the editor opens flash no knob.
    auto triggerKnobFlash = [this](int knobIndex)
    { return [this, knobIndex] { knobFlash[knobIndex] = 1.0f; }; };
    hauntSlider.onValueChange = triggerKnobFlash(0);
    whisperSlider.onValueChange = triggerKnobFlash(1);
    seanceSlider.onValueChange = triggerKnobFlash(2);
    driftSlider.onValueChange = triggerKnobFlash(3);
    warpSlider.onValueChange = triggerKnobFlash(4);

    // The destructor stops this timer before anything else.
    startTimer(timerPeriodMs);

    aboutOverlay.setVisible(false);
    // Added after the knobs, so it lies above them in z-order; it stays hidden until the logo area
    // is clicked.
    addChildComponent(aboutOverlay);

    // A 640:540 aspect ratio with a minimum of 320 x 270.
    constrainer.setFixedAspectRatio(static_cast<double>(designWidth) / designHeight);
    constrainer.setMinimumSize(designWidth / 2, designHeight / 2);
    setConstrainer(&constrainer);

    // resized dereferences resizer, so it must exist before setSize triggers the first layout.
    resizer = std::make_unique<juce::ResizableCornerComponent>(this, &constrainer);
    resizer->setAlwaysOnTop(true);
    addAndMakeVisible(*resizer);

    // The second argument turns off the built-in corner resizer; the editor uses its own corner
    // component instead.
    setResizable(true, false);
    // Comes last because it calls resized, which needs every child, the resizer and sidechainOn
    // already in place.
    setSize(designWidth, designHeight);
}

QuillomaticEditor::~QuillomaticEditor()
{
    // No tick may run on a half-destroyed editor, and no component may still refer to a
    // look-and-feel member when it is destroyed.
    stopTimer();
    // The editor and the three sliders with their own look-and-feel are reset while those
    // look-and-feel members still exist.
    setLookAndFeel(nullptr);
    releaseSlider.setLookAndFeel(nullptr);
    wobbleFreeMsSlider.setLookAndFeel(nullptr);
    dryWetSlider.setLookAndFeel(nullptr);
}

float QuillomaticEditor::parameterValue(const char* parameterID) const
{
    return quillomatic::parameterValue(processorRef.parameters, parameterID);
}

void QuillomaticEditor::writeSource(bool sidechain)
{
    const auto choice = sidechain ? quillomatic::Source::sidechain : quillomatic::Source::input;
    // The bool becomes the Source index; writeChoice snaps it to a legal value and notifies the
    // host.
    quillomatic::writeChoice(processorRef.parameters, quillomatic::ParamIDs::source,
                             static_cast<int>(choice));
}
