#include "QuillomaticEditor.h"

#include "EditorGeometry.h"
#include "EngineMath.h"
#include "HintTexts.h"

// The editor listens to its eleven sliders, with their children, as well as to its own
// surface: the event's component tells which, and its position is relative to that component.
// Moving onto a slider's value box leaves the slider and enters the box: the exit empties the
// hint line and the enter, which names the slider the box belongs to, fills it again.

juce::String QuillomaticEditor::tooltipFor(const juce::Component* component) const
{
    namespace hints = quillomatic::hints;
    const std::pair<const juce::Component*, const char*> table[] = {
        {&hauntSlider, hints::haunt},
        {&whisperSlider, hints::whisper},
        {&seanceSlider, hints::freeze},
        {&releaseSlider, hints::syncRate},
        {&wobbleFreeMsSlider, hints::freeRate},
        {&driftSlider, hints::drift},
        {&warpSlider, hints::warp},
        {&inputGainSlider, hints::inputGain},
        {&scGainSlider, hints::scGain},
        {&outputGainSlider, hints::outputGain},
        {&dryWetSlider, hints::dryWet},
    };
    for (const auto& [control, hint] : table)
        if (control == component || control->isParentOf(component))
            return juce::String::fromUTF8(hint);
    return {};
}

juce::Point<int> QuillomaticEditor::designPosition(const juce::MouseEvent& e) const
{
    return quillomatic::toDesignUnits(e.position, uiScale, designOffset);
}

bool QuillomaticEditor::overSidechainSwitch(juce::Point<int> designPoint) const
{
    return sidechainSwitchBounds.contains(designPoint) || sidechainLabelBounds.contains(designPoint);
}

void QuillomaticEditor::mouseEnter(const juce::MouseEvent& e)
{
    auto text = tooltipFor(e.eventComponent);
    if (text.isEmpty() && e.eventComponent == this && overSidechainSwitch(designPosition(e)))
        text = juce::String::fromUTF8(sidechainOn ? quillomatic::hints::sidechainOnEnter
                                                  : quillomatic::hints::sidechainOff);
    if (text.isNotEmpty())
        hintLabel.setText(text, juce::dontSendNotification);
}

void QuillomaticEditor::mouseExit(const juce::MouseEvent&)
{
    hintLabel.setText({}, juce::dontSendNotification);
}

void QuillomaticEditor::mouseMove(const juce::MouseEvent& e)
{
    if (e.eventComponent != this)
        return;

    namespace hints = quillomatic::hints;
    const auto p = designPosition(e);
    if (overSidechainSwitch(p))
    {
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
        hintLabel.setText(juce::String::fromUTF8(sidechainOn ? hints::sidechainOnMove : hints::sidechainOff),
                          juce::dontSendNotification);
    }
    else if (sidechainRowBounds.contains(p))
    {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        hintLabel.setText(
            juce::String::fromUTF8(sidechainOn ? hints::sidechainRowOn : hints::sidechainRowOff),
            juce::dontSendNotification);
    }
    else
    {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        hintLabel.setText({}, juce::dontSendNotification);
    }
}

// Any button, any component: a listened slider's local position never reaches these
// rectangles, which start at x = 490 design units.
void QuillomaticEditor::mouseDown(const juce::MouseEvent& e)
{
    const auto p = designPosition(e);
    if (overSidechainSwitch(p))
    {
        // From the parameter as it is now: the host may have changed it since the last tick.
        sidechainOn = !quillomatic::readSwitch(parameterValue(quillomatic::ParamIDs::source));
        writeSource(sidechainOn);
        scGainSlider.setVisible(sidechainOn);
        repaint();
    }

    for (int k = 0; k < 3; ++k)
        if (clipLedBounds[k].contains(p))
        {
            clipLatched[k] = false;
            clipLevels[k] = 0.0f;
            repaint();
        }
}

void QuillomaticEditor::mouseDrag(const juce::MouseEvent&) {}

void QuillomaticEditor::parentHierarchyChanged() {}
