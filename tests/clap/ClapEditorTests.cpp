// The module's editor as a CLAP host on Linux embeds it: in an X11 window of the host's,
// driven by the host's timer and descriptors, with the pointer moved through the X
// server's test extension.

#include "clap/ClapModuleFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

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
        XFlush(display);
    }

    void button(bool down)
    {
        XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
        XFlush(display);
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

    void open()
    {
        ASSERT_TRUE(instance.gui->is_api_supported(instance.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(instance.gui->create(instance.plugin, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(instance.gui->set_scale(instance.plugin, 1.0));
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = hostWindow.window;
        ASSERT_TRUE(instance.gui->set_parent(instance.plugin, &window));
        ASSERT_TRUE(instance.gui->show(instance.plugin));
        instance.pump(300);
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
        hostWindow.pointer(fromX, fromY);
        instance.pump(60);
        hostWindow.button(true);
        instance.pump(60);
        constexpr int steps = 6;
        for (int step = 1; step <= steps; ++step)
        {
            hostWindow.pointer(fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
            instance.pump(40);
        }
        hostWindow.button(false);
        instance.pump(100);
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

TEST_F(ClapEditorTest, SendsTheEditorsChangesAsGesturesAndNeverEchoesTheHost)
{
    const auto haunt = instance.parameter("Haunt"), source = instance.parameter("Source");
    const int knobX = 86, knobY = 383; // the Haunt knob's centre
    open();

    // Inactive: the host flushes on the main thread when asked.
    drag(knobX, knobY, knobX, knobY - 40);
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
    hostWindow.pointer(496, 180);
    instance.pump(60);
    hostWindow.button(true);
    hostWindow.button(false);
    instance.pump(100);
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
    drag(knobX, knobY, knobX, knobY + 60);
    instance.process(block.with(nullptr, out.get()));
    const auto turnDown = ofParameter(out.received(), haunt);
    ASSERT_GE(turnDown.size(), 3u);
    EXPECT_LT(instance.value(haunt), knobTurn[knobTurn.size() - 2].value);
    expectBalancedGestures(out.received());

    out.clear();
    drag(knobX, knobY, knobX, knobY - 20);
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
