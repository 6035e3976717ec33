/*
 * Implements the editor's clickable extras: the logo's click area and the two Autoscrub buttons.
 * The buttons keep no parameter state of their own; each paint, hover and click reads the
 * parameters afresh. isDrawn therefore decides at that moment whether a button paints and takes
 * clicks, and a click writes the next choice with writeChoice and repaints. Hovering writes a hint
 * into the label that hintLabelRef points at, and the shared mouseExit empties it.
 */
#include "QuillomaticEditor.h"

#include "EditorGeometry.h"
#include "EngineMath.h"
#include "HintTexts.h"

namespace
{
namespace id = quillomatic::ParamIDs;

constexpr juce::uint32 buttonAccent = 0xFFFF3D7F;

bool autoscrubRuns(QuillomaticProcessor& processor)
{
    // All three raw values are read fresh on each call, so the buttons follow automation without a
    // cached copy.
    return quillomatic::autoscrubActive(quillomatic::parameterValue(processor.parameters, id::release),
                                        quillomatic::parameterValue(processor.parameters, id::wobbleMode),
                                        quillomatic::parameterValue(processor.parameters, id::wobbleFreeMs));
}

bool freeMode(QuillomaticProcessor& processor)
{
    return quillomatic::readSwitch(quillomatic::parameterValue(processor.parameters, id::wobbleMode));
}

// The Autoscrub shape: raw value + 0.5 truncated, limited to 0..2.
int currentShape(QuillomaticProcessor& processor)
{
    return quillomatic::readIndex(quillomatic::parameterValue(processor.parameters, id::wobbleShape), 2);
}
} // namespace

//==============================================================================
QuillomaticEditor::LogoClickArea::LogoClickArea()
{
    // The area takes clicks itself, but not on children.
    setInterceptsMouseClicks(true, false);
}

QuillomaticEditor::LogoClickArea::~LogoClickArea() = default;

// A click is a press on the area and a release inside it.
void QuillomaticEditor::LogoClickArea::mouseUp(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // The position is relative to this area, so a press dragged off before release does not count.
    if (onClick && p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
        onClick();
}

void QuillomaticEditor::LogoClickArea::paint(juce::Graphics&) {}

//==============================================================================
QuillomaticEditor::WobbleButton::WobbleButton(QuillomaticProcessor& p)
    : processorRef(p)
{
}

void QuillomaticEditor::WobbleButton::mouseExit(const juce::MouseEvent&)
{
    // With no label attached there is nothing to clear.
    if (hintLabelRef != nullptr)
        hintLabelRef->setText({}, juce::dontSendNotification);
}

//==============================================================================

bool QuillomaticEditor::WobbleShapeButton::isDrawn() const
{
    return autoscrubRuns(processorRef);
}

void QuillomaticEditor::WobbleShapeButton::mouseEnter(const juce::MouseEvent&)
{
    // A hidden button shows no hint or hand cursor.
    if (!isDrawn() || hintLabelRef == nullptr)
        return;
    namespace hints = quillomatic::hints;
    hintLabelRef->setText(juce::String(hints::shapePrefix) + hints::shapeNames[currentShape(processorRef)] +
                              juce::String::fromUTF8(hints::shapeSuffix),
                          juce::dontSendNotification);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void QuillomaticEditor::WobbleShapeButton::mouseDown(const juce::MouseEvent&)
{
    if (!isDrawn())
        return;
    // Steps the shape 0, 1, 2 and back to 0.
    quillomatic::writeChoice(processorRef.parameters, id::wobbleShape, (currentShape(processorRef) + 1) % 3);
    repaint();
}

void QuillomaticEditor::WobbleShapeButton::paint(juce::Graphics& g)
{
    if (!isDrawn())
        return;

    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(juce::Colour(0xD92A1A3A));
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 3.0f);
    g.setColour(juce::Colour(0x80FF3D7F));
    g.drawRoundedRectangle(0.5f, 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f), 3.0f, 1.0f);

    // Worked values: a 24 by 14 button gives gw 16 and gh 8, so the glyph spans x 4 to 20 and y 3
    // to 11, with middle 7.
    const float gw = juce::jmax(w - 8.0f, 0.0f);
    const float gh = juce::jmax(h - 6.0f, 0.0f);
    const float left = 4.0f, top = 3.0f, right = 4.0f + gw, bottom = 3.0f + gh, middle = 3.0f + gh * 0.5f;

    juce::Path glyph;
    switch (currentShape(processorRef))
    {
        case 0: // triangle
        {
            // q equals the button width for widths of 8 or more, so the triangle turns at its
            // quarter points: 6, 12 and 18 for width 24.
            const float q = right + 4.0f;
            glyph.startNewSubPath(left, middle);
            glyph.lineTo(q * 0.25f, top);
            glyph.lineTo(q * 0.5f, middle);
            glyph.lineTo(q * 0.75f, bottom);
            glyph.lineTo(right, middle);
            break;
        }
        case 1: // falling ramp
            glyph.startNewSubPath(left, top);
            // Both ramps stop 2 units short of the glyph's right edge and return vertically.
            glyph.lineTo(right - 2.0f, bottom);
            glyph.lineTo(right - 2.0f, top);
            break;
        default: // rising ramp
            glyph.startNewSubPath(left, bottom);
            glyph.lineTo(right - 2.0f, top);
            glyph.lineTo(right - 2.0f, bottom);
            break;
    }
    g.setColour(juce::Colour(buttonAccent));
    g.strokePath(glyph, juce::PathStrokeType(1.4f));
}

