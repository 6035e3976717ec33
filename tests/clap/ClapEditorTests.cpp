// The module's editor as a CLAP host on Linux embeds it: in an X11 window of the host's,
// driven by the host's timer and descriptors, with the pointer moved through the X
// server's test extension.

#include "clap/ClapModuleFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace clapTest;

namespace
{
int xErrors = 0;

int countXError(Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof(text));
    std::fprintf(stderr, "X error: %s, request %d.%d, resource %lx, display %p\n", text, error->request_code,
                 error->minor_code, error->resourceid, static_cast<void*>(display));
    ++xErrors;
    return 0;
}

// The host's window on a display of its own.
class HostWindow
{
public:
    HostWindow(uint32_t width, uint32_t height)
        : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr)
            return;
        // A desktop's window manager has made these; the bare test server has not, and
        // JUCE would ask for properties by an atom that does not exist.
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
              "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
              "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS"})
            XInternAtom(display, name, False);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }

    ~HostWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void resize(uint32_t width, uint32_t height)
    {
        XResizeWindow(display, window, width, height);
        XSync(display, False);
    }

    // The plug-in's windows inside ours, with their sizes.
    std::vector<std::pair<uint32_t, uint32_t>> embeddedWindows() const
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
            return sizes;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                sizes.emplace_back(attributes.width, attributes.height);
        }
        if (children != nullptr)
            XFree(children);
        return sizes;
    }

    // The pointer to a point of our window, with the first button down or up.
    void pointer(int x, int y)
    {
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
        XSync(display, False);
    }

    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XSync(display, False);
    }

    // What the X server shows of a rectangle of our window, pixel by pixel.
    std::vector<unsigned long> pixels(int x, int y, uint32_t width, uint32_t height) const
    {
        std::vector<unsigned long> result;
        XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return result;
        for (uint32_t row = 0; row < height; ++row)
            for (uint32_t column = 0; column < width; ++column)
                result.push_back(XGetPixel(image, static_cast<int>(column), static_cast<int>(row)));
        XDestroyImage(image);
        return result;
    }

    // What the X server shows of our window, as an RGB PNG.
    bool saveAsPng(const std::string& path, uint32_t width, uint32_t height) const
    {
        XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
        FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        const bool ok =
            image != nullptr && file != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0;
        if (ok)
        {
            png_init_io(png, file);
            png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            std::vector<png_byte> row(3 * width);
            for (uint32_t y = 0; y < height; ++y)
            {
                for (uint32_t x = 0; x < width; ++x)
                {
                    const auto pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
                    row[3 * x] = static_cast<png_byte>((pixel & image->red_mask) >> 16);
                    row[3 * x + 1] = static_cast<png_byte>((pixel & image->green_mask) >> 8);
                    row[3 * x + 2] = static_cast<png_byte>(pixel & image->blue_mask);
                }
                png_write_row(png, row.data());
            }
            png_write_end(png, nullptr);
        }
        png_destroy_write_struct(&png, &info);
        if (file != nullptr)
            std::fclose(file);
        if (image != nullptr)
            XDestroyImage(image);
        return ok;
    }

    Display* display = nullptr;
    ::Window window = 0;
};

