// Draws the plug-in's artwork: the maker's logo (1024 x 1024) and the five ghost icons
// of the big knobs (512 x 512), as 8-bit RGBA PNGs without interlacing. The icons are
// white strokes on full transparency: the editor tints them and only their alpha counts.
//
// The PNGs are committed in resources/ and compiled into the plug-in from there; the
// normal build never runs this program. After changing a drawing, re-run it with
//
//     cmake --build build/release --target quillomatic_regenerate_artwork
//
// (or build quillomatic_artwork_generator and run it with the output folder as its only
// argument), look at the pictures, and commit the rewritten files.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float halfPi = juce::MathConstants<float>::halfPi;

constexpr int iconSize = 512;  // pixels
constexpr int logoSize = 1024; // pixels
constexpr float strokeWidth = 18.0f;
const juce::Colour white = juce::Colours::white;

juce::PathStrokeType roundStroke(float width)
{
    return {width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded};
}

void strokeLine(juce::Graphics& g, float x1, float y1, float x2, float y2, float width = strokeWidth)
{
    juce::Path line;
    line.startNewSubPath(x1, y1);
    line.lineTo(x2, y2);
    g.strokePath(line, roundStroke(width));
}

// An arc around (cx, cy); angles in radians, 0 up, clockwise.
void strokeArc(juce::Graphics& g, float cx, float cy, float radius, float from, float to,
               float width = strokeWidth)
{
    juce::Path arc;
    arc.addCentredArc(cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath(arc, roundStroke(width));
}

// The ghost's silhouette: a round head, straight sides and a hem of three points.
juce::Path ghostOutline()
{
    constexpr float cx = 256.0f, headY = 210.0f, headRadius = 120.0f, hemY = 392.0f;
    constexpr float left = cx - headRadius, right = cx + headRadius;
    constexpr float scallop = (right - left) / 3.0f;

    juce::Path outline;
    outline.startNewSubPath(left, hemY);
    outline.lineTo(left, headY);
    outline.addCentredArc(cx, headY, headRadius, headRadius, 0.0f, -halfPi, halfPi);
    outline.lineTo(right, hemY);
    for (int i = 0; i < 3; ++i)
    {
        const float x = right - scallop * static_cast<float>(i);
        outline.quadraticTo(x - scallop * 0.15f, hemY + 46.0f, x - scallop * 0.5f, hemY + 6.0f);
        outline.quadraticTo(x - scallop * 0.85f, hemY - 30.0f, x - scallop, hemY);
    }
    outline.closeSubPath();
    return outline;
}

// The silhouette with every edge broken into a zig-zag.
juce::Path jaggedOutline()
{
    const auto smooth = ghostOutline();
    const float length = smooth.getLength();
    constexpr int teeth = 30;
    constexpr float depth = 15.0f;

    juce::Path jagged;
    for (int i = 0; i < 2 * teeth; ++i)
    {
        const float distance = length * static_cast<float>(i) / static_cast<float>(2 * teeth);
        const auto here = smooth.getPointAlongPath(distance);
        const auto ahead = smooth.getPointAlongPath(std::fmod(distance + 2.0f, length));
        const auto along = ahead - here;
        const float norm = std::max(along.getDistanceFromOrigin(), 1.0e-3f);
        const juce::Point<float> outward(along.y / norm, -along.x / norm);
        const auto point = here + outward * (i % 2 == 0 ? depth : -depth);
        if (i == 0)
            jagged.startNewSubPath(point);
        else
            jagged.lineTo(point);
    }
    jagged.closeSubPath();
    return jagged;
}

void strokeGhost(juce::Graphics& g, const juce::Path& outline)
{
    g.strokePath(outline, roundStroke(strokeWidth));
}

void roundEyes(juce::Graphics& g, float radius)
{
    g.fillEllipse(206.0f - radius, 220.0f - radius, 2.0f * radius, 2.0f * radius);
    g.fillEllipse(306.0f - radius, 220.0f - radius, 2.0f * radius, 2.0f * radius);
}

// Crossed-out eyes and a downturned mouth.
void drawGhostIcon(juce::Graphics& g)
{
    g.setColour(white);
    strokeGhost(g, ghostOutline());
    for (const float x : {206.0f, 306.0f})
    {
        strokeLine(g, x - 20.0f, 200.0f, x + 20.0f, 240.0f, 14.0f);
        strokeLine(g, x - 20.0f, 240.0f, x + 20.0f, 200.0f, 14.0f);
    }
    strokeArc(g, 256.0f, 330.0f, 42.0f, -1.0f, 1.0f, 14.0f);
}

// Round eyes and an open, circular mouth.
void drawVoiceIcon(juce::Graphics& g)
{
    g.setColour(white);
    strokeGhost(g, ghostOutline());
    roundEyes(g, 15.0f);
    g.drawEllipse(256.0f - 30.0f, 300.0f - 30.0f, 60.0f, 60.0f, 14.0f);
}

// Squeezed-shut eyes and the tongue out.
void drawShuffleIcon(juce::Graphics& g)
{
    g.setColour(white);
    strokeGhost(g, ghostOutline());
    strokeLine(g, 186.0f, 202.0f, 222.0f, 220.0f, 14.0f);
    strokeLine(g, 222.0f, 220.0f, 186.0f, 238.0f, 14.0f);
    strokeLine(g, 326.0f, 202.0f, 290.0f, 220.0f, 14.0f);
    strokeLine(g, 290.0f, 220.0f, 326.0f, 238.0f, 14.0f);
    strokeArc(g, 256.0f, 262.0f, 52.0f, 2.2f, 4.08f, 14.0f); // grin

    juce::Path tongue;
    tongue.startNewSubPath(238.0f, 310.0f);
    tongue.lineTo(238.0f, 330.0f);
    tongue.addCentredArc(256.0f, 330.0f, 18.0f, 18.0f, 0.0f, -halfPi, -3.0f * halfPi);
    tongue.lineTo(274.0f, 310.0f);
    g.strokePath(tongue, roundStroke(12.0f));
}

// The outline smeared sideways; softenEdges then blurs it.
void drawBlurIcon(juce::Graphics& g)
{
    const auto outline = ghostOutline();
    for (const float offset : {-15.0f, -10.0f, -5.0f, 5.0f, 10.0f, 15.0f})
    {
        g.setColour(white.withAlpha(0.45f - std::abs(offset) * 0.02f));
        g.strokePath(outline, roundStroke(strokeWidth), juce::AffineTransform::translation(offset, 0.0f));
    }
    g.setColour(white);
    strokeGhost(g, outline);
    roundEyes(g, 13.0f);
    strokeLine(g, 226.0f, 320.0f, 286.0f, 320.0f, 14.0f);
}

// A slight Gaussian blur, read from a copy so that no pixel sees an already blurred neighbour.
void softenEdges(juce::Image& image)
{
    const auto sharp = image.createCopy();
    juce::ImageConvolutionKernel blur(9);
    blur.createGaussianBlur(2.5f);
    blur.applyToImage(image, sharp, image.getBounds());
}

// A jagged outline, angry eyes and a jagged mouth.
void drawOverdriveIcon(juce::Graphics& g)
{
    g.setColour(white);
    strokeGhost(g, jaggedOutline());
    strokeLine(g, 176.0f, 190.0f, 230.0f, 214.0f, 14.0f); // brows slanting down to the middle
    strokeLine(g, 336.0f, 190.0f, 282.0f, 214.0f, 14.0f);
    roundEyes(g, 13.0f);

    juce::Path mouth;
    mouth.startNewSubPath(206.0f, 320.0f);
    for (int i = 1; i <= 6; ++i)
        mouth.lineTo(206.0f + 100.0f * static_cast<float>(i) / 6.0f, i % 2 == 0 ? 320.0f : 296.0f);
    g.strokePath(mouth, roundStroke(12.0f));
}

// The maker's badge: a candle with a brindled body and a flame, on a dark disc in a pink ring.
void drawLogo(juce::Graphics& g)
{
    constexpr float c = logoSize * 0.5f;
    constexpr float discRadius = 346.0f, ringRadius = 356.0f; // the ring overlaps the disc

    g.setColour(juce::Colour(0xFF1A0F2E));
    g.fillEllipse(c - discRadius, c - discRadius, 2.0f * discRadius, 2.0f * discRadius);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xFFFF0066), c, c - ringRadius,
                                           juce::Colour(0xFF8844BB), c, c + ringRadius, false));
    g.drawEllipse(c - ringRadius, c - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, 28.0f);

    // Glow behind the flame.
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0x88FF0066), c, 430.0f, juce::Colour(0x00FF0066), c, 730.0f, true));
    g.fillEllipse(c - 300.0f, 130.0f, 600.0f, 600.0f);

    // Candle body with brindle stripes, clipped to the body.
    const juce::Rectangle<float> candle(c - 90.0f, 600.0f, 180.0f, 230.0f);
    g.setColour(juce::Colour(0xFFE8DDF7));
    g.fillRoundedRectangle(candle, 18.0f);
    {
        juce::Graphics::ScopedSaveState clip(g);
        juce::Path body;
        body.addRoundedRectangle(candle, 18.0f);
        g.reduceClipRegion(body);
        g.setColour(juce::Colour(0xFF8844BB));
        for (int i = 0; i < 6; ++i)
        {
            const float y = candle.getY() + 20.0f + 44.0f * static_cast<float>(i);
            juce::Path stripe;
            stripe.startNewSubPath(candle.getX() - 10.0f, y + 30.0f);
            stripe.quadraticTo(c, y - 16.0f, candle.getRight() + 10.0f, y + 24.0f);
            g.strokePath(stripe, roundStroke(14.0f));
        }
    }

    // Wick and flame.
    g.setColour(juce::Colour(0xFF0D0818));
    strokeLine(g, c, 560.0f, c, 604.0f, 12.0f);

    juce::Path flame;
    flame.startNewSubPath(c, 230.0f);
    flame.cubicTo(c + 60.0f, 330.0f, c + 110.0f, 400.0f, c + 100.0f, 470.0f);
    flame.cubicTo(c + 92.0f, 530.0f, c + 50.0f, 566.0f, c, 566.0f);
    flame.cubicTo(c - 50.0f, 566.0f, c - 92.0f, 530.0f, c - 100.0f, 470.0f);
    flame.cubicTo(c - 110.0f, 400.0f, c - 60.0f, 330.0f, c, 230.0f);
    flame.closeSubPath();
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xFFFFE3A0), c, 500.0f, juce::Colour(0xFFFF0066), c, 240.0f, true));
    g.fillPath(flame);

    juce::Path core;
    core.addEllipse(c - 36.0f, 440.0f, 72.0f, 110.0f);
    g.setColour(juce::Colour(0xFFFFF6E0));
    g.fillPath(core);
}

