#pragma once

#include "HostServices.h"
#include "QuillomaticProcessor.h"

#include <clap/ext/gui.h>

#include <memory>

namespace quillomatic::clap
{
// The processor's editor embedded in a window of the host's: an X11 window on Linux, an
// HWND on Windows. Sizes on this side are the host's physical pixels; the editor itself
// works in its own units, which set_scale multiplies.
class ClapEditor
{
public:
    ClapEditor(QuillomaticProcessor& processorIn, HostServices& hostIn);
    ~ClapEditor();

    static const clap_plugin_gui extension;

    // Main thread. Closes the editor if it is open.
    void destroy();

private:
    class Holder;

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

    // The largest editor size within a host's size, in editor units, by the editor's own
    // constrainer: its limits, then its aspect ratio.
    juce::Rectangle<int> constrainedSize(uint32_t width, uint32_t height) const;
    bool requestResize(int width, int height) const;
    bool refuseOffMainThread(const char* call) const;

    QuillomaticProcessor& processor;
    HostServices& host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<Holder> holder;
    double scale = 1.0; // physical pixels per editor unit
};

#if JUCE_LINUX
// Reparents the X window of a component on the desktop into the host's window and makes
// sure the X server knows before the host moves or resizes its window.
void placeInHostWindow(juce::Component& component, unsigned long hostWindow);
#endif
} // namespace quillomatic::clap