class ClapEditorTest : public ClapPluginTest
{
protected:
    void SetUp() override
    {
        ClapPluginTest::SetUp();
        ASSERT_NE(hostWindow.display, nullptr) << "no X display";
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(hostWindow.display, &event, &error, &major, &minor));
        previousHandler = XSetErrorHandler(countXError);
        xErrors = 0;
        host.onResizeRequest = [this](uint32_t width, uint32_t height)
        {
            hostWindow.resize(width, height);
            return true;
        };
        ASSERT_NE(instance.gui, nullptr);
    }

    void TearDown() override
    {
        // Before the host's window goes, which would take the plug-in's with it.
        if (instance.gui != nullptr)
            instance.gui->destroy(instance.plugin);
        EXPECT_EQ(xErrors, 0) << "X errors";
        XSetErrorHandler(previousHandler);
        ClapPluginTest::TearDown();
    }

    void open() { open(instance); }

    // The editor of an instance, in our window.
    void open(Instance& target)
    {
        ASSERT_TRUE(target.gui->is_api_supported(target.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(target.gui->create(target.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(target.gui->set_scale(target.plugin, 1.0));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = hostWindow.window;
        ASSERT_TRUE(target.gui->set_parent(target.plugin, &window));
        ASSERT_TRUE(target.gui->show(target.plugin));
        target.pump(300);
    }

    std::pair<uint32_t, uint32_t> size() const
    {
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(instance.gui->get_size(instance.plugin, &width, &height));
        return {width, height};
    }

    // A press at one point of the editor (in pixels at its design size), a drag in steps
    // to another, and the release.
    void drag(int fromX, int fromY, int toX, int toY)
    {
        press(fromX, fromY);
        moveInSteps(fromX, fromY, toX, toY);
        release();
    }

    void press(int x, int y)
    {
        hostWindow.pointer(x, y);
        instance.pump(60);
        hostWindow.button(true);
        instance.pump(60);
    }

    void moveInSteps(int fromX, int fromY, int toX, int toY)
    {
        constexpr int steps = 6;
        for (int step = 1; step <= steps; ++step)
        {
            hostWindow.pointer(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
            instance.pump(40);
        }
    }

    void release()
    {
        hostWindow.button(false);
        instance.pump(100);
    }

    // The knobs' centres and the sidechain switch, in pixels at the design size.
    static constexpr int hauntX = 86, whisperX = 202, driftX = 434, warpX = 552, knobY = 383;
    static constexpr int switchX = 496, switchY = 180;

    // Haunt turned back and forth: far more changes than the outgoing queue holds (about 48 a
    // sweep, 1,024 events fit), none flushed.
    void overfillTheQueue()
    {
        press(hauntX, knobY);
        for (int sweep = 0; sweep < 30; ++sweep)
        {
            for (int step = 1; step <= 60; ++step)
            {
                hostWindow.pointer(hauntX, knobY - (sweep % 2 == 0 ? step : 60 - step) * 2);
                if (step % 10 == 0)
                    instance.pump(2);
            }
        }
        release();
    }

    // A change outside a gesture.
    void clickSidechainSwitch()
    {
        hostWindow.pointer(switchX, switchY);
        instance.pump(60);
        hostWindow.button(true);
        hostWindow.button(false);
        instance.pump(100);
    }

    using Pixels = std::vector<unsigned long>;

    // The Dry/Wet knob as it is drawn once `done` holds, or after five seconds (the sanitizer
    // builds draw slowly): a Release build takes a few of the host's timer periods.
    Pixels dryWetKnob(const std::function<bool(const Pixels&)>& done)
    {
        hostWindow.pointer(630, 20); // away from every control: no hover
        auto pixels = hostWindow.pixels(422, 150, 60, 60);
        for (int wait = 0; wait < 250 && !done(pixels); ++wait)
        {
            instance.pump(20);
            pixels = hostWindow.pixels(422, 150, 60, 60);
        }
        return pixels;
    }

    // The knob once it has been drawn at all.
    Pixels drawnDryWetKnob()
    {
        return dryWetKnob(
            [](const Pixels& p)
            { return std::adjacent_find(p.begin(), p.end(), std::not_equal_to<>()) != p.end(); });
    }

    // The knob once it no longer looks as `before`, with the rest of its repaint.
    Pixels dryWetKnobChangedFrom(const Pixels& before)
    {
        dryWetKnob([&](const Pixels& p) { return p != before; });
        instance.pump(100);
        return dryWetKnob([](const Pixels&) { return true; });
    }

    // Whether an editor opened afresh draws the knob as `expected`.
    bool freshEditorShows(const Pixels& expected)
    {
        instance.gui->destroy(instance.plugin);
        open();
        return dryWetKnob([&](const Pixels& p) { return p == expected; }) == expected;
    }

    HostWindow hostWindow{640, 540};
    XErrorHandler previousHandler = nullptr;
};

TEST_F(ClapEditorTest, EmbedsResizesAndClosesTwice)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        open();
        instance.pump(1000); // a second of the host's timer and descriptors
        EXPECT_FALSE(host.timers.empty()) << "JUCE's messages come with the host's timer";
        EXPECT_GE(host.fds.size(), 2u) << "JUCE's message queue and its X connection";
        EXPECT_EQ(size(), std::make_pair(640u, 540u));
        EXPECT_EQ(hostWindow.embeddedWindows(), (std::vector<std::pair<uint32_t, uint32_t>>{{640, 540}}));

        ASSERT_TRUE(instance.gui->can_resize(instance.plugin));
        clap_gui_resize_hints_t hints{};
        ASSERT_TRUE(instance.gui->get_resize_hints(instance.plugin, &hints));
        EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically &&
                    hints.preserve_aspect_ratio);
        EXPECT_EQ(std::make_pair(hints.aspect_ratio_width, hints.aspect_ratio_height),
                  std::make_pair(32u, 27u));

        // The largest size within the host's that keeps the aspect, and never below 320 x 270.
        const struct
        {
            uint32_t width, height, expectedWidth, expectedHeight;
        } requests[] = {
            {1, 1, 320, 270}, {1000, 1000, 1000, 844}, {1000, 300, 356, 300}, {640, 540, 640, 540}};
        for (const auto& r : requests)
        {
            uint32_t width = r.width, height = r.height;
            ASSERT_TRUE(instance.gui->adjust_size(instance.plugin, &width, &height));
            EXPECT_EQ(std::make_pair(width, height), std::make_pair(r.expectedWidth, r.expectedHeight))
                << r.width << " x " << r.height;
        }

        hostWindow.resize(1000, 844);
        ASSERT_TRUE(instance.gui->set_size(instance.plugin, 1000, 844));
        instance.pump(100);
        EXPECT_EQ(size(), std::make_pair(1000u, 844u));
        EXPECT_EQ(hostWindow.embeddedWindows(), (std::vector<std::pair<uint32_t, uint32_t>>{{1000, 844}}));

        // Sizes are physical pixels: at twice the scale the same editor takes twice the room.
        ASSERT_TRUE(instance.gui->set_size(instance.plugin, 640, 540));
        ASSERT_TRUE(instance.gui->set_scale(instance.plugin, 2.0));
        EXPECT_EQ(size(), std::make_pair(1280u, 1080u));
        uint32_t width = 1000, height = 1000;
        ASSERT_TRUE(instance.gui->adjust_size(instance.plugin, &width, &height));
        EXPECT_EQ(std::make_pair(width, height), std::make_pair(1000u, 844u));
        ASSERT_TRUE(instance.gui->set_scale(instance.plugin, 1.0));
        EXPECT_EQ(size(), std::make_pair(640u, 540u));
        hostWindow.resize(640, 540);

        ASSERT_TRUE(instance.gui->hide(instance.plugin));
        instance.pump(100);
        EXPECT_TRUE(hostWindow.embeddedWindows().empty());
        instance.gui->destroy(instance.plugin);
        instance.pump(100);
        EXPECT_TRUE(hostWindow.embeddedWindows().empty());
        EXPECT_TRUE(host.resizeRequests.empty()) << "the host chose every size itself";
    }
}

std::string text(std::pair<uint32_t, uint32_t> size)
{
    return std::to_string(size.first) + "x" + std::to_string(size.second);
}

// A host that sizes its window by adjust_size and then gives the editor that size: at
// every scale the editor takes it and fills the window, and adjusting it again changes
// nothing.
TEST_F(ClapEditorTest, TakesEverySizeThatItAdjustedTo)
{
    open();
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0})
    {
        ASSERT_TRUE(instance.gui->set_scale(instance.plugin, scale));
        int sizes = 0;
        std::vector<std::string> faults;
        std::pair<uint32_t, uint32_t> adjusted;
        // Every width of a run, so that each rounding of a scaled width comes up, at heights
        // that make the host's size wider than the editor's aspect and taller than it.
        for (uint32_t hostWidth = 640; hostWidth < 672; ++hostWidth)
            for (uint32_t hostHeight = 301; hostHeight < 1000; hostHeight += 97)
            {
                ++sizes;
                uint32_t width = hostWidth, height = hostHeight;
                ASSERT_TRUE(instance.gui->adjust_size(instance.plugin, &width, &height));
                adjusted = {width, height};
                const bool taken = instance.gui->set_size(instance.plugin, width, height);
                const auto taking = size();
                ASSERT_TRUE(instance.gui->adjust_size(instance.plugin, &width, &height));
                if (!taken || taking != adjusted || std::make_pair(width, height) != adjusted)
                    faults.push_back(text({hostWidth, hostHeight}) + " adjusted to " + text(adjusted) +
                                     (taken ? " taken" : " refused") + ", now " + text(taking) +
                                     ", adjusted again to " + text({width, height}));
            }
        EXPECT_TRUE(faults.empty()) << "x" << scale << ": " << faults.size() << " of " << sizes
                                    << " sizes, such as " << faults.front();

        // The window that JUCE made is the size reported.
        instance.pump(100);
        EXPECT_EQ(hostWindow.embeddedWindows(), (std::vector<std::pair<uint32_t, uint32_t>>{adjusted}))
            << "x" << scale;
    }

    // A host's size beyond any screen, at the extreme scales that displays have, still
    // adjusts to whole pixels at the aspect.
    for (const double scale : {0.25, 8.0})
    {
        ASSERT_TRUE(instance.gui->set_scale(instance.plugin, scale));
        uint32_t width = UINT32_MAX, height = UINT32_MAX;
        ASSERT_TRUE(instance.gui->adjust_size(instance.plugin, &width, &height));
        EXPECT_NEAR(static_cast<double>(width) / height, 640.0 / 540.0, 0.01) << "x" << scale;
        EXPECT_LE(width, 1u << 21) << "x" << scale;
    }

    // A scale that no display has is refused, and the editor keeps its scale and its sizes.
    ASSERT_TRUE(instance.gui->set_scale(instance.plugin, 1.0));
    ASSERT_TRUE(instance.gui->set_size(instance.plugin, 640, 540));
    for (const double scale :
         {1.0e8, 1.0e7, 8.5, 0.2, 1.0e-7, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()})
    {
        EXPECT_FALSE(instance.gui->set_scale(instance.plugin, scale)) << scale;
        EXPECT_EQ(size(), std::make_pair(640u, 540u)) << scale;
        uint32_t width = 1000, height = 1000;
        ASSERT_TRUE(instance.gui->adjust_size(instance.plugin, &width, &height));
        EXPECT_EQ(std::make_pair(width, height), std::make_pair(1000u, 844u)) << scale;
    }
}

