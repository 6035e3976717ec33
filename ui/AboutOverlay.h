#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The About card: darkens whatever lies beneath and shows a centred card with the
// logo, the product's name, tagline and credit, the maker, a link to the maker's web
// site and the version and build. A click on the link opens the site; any other
// click hides the overlay.
class AboutOverlay : public juce::Component
{
public:
    // The logo may be invalid: the card then goes without it.
    explicit AboutOverlay(const juce::Image& logo);
    ~AboutOverlay() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    static constexpr const char* makerWebAddress = "https://brindlewick.example/";

    // The card's last line: the version, and the build's date and time as the compiler gives
    // them (__DATE__, __TIME__): "v1.0.0 | Build Dec 3 2026 11:22:21".
    static juce::String versionLine(const char* compilerDate, const char* compilerTime);

    // Opens a link; the default hands it to the system's browser and ignores whether that worked.
    std::function<void(const juce::URL&)> openLink = [](const juce::URL& url)
    { url.launchInDefaultBrowser(); };

private:
    juce::Image logo;
    juce::Rectangle<float> linkArea; // where the last paint put the link; empty before the first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutOverlay)
};