bool writePng(const juce::File& folder, const char* fileName, int size, void (*draw)(juce::Graphics&),
              void (*postProcess)(juce::Image&) = nullptr)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g(image);
        draw(g);
    }
    if (postProcess != nullptr)
        postProcess(image);

    const auto file = folder.getChildFile(fileName);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(image, out))
    {
        std::cerr << "Could not write " << file.getFullPathName() << std::endl;
        return false;
    }
    std::cout << "Wrote " << file.getFullPathName() << std::endl;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "Usage: " << argv[0] << " <output folder>" << std::endl;
        return 2;
    }

    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();

    bool ok = writePng(folder, "BrindlewickLogo_1024.png", logoSize, drawLogo);
    ok = writePng(folder, "Icon_Ghost.png", iconSize, drawGhostIcon) && ok;
    ok = writePng(folder, "Icon_Voice.png", iconSize, drawVoiceIcon) && ok;
    ok = writePng(folder, "Icon_Shuffle.png", iconSize, drawShuffleIcon) && ok;
    ok = writePng(folder, "Icon_Blur.png", iconSize, drawBlurIcon, softenEdges) && ok;
    ok = writePng(folder, "Icon_Overdrive.png", iconSize, drawOverdriveIcon) && ok;
    return ok ? 0 : 1;
}