TEST_F(ClapEditorTest, AsksTheHostToResizeWhenTheCornerIsDragged)
{
    open();
    drag(632, 532, 632 + 160, 532 + 135);
    ASSERT_FALSE(host.resizeRequests.empty());
    const auto [width, height] = host.resizeRequests.back();
    EXPECT_GT(width, 700u);
    EXPECT_NEAR(static_cast<double>(width) / height, 640.0 / 540.0, 0.01) << width << " x " << height;
    EXPECT_EQ(size(), host.resizeRequests.back());

    // A host that refuses keeps the editor where it was.
    host.onResizeRequest = [](uint32_t, uint32_t) { return false; };
    const auto before = size();
    drag(static_cast<int>(width) - 8, static_cast<int>(height) - 8, static_cast<int>(width) - 200,
         static_cast<int>(height) - 150);
    EXPECT_EQ(size(), before);
}

// Begins and ends alternate for each parameter, with values only in between.
void expectBalancedGestures(const std::vector<OutputEvent>& events)
{
    std::map<clap_id, bool> open;
    for (const auto& event : events)
    {
        auto& inside = open[event.id];
        if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
            EXPECT_FALSE(std::exchange(inside, true)) << "a second begin for " << std::hex << event.id;
        else if (event.type == CLAP_EVENT_PARAM_GESTURE_END)
            EXPECT_TRUE(std::exchange(inside, false))
                << "an end without a begin for " << std::hex << event.id;
        else
            EXPECT_TRUE(event.type == CLAP_EVENT_PARAM_VALUE && inside) << "a value outside a gesture";
    }
    for (const auto& [id, inside] : open)
        EXPECT_FALSE(inside) << "a gesture left open for " << std::hex << id;
}

