/*
 * Paints the editor window: paint saves the graphics state, applies the design transform and hands
 * over to paintDesign, then draws the resize grip in plain window pixels once that state is
 * restored. paintDesign draws back to front: background, glow, title, logo, the meter panel with
 * its three rows and the sidechain switch, the spectrum box with its curves, and the knob panel
 * with its icons. The levels, snapshots, flashes and eased values it reads are advanced by
 * timerCallback, which ends each tick with a repaint.
 */
#include "QuillomaticEditor.h"

#include "Fonts.h"
#include "MetersAndSpectrum.h"
#include "Palette.h"

#include <iterator>

// Everything of the window that is not a child component, drawn in design units under one
// transform; only the resize grip is drawn in window pixels, in the window's corner. Reads
// members, changes none.
void QuillomaticEditor::paint(juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return; // no area, no scale

    {
        // Restoring the state at the end of this block drops the design transform, so the grip
        // below lands in window pixels.
        juce::Graphics::ScopedSaveState designSpace(g);
        g.addTransform(designTransform());
        paintDesign(g);
    }

    g.setColour(juce::Colours::white.withAlpha(0.2f));
    const auto width = static_cast<float>(getWidth()), height = static_cast<float>(getHeight());
    for (int k = 0; k < 3; ++k)
    {
        // Three parallel diagonals, each 4 pixels nearer the corner: k = 0 runs from (w-14, h-4)
        // to (w-4, h-14), k = 2 from (w-6, h-4) to (w-4, h-6).
        const auto step = 4.0f * static_cast<float>(k);
        g.drawLine(width - 14.0f + step, height - 4.0f, width - 4.0f, height - 14.0f + step, 1.0f);
    }
}

