// A file of its own: the X11 headers that JUCE's X11 classes need define macros (None,
// Status, ...) that collide with names in the rest of the framework.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace quillomatic::clap
{
void placeInHostWindow(juce::Component& component, unsigned long hostWindow)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    x11->xReparentWindow(display, reinterpret_cast<::Window>(component.getWindowHandle()),
                         static_cast<::Window>(hostWindow), 0, 0);
    x11->xFlush(display);
}
} // namespace quillomatic::clap