std::vector<OutputEvent> ofParameter(const std::vector<OutputEvent>& events, clap_id id)
{
    std::vector<OutputEvent> result;
    std::copy_if(events.begin(), events.end(), std::back_inserter(result),
                 [id](const auto& e) { return e.id == id; });
    return result;
}

// Each named parameter's change reached the host as one gesture, however late its begin,
// ending on the value that the plug-in has.
void expectOneGestureEndingOnItsValue(const std::vector<OutputEvent>& delivered, const Instance& instance,
                                      std::initializer_list<const char*> names)
{
    for (const auto* name : names)
    {
        const auto id = instance.parameter(name);
        const auto events = ofParameter(delivered, id);
        if (events.size() < 3)
        {
            ADD_FAILURE() << name << ": no gesture reached the host";
            continue;
        }
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const auto& e) { return e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN; }),
                  1)
            << name;
        EXPECT_EQ(events.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN) << name;
        EXPECT_EQ(events.back().type, CLAP_EVENT_PARAM_GESTURE_END) << name;
        EXPECT_EQ(events[events.size() - 2].value, instance.value(id)) << name << ": the host's last value";
    }
}

TEST_F(ClapEditorTest, SendsTheEditorsChangesAsGesturesAndNeverEchoesTheHost)
{
    const auto haunt = instance.parameter("Haunt"), source = instance.parameter("Source");
    open();

    // Inactive: the host flushes on the main thread when asked.
    drag(hauntX, knobY, hauntX, knobY - 40);
    EXPECT_GT(host.flushRequests.load(), 0);
    OutputEvents out;
    instance.params->flush(instance.plugin, nullptr, out.get());
    const auto knobTurn = ofParameter(out.received(), haunt);
    ASSERT_GE(knobTurn.size(), 3u);
    EXPECT_EQ(knobTurn.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(knobTurn.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_GT(instance.value(haunt), 0.5);
    EXPECT_EQ(knobTurn[knobTurn.size() - 2].value, instance.value(haunt));
    expectBalancedGestures(out.received());

    // The sidechain switch writes "source" without a gesture of its own: it gets one.
    out.clear();
    clickSidechainSwitch();
    instance.params->flush(instance.plugin, nullptr, out.get());
    EXPECT_EQ(out.received(), (std::vector<OutputEvent>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, source, 0.0},
                                                        {CLAP_EVENT_PARAM_VALUE, source, 1.0},
                                                        {CLAP_EVENT_PARAM_GESTURE_END, source, 0.0}}));

    // Active: the events leave with a block, or with a flush on the audio thread.
    ASSERT_TRUE(instance.activate(48000.0, 1, 512));
    AudioBlock block({2, 2}, {2}, 512);
    out.clear();
    for (int i = 0; i < 4; ++i)
        instance.process(block.with(nullptr, out.get()));
    instance.pump(100); // the editor notices the sidechain and writes "source" again
    drag(hauntX, knobY, hauntX, knobY + 60);
    instance.process(block.with(nullptr, out.get()));
    const auto turnDown = ofParameter(out.received(), haunt);
    ASSERT_GE(turnDown.size(), 3u);
    EXPECT_LT(instance.value(haunt), knobTurn[knobTurn.size() - 2].value);
    expectBalancedGestures(out.received());

    out.clear();
    drag(hauntX, knobY, hauntX, knobY - 20);
    instance.flushOnAudioThread(nullptr, out.get());
    EXPECT_GE(ofParameter(out.received(), haunt).size(), 3u);
    expectBalancedGestures(out.received());

    // The host's own value reaches the editor, and nothing comes back.
    out.clear();
    InputEvents events;
    events.add(parameterValue(haunt, 0.3));
    instance.process(block.with(events.get(), out.get()));
    instance.pump(200);
    instance.process(block.with(nullptr, out.get()));
    instance.flushOnAudioThread(nullptr, out.get());
    EXPECT_TRUE(out.received().empty());
    EXPECT_FLOAT_EQ(static_cast<float>(instance.value(haunt)), 0.3f);

    instance.gui->destroy(instance.plugin);
}