// In design units. The background fills the whole window, margins included.
void QuillomaticEditor::paintDesign(juce::Graphics& g)
{
    using quillomatic::palette::accent;
    using quillomatic::palette::panel;
    const auto white = juce::Colours::white;
    constexpr juce::uint32 panelOutline = 0x40FF0066;
    constexpr juce::uint32 darkFill = 0xFF0D0818;

    // Top to bottom over the design height; a linear gradient keeps its end colours beyond its end
    // points, so fillAll gives any margin above the top colour and any margin below the dark fill.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF150A24), 0.0f, 0.0f, juce::Colour(darkFill), 0.0f,
                                           static_cast<float>(designHeight), false));
    g.fillAll();

    // The glow is transparent from its radius on, so only the square that it reaches is
    // filled: every pixel comes out as a fill of the whole window would leave it, margins
    // included.
    const juce::Point<float> glowCentre(80.0f, 65.0f);
    const float glowRadius = 100.0f;
    // Radial: the radius is the distance to the second point, 100 units.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x20FF0066), glowCentre, juce::Colour(0x00000000),
                                           glowCentre.translated(glowRadius, 0.0f), true));
    // With centre (80, 65) the square spans x from -20 to 180 and y from -35 to 165, reaching past
    // the design's top-left edge into the margins.
    g.fillRect(juce::Rectangle<float>(2.0f * glowRadius, 2.0f * glowRadius)
                   .withCentre(glowCentre)
                   .getSmallestIntegerContainer());

    g.setColour(juce::Colour(accent));
    g.setFont(quillomatic::legacyFont(28.0f, juce::Font::bold));
    // Filled from outlines, as Fonts.h explains for bold text, and right-aligned within the
    // 620-unit width.
    quillomatic::drawTextFromOutlines(g, "Quillomatic", juce::Rectangle<float>(0.0f, 25.0f, 620.0f, 32.0f),
                                      juce::Justification::centredRight);

    g.setColour(white.withAlpha(0.35f));
    g.setFont(quillomatic::legacyFont(11.0f));
    g.drawText("spectral freeze & haunt", juce::Rectangle<float>(0.0f, 70.0f, 620.0f, 16.0f),
               juce::Justification::centredRight, true);

    if (logoImage.isValid() && logoBounds.getWidth() > 0)
    {
        const auto box = logoBounds.toFloat();
        const float iw = static_cast<float>(logoImage.getWidth()),
                    ih = static_cast<float>(logoImage.getHeight());
        // Width that keeps the image's aspect ratio at the box's height: a 200 by 100 image in a
        // box 40 high is drawn 80 wide, centred on the box, whatever the box's own width.
        const float dw = (iw / ih) * box.getHeight();
        const float cx = box.getCentreX(), cy = box.getCentreY();
        const float dx = cx - dw / 2.0f;

        // A faint radial shade behind the logo, fading out at 0.55 of its drawn width from its
        // centre, over a rectangle padded 6 units sideways and 4 up and down.
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x301A0F2E), cx, cy, juce::Colour(0x001A0F2E),
                                               cx + 0.55f * dw, cy, true));
        g.fillRect(juce::Rectangle<float>(dx - 6.0f, box.getY() - 4.0f, dw + 12.0f, box.getHeight() + 8.0f));

        // High quality only for the scaled logo; the setting after it returns to medium for the
        // icons drawn later.
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(logoImage, static_cast<int>(dx), static_cast<int>(box.getY()), static_cast<int>(dw),
                    static_cast<int>(box.getHeight()), 0, 0, logoImage.getWidth(), logoImage.getHeight());
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    }

    const juce::Rectangle<float> meterPanel(16.0f, 140.0f, 608.0f, 80.0f);
    g.setColour(juce::Colour(panel));
    g.fillRoundedRectangle(meterPanel, 8.0f);
    g.setColour(juce::Colour(panelOutline));
    g.drawRoundedRectangle(meterPanel, 8.0f, 1.0f);

    // Levels and peaks come in left/right pairs: indices 0 and 1 for input, 2 and 3 for sidechain,
    // 4 and 5 for output; each row has one clip level.
    quillomatic::drawMeterRow(g, meterRowBounds[0], meterLevels[0], meterLevels[1], meterPeaks[0],
                              meterPeaks[1], clipLevels[0], "IN", inputGainSlider);
    quillomatic::drawMeterRow(g, meterRowBounds[1], meterLevels[2], meterLevels[3], meterPeaks[2],
                              meterPeaks[3], clipLevels[1], "SC", scGainSlider);

    // While the sidechain is off its row is veiled and its label dimmed.
    if (!sidechainOn)
    {
        // Drawn after the SC row and before the OUT row, the near-opaque veil covers the row; a
        // panel-coloured rectangle 30 units to its left hides the row's own label before a dimmer
        // SC is written there.
        const auto row = meterRowBounds[1].toFloat();
        g.setColour(juce::Colour(0xCC0D0818));
        g.fillRoundedRectangle(row, 2.0f);
        g.setColour(white.withAlpha(0.04f));
        g.drawRoundedRectangle(row, 2.0f, 0.5f);
        const juce::Rectangle<float> label(row.getX() - 30.0f, row.getY(), 28.0f, row.getHeight());
        g.setColour(juce::Colour(panel));
        g.fillRect(label);
        g.setColour(white.withAlpha(0.22f));
        g.setFont(quillomatic::legacyFont(10.0f));
        g.drawText("SC", label, juce::Justification::centredRight, true);
    }

    quillomatic::drawMeterRow(g, meterRowBounds[2], meterLevels[4], meterLevels[5], meterPeaks[4],
                              meterPeaks[5], clipLevels[2], "OUT", outputGainSlider);

    // On: a translucent accent halo 2.5 units beyond each side, the accent disc and a white ring.
    const auto sw = sidechainSwitchBounds.toFloat();
    if (sidechainOn)
    {
        g.setColour(juce::Colour(0x55FF0066));
        g.fillEllipse(sw.getX() - 2.5f, sw.getY() - 2.5f, std::max(0.0f, sw.getWidth() + 5.0f),
                      std::max(0.0f, sw.getHeight() + 5.0f));
        g.setColour(juce::Colour(accent));
        g.fillEllipse(sw);
        g.setColour(white.withAlpha(0.5f));
        g.drawEllipse(sw, 1.0f);
    }
    else
    {
        // A slow pulse invites a click.
        const float p = std::sin(sidechainPulsePhase) * 0.5f + 0.5f;
        // p swings between 0 and 1 as the timer advances the phase by 0.14 per tick while the
        // switch is off, so the halo's alpha runs from 0.1 to 0.32 and the ring's from 0.18 to
        // 0.43.
        const juce::Colour ember(0xFFFF3300);
        g.setColour(ember.withAlpha(p * 0.22f + 0.1f));
        g.fillEllipse(sw.getX() - 3.5f, sw.getY() - 3.5f, std::max(0.0f, sw.getWidth() + 7.0f),
                      std::max(0.0f, sw.getHeight() + 7.0f));
        g.setColour(juce::Colour(0xFF1A0F28));
        g.fillEllipse(sw);
        g.setColour(ember.withAlpha(p * 0.25f + 0.18f));
        g.drawEllipse(sw, 1.0f);
    }

    // Nothing of the spectrum is drawn while its bounds are empty.
    if (spectrumBounds.getWidth() > 0 && spectrumBounds.getHeight() > 0)
    {
        const quillomatic::SpectrumArea area(spectrumBounds);
        const auto& box = area.box;
        g.setColour(juce::Colour(darkFill));
        g.fillRoundedRectangle(box, 4.0f);
        g.setColour(white.withAlpha(0.05f));
        g.drawRoundedRectangle(box, 4.0f, 0.5f);
        g.setColour(white.withAlpha(0.06f));
        // The line at area.y0 is the baseline toward which every curve below is filled.
        g.drawHorizontalLine(static_cast<int>(area.y0), box.getX(), box.getRight());

        // Loud curves stay inside the dark box, its rounded corners too.
        juce::Graphics::ScopedSaveState clip(g);
        // The clip lasts until the end of the spectrum block, so the knob panel is drawn
        // unclipped.
        juce::Path boxShape;
        boxShape.addRoundedRectangle(box, 4.0f);
        g.reduceClipRegion(boxShape);

        // Takes the curve by value and closes it down to the baseline from its last point and back
        // from its first, giving the area between curve and baseline while the caller's curve
        // stays open for stroking.
        const auto fillUnderCurve =
            [&area](juce::Path curve, juce::Point<float> first, juce::Point<float> last)
        {
            curve.lineTo(last.x, area.y0);
            curve.lineTo(first.x, area.y0);
            curve.closeSubPath();
            return curve;
        };

        // d is the dry/wet value as eased by the timer, 8% of the way to the parameter per tick;
        // it scales the curves' alphas and widths.
        const float d = dryWetDisplay;
        auto drawSpectrumCurve = [&](const float* bandValues, juce::Colour curveColour, float strokeAlpha,
                                     float fillAlpha, float strokeWidth, bool mirrored, float valueScale)
        {
            const auto points = quillomatic::spectrumCurvePoints(area, bandValues, mirrored, valueScale);
            const auto curve = quillomatic::createSmoothPath(points);
            const float midX = box.getCentreX();
            // The fill fades from the baseline to the box's bottom for a mirrored curve and to its
            // top otherwise, with 55% of its alpha halfway.
            juce::ColourGradient fade(curveColour.withAlpha(fillAlpha), midX, area.y0,
                                      curveColour.withAlpha(0.0f), midX,
                                      mirrored ? box.getBottom() : box.getY(), false);
            fade.addColour(0.5, curveColour.withAlpha(fillAlpha * 0.55f));
            g.setGradientFill(fade);
            g.fillPath(fillUnderCurve(curve, points.front(), points.back()));
            g.setColour(curveColour.withAlpha(strokeAlpha));
            g.strokePath(curve, juce::PathStrokeType(strokeWidth, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        };
        // Band row 0 upright in grey-violet, row 1 mirrored in pink; at d = 1 the first strokes at
        // alpha 0.55 and width 1.2, and at d = 0 only it remains, at 0.15 and 0.6 wide, while row
        // 1 vanishes.
        drawSpectrumCurve(spectrumSnapshot[0], juce::Colour(0xFF8A6BC8), 0.4f * d + 0.15f, 0.18f * d,
                          0.6f * d + 0.6f, false, 1.0f);
        drawSpectrumCurve(spectrumSnapshot[1], juce::Colour(0xFFFF4488), 0.45f * d, 0.16f * d,
                          0.6f * d + 0.6f, true, 1.0f);

        // The morph curve brightens with the output level and glows less as the mix goes dry.
        const float haunt = parameterValue(quillomatic::ParamIDs::haunt);
        // Two and a half times the louder output channel plus 0.35, held to 0.35..1: an output
        // level of 0.1 gives 0.6, and from about 0.26 the curve is at full brightness.
        const float brightness =
            juce::jlimit(0.35f, 1.0f, std::max(meterLevels[4], meterLevels[5]) * 2.5f + 0.35f);
        const juce::Colour violet(0xFFB070FF), rose(0xFFFF1A6E);
        // Haunt, clamped to 0..1, moves the colour from violet to rose.
        const auto colour = violet.interpolatedWith(rose, juce::jlimit(0.0f, 1.0f, haunt));
        const auto points = quillomatic::morphCurvePoints(area, haunt, spectrumSnapshot[2], scopeSnapshot);
        const auto curve = quillomatic::createSmoothPath(points);

        // At a fully dry mix the glow keeps 5% of its strength; f reaches 1 at d = 1.
        const float f = d * 0.95f + 0.05f;
        juce::ColourGradient glow(violet.withAlpha(brightness * 0.45f * f), box.getX(), box.getY(),
                                  rose.withAlpha(brightness * 0.45f * f), box.getRight(), box.getBottom(),
                                  false);
        glow.addColour(0.5, colour.withAlpha(brightness * 0.35f * f));
        g.setGradientFill(glow);
        g.fillPath(fillUnderCurve(curve, points.front(), points.back()));

        // Four strokes from wide and faint to thin and bright, laid over each other as a glow: at
        // d = 0 their alphas are 0, 0, 0.12 and 0.25 times the brightness.
        const struct
        {
            juce::Colour colour;
            float alpha, width;
        } strokes[] = {
            {colour, d * 0.07f * brightness, 10.0f},
            {colour, d * 0.18f * brightness, 5.0f},
            {colour, (d * 0.33f + 0.12f) * brightness, 2.8f},
            {white.interpolatedWith(colour, 0.55f), (d * 0.75f + 0.25f) * brightness, 1.4f},
        };
        for (size_t i = 0; i < std::size(strokes); ++i)
        {
            // The widest stroke is skipped when d is 0.05 or less, where its alpha is near zero
            // anyway.
            if (i == 0 && !(d > 0.05f))
                continue;
            g.setColour(strokes[i].colour.withAlpha(strokes[i].alpha));
            g.strokePath(curve, juce::PathStrokeType(strokes[i].width, juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
        }
    }

    const juce::Rectangle<float> knobPanel(16.0f, 238.0f, 608.0f, 260.0f);
    g.setColour(juce::Colour(panel));
    g.fillRoundedRectangle(knobPanel, 8.0f);
    g.setColour(juce::Colour(panelOutline));
    g.drawRoundedRectangle(knobPanel, 8.0f, 1.0f);

    // Each icon at its brightness; a moved knob's icon lights up in lilac while the flash decays.
    for (int i = 0; i < 5; ++i)
    {
        const auto& icon = scaledKnobIcons[i];
        // An icon that is missing or has no room is skipped.
        if (!icon.isValid() || iconBounds[i].getWidth() <= 0)
            continue;
        const auto square = iconBounds[i].toFloat();
        // iconLevels eases between 0.3 and 1 with its knob's parameter, so the icon of a knob at
        // zero is dimmed.
        g.setOpacity(iconLevels[i]);
        g.drawImage(icon, square, juce::RectanglePlacement::centred);
        if (knobFlash[i] > 0.001f)
        {
            // setColour replaces the opacity set above, so the icon level is multiplied in here;
            // drawing with the alpha-channel flag paints the icon's shape in this colour.
            // knobFlash drops by 0.06 per tick, so a full flash fades over about 17 ticks.
            g.setColour(
                juce::Colour(0xFFD080FF).withAlpha(std::min(knobFlash[i], 1.0f) * 0.85f * iconLevels[i]));
            g.drawImage(icon, square, juce::RectanglePlacement::centred, true);
        }
    }
    // Leaves the context at full opacity after the icon loop.
    g.setOpacity(1.0f);
}
