// Loads the Windows Quillomatic.clap the way a Windows host does, through the CLAP ABI
// alone, and checks what the host sees of it.
//
//   quillomatic_clap_loader <Quillomatic.clap> <case> [file]
//
// Cases: export, descriptor, resources, audio, editor, save-state <file> (saves the
// exchanged values), restore-state <file> (restores a state saved by the Linux module and
// checks the values), editor-follows-host <picture> and editor-survives-second-thread
// <picture> (the editor in a window of the loader's; these need a display, and save a PNG
// of the editor). Exits non-zero on any failed check.

#include "HostWindow.h"
#include "LoaderChecks.h"
#include "clap/ClapTestSupport.h"
#include "support/ExchangedState.h"

#include <windows.h>

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/state.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <thread>

using namespace loader;
using namespace clapTest;

namespace
{
// The module loaded and its entry initialised, for the life of the object.
struct LoadedModule
{
    explicit LoadedModule(const std::string& path)
    {
        handle = LoadLibraryW(toWindowsPath(path).c_str());
        if (!expectTrue(handle != nullptr,
                        "LoadLibrary of the module (error " + std::to_string(GetLastError()) + ")"))
            return;
        entry = reinterpret_cast<const clap_plugin_entry_t*>(GetProcAddress(handle, "clap_entry"));
        if (!expectTrue(entry != nullptr, "the export clap_entry") ||
            !expectTrue(entry->init(path.c_str()), "init"))
            return;
        initialised = true;
        factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        expectTrue(factory != nullptr, "the plug-in factory");
    }

    ~LoadedModule()
    {
        if (initialised)
            entry->deinit();
        if (handle != nullptr)
            FreeLibrary(handle);
    }

    bool ok() const { return factory != nullptr; }

    HMODULE handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory* factory = nullptr;
    bool initialised = false;
};

// A host that offers no extension, not even a timer, and never calls on_main_thread: the
// loader drives everything from its main thread (and, in some cases, a second one).
const clap_host_t host = {
    declaredVersion,
    nullptr,
    "Quillomatic loader",
    "Brindlewick",
    "",
    "1.0.0",
    [](const clap_host_t*, const char*) -> const void* { return nullptr; },
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
    [](const clap_host_t*) {},
};

// The plug-in created and initialised, and destroyed with the object.
struct Instance
{
    explicit Instance(const LoadedModule& module)
    {
        plugin = module.factory->create_plugin(module.factory, &host, "com.brindlewick.quillomatic");
        if (!expectTrue(plugin != nullptr, "create_plugin") || !expectTrue(plugin->init(plugin), "init"))
            return;
        params = extensionOf<clap_plugin_params>(*plugin, CLAP_EXT_PARAMS);
        state = extensionOf<clap_plugin_state>(*plugin, CLAP_EXT_STATE);
        latency = extensionOf<clap_plugin_latency>(*plugin, CLAP_EXT_LATENCY);
        gui = extensionOf<clap_plugin_gui>(*plugin, CLAP_EXT_GUI);
        expectTrue(params && state && latency && gui, "the extensions params, state, latency and gui");
    }

    ~Instance()
    {
        if (plugin != nullptr)
            plugin->destroy(plugin);
    }

    bool ok() const { return params && state && latency && gui; }

    clap_id parameter(const char* name) const
    {
        const auto id = parameterNamed(*plugin, *params, name);
        expectTrue(id != CLAP_INVALID_ID, std::string("a parameter named ") + name);
        return id;
    }

    void setExchangedValues() const
    {
        InputEvents events;
        for (const auto& exchanged : exchangedParameters)
            events.add(parameterValue(parameter(exchanged.name), exchanged.normalised));
        params->flush(plugin, events.get(), nullptr);
    }

    // By a flush: on the audio thread while the plug-in is active, on the main thread otherwise.
    void setValue(clap_id id, double value) const
    {
        InputEvents events;
        events.add(parameterValue(id, value));
        params->flush(plugin, events.get(), nullptr);
    }

