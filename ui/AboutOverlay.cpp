/*
 * Draws the About card centred in the overlay's own bounds and turns clicks into either a link or
 * a dismissal. paint walks the card from top to bottom with a running y and records where the link
 * line went in linkArea. mouseDown then tests each click against that rectangle, so the link can
 * only be hit after at least one paint. A hit goes through the replaceable openLink; any other
 * click hides the overlay.
 */
#include "AboutOverlay.h"

#include "Fonts.h"
#include "Palette.h"

namespace
{
constexpr float cardWidth = 320.0f;
constexpr float cardHeight = 370.0f;
constexpr float cardCorner = 12.0f;
constexpr float logoHeight = 64.0f;

// Credit line, in UTF-8 for its em dash.
const char* const creditLine = "Made with care \xe2\x80\x94 and a few friendly ghosts";
} // namespace

// The version comes from the build's project version. The compiler pads a day below 10 with
// a blank ("Dec  3 2026"): the line shows the date's words one blank apart.
juce::String AboutOverlay::versionLine(const char* compilerDate, const char* compilerTime)
{
    // Tokens are split on blanks with no quote characters, and any empty ones that the doubled
    // blank leaves are dropped, so "Dec  3 2026" is rejoined as "Dec 3 2026".
    auto date = juce::StringArray::fromTokens(compilerDate, " ", "");
    date.removeEmptyStrings();
    // "v" and QUILLOMATIC_VERSION sit next to each other as adjacent string literals, so the macro
    // must expand to a string literal for this line to compile.
    return "v" QUILLOMATIC_VERSION " | Build " + date.joinIntoString(" ") + " " + compilerTime;
}

AboutOverlay::AboutOverlay(const juce::Image& logoImage)
    : logo(logoImage)
{
    // The overlay takes clicks itself, so a click anywhere over it reaches mouseDown instead of
    // the components beneath.
    setInterceptsMouseClicks(true, true);
}

AboutOverlay::~AboutOverlay() = default;

void AboutOverlay::paint(juce::Graphics& g)
{
    using namespace quillomatic::palette;

    g.fillAll(juce::Colour(aboutBackdrop));

    // The card stays centred whatever the overlay's size: a 640 x 540 overlay gives cardX 160 and
    // cardY 85.
    const float cardX = (static_cast<float>(getWidth()) - cardWidth) * 0.5f;
    const float cardY = (static_cast<float>(getHeight()) - cardHeight) * 0.5f;
    g.setColour(juce::Colour(panel));
    g.fillRoundedRectangle(cardX, cardY, cardWidth, cardHeight, cardCorner);
    g.setColour(juce::Colour(accent));
    g.drawRoundedRectangle(cardX, cardY, cardWidth, cardHeight, cardCorner, 1.5f);

    float y = cardY + 16.0f;

    if (logo.isValid())
    {
        // The width follows the logo's aspect ratio at the fixed 64 height: a 200 x 100 image is
        // drawn 128 wide.
        const float logoWidth =
            logoHeight / static_cast<float>(logo.getHeight()) * static_cast<float>(logo.getWidth());
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(logo, {cardX + cardWidth * 0.5f - logoWidth * 0.5f, y, logoWidth, logoHeight},
                    juce::RectanglePlacement::centred);
        // The Graphics context keeps its settings, so the quality is set back to medium for
        // whatever is drawn after the logo.
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
        // The 64-pixel logo plus a 12-pixel gap before the title.
        y += 76.0f;
    }

    // One line of text across the card at the current y; a bold one from its outlines.
    auto line =
        [&](const juce::String& text, juce::uint32 argb, float fontHeight, int styleFlags, float height)
    {
        // y is captured by reference, so each call draws at the y that the caller has just
        // advanced.
        g.setColour(juce::Colour(argb));
        g.setFont(quillomatic::legacyFont(fontHeight, styleFlags));
        const juce::Rectangle<float> area(cardX, y, cardWidth, height);
        if ((styleFlags & juce::Font::bold) != 0)
            quillomatic::drawTextFromOutlines(g, text, area, juce::Justification::centred);
        else
            g.drawText(text, area, juce::Justification::centred, true);
    };

    line("Quillomatic", accent, 22.0f, juce::Font::bold, 26.0f);
    y += 28.0f;
    line("spectral freeze & morph", aboutTagline, 11.0f, juce::Font::plain, 16.0f);
    y += 26.0f;
    line(juce::String::fromUTF8(creditLine), aboutText, 13.0f, juce::Font::plain, 18.0f);
    y += 20.0f;
    line("Brindlewick", aboutText, 13.0f, juce::Font::plain, 18.0f);
    y += 26.0f;

    // Refreshed on every paint in the overlay's own coordinates, so after a resize it still
    // matches what mouseDown tests.
    linkArea = {cardX, y, cardWidth, 18.0f};
    line(makerWebAddress, accent, 12.0f, juce::Font::plain, 18.0f);
    y += 28.0f;

    // The compiler's date and time of this file.
    line(versionLine(__DATE__, __TIME__), aboutVersion, 10.0f, juce::Font::plain, 14.0f);
}

void AboutOverlay::mouseDown(const juce::MouseEvent& e)
{
    if (linkArea.contains(e.getEventRelativeTo(this).position))
    {
        // With openLink left empty, a click on the link does nothing and the overlay stays open.
        if (openLink)
            openLink(juce::URL(makerWebAddress));
    }
    else
        setVisible(false);
}
