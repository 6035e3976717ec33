#pragma once

#include "ClapParameters.h"
#include "HostServices.h"
#include "QuillomaticProcessor.h"

#include <clap/ext/gui.h>

#include <memory>
#include <optional>

namespace quillomatic::clap
{
// The processor's editor embedded in a window of the host's: an X11 window on Linux, an
// HWND on Windows. Sizes on this side are the host's physical pixels; the editor itself
// works in its own units. JUCE already draws them at the scale of the display (a HiDPI
// display's, on Linux and Windows alike); a scale from the host's set_scale takes the
// place of that one rather than adding to it.
class ClapEditor
{
public:
    ClapEditor(QuillomaticProcessor& processorIn, HostServices& hostIn, ClapParameters& parametersIn);
    ~ClapEditor();

    static const clap_plugin_gui extension;

    // Main thread. Closes the editor if it is open, and ends the gestures it left open.
    void destroy();

private:
    class Holder;

    void destroyForHost();

    bool isApiSupported(const char* api, bool isFloating) const;
    bool create(const char* api, bool isFloating);
    bool setScale(double newScale);
    bool getSize(uint32_t* width, uint32_t* height) const;
    bool canResize() const;
    bool getResizeHints(clap_gui_resize_hints_t* hints) const;
    bool adjustSize(uint32_t* width, uint32_t* height) const;
    bool setSize(uint32_t width, uint32_t height);
    bool setParent(const clap_window_t* window);
    bool setVisible(bool shouldBeVisible);

    // The largest editor size, in editor units, whose window fits within a host's size, by
    // the editor's own constrainer: its limits and its aspect ratio. The smallest size it
    // allows when none fits.
    juce::Rectangle<int> constrainedSize(uint32_t width, uint32_t height) const;
    // The size in physical pixels that JUCE gives the holder's window for an editor size
    // at the editor's present scale, and for a size of the holder's.
    juce::Rectangle<int> windowSize(juce::Rectangle<int> editorBounds) const;
    juce::Rectangle<int> physicalSize(juce::Rectangle<int> holderBounds) const;
    bool requestResize(int width, int height) const;
    bool refuseOffMainThread(const char* call) const;

    // Physical pixels per JUCE unit, as JUCE draws the editor's window.
    double platformScale() const;
    // Physical pixels per editor unit: the host's scale, or else the platform's.
    double scale() const { return hostScale.value_or(platformScale()); }
    void applyScale();

    QuillomaticProcessor& processor;
    HostServices& host;
    ClapParameters& parameters;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Holder> holder;
    std::optional<double> hostScale; // physical pixels per editor unit, once the host said
};

#if JUCE_LINUX
// Reparents the X window of a component on the desktop into the host's window and makes
// sure the X server knows before the host moves or resizes its window.
void placeInHostWindow(juce::Component& component, unsigned long hostWindow);
#endif
} // namespace quillomatic::clap