// Seeded noise over a slow sweep, the same for every render.
void fillMainInput(AudioBlock& block, int blockIndex)
{
    uint32_t noise = static_cast<uint32_t>(blockIndex) * 2654435761u + 1u;
    for (uint32_t i = 0; i < block.frames; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const double n = blockIndex * static_cast<double>(block.frames) + i;
        const float tone = 0.3f * static_cast<float>(std::sin(0.003 * n * (1.0 + n / 4.0e4)));
        block.input(0, 0)[i] = tone + 0.05f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
        block.input(0, 1)[i] = tone;
    }
}

// Some hosts pass the main ports only, and never answer request_callback: the sidechain is
// absent there, so the editor's presence rule leaves "source" alone and the sound is the
// same with the editor open as without it.
TEST_F(ClapEditorTest, AHostThatPassesNoSidechainHearsTheSameWithTheEditorOpen)
{
    constexpr int numBlocks = 100; // about a second at 48 kHz
    const auto settings = [](Instance& target)
    {
        InputEvents events;
        for (const auto& [name, value] :
             {std::pair{"Haunt", 0.7}, {"Drift", 0.3}, {"Warp", 0.2}, {"Whisper", 0.4}, {"Dry/Wet", 0.8}})
            events.add(parameterValue(target.parameter(name), value));
        target.params->flush(target.plugin, events.get(), nullptr);
    };
    // Renders on the audio thread, pumping the host's main loop between blocks.
    const auto render = [&](Instance& target, OutputEvents& out, int blocks)
    {
        EXPECT_TRUE(target.activate(48000.0, 1, 512));
        AudioBlock block({2}, {2}, 512);
        std::vector<float> output;
        for (int b = 0; b < blocks; ++b)
        {
            fillMainInput(block, b);
            EXPECT_EQ(target.process(block.with(nullptr, out.get())), CLAP_PROCESS_CONTINUE);
            output.insert(output.end(), block.output(0, 0), block.output(0, 0) + block.frames);
            output.insert(output.end(), block.output(0, 1), block.output(0, 1) + block.frames);
            target.pump(10);
        }
        return output;
    };

    TestHost plainHost;
    Instance plain(module, plainHost);
    ASSERT_TRUE(plain.ok());
    settings(plain);
    OutputEvents plainOut;
    const auto withoutEditor = render(plain, plainOut, numBlocks);

    host.answersCallbacks = false;
    settings(instance);
    open();
    OutputEvents out;
    const auto withEditor = render(instance, out, numBlocks);
    const auto source = instance.parameter("Source");
    EXPECT_EQ(instance.value(source), 0.0) << "the source stays Input";
    EXPECT_TRUE(out.received().empty()) << "the host hears of no change";
    EXPECT_EQ(host.flushRequests.load(), 0);
    EXPECT_TRUE(withEditor == withoutEditor) << "the editor changes the sound";

    // The session reopened: its state restored, its editor opened, and audio again.
    const auto state = [&]
    {
        OutputStream stream;
        EXPECT_TRUE(instance.state->save(instance.plugin, stream.get()));
        return stream.bytes;
    }();
    instance.gui->destroy(instance.plugin);
    instance.deactivate();
    TestHost reopenedHost;
    reopenedHost.answersCallbacks = false;
    Instance reopened(module, reopenedHost);
    ASSERT_TRUE(reopened.ok());
    InputStream stream(state);
    ASSERT_TRUE(reopened.state->load(reopened.plugin, stream.get()));
    open(reopened);
    OutputEvents reopenedOut;
    constexpr int reopenedBlocks = 30;
    const auto reopenedOutput = render(reopened, reopenedOut, reopenedBlocks);
    EXPECT_TRUE(std::equal(reopenedOutput.begin(), reopenedOutput.end(), withoutEditor.begin()));
    EXPECT_EQ(reopened.value(source), 0.0);
    EXPECT_TRUE(reopenedOut.received().empty());
    EXPECT_EQ(reopenedHost.flushRequests.load(), 0);
    reopened.gui->destroy(reopened.plugin);
    EXPECT_TRUE(reopenedHost.violations().empty());
}

