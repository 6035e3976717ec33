#pragma once

#include "AboutOverlay.h"
#include "EditorGeometry.h"
#include "LookAndFeels.h"
#include "QuillomaticProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The plug-in's window. Everything is laid out in a 640 x 540 design space (design
// units), scaled as a whole to fit the window and centred in it. Its methods live in files named
// for what they do: construction, layout, timer, mouse handling, painting, meters and
// spectrum, the Autoscrub trail and the small controls.
class QuillomaticEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit QuillomaticEditor(QuillomaticProcessor& p);
    ~QuillomaticEditor() override;

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;

    // A transparent area over the logo that calls onClick when clicked.
    struct LogoClickArea : public juce::Component
    {
        LogoClickArea();
        ~LogoClickArea() override;

        void mouseUp(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        std::function<void()> onClick;
    };

    // What the two Autoscrub buttons share: the parameters they write and the hint line
    // they write into while the pointer is over them, emptied when it leaves.
    struct WobbleButton : public juce::Component
    {
        explicit WobbleButton(QuillomaticProcessor& p);

        void mouseExit(const juce::MouseEvent& e) override;

        // A button that draws nothing takes no clicks either.
        virtual bool isDrawn() const = 0;

        QuillomaticProcessor& processorRef;
        juce::Label* hintLabelRef = nullptr;
    };

    // The Autoscrub shape glyph under the rate knob: a click steps "wobbleShape".
    struct WobbleShapeButton : public WobbleButton
    {
        using WobbleButton::WobbleButton;

        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        // While the Autoscrub runs.
        bool isDrawn() const override;
    };

    // The padlock inside the rate knob: closed for Sync, open for Free; a click toggles "wobbleMode".
    struct WobbleSyncFreeButton : public WobbleButton
    {
        using WobbleButton::WobbleButton;

        void mouseEnter(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;
        void paint(juce::Graphics& g) override;

        // In Free mode, and while the Autoscrub runs.
        bool isDrawn() const override;
    };

    static constexpr int designWidth = quillomatic::designWidth;   // design units
    static constexpr int designHeight = quillomatic::designHeight; // design units
    static constexpr int timerPeriodMs = 33;

private:
    friend struct QuillomaticEditorTestAccess;

    void timerCallback() override;

    // What paint draws in design units: all but the resize grip.
    void paintDesign(juce::Graphics& g);

    // The hint of the first hint table for a control or any part of it (a knob's value box),
    // empty for any other component.
    juce::String tooltipFor(const juce::Component* component) const;

    // Design units to window pixels: the transform of every child but the corner resizer.
    juce::AffineTransform designTransform() const;

    // Where an event on the editor's own surface lies in design units.
    juce::Point<int> designPosition(const juce::MouseEvent& e) const;
    bool overSidechainSwitch(juce::Point<int> designPoint) const;

    // The raw value of a parameter, a NaN or infinite one counted as its default.
    float parameterValue(const char* parameterID) const;

    // Writes "source" as the host would see a user's choice: no change gesture.
    void writeSource(bool sidechain);

    QuillomaticProcessor& processorRef;

    juce::Image logoImage;
    juce::Rectangle<int> logoBounds; // design units
    LogoClickArea logoClickArea;
    juce::Image knobIcons[5];       // tinted, in load order
    juce::Image scaledKnobIcons[5]; // rescaled to screen pixels, in knob order

    GhostLookAndFeel ghostLookAndFeel;
    GhostReleaseLookAndFeel releaseLookAndFeel;
    GhostReleaseLookAndFeel freeRateLookAndFeel;
    GhostReleaseLookAndFeel dryWetLookAndFeel;

    AboutOverlay aboutOverlay;

    juce::Slider seanceSlider;
    juce::Slider releaseSlider;
    juce::Slider wobbleFreeMsSlider;
    juce::Slider hauntSlider;
    juce::Slider driftSlider;
    juce::Slider warpSlider;
    juce::Slider whisperSlider;
    juce::Slider dryWetSlider;

    juce::Label hauntLabel{{}, "Haunt"};
    juce::Label whisperLabel{{}, "Whisper"};
    juce::Label freezeLabel{{}, "Freeze"};
    juce::Label blurLabel{{}, "Blur"};
    juce::Label driveLabel{{}, "Drive"};

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<SliderAttachment> seanceAttachment, releaseAttachment, wobbleFreeMsAttachment,
        hauntAttachment, driftAttachment, warpAttachment, whisperAttachment, dryWetAttachment;

    bool sidechainOn = false;
    bool lastSidechainActive = false;
    float sidechainPulsePhase = 0.0f;                                                     // radians
    juce::Rectangle<int> sidechainSwitchBounds, sidechainLabelBounds, sidechainRowBounds; // design units

    juce::Slider inputGainSlider;
    juce::Slider scGainSlider;
    juce::Slider outputGainSlider;
    std::unique_ptr<SliderAttachment> inputGainAttachment, scGainAttachment, outputGainAttachment;

    float meterLevels[6] = {};          // linear: IN L, IN R, SC L, SC R, OUT L, OUT R
    float meterPeaks[6] = {};           // linear, same order
    bool clipLatched[3] = {};           // IN, SC, OUT
    float clipLevels[3] = {};           // IN, SC, OUT
    float spectrumSnapshot[3][64] = {}; // live, ghost, processed
    float scopeSnapshot[256] = {};      // oldest sample first
    float scrubHistory[30] = {};
    int scrubHistoryIndex = 0;

    juce::Rectangle<int> meterRowBounds[3]; // design units, IN, SC, OUT
    juce::Rectangle<int> clipLedBounds[3];  // design units
    juce::Rectangle<int> spectrumBounds;    // design units
    juce::Rectangle<int> iconBounds[5];     // design units, knob order
    float knobFlash[5] = {};
    float iconLevels[5] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f};
    float dryWetDisplay = 0.0f;

    juce::Label hintLabel;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    float uiScale = 1.0f;            // window pixels per design unit
    juce::Point<float> designOffset; // pixels: where the design's origin lies in the window

    WobbleShapeButton wobbleShapeButton;
    WobbleSyncFreeButton wobbleSyncFreeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillomaticEditor)
};
