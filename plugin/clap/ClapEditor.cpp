#include "ClapEditor.h"

#include "ClapPlugin.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace quillomatic::clap
{
namespace
{
#if JUCE_WINDOWS
constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;
#else
constexpr const char* windowApi = CLAP_WINDOW_API_X11;
#endif

// A gui call reaches the editor through this: its entry lasts until the end of the full
// expression, the whole call.
class GuiCall
{
public:
    explicit GuiCall(const clap_plugin_t* plugin)
        : self(ClapPlugin::from(plugin))
        , entry(self.host)
    {
    }

    ClapEditor* operator->() const { return &self.editor; }

private:
    ClapPlugin& self;
    const MainThreadEntry entry;
};

GuiCall editorOf(const clap_plugin_t* plugin)
{
    return GuiCall(plugin);
}

// The smallest whole ratio of an aspect ratio, for the host's resize hints.
void wholeRatio(double aspect, uint32_t& width, uint32_t& height)
{
    for (uint32_t denominator = 1; denominator <= 10000; ++denominator)
    {
        const double numerator = aspect * denominator;
        if (std::abs(numerator - std::round(numerator)) < 1.0e-6 * denominator)
        {
            width = static_cast<uint32_t>(std::lround(numerator));
            height = denominator;
            return;
        }
    }
    width = static_cast<uint32_t>(std::lround(aspect * 10000.0));
    height = 10000;
}

// Larger than any screen, and far from the end of an int once scaled.
constexpr uint32_t maxHostPixels = 1u << 20;

// The scales that displays have (physical pixels per editor unit). Beyond them the editor's
// sizes in either unit would leave the range of an int.
constexpr double minHostScale = 0.25, maxHostScale = 8.0;

// The largest whole number in [low, high] that passes a test which every number up to
// some point passes and none after it does; low if none passes.
template <typename Test>
int largestPassing(int low, int high, Test passes)
{
    while (low < high)
    {
        const int middle = low + (high - low + 1) / 2;
        if (passes(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}
} // namespace

// The component on the host's window: it holds the editor and takes the editor's size as
// scaled, in JUCE's units. A size that the editor takes on its own (its corner) is offered
// to the host, and undone when the host refuses it.
class ClapEditor::Holder : public juce::Component
{
public:
    Holder(juce::AudioProcessorEditor& editorIn, std::function<bool(int, int)> askHostIn)
        : editor(editorIn)
        , askHost(std::move(askHostIn))
    {
        setOpaque(true);
        addAndMakeVisible(editor);
        editor.setTopLeftPosition(0, 0);
        acceptedEditorSize = editor.getBounds();
        fitEditor();
    }

    ~Holder() override { removeChildComponent(&editor); }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }

    // A size or scale that the host chose: not offered back to it.
    void resizeForHost(const std::function<void()>& change)
    {
        const juce::ScopedValueSetter<bool> forHost(resizingForHost, true);
        change();
        acceptedEditorSize = editor.getBounds();
        fitEditor();
    }

    void childBoundsChanged(juce::Component* child) override
    {
        if (child != &editor || resizingForHost)
            return;
        fitEditor();
        if (editor.getBounds() == acceptedEditorSize)
            return;
        if (askHost(getWidth(), getHeight()))
            acceptedEditorSize = editor.getBounds();
        else
            resizeForHost([this] { editor.setBounds(acceptedEditorSize); });
    }

private:
    void fitEditor()
    {
        const auto scaled = editor.getBoundsInParent();
        setSize(scaled.getRight(), scaled.getBottom());
    }

    juce::AudioProcessorEditor& editor;
    std::function<bool(int, int)> askHost;
    juce::Rectangle<int> acceptedEditorSize; // editor units
    bool resizingForHost = false;
};

const clap_plugin_gui ClapEditor::extension = {
    [](const clap_plugin_t* plugin, const char* api, bool isFloating)
    { return editorOf(plugin)->isApiSupported(api, isFloating); },
    [](const clap_plugin_t*, const char** api, bool* isFloating)
    {
        if (api == nullptr || isFloating == nullptr)
            return false;
        *api = windowApi;
        *isFloating = false;
        return true;
    },
    [](const clap_plugin_t* plugin, const char* api, bool isFloating)
    { return editorOf(plugin)->create(api, isFloating); },
    [](const clap_plugin_t* plugin) { editorOf(plugin)->destroyForHost(); },
    [](const clap_plugin_t* plugin, double scale) { return editorOf(plugin)->setScale(scale); },
    [](const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
    { return editorOf(plugin)->getSize(width, height); },
    [](const clap_plugin_t* plugin) { return editorOf(plugin)->canResize(); },
    [](const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints)
    { return editorOf(plugin)->getResizeHints(hints); },
    [](const clap_plugin_t* plugin, uint32_t* width, uint32_t* height)
    { return editorOf(plugin)->adjustSize(width, height); },
    [](const clap_plugin_t* plugin, uint32_t width, uint32_t height)
    { return editorOf(plugin)->setSize(width, height); },
    [](const clap_plugin_t* plugin, const clap_window_t* window)
    { return editorOf(plugin)->setParent(window); },
    // Embedded only: no floating window to be transient for, nor a title to show.
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t* plugin) { return editorOf(plugin)->setVisible(true); },
    [](const clap_plugin_t* plugin) { return editorOf(plugin)->setVisible(false); },
};

ClapEditor::ClapEditor(QuillomaticProcessor& processorIn, HostServices& hostIn, ClapParameters& parametersIn)
    : processor(processorIn)
    , host(hostIn)
    , parameters(parametersIn)
{
}

ClapEditor::~ClapEditor()
{
    destroy();
}

bool ClapEditor::refuseOffMainThread(const char* call) const
{
    // On the message thread, JUCE's components are ours to touch without a lock.
    if (MainThreadEntry::onMessageThread())
        return false;
    host.log(CLAP_LOG_HOST_MISBEHAVING,
             (juce::String("Quillomatic: gui.") + call + " off the main thread").toRawUTF8());
    return true;
}

bool ClapEditor::isApiSupported(const char* api, bool isFloating) const
{
    return api != nullptr && std::strcmp(api, windowApi) == 0 && !isFloating && processor.hasEditor();
}

bool ClapEditor::create(const char* api, bool isFloating)
{
    if (refuseOffMainThread("create") || editor != nullptr || !isApiSupported(api, isFloating))
        return false;
#if JUCE_LINUX
    // Nothing else would deliver the editor's messages.
    if (host.timerSupport == nullptr && host.posixFdSupport == nullptr)
    {
        host.log(CLAP_LOG_WARNING,
                 "Quillomatic: the editor needs the host's timer-support or posix-fd-support");
        return false;
    }
#endif

    // JUCE hears of a button's release only in its own windows: after an editor closed in the
    // middle of a drag, it would take the button for down, and lose this editor's first click.
    juce::ModifierKeys::getCurrentModifiersRealtime();
    editor.reset(processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    holder = std::make_unique<Holder>(*editor,
                                      [this](int width, int height) { return requestResize(width, height); });
    applyScale();
    return true;
}

void ClapEditor::destroyForHost()
{
    if (editor != nullptr && !refuseOffMainThread("destroy"))
        destroy();
}

void ClapEditor::destroy()
{
    if (editor == nullptr)
        return;

    juce::PopupMenu::dismissAllActiveMenus();
    if (holder->isOnDesktop())
        holder->removeFromDesktop();
    holder.reset();
    processor.editorBeingDeleted(editor.get());
    editor.reset();
    // A knob in the middle of a drag would leave the host's parameter touched.
    parameters.endEditorGestures();
}

bool ClapEditor::setScale(double newScale)
{
    // NaN fails both comparisons.
    if (refuseOffMainThread("set_scale") || !(newScale >= minHostScale && newScale <= maxHostScale))
        return false;
    hostScale = newScale;
    applyScale();
    return true;
}

double ClapEditor::platformScale() const
{
    auto& desktop = juce::Desktop::getInstance();
    if (const auto* peer = holder != nullptr ? holder->getPeer() : nullptr)
        return peer->getPlatformScaleFactor() * desktop.getGlobalScaleFactor();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    return display != nullptr ? display->scale : 1.0;
}

void ClapEditor::applyScale()
{
    if (holder != nullptr)
        holder->resizeForHost([this]
                              { editor->setScaleFactor(static_cast<float>(scale() / platformScale())); });
}

bool ClapEditor::getSize(uint32_t* width, uint32_t* height) const
{
    if (holder == nullptr || width == nullptr || height == nullptr)
        return false;
    const auto window = physicalSize(holder->getLocalBounds());
    *width = static_cast<uint32_t>(window.getWidth());
    *height = static_cast<uint32_t>(window.getHeight());
    return true;
}

bool ClapEditor::canResize() const
{
    return editor != nullptr && editor->isResizable();
}

bool ClapEditor::getResizeHints(clap_gui_resize_hints_t* hints) const
{
    if (!canResize() || hints == nullptr)
        return false;
    *hints = {};
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    if (const auto* constrainer = editor->getConstrainer(); constrainer != nullptr)
    {
        const auto aspect = constrainer->getFixedAspectRatio();
        hints->preserve_aspect_ratio = aspect > 0.0;
        if (hints->preserve_aspect_ratio)
            wholeRatio(aspect, hints->aspect_ratio_width, hints->aspect_ratio_height);
    }
    return true;
}

juce::Rectangle<int> ClapEditor::physicalSize(juce::Rectangle<int> holderBounds) const
{
#if JUCE_WINDOWS
    // A DPI-aware window's size goes through Displays::logicalToPhysical, which rounds to
    // the nearest pixel.
    return (holderBounds.toFloat() * platformScale()).toNearestInt();
#else
    // The X11 peer scales its bounds as a whole rectangle: the smallest one that contains
    // them.
    return holderBounds * platformScale();
#endif
}

juce::Rectangle<int> ClapEditor::windowSize(juce::Rectangle<int> editorBounds) const
{
    // As the holder fits the editor: its scaled bounds, which JUCE rounds out to whole units.
    const auto scaled = editorBounds.transformedBy(editor->getTransform());
    return physicalSize({scaled.getRight(), scaled.getBottom()});
}

juce::Rectangle<int> ClapEditor::constrainedSize(uint32_t width, uint32_t height) const
{
    const juce::ComponentBoundsConstrainer unconstrained;
    const auto* constrainer = editor->getConstrainer();
    const auto& limits = constrainer != nullptr ? *constrainer : unconstrained;
    const int minWidth = juce::jmax(1, limits.getMinimumWidth());
    const int minHeight = juce::jmax(1, limits.getMinimumHeight());
    const int maxWidth = juce::jmax(minWidth, limits.getMaximumWidth());
    const int maxHeight = juce::jmax(minHeight, limits.getMaximumHeight());
    // No size beyond the host's, in editor units, can fit: the search stays within it, and
    // its windows within whole pixels, whatever size and scale a host passes.
    const auto searchLimit = [this](uint32_t pixels, int limit)
    {
        const double units = std::ceil(std::min(pixels, maxHostPixels) / scale()) + 1.0;
        return static_cast<int>(std::min(units, static_cast<double>(limit)));
    };
    const int searchWidth = juce::jmax(minWidth, searchLimit(width, maxWidth));
    const int searchHeight = juce::jmax(minHeight, searchLimit(height, maxHeight));
    // A side of the window depends on that side of the editor alone.
    const auto fitsWidth = [&](int w) {
        return static_cast<uint32_t>(windowSize({w, minHeight}).getWidth()) <= width;
    };
    const auto fitsHeight = [&](int h) {
        return static_cast<uint32_t>(windowSize({minWidth, h}).getHeight()) <= height;
    };

    // The largest size in whole editor units whose window fits. A window never shrinks as
    // the editor grows, so the window of the size found, given back as the host's size,
    // leads to a size with that same window: the host's adjusted size is taken as it is.
    if (const auto aspect = limits.getFixedAspectRatio(); aspect > 0.0)
    {
        // The width decides; the height follows it as the constrainer makes it follow.
        const auto heightOf = [&](int w)
        { return juce::jlimit(minHeight, maxHeight, juce::roundToInt(w / aspect)); };
        const int w = largestPassing(minWidth, searchWidth,
                                     [&](int candidate)
                                     { return fitsWidth(candidate) && fitsHeight(heightOf(candidate)); });
        return {w, heightOf(w)};
    }
    return {largestPassing(minWidth, searchWidth, fitsWidth),
            largestPassing(minHeight, searchHeight, fitsHeight)};
}

bool ClapEditor::adjustSize(uint32_t* width, uint32_t* height) const
{
    if (!canResize() || width == nullptr || height == nullptr)
        return false;
    const auto window = windowSize(constrainedSize(*width, *height));
    *width = static_cast<uint32_t>(window.getWidth());
    *height = static_cast<uint32_t>(window.getHeight());
    return true;
}

bool ClapEditor::setSize(uint32_t width, uint32_t height)
{
    if (refuseOffMainThread("set_size") || holder == nullptr || !canResize())
        return false;
    const auto size = constrainedSize(width, height);
    holder->resizeForHost([this, size] { editor->setSize(size.getWidth(), size.getHeight()); });
    uint32_t newWidth = 0, newHeight = 0;
    return getSize(&newWidth, &newHeight) && newWidth == width && newHeight == height;
}

bool ClapEditor::setParent(const clap_window_t* window)
{
    if (refuseOffMainThread("set_parent") || holder == nullptr || window == nullptr ||
        window->api == nullptr || std::strcmp(window->api, windowApi) != 0)
        return false;

    if (holder->isOnDesktop())
        holder->removeFromDesktop();
#if JUCE_WINDOWS
    holder->addToDesktop(0, window->win32);
#else
    holder->addToDesktop(0, reinterpret_cast<void*>(window->x11));
    placeInHostWindow(*holder, window->x11);
#endif
    applyScale(); // the display of the host's window may differ from the one assumed
    return true;
}

bool ClapEditor::setVisible(bool shouldBeVisible)
{
    if (refuseOffMainThread(shouldBeVisible ? "show" : "hide") || holder == nullptr)
        return false;
    holder->setVisible(shouldBeVisible);
    return true;
}

bool ClapEditor::requestResize(int width, int height) const
{
    const auto window = physicalSize({width, height});
    return host.gui != nullptr && host.gui->request_resize != nullptr && !window.isEmpty() &&
           host.gui->request_resize(&host.host, static_cast<uint32_t>(window.getWidth()),
                                    static_cast<uint32_t>(window.getHeight()));
}
} // namespace quillomatic::clap