    void expectExchangedValues(const std::string& origin) const
    {
        for (const auto& exchanged : exchangedParameters)
        {
            double value = -1.0;
            params->get_value(plugin, parameter(exchanged.name), &value);
            if (std::abs(value - exchanged.normalised) > exchangedTolerance)
                fail(std::string(exchanged.name) + " restored from " + origin + ": got " +
                     std::to_string(value) + ", expected " + std::to_string(exchanged.normalised));
        }
    }

    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_gui* gui = nullptr;
};

void withInstance(const std::string& path, const std::function<void(Instance&)>& body)
{
    LoadedModule module(path);
    if (!module.ok())
        return;
    Instance instance(module);
    if (instance.ok())
        body(instance);
}

void checkExport(const std::string& path)
{
    // LoadedModule checks the export and the entry's calls.
    LoadedModule module(path);
    if (!module.ok())
        return;
    const auto& version = module.entry->clap_version;
    expectEqual(std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.revision),
                std::string("1.2.7"), "the entry's CLAP version");
    expectTrue(module.entry->get_factory("clap.other-factory") == nullptr, "no other factory");
}

void checkDescriptor(const std::string& path)
{
    LoadedModule module(path);
    if (!module.ok() || !expectEqual(module.factory->get_plugin_count(module.factory), 1u, "plug-ins"))
        return;
    const auto* descriptor = module.factory->get_plugin_descriptor(module.factory, 0);
    if (!expectTrue(descriptor != nullptr, "the descriptor"))
        return;
    const std::pair<const char*, const char*> fields[] = {
        {"id", "com.brindlewick.quillomatic"},
        {"name", "Quillomatic"},
        {"vendor", "Brindlewick"},
        {"url", ""},
        {"manual_url", ""},
        {"support_url", ""},
        {"version", "1.0.0"},
        {"description", "Quillomatic"},
    };
    const char* actual[] = {descriptor->id,      descriptor->name,       descriptor->vendor,
                            descriptor->url,     descriptor->manual_url, descriptor->support_url,
                            descriptor->version, descriptor->description};
    for (size_t i = 0; i < std::size(fields); ++i)
        expectEqual(std::string(actual[i] != nullptr ? actual[i] : "(null)"), std::string(fields[i].second),
                    fields[i].first);
    std::string features;
    for (auto** feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features += std::string(features.empty() ? "" : " ") + *feature;
    expectEqual(features, std::string("audio-effect spectral creative"), "features");
}

void checkResources(const std::string& path)
{
    checkManifest(toWindowsPath(path));
    expectEqual(GetFileVersionInfoSizeW(toWindowsPath(path).c_str(), nullptr), static_cast<DWORD>(0),
                "the size of a version resource (there is none)");
}

void checkAudio(Instance& instance)
{
    constexpr uint32_t blockSize = 512;
    for (const double mix : {1.0, 0.0})
    {
        const std::string at = "dryWet " + std::to_string(mix) + ": ";
        if (!expectTrue(instance.plugin->activate(instance.plugin, 48000.0, 1, blockSize), at + "activate") ||
            !expectTrue(instance.plugin->start_processing(instance.plugin), at + "start_processing"))
            return;
        const auto latency = static_cast<int>(instance.latency->get(instance.plugin));
        expectEqual(latency, 2047, at + "latency");

        InputEvents events;
        events.add(parameterValue(instance.parameter("Haunt"), 0.0))
            .add(parameterValue(instance.parameter("Dry/Wet"), mix));
        AudioBlock block({2, 2}, {2}, blockSize);
        const int impulseAt = 700; // after the block that delivers the parameters
        int loudest = -1;
        float peak = 0.0f;
        bool finite = true;
        for (int start = 0; start < impulseAt + 2 * 2048; start += static_cast<int>(blockSize))
        {
            block.clearInputs();
            if (impulseAt >= start && impulseAt < start + static_cast<int>(blockSize))
                for (size_t c = 0; c < 2; ++c)
                    block.input(0, c)[impulseAt - start] = 1.0f;
            instance.plugin->process(instance.plugin,
                                     &block.with(start == 0 ? events.get() : nullptr, nullptr));
            for (uint32_t i = 0; i < blockSize; ++i)
            {
                finite &= std::isfinite(block.output(0, 0)[i]) && std::isfinite(block.output(0, 1)[i]);
                if (std::abs(block.output(0, 0)[i]) > peak)
                {
                    peak = std::abs(block.output(0, 0)[i]);
                    loudest = start + static_cast<int>(i);
                }
            }
        }
        expectEqual(loudest, impulseAt + latency, at + "where the impulse arrives");
        expectTrue(std::abs(peak - 1.0f) < 1.0e-4f,
                   at + "the impulse keeps its level (" + std::to_string(peak) + ")");
        expectTrue(finite, at + "every output sample is finite");
        instance.plugin->stop_processing(instance.plugin);
        instance.plugin->deactivate(instance.plugin);
    }
}

void checkEditor(Instance& instance)
{
    expectTrue(instance.gui->is_api_supported(instance.plugin, CLAP_WINDOW_API_WIN32, false),
               "embeds in an HWND");
    expectTrue(!instance.gui->is_api_supported(instance.plugin, CLAP_WINDOW_API_WIN32, true),
               "no floating window");
    expectTrue(!instance.gui->is_api_supported(instance.plugin, CLAP_WINDOW_API_X11, false), "no X11 window");
}

// The editor's size at scale 1, and its Dry/Wet knob there, in pixels.
constexpr int editorWidth = 640;
constexpr int editorHeight = 540;
constexpr RECT dryWetKnob{422, 150, 482, 210};

// The instance's editor embedded in the loader's window as a Windows host embeds it, and
// closed with the object.
class OpenEditor
{
public:
    OpenEditor(const Instance& instanceIn, const HostWindow& window)
        : instance(instanceIn)
    {
        const auto& gui = *instance.gui;
        clap_window_t parent{};
        parent.api = CLAP_WINDOW_API_WIN32;
        parent.win32 = window.handle();
        uint32_t width = 0, height = 0;
        created = expectTrue(gui.create(instance.plugin, CLAP_WINDOW_API_WIN32, false), "gui.create");
        open = created && expectTrue(gui.set_scale(instance.plugin, 1.0), "gui.set_scale") &&
               expectTrue(gui.get_size(instance.plugin, &width, &height), "gui.get_size") &&
               expectEqual(std::to_string(width) + "x" + std::to_string(height),
                           std::to_string(window.width) + "x" + std::to_string(window.height),
                           "the editor's size at scale 1") &&
               expectTrue(gui.set_parent(instance.plugin, &parent), "gui.set_parent") &&
               expectTrue(gui.show(instance.plugin), "gui.show");
    }

    ~OpenEditor()
    {
        if (created)
            instance.gui->destroy(instance.plugin);
    }

    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    bool isOpen() const { return open; }

private:
    const Instance& instance;
    bool created = false, open = false;
};

Pixels knobPixels(const HostWindow& window)
{
    return windowPixels(window.handle(), dryWetKnob.left, dryWetKnob.top, dryWetKnob.right - dryWetKnob.left,
                        dryWetKnob.bottom - dryWetKnob.top);
}

// The knob once `done` holds of it, or as it is after that long in the loader's message loop.
Pixels knobOnce(const HostWindow& window, const std::function<bool(const Pixels&)>& done, int milliseconds)
{
    const auto end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    auto pixels = knobPixels(window);
    while (!done(pixels) && GetTickCount64() < end)
    {
        pumpMessages(20);
        pixels = knobPixels(window);
    }
    return pixels;
}

bool drawn(const Pixels& pixels)
{
    return std::adjacent_find(pixels.begin(), pixels.end(), std::not_equal_to<>()) != pixels.end();
}

// The module, an instance of it, active, and its editor open in a window of the loader's.
struct EditorSession
{
    explicit EditorSession(const std::string& path)
        : module(path)
    {
        if (!module.ok())
            return;
        instance.emplace(module);
        if (!instance->ok())
            return;
        active = expectTrue(instance->plugin->activate(instance->plugin, 48000.0, 1, 512), "activate");
        editor.emplace(*instance, window);
    }

    ~EditorSession()
    {
        editor.reset();
        if (active)
            instance->plugin->deactivate(instance->plugin);
    }

    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    bool ok() const { return active && editor.has_value() && editor->isOpen(); }

    // The knob once the editor has drawn it.
    Pixels knobWhenDrawn() const
    {
        const auto pixels = knobOnce(window, drawn, 5000);
        expectTrue(drawn(pixels), "the editor draws its Dry/Wet knob");
        return pixels;
    }

    // A value that the host sets while the plug-in is active, by a flush on a thread of its
    // own acting as the audio thread: only the instance's main-thread work tells the editor,
    // and nothing but the loader's message loop runs it. Within a few of its periods the knob
    // shows the value, as an editor opened afresh at that value shows it.
    void expectEditorFollowsHost(const std::string& picture)
    {
        const auto before = knobWhenDrawn();
        std::thread audio([this, dryWet = instance->parameter("Dry/Wet")]
                          { instance->setValue(dryWet, 0.35); });
        audio.join();
        const auto changed = [&](const Pixels& pixels) { return pixels != before; };
        knobOnce(window, changed, 1000);
        pumpMessages(100); // the rest of the repaint
        const auto shown = knobPixels(window);
        expectTrue(shown != before, "within a second the Dry/Wet knob shows the host's value");
        savePicture(window, picture);

        editor.reset();
        editor.emplace(*instance, window);
        const auto same = [&](const Pixels& pixels) { return pixels == shown; };
        expectTrue(same(knobOnce(window, same, 5000)),
                   "the knob is that of an editor opened afresh at the host's value");
    }

    LoadedModule module;
    std::optional<Instance> instance;
    bool active = false;
    HostWindow window{editorWidth, editorHeight};
    std::optional<OpenEditor> editor; // closed before the window goes
};

void checkEditorFollowsHost(const std::string& path, const std::string& picture)
{
    EditorSession session(path);
    if (session.ok())
        session.expectEditorFollowsHost(picture);
}

// A second host thread (a scanner's, say) creates, initialises and destroys instances of its
// own while the main thread serves the open editor's window: the editor of the main
// thread's instance goes on following the host.
void checkEditorSurvivesSecondThread(const std::string& path, const std::string& picture)
{
    EditorSession session(path);
    if (!session.ok())
        return;
    session.knobWhenDrawn();
    std::atomic<bool> finished{false};
    std::thread second(
        [&]
        {
            for (int i = 0; i < 16; ++i)
            {
                const Instance other(session.module);
                if (other.ok() && expectTrue(other.plugin->activate(other.plugin, 48000.0, 1, 512),
                                             "activate on the second thread"))
                {
                    other.setValue(other.parameter("Dry/Wet"), 0.5);
                    other.plugin->deactivate(other.plugin);
                }
            }
            finished = true;
        });
    while (!finished)
        pumpMessages(10);
    second.join();
    session.expectEditorFollowsHost(picture);
}

// Saves the exchanged values for the Linux module, after checking that this module
// restores them itself.
void saveState(const std::string& path, const std::string& file)
{
    std::vector<char> block;
    withInstance(path,
                 [&](Instance& instance)
                 {
                     instance.setExchangedValues();
                     OutputStream stream(7);
                     if (expectTrue(instance.state->save(instance.plugin, stream.get()), "save"))
                         block = stream.bytes;
                 });
    if (block.empty())
        return;
    withInstance(path,
                 [&](Instance& instance)
                 {
                     InputStream stream(block, 5);
                     expectTrue(instance.state->load(instance.plugin, stream.get()), "load of its own block");
                     instance.expectExchangedValues("this module's own block");
                 });
    writeFile(file, block);
}

void restoreState(const std::string& path, const std::string& file)
{
    const auto block = readFile(file);
    if (block.empty())
        return;
    withInstance(path,
                 [&](Instance& instance)
                 {
                     InputStream stream(block, 5);
                     expectTrue(instance.state->load(instance.plugin, stream.get()), "load of " + file);
                     instance.expectExchangedValues(file);
                 });
}
} // namespace

int main(int argc, char** argv)
{
    return run<Instance>(
        argc, argv,
        {
            {{"export", checkExport}, {"descriptor", checkDescriptor}, {"resources", checkResources}},
            {{"audio", checkAudio}, {"editor", checkEditor}},
            withInstance,
            {
                {"save-state", saveState},
                {"restore-state", restoreState},
                {"editor-follows-host", checkEditorFollowsHost},
                {"editor-survives-second-thread", checkEditorSurvivesSecondThread},
            },
        });
}