//==============================================================================

bool QuillomaticEditor::WobbleSyncFreeButton::isDrawn() const
{
    // Free mode keeps the padlock visible even while the Autoscrub is stopped.
    return freeMode(processorRef) || autoscrubRuns(processorRef);
}

void QuillomaticEditor::WobbleSyncFreeButton::mouseEnter(const juce::MouseEvent&)
{
    if (hintLabelRef == nullptr)
        return;
    namespace hints = quillomatic::hints;
    hintLabelRef->setText(juce::String::fromUTF8(freeMode(processorRef) ? hints::freeMode : hints::syncMode),
                          juce::dontSendNotification);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void QuillomaticEditor::WobbleSyncFreeButton::mouseDown(const juce::MouseEvent&)
{
    // Which button takes clicks is only refreshed once a tick: a padlock that has just
    // disappeared (Sync at rate 0) may still get a click.
    if (!isDrawn())
        return;
    // Any mode not read as Free is switched to Free, and Free goes back to Sync.
    const auto mode = freeMode(processorRef) ? quillomatic::WobbleMode::sync : quillomatic::WobbleMode::free;
    quillomatic::writeChoice(processorRef.parameters, id::wobbleMode, static_cast<int>(mode));
    repaint();
}

void QuillomaticEditor::WobbleSyncFreeButton::paint(juce::Graphics& g)
{
    if (!isDrawn())
        return;

    const bool isFree = freeMode(processorRef);
    const auto colour = juce::Colour(isFree ? buttonAccent : 0xFFBB7799);
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const float cx = w * 0.5f, cy = h * 0.5f;

    // Worked values: a 20 by 20 button gives a body 15.6 wide and 10 tall, with its top at y 12.4.
    const float bw = 0.78f * w, bh = 0.5f * h, by = cy + 0.12f * h;
    g.setColour(colour);
    g.fillRoundedRectangle(cx - 0.5f * bw, by, bw, bh, 2.0f);

    g.setColour(juce::Colour(0xFF180E28));
    // The keyhole is a 3.4 by 3 ellipse, centred horizontally and 15% of the way down the body.
    g.fillEllipse(cx - 1.7f, by + 0.15f * bh, 3.4f, 3.0f);

    // From the left end over the top: closed down to the right end, or open about 30 degrees past the top.
    const float radius = 0.32f * bw;
    juce::Path shackle;
    // The shackle's centre lies 0.45 radius above the body's top edge, and its vertical radius is
    // 0.9 of the horizontal. With bw 15.6 the radius is about 5, and the centre sits 2.25 units
    // above the body.
    shackle.addCentredArc(cx, by - 0.45f * radius, radius, 0.9f * radius, 0.0f, 4.712389f,
                          isFree ? 6.8172565f : 7.853982f, true);
    g.setColour(colour);
    g.strokePath(shackle,
                 juce::PathStrokeType(2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