// A host that never calls on_main_thread still sees its values on the editor: the Dry/Wet
// knob looks as it does on an editor opened afresh at that value.
TEST_F(ClapEditorTest, ShowsTheHostsValuesWhenTheHostNeverCallsBack)
{
    host.answersCallbacks = false;
    const auto dryWet = instance.parameter("Dry/Wet");
    open();
    auto before = drawnDryWetKnob();

    ASSERT_TRUE(instance.activate(48000.0, 1, 512));
    AudioBlock block({2}, {2}, 512);
    OutputEvents out;
    const struct
    {
        const char* how;
        double value;
        std::function<void(const InputEvents&)> send;
    } changes[] = {
        {"an event in a block", 0.0,
         [&](const InputEvents& events) { instance.process(block.with(events.get(), out.get())); }},
        {"a flush on the audio thread", 0.35,
         [&](const InputEvents& events) { instance.flushOnAudioThread(events.get(), out.get()); }},
    };
    for (const auto& change : changes)
    {
        InputEvents events;
        events.add(parameterValue(dryWet, change.value));
        change.send(events);
        const auto shown = dryWetKnobChangedFrom(before);
        EXPECT_TRUE(shown != before) << change.how << ": the knob still shows the old value";
        EXPECT_TRUE(freshEditorShows(shown)) << change.how << ": not the knob of a fresh editor";
        before = shown;
    }
    instance.process(block.with(nullptr, out.get()));
    EXPECT_TRUE(out.received().empty()) << "nothing is echoed";
    EXPECT_EQ(host.flushRequests.load(), 0);
}

// Fails the test program instead of letting a hung call hold CI.
class Watchdog
{
public:
    Watchdog(std::chrono::seconds limit, std::string whatIn)
        : what(std::move(whatIn))
        , thread(
              [this, limit]
              {
                  std::unique_lock lock(mutex);
                  if (!finished.wait_for(lock, limit, [this] { return done; }))
                  {
                      // Standard output: standard error passes through a thread that may not
                      // get to run again.
                      std::printf("Watchdog: %s did not return\n", what.c_str());
                      std::fflush(stdout);
                      std::_Exit(1);
                  }
              })
    {
    }

    ~Watchdog()
    {
        {
            const std::scoped_lock lock(mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }

private:
    std::string what;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

// CLAP ties an instance to one main thread, but a host may serve other instances from a
// thread of its own (a scanner's) at the same time: while this instance's editor runs on the
// main thread, another thread creates, runs and destroys instances, each with a host of its
// own. JUCE runs on one thread at a time (ThreadSanitizer checks it), every call returns, and
// the editor afterwards is still embedded and follows the host.
TEST_F(ClapEditorTest, StaysWholeWhileAnotherThreadServesOtherInstances)
{
    open();
    const Watchdog watchdog(std::chrono::seconds(180), "the instances' calls");
    std::atomic<bool> othersDone{false};
    std::thread others(
        [this, &othersDone]
        {
            for (int round = 0; round < 20; ++round)
            {
                TestHost otherHost;
                Instance other(module, otherHost);
                EXPECT_TRUE(other.ok());
                InputEvents events;
                events.add(parameterValue(other.parameter("Haunt"), 0.1 * (round % 10)));
                other.params->flush(other.plugin, events.get(), nullptr);
                other.pump(50);
                EXPECT_TRUE(otherHost.violations().empty());
            }
            othersDone = true;
        });
    using Clock = std::chrono::steady_clock;
    const auto overlapEnds = Clock::now() + std::chrono::seconds(3);
    while (!othersDone || Clock::now() < overlapEnds)
        instance.pump(20);
    others.join();

    for (const auto& [id, period] : std::map<clap_id, uint32_t>(host.timers))
        instance.timerSupport->on_timer(instance.plugin, id);
    for (const auto& [fd, flags] : std::map<int, clap_posix_fd_flags_t>(host.fds))
        instance.posixFdSupport->on_fd(instance.plugin, fd, flags);
    instance.pump(200);
    EXPECT_EQ(hostWindow.embeddedWindows(), (std::vector<std::pair<uint32_t, uint32_t>>{{640, 540}}));

    const auto before = drawnDryWetKnob();
    ASSERT_TRUE(instance.activate(48000.0, 1, 512));
    InputEvents events;
    events.add(parameterValue(instance.parameter("Dry/Wet"), 0.2));
    instance.flushOnAudioThread(events.get(), nullptr);
    const auto shown = dryWetKnobChangedFrom(before);
    EXPECT_TRUE(shown != before) << "the knob still shows the old value";
    EXPECT_TRUE(freshEditorShows(shown)) << "not the knob of a fresh editor";
    EXPECT_EQ(hostWindow.embeddedWindows(), (std::vector<std::pair<uint32_t, uint32_t>>{{640, 540}}));
}

// Begins and ends stay paired whatever happens to the queue or the editor: a long drag
// while the host flushes nothing, a drag that begins on a full queue, a host's list that
// takes a few events at a time, and the editor closed in the middle of a drag. A change that
// finds the queue full is late, never lost: the host's last value is the plug-in's.
TEST_F(ClapEditorTest, KeepsGesturesBalanced)
{
    const auto warp = instance.parameter("Warp"), whisper = instance.parameter("Whisper"),
               source = instance.parameter("Source");
    open();

    overfillTheQueue();
    // While the queue is full: Warp and Whisper turned and let go, the sidechain switch clicked
    // (a change outside a gesture), and Drift pressed and turned.
    drag(warpX, knobY, warpX, knobY - 30);
    drag(whisperX, knobY, whisperX, knobY - 30);
    clickSidechainSwitch();
    press(driftX, knobY);
    moveInSteps(driftX, knobY, driftX, knobY - 30);

    // The host sets Whisper itself: its value is newer than the editor's change that waits.
    InputEvents hostValues;
    hostValues.add(parameterValue(whisper, 0.25));
    OutputEvents out(4096);
    instance.params->flush(instance.plugin, hostValues.get(), out.get());
    EXPECT_GT(out.received().size(), 1000u) << "the queue filled up";
    expectBalancedGestures(out.received());
    auto delivered = out.received();

    // The flush made room: what waited is queued on the main thread, and the host is asked
    // for a flush, while Drift's gesture goes on.
    out.clear();
    host.flushRequests = 0;
    instance.pump(100);
    EXPECT_GT(host.flushRequests.load(), 0) << "the host is asked to flush what waited";
    moveInSteps(driftX, knobY - 30, driftX, knobY - 60);
    release();
    instance.params->flush(instance.plugin, nullptr, out.get());
    expectBalancedGestures(out.received());
    EXPECT_EQ(instance.value(source), 1.0);
    EXPECT_EQ(ofParameter(out.received(), source),
              (std::vector<OutputEvent>{{CLAP_EVENT_PARAM_GESTURE_BEGIN, source, 0.0},
                                        {CLAP_EVENT_PARAM_VALUE, source, 1.0},
                                        {CLAP_EVENT_PARAM_GESTURE_END, source, 0.0}}));
    delivered.insert(delivered.end(), out.received().begin(), out.received().end());
    EXPECT_TRUE(ofParameter(delivered, whisper).empty()) << "the host's own value wins, unechoed";
    EXPECT_FLOAT_EQ(static_cast<float>(instance.value(whisper)), 0.25f);
    expectOneGestureEndingOnItsValue(delivered, instance, {"Haunt", "Drift", "Warp"});

    // A list that takes two events per flush: the host is asked again while any remain.
    drag(warpX, knobY, warpX, knobY - 40);
    std::vector<OutputEvent> received;
    for (int flush = 0; flush < 200 && host.flushRequests.exchange(0) > 0; ++flush)
    {
        OutputEvents small;
        small.refuseAfter(2);
        instance.params->flush(instance.plugin, nullptr, small.get());
        received.insert(received.end(), small.received().begin(), small.received().end());
        instance.pump(25);
    }
    const auto warpEvents = ofParameter(received, warp);
    EXPECT_GE(warpEvents.size(), 3u);
    EXPECT_EQ(warpEvents.back().type, CLAP_EVENT_PARAM_GESTURE_END) << "every event was sent";
    expectBalancedGestures(received);

    // The editor closed in the middle of a drag ends the gesture, for the host and for JUCE.
    out.clear();
    press(warpX, knobY);
    moveInSteps(warpX, knobY, warpX, knobY + 40);
    instance.gui->destroy(instance.plugin);
    hostWindow.button(false);
    instance.params->flush(instance.plugin, nullptr, out.get());
    const auto closedEvents = ofParameter(out.received(), warp);
    ASSERT_GE(closedEvents.size(), 3u);
    EXPECT_EQ(closedEvents.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(closedEvents.back().type, CLAP_EVENT_PARAM_GESTURE_END);
    expectBalancedGestures(out.received());

    out.clear();
    open();
    drag(warpX, knobY, warpX, knobY - 20);
    instance.params->flush(instance.plugin, nullptr, out.get());
    EXPECT_GE(ofParameter(out.received(), warp).size(), 3u) << "a new gesture on the same knob";
    expectBalancedGestures(out.received());
}

// Active, a host flushes on its audio thread, and its timer and descriptors may stand still
// meanwhile: the drain that makes room while the editor's values wait asks for the main
// thread, which queues them for the next drain.
TEST_F(ClapEditorTest, SendsWaitingValuesThroughTheCallbackThatTheAudioThreadRequests)
{
    ASSERT_TRUE(instance.activate(48000.0, 1, 512));
    open();
    overfillTheQueue();
    drag(warpX, knobY, warpX, knobY - 30);
    clickSidechainSwitch();

    host.runsTimersAndDescriptors = false;
    host.callbackRequests = 0;
    OutputEvents out(4096);
    instance.flushOnAudioThread(nullptr, out.get());
    EXPECT_GT(out.received().size(), 1000u) << "the queue was full";
    EXPECT_EQ(host.callbackRequests.load(), 1) << "room appeared while values waited";
    auto delivered = out.received();

    out.clear();
    instance.flushOnAudioThread(nullptr, out.get());
    EXPECT_TRUE(out.received().empty()) << "what waits is queued on the main thread";
    EXPECT_EQ(host.callbackRequests.load(), 1) << "one request is enough";

    instance.pump(100); // the host's main loop: nothing but the callback
    instance.flushOnAudioThread(nullptr, out.get());
    EXPECT_EQ(host.callbackRequests.load(), 0) << "room appeared, and nothing waited";
    delivered.insert(delivered.end(), out.received().begin(), out.received().end());
    expectBalancedGestures(delivered);
    expectOneGestureEndingOnItsValue(delivered, instance, {"Haunt", "Warp", "Source"});
}

// The picture for a person to look at, beside the editor's other screenshots: the editor
// embedded at its design size while the engine plays a tone sweep with a noisy sidechain.
TEST_F(ClapEditorTest, Screenshot)
{
    open();
    ASSERT_TRUE(instance.activate(48000.0, 1, 512));
    InputEvents events;
    events.add(parameterValue(instance.parameter("Haunt"), 0.6))
        .add(parameterValue(instance.parameter("Source"), 1.0));

    AudioBlock block({2, 2}, {2}, 512);
    std::atomic<bool> playing{true};
    host.audio.runAlongside(
        [&]
        {
            double phase = 0.0;
            uint32_t noise = 1;
            for (int n = 0; playing; ++n)
            {
                for (uint32_t i = 0; i < block.frames; ++i)
                {
                    phase += 2.0 * M_PI * (100.0 + 40.0 * (n % 200)) / 48000.0;
                    noise = noise * 1664525u + 1013904223u;
                    block.input(0, 0)[i] = block.input(0, 1)[i] = 0.4f * static_cast<float>(std::sin(phase));
                    block.input(1, 0)[i] = block.input(1, 1)[i] =
                        0.2f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
                }
                instance.plugin->process(instance.plugin,
                                         &block.with(n == 0 ? events.get() : nullptr, nullptr));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        },
        [&]
        {
            instance.pump(1200);
            playing = false;
        });
    instance.pump(100);

    const std::filesystem::path directory(QUILLOMATIC_UI_SNAPSHOT_DIR);
    std::filesystem::create_directories(directory);
    EXPECT_TRUE(hostWindow.saveAsPng((directory / "clap-editor-640.png").string(), 640, 540));
    instance.gui->destroy(instance.plugin);
}
} // namespace
