// The built Quillomatic.clap as a host sees it, through the CLAP ABI alone.

#include "FloatCompare.h"
#include "clap/ClapHost.h"
#include "clap/ClapModuleFixture.h"
#include "clap/JuceMessages.h"
#include "support/AllocationCounter.h"
#include "support/ExchangedState.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>

using namespace clapTest;

namespace
{
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a call writes to standard output.
std::string standardOutputOf(const std::function<void()>& call)
{
    // mkstemp rewrites the trailing XXXXXX of its template in place, so the template has to be a
    // writable array rather than a string literal.
    char path[] = "/tmp/quillomatic-stdout-XXXXXX";
    const int file = mkstemp(path);
    // Flushing before the swap sends text that stdio buffered earlier to the real standard output,
    // so it does not land in the capture file.
    std::fflush(stdout);
    // A duplicate of descriptor 1 keeps the real standard output open, so it can be put back after
    // the call.
    const int saved = dup(STDOUT_FILENO);
    // From here on, descriptor 1 is the temporary file. Output from the module goes there whether
    // it comes through stdio or a raw write.
    dup2(file, STDOUT_FILENO);
    call();
    // This second flush pushes what the call buffered in stdio into the file while descriptor 1
    // still points at it. Without it, that text would come out later on the terminal.
    std::fflush(stdout);
    // Descriptor 1 is restored before the file is read, so the capture holds exactly what the call
    // printed.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(file);
    // The file is read back by its path once every descriptor to it is closed, and then removed.
    auto text = readAll(path);
    unlink(path);
    return text;
}

// Counts the process's threads by listing /proc/self/task, where each thread has a numeric entry.
// The "." and ".." entries are skipped by their first character. If the directory cannot be
// opened, the count is 0.
int threadsInThisProcess()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const auto* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

TEST(ClapModule, DescribesItsOnePlugIn)
{
    // The module is loaded on its own here, with no host or instance, so only the entry and the
    // factory are examined.
    LoadedModule module(QUILLOMATIC_CLAP_MODULE);
    ASSERT_TRUE(module.ok()) << module.error;

    EXPECT_EQ(module.entry->clap_version.major, 1u);
    EXPECT_EQ(module.entry->clap_version.minor, 2u);
    EXPECT_EQ(module.entry->clap_version.revision, 7u);
    // A factory id that the module does not provide must be answered with null rather than with
    // some other factory.
    EXPECT_EQ(module.entry->get_factory("clap.preset-discovery-factory/2"), nullptr);

    ASSERT_EQ(module.factory->get_plugin_count(module.factory), 1u);
    // Index 1 is one past the single plug-in the count reports, so the factory must return null
    // for it.
    EXPECT_EQ(module.factory->get_plugin_descriptor(module.factory, 1), nullptr);
    const auto* descriptor = module.factory->get_plugin_descriptor(module.factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->clap_version.minor, 2u);
    EXPECT_EQ(descriptor->clap_version.revision, 7u);

    // The url fields are expected to be empty strings, not null pointers. The loop below checks
    // for null before comparing any text.
    const std::pair<const char*, const char*> fields[] = {
        {descriptor->id, "com.brindlewick.quillomatic"},
        {descriptor->name, "Quillomatic"},
        {descriptor->vendor, "Brindlewick"},
        {descriptor->url, ""},
        {descriptor->manual_url, ""},
        {descriptor->support_url, ""},
        {descriptor->version, "1.0.0"},
        {descriptor->description, "Quillomatic"},
    };
    for (const auto& [actual, expected] : fields)
    {
        // An ASSERT stops at the first null field and names the text that was expected there,
        // because comparing a null string would say less.
        ASSERT_NE(actual, nullptr) << expected;
        EXPECT_STREQ(actual, expected);
    }

    std::vector<std::string> features;
    // The feature list is a null-terminated array of strings. The loop also accepts a null array,
    // which yields an empty list and fails the comparison below.
    for (auto** feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back(*feature);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "spectral", "creative"}));
}

TEST(ClapModule, RefusesAnUnknownIdWithAWarningLine)
{
    TestHost host;
    LoadedModule module(QUILLOMATIC_CLAP_MODULE);
    ASSERT_TRUE(module.ok()) << module.error;

    // The ids include a near miss by one character, a different letter case, and the empty string.
    // Each must be refused.
    for (const char* id : {"com.brindlewick.quillomatic2", "com.brindlewick.Quillomatic", ""})
    {
        const clap_plugin_t* plugin = nullptr;
        // create_plugin runs inside the capture, so the test sees exactly what the module printed
        // while refusing the id.
        const auto printed =
            standardOutputOf([&] { plugin = module.factory->create_plugin(module.factory, host.get(), id); });
        EXPECT_EQ(plugin, nullptr) << id;
        // Counting newlines requires exactly one printed line per refused id, no more and no
        // fewer.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find("warning"), std::string::npos) << printed;
        // The refused id must appear in the line wrapped in double quotes, which shows where even
        // the empty id begins and ends.
        EXPECT_NE(printed.find(std::string("\"") + id + "\""), std::string::npos) << printed;
    }
}

// A scanner offers no extension at all, and may create the plug-in on a thread of its own.
TEST(ClapModule, AHostWithoutExtensionsCreatesInitsAndDestroysIt)
{
    // This host answers every extension query with nothing, so the plug-in must work without
    // thread-check, timer, descriptor, log, latency, params or gui support from the host.
    TestHost host(HostOffers::nothing());
    LoadedModule module(QUILLOMATIC_CLAP_MODULE);
    ASSERT_TRUE(module.ok()) << module.error;

    const clap_plugin_t* plugin = nullptr;
    // The plug-in is created on a fresh thread. The join orders the write to `plugin` before it is
    // read on this thread.
    std::thread(
        [&] {
            plugin = module.factory->create_plugin(module.factory, host.get(), "com.brindlewick.quillomatic");
        })
        .join();
    ASSERT_NE(plugin, nullptr);
    // init and every later call run on the test's thread, which is not the thread that created the
    // plug-in.
    ASSERT_TRUE(plugin->init(plugin));

    const auto* params = extensionOf<clap_plugin_params>(*plugin, CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->count(plugin), 14u);
    OutputStream saved;
    const auto* state = extensionOf<clap_plugin_state>(*plugin, CLAP_EXT_STATE);
    ASSERT_NE(state, nullptr);
    // Saving has to work even though the host gives no params or state extension to report
    // through.
    EXPECT_TRUE(state->save(plugin, saved.get()));
    // Nothing would deliver the editor's messages.
    const auto* gui = extensionOf<clap_plugin_gui>(*plugin, CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    // The host offers neither timer support nor descriptor support, so creating an editor must
    // fail.
    EXPECT_FALSE(gui->create(plugin, CLAP_WINDOW_API_X11, false));

    // destroy is called directly, with no deinit first. The host must have recorded no call made
    // on a forbidden thread.
    plugin->destroy(plugin);
    EXPECT_TRUE(host.violations().empty());
}

// Searches the text of /proc/self/maps for a path. This is a substring match, so a name such as
// "libfftw3f_threads" matches any mapped file whose path contains it, versioned names included.
bool isMapped(const std::string& path)
{
    return readAll("/proc/self/maps").find(path) != std::string::npos;
}

// The module sets JUCE up at its first init and takes it down at its last deinit, even
// when a host inits it twice. With QUILLOMATIC_CLAP_UNLOAD set, the module is unloaded too.
TEST(ClapModule, LeavesNoThreadRunningAfterItsLastDeinit)
{
    // The host is made before the module's scope opens, so it outlives every instance and the
    // module itself.
    TestHost host;
    const int reportsBefore = juceReportsSoFar();
    // The baseline is taken before the module is loaded, so any thread the module starts shows up
    // as a difference.
    const int threadsBefore = threadsInThisProcess();
    {
        LoadedModule module(QUILLOMATIC_CLAP_MODULE);
        ASSERT_TRUE(module.ok()) << module.error;
        // This init comes on top of the one LoadedModule already made, so the module now counts
        // two inits.
        ASSERT_TRUE(module.entry->init(QUILLOMATIC_CLAP_MODULE));
        {
            // Two instances share one module and one host. Both must be created and initialised
            // for the rest to mean anything.
            Instance first(module, host), second(module, host);
            ASSERT_TRUE(first.ok() && second.ok());
            ASSERT_TRUE(first.activate(48000.0, 1, 512));
            // The block has two stereo input ports, main and sidechain, and one stereo output
            // port, with 512 frames each.
            AudioBlock block({2, 2}, {2}, 512);
            EXPECT_EQ(first.process(block.with(nullptr, nullptr)), CLAP_PROCESS_CONTINUE);
            // Pumping the host's main loop for 100 ms lets the plug-in's timers and callbacks run
            // before the thread count is read.
            first.pump(100);
            EXPECT_GT(threadsInThisProcess(), threadsBefore) << "JUCE's timer thread runs";
        }
        // Undoing the extra init leaves one init standing, the one from LoadedModule, so the
        // module has to stay usable.
        module.entry->deinit();
        Instance third(module, host);
        EXPECT_TRUE(third.ok()) << "one init is still counted";
    }
    // Leaving the scope destroys the third instance and then the module, which deinits and closes
    // it. The thread count must be back at the baseline by then.
    EXPECT_EQ(threadsInThisProcess(), threadsBefore);
    EXPECT_EQ(juceReportsSoFar(), reportsBefore) << "no assertion, and no object leaked at the unload";
    // The checks below run only when QUILLOMATIC_CLAP_UNLOAD makes LoadedModule really close the
    // module.
    if (LoadedModule::unloadsForReal())
    {
        EXPECT_FALSE(isMapped(QUILLOMATIC_CLAP_MODULE));

        // The host plans with the same shared FFTW, whose planner the module made take the lock
        // of FFTW's threads library: that library stays, and planning goes on working.
        EXPECT_TRUE(isMapped("libfftw3f_threads"));
        // A 64-sample real input gives 64 / 2 + 1 = 33 complex bins, which is the size of the
        // output array.
        float samples[64] = {};
        fftwf_complex bins[33];
        // FFTW_ESTIMATE plans without timing trial transforms. A plan that is not null shows that
        // the planner still works after the module has gone.
        const auto plan = fftwf_plan_dft_r2c_1d(64, samples, bins, FFTW_ESTIMATE);
        ASSERT_NE(plan, nullptr);
        fftwf_destroy_plan(plan);
    }
}

TEST_F(ClapPluginTest, OffersItsExtensions)
{
    const char* offered[] = {
        "clap.params",
        "clap.state",
        "clap.audio-ports",
        "clap.note-ports",
        "clap.note-name",
        "clap.latency",
        "clap.tail",
        "clap.render",
        "clap.track-info/1",
        "clap.track-info.draft/1",
        "clap.timer-support",
        "clap.gui",
        // The host calls on_fd for the descriptors that the plug-in asks it to watch.
        "clap.posix-fd-support",
    };
    // Each listed extension id must return a non-null pointer.
    for (const char* id : offered)
        EXPECT_NE(instance.plugin->get_extension(instance.plugin, id), nullptr) << id;
    // None of these ids may return a pointer. The empty string is among them.
    for (const char* id :
         {"clap.audio-ports-config", "clap.voice-info", "clap.preset-load", "clap.param-indication",
          "clap.context-menu", "clap.remote-controls", "clap.surround", ""})
        EXPECT_EQ(instance.plugin->get_extension(instance.plugin, id), nullptr) << id;
    // Both spellings of the track-info id must give the very same table, compared by address.
    EXPECT_EQ(instance.plugin->get_extension(instance.plugin, "clap.track-info/1"),
              instance.plugin->get_extension(instance.plugin, "clap.track-info.draft/1"));

    const auto* notePorts = extensionOf<clap_plugin_note_ports>(*instance.plugin, CLAP_EXT_NOTE_PORTS);
    // The plug-in declares no note ports in either direction, input (true) or output (false).
    EXPECT_EQ(notePorts->count(instance.plugin, true), 0u);
    EXPECT_EQ(notePorts->count(instance.plugin, false), 0u);
    const auto* noteName = extensionOf<clap_plugin_note_name>(*instance.plugin, CLAP_EXT_NOTE_NAME);
    EXPECT_EQ(noteName->count(instance.plugin), 0u);
    clap_note_name name{};
    // The name count is zero, so index 0 is already out of range and must be refused.
    EXPECT_FALSE(noteName->get(instance.plugin, 0, &name));
    const auto* tail = extensionOf<clap_plugin_tail>(*instance.plugin, CLAP_EXT_TAIL);
    // The tail is read once before activation and once after it, and both times it must be 0.
    EXPECT_EQ(tail->get(instance.plugin), 0u);
    const auto* render = extensionOf<clap_plugin_render>(*instance.plugin, CLAP_EXT_RENDER);
    EXPECT_FALSE(render->has_hard_realtime_requirement(instance.plugin));
    EXPECT_TRUE(render->set(instance.plugin, CLAP_RENDER_OFFLINE));
    EXPECT_TRUE(render->set(instance.plugin, CLAP_RENDER_REALTIME));
    // 7 is not one of the defined render modes, so set must refuse it.
    EXPECT_FALSE(render->set(instance.plugin, 7));
    ASSERT_TRUE(instance.activate(44100.0, 1, 256));
    EXPECT_EQ(tail->get(instance.plugin), 0u);
}

TEST_F(ClapPluginTest, HasMainStereoPortsAndAStereoSidechain)
{
    ASSERT_NE(instance.audioPorts, nullptr);
    // Each row of this table gives the port's direction and index and the info that the plug-in
    // must report for it.
    const struct
    {
        bool input;
        uint32_t index;
        clap_id id;
        const char* name;
        uint32_t flags;
        clap_id inPlacePair;
    } ports[] = {
        {true, 0, 0, "Input", CLAP_AUDIO_PORT_IS_MAIN, 0},
        {true, 1, 1, "Sidechain", 0, CLAP_INVALID_ID},
        {false, 0, 0, "Output", CLAP_AUDIO_PORT_IS_MAIN, 0},
    };
    // There are two input ports (main and sidechain) and one output port.
    EXPECT_EQ(instance.audioPorts->count(instance.plugin, true), 2u);
    EXPECT_EQ(instance.audioPorts->count(instance.plugin, false), 1u);
    for (const auto& port : ports)
    {
        // The info struct is zeroed, so a field the plug-in never writes shows up as a mismatch.
        clap_audio_port_info_t info{};
        ASSERT_TRUE(instance.audioPorts->get(instance.plugin, port.index, port.input, &info)) << port.name;
        EXPECT_EQ(info.id, port.id) << port.name;
        EXPECT_STREQ(info.name, port.name);
        EXPECT_EQ(info.flags, port.flags) << port.name;
        EXPECT_EQ(info.channel_count, 2u) << port.name;
        ASSERT_NE(info.port_type, nullptr) << port.name;
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO) << port.name;
        // The main input and the main output name each other's id 0 as their in-place pair. The
        // sidechain has no pair, so it reports CLAP_INVALID_ID.
        EXPECT_EQ(info.in_place_pair, port.inPlacePair) << port.name;
    }
    clap_audio_port_info_t info{};
    // These indices are just past each direction's count, 2 for inputs and 1 for outputs, so both
    // must be refused.
    EXPECT_FALSE(instance.audioPorts->get(instance.plugin, 2, true, &info));
    EXPECT_FALSE(instance.audioPorts->get(instance.plugin, 1, false, &info));
}

TEST_F(ClapPluginTest, ListsTheFourteenParametersUnderTheirLastingIds)
{
    const struct
    {
        const char* name;
        clap_id id;
        double normalisedDefault;
    } expected[] = {
        {"Haunt", 0x05e76962, 0.5},          {"Drift", 0x05b697a9, 0.0},
        {"Warp", 0x00379288, 0.0},           {"Whisper", 0x4e7b2782, 0.0},
        {"Source", 0xca90681b, 0.0},         {"Freeze", 0xc9fa56a1, 0.0},
        {"Wobble", 0x41012807, 0.0},         {"Wobble Shape", 0xaac9a590, 0.0},
        {"Wobble Mode", 0x9a24e9d4, 0.0},    {"Wobble Free Rate", 0x98ca9d23, 0.3784},
        {"Input Gain", 0x65b82269, 2.0 / 3}, {"Output Gain", 0xb40c7020, 2.0 / 3},
        {"SC Gain", 0xc9d225ef, 2.0 / 3},    {"Dry/Wet", 0xb12369bb, 1.0},
    };
    // The table is in the plug-in's index order: index i must report row i, so both the order and
    // the ids are fixed.
    ASSERT_EQ(instance.params->count(instance.plugin), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i)
    {
        const auto& want = expected[i];
        clap_param_info_t info{};
        ASSERT_TRUE(instance.params->get_info(instance.plugin, i, &info)) << want.name;
        EXPECT_STREQ(info.name, want.name);
        EXPECT_EQ(info.id, want.id) << want.name;
        // The flags must be exactly CLAP_PARAM_IS_AUTOMATABLE, with no other bit set.
        EXPECT_EQ(info.flags, static_cast<uint32_t>(CLAP_PARAM_IS_AUTOMATABLE)) << want.name;
        EXPECT_STREQ(info.module, "") << want.name;
        EXPECT_EQ(info.min_value, 0.0) << want.name;
        EXPECT_EQ(info.max_value, 1.0) << want.name;
        // Defaults are normalised and compared within 1e-4. For example, the three gains expect 2
        // / 3, about 0.6667.
        EXPECT_NEAR(info.default_value, want.normalisedDefault, 1e-4) << want.name;
        // Nothing has changed any value yet, so each current value must equal the reported default
        // exactly.
        EXPECT_EQ(instance.value(want.id), info.default_value) << want.name;
    }
    clap_param_info_t info{};
    // Index 14 equals the count, so it is the first index out of range.
    EXPECT_FALSE(instance.params->get_info(instance.plugin, 14, &info));
    double value = 0.0;
    // An id that belongs to no parameter must be refused.
    EXPECT_FALSE(instance.params->get_value(instance.plugin, 0x12345678, &value));
}

// Texts go through the parameters' own text functions both ways.
TEST_F(ClapPluginTest, WritesAndReadsEachParametersTexts)
{
    const struct
    {
        const char* name;
        double normalised;
        const char* text;
    } cases[] = {
        {"Haunt", 0.5, "0.50"},          {"Drift", 0.25, "0.25"},
        {"Source", 0.0, "Input"},        {"Source", 1.0, "Sidechain"},
        {"Freeze", 1.0, "1.00"},         {"Wobble", 3.0 / 7, "3"},
        {"Wobble Shape", 0.5, "Saw Up"}, {"Wobble Shape", 1.0, "Saw Down"},
        {"Wobble Mode", 1.0, "Free"},    {"Wobble Free Rate", 0.0, "1.0000000"},
        {"Input Gain", 0.0, "-24.0"},    {"Output Gain", 1.0, "12.0"},
        {"SC Gain", 2.0 / 3, "0.0"},     {"Dry/Wet", 0.8, "0.80"},
    };
    // Each case goes both ways: the value is turned into text and compared, then that text is
    // parsed back to within 1e-6. For example, Wobble at 3 / 7 prints "3", and "3" must read back
    // as about 0.428571.
    for (const auto& c : cases)
    {
        const auto id = instance.parameter(c.name);
        // The buffer is CLAP_NAME_SIZE bytes and zeroed, so any text the plug-in writes ends with
        // a terminator.
        char text[CLAP_NAME_SIZE] = {};
        ASSERT_TRUE(instance.params->value_to_text(instance.plugin, id, c.normalised, text, sizeof(text)))
            << c.name;
        EXPECT_STREQ(text, c.text) << c.name << " at " << c.normalised;

        double value = -1.0;
        ASSERT_TRUE(instance.params->text_to_value(instance.plugin, id, c.text, &value)) << c.name;
        EXPECT_NEAR(value, c.normalised, 1e-6) << c.name << " from \"" << c.text << "\"";
    }

    // A short buffer gets as much as fits, terminated; nonsense is refused.
    const auto haunt = instance.parameter("Haunt");
    // The three bytes are filled with 'x', so the check sees the terminator that the plug-in
    // itself writes.
    char shortText[3] = {'x', 'x', 'x'};
    // "0.50" does not fit in 3 bytes: two characters and a terminator remain, which gives "0.".
    ASSERT_TRUE(instance.params->value_to_text(instance.plugin, haunt, 0.5, shortText, sizeof(shortText)));
    EXPECT_STREQ(shortText, "0.");
    char text[16];
    // A value that is not a number must be refused, even for a known parameter.
    EXPECT_FALSE(instance.params->value_to_text(instance.plugin, haunt, std::nan(""), text, sizeof(text)));
    EXPECT_FALSE(instance.params->value_to_text(instance.plugin, 0x12345678, 0.5, text, sizeof(text)));
    double value = 0.0;
    // Parsing text for an unknown id must fail as well.
    EXPECT_FALSE(instance.params->text_to_value(instance.plugin, 0x12345678, "0.5", &value));
}

TEST_F(ClapPluginTest, AppliesTheHostsValuesWithoutEchoingThem)
{
    const auto haunt = instance.parameter("Haunt"), drift = instance.parameter("Drift"),
               warp = instance.parameter("Warp"), source = instance.parameter("Source");
    // The queue holds five value events: one in range, one above it, one not a number, one for an
    // id nobody uses, and one at the top of Source.
    InputEvents events;
    events.add(parameterValue(haunt, 0.25))
        .add(parameterValue(drift, 1.5))         // beyond the range: limited
        .add(parameterValue(warp, std::nan(""))) // not a number: ignored
        .add(parameterValue(0x12345678, 0.5))    // nobody's id
        .add(parameterValue(source, 1.0));
    OutputEvents out;

    // Inactive: a flush on the main thread.
    instance.params->flush(instance.plugin, events.get(), out.get());
    // Drift's 1.5 is limited to 1.0, Warp keeps its default of 0.0 because the NaN is dropped, and
    // the unknown id changes nothing.
    const std::pair<clap_id, double> expected[] = {{haunt, 0.25}, {drift, 1.0}, {warp, 0.0}, {source, 1.0}};
    for (const auto& [id, value] : expected)
        EXPECT_EQ(instance.value(id), value) << std::hex << id;

    // Active: in a block, then a flush on the audio thread.
    ASSERT_TRUE(instance.activate(48000.0, 1, 256));
    events.clear();
    events.add(parameterValue(haunt, 0.75));
    AudioBlock block({2, 2}, {2}, 256);
    // The value event travels with the block and must take effect within that same process call.
    EXPECT_EQ(instance.process(block.with(events.get(), out.get())), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(instance.value(haunt), 0.75);
    // Applying a value on the audio thread makes the plug-in ask for a main-thread callback.
    EXPECT_GT(host.callbackRequests.load(), 0) << "the editor hears of it on the main thread";
    // Pumping for 60 ms lets the host answer that callback request.
    instance.pump(60);
    // A flush on the audio thread with no input events must produce nothing either.
    instance.flushOnAudioThread(nullptr, out.get());
    EXPECT_EQ(instance.process(block.with(nullptr, out.get())), CLAP_PROCESS_CONTINUE);

    // The host's own values must never come back as output events, and the plug-in must never ask
    // the host for a flush.
    EXPECT_TRUE(out.received().empty());
    EXPECT_EQ(host.flushRequests.load(), 0);
}

TEST_F(ClapPluginTest, ReportsItsLatencyFromWithinActivate)
{
    ASSERT_TRUE(instance.activate(48000.0, 32, 512));
    // The first activate reports exactly one latency change, and it does so from inside activate.
    EXPECT_EQ(host.latencyChanges.load(), 1);
    EXPECT_EQ(instance.latency->get(instance.plugin), 2047u);
    instance.deactivate();

    // The second activation uses another rate and a larger maximum block, but the latency must
    // stay the same.
    ASSERT_TRUE(instance.activate(96000.0, 32, 1024));
    EXPECT_EQ(host.latencyChanges.load(), 1) << "unchanged, so not told again";
    EXPECT_EQ(instance.latency->get(instance.plugin), 2047u);
    // A latency that did not change gives no reason to ask the host for a restart.
    EXPECT_EQ(host.restartRequests.load(), 0);
}

// Stereo main input and sidechain, for `total` frames in blocks of `blockSize`, on the audio
// thread; the host's events go with the first block. The output's two channels, one after
// the other.
std::vector<float> render(Instance& instance, const std::function<float(int, int)>& input, int total,
                          uint32_t blockSize, const InputEvents* firstEvents = nullptr)
{
    // The output holds the left channel's `total` samples followed by the right channel's.
    std::vector<float> output(2 * static_cast<size_t>(total));
    AudioBlock block({2, 2}, {2}, blockSize);
    OutputEvents out;
    // The whole render runs as one job on the host's audio thread, so every process call comes
    // from the same thread.
    instance.host.audio.run(
        [&]
        {
            for (int start = 0; start < total; start += static_cast<int>(blockSize))
            {
                // The last block is shorter when `total` is not a multiple of the block size. For
                // example, 6000 frames in blocks of 512 give 11 full blocks (5632 frames) and a
                // last block of 368.
                const auto frames = std::min(blockSize, static_cast<uint32_t>(total - start));
                // The channel number c runs from 0 to 3. c / 2 picks the port (0 is main, 1 is
                // sidechain) and c % 2 the side, and `input` receives the frame's absolute
                // position.
                for (int c = 0; c < 4; ++c)
                    for (uint32_t i = 0; i < frames; ++i)
                        block.input(static_cast<size_t>(c / 2), static_cast<size_t>(c % 2))[i] =
                            input(c, start + static_cast<int>(i));
                // The host's events go only with the first block. Later blocks get none.
                const auto* events = start == 0 && firstEvents != nullptr ? firstEvents->get() : nullptr;
                // The frame count passed here cuts the block down to `frames`. process's return
                // status is not checked.
                instance.plugin->process(instance.plugin, &block.with(events, out.get(), nullptr, frames));
                // Each output channel is copied into its own half of `output`, at the offset of
                // the current block.
                for (int c = 0; c < 2; ++c)
                    std::copy_n(block.output(0, static_cast<size_t>(c)), frames,
                                output.begin() + c * total + start);
            }
        });
    return output;
}

TEST_F(ClapPluginTest, AnImpulseArrivesAtTheLatencyWetAndDry)
{
    // 700 + 2 * 2048 = 4796 frames per channel, which leaves room for the impulse to come out
    // after the latency.
    constexpr int impulseAt = 700, total = 700 + 2 * 2048;
    for (const double mix : {1.0, 0.0})
    {
        // Each mix gets a fresh instance, so the wet render leaves nothing behind in the dry one.
        Instance fresh(module, host);
        ASSERT_TRUE(fresh.activate(48000.0, 1, 512));
        // The latency is read after activate, which is when the plug-in reports it.
        const auto latency = static_cast<int>(fresh.latency->get(fresh.plugin));
        InputEvents events;
        events.add(parameterValue(fresh.parameter("Haunt"), 0.0))
            .add(parameterValue(fresh.parameter("Dry/Wet"), mix));

        const auto output = render(
            fresh, [](int c, int n) { return c < 2 && n == impulseAt ? 1.0f : 0.0f; }, total, 512, &events);
        const auto left = output.begin(), right = output.begin() + total;
        // The search covers only the left half of `output`, which is the left channel, and
        // compares by absolute value.
        const auto loudest =
            std::max_element(left, right, [](float a, float b) { return std::abs(a) < std::abs(b); });
        // The peak must sit at impulseAt plus the latency. If the latency is 2047, as the latency
        // test expects, the peak is at frame 2747.
        EXPECT_EQ(loudest - left, impulseAt + latency) << "dryWet " << mix;
        EXPECT_NEAR(*loudest, 1.0f, 1e-4f) << "dryWet " << mix;
        // Only the fully dry mix (0.0) goes on to the exact comparison below.
        if (!quillomatic::exactlyEqual(mix, 0.0))
            continue;
        for (int n = 0; n < 2 * total; ++n)
        {
            // n % total is the frame within the channel and n / total the channel, so both
            // channels must hold 1 at the peak and exactly 0 everywhere else.
            const auto expected = n % total == impulseAt + latency ? 1.0f : 0.0f;
            ASSERT_TRUE(quillomatic::exactlyEqual(output[static_cast<size_t>(n)], expected))
                << "the dry path is the input delayed, bit for bit; channel " << n / total << ", sample "
                << n % total << ": " << output[static_cast<size_t>(n)];
        }
    }
}

TEST_F(ClapPluginTest, GivesTheSameOutputAtAnyBlockSize)
{
    // A tone and noise in, noise on the sidechain, with the sidechain morph on.
    const auto input = [](int c, int n)
    {
        // The sine of a large product, scaled up and reduced to its fractional part below, gives a
        // repeatable noise value in [0, 1) that depends on both the frame and the channel.
        const auto noise = static_cast<float>(std::sin(n * 12.9898 + c * 78.233) * 43758.5453);
        // The main channels get a sine at 0.5 plus up to 0.05 of noise. The sidechain gets noise
        // centred on zero, between -0.15 and 0.15.
        return c < 2 ? 0.5f * static_cast<float>(std::sin(0.031 * n)) + 0.05f * (noise - std::floor(noise))
                     : 0.3f * (noise - std::floor(noise) - 0.5f);
    };
    InputEvents events;
    for (const auto& [name, value] :
         {std::pair{"Haunt", 0.7}, {"Drift", 0.3}, {"Whisper", 0.4}, {"Source", 1.0}})
        events.add(parameterValue(instance.parameter(name), value));
    instance.params->flush(instance.plugin, events.get(), nullptr);

    constexpr int total = 6000;
    std::vector<float> reference;
    // Block sizes, and the largest the host announced: a host that sends more gets it cut.
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {512, 512}, {1, 64}, {333, 512}, {4096, 4096}, {1000, 256}};
    // Each size gets a fresh instance with the same values, activated with that maximum block, so
    // the renders differ only in how the frames were cut.
    for (const auto& [blockSize, maxFrames] : sizes)
    {
        Instance fresh(module, host);
        fresh.params->flush(fresh.plugin, events.get(), nullptr);
        ASSERT_TRUE(fresh.activate(44100.0, 1, maxFrames));
        const auto output = render(fresh, input, total, blockSize);
        // The first render becomes the reference. Every later one must match it bit for bit,
        // because vector equality compares each float exactly.
        if (reference.empty())
            reference = output;
        else
            EXPECT_TRUE(output == reference) << "blocks of " << blockSize << ", at most " << maxFrames;
    }
}

// The ghost follows the sidechain while "source" selects it, so the sidechain shapes the
// sound; once Freeze is on it scrubs one bar of the ghost's history, so the tempo does.
TEST_F(ClapPluginTest, TakesTheTempoFromTheTransportAndTheSidechainFromItsPort)
{
    struct Case
    {
        const char* name;
        std::optional<double> tempo; // none: no transport
        bool sidechain;
        bool soundsLikeTheFirst;
    };
    // The first case is the reference. The case without a transport must match it exactly, and the
    // 90 bpm case and the silent-sidechain case must both differ from it.
    const Case cases[] = {
        {"120 beats per minute, sidechain", 120.0, true, true},
        {"no transport: 120 until a host says otherwise", std::nullopt, true, true},
        {"90 beats per minute", 90.0, true, false},
        {"a silent sidechain", 120.0, false, false},
    };
    InputEvents events, freeze;
    for (const auto& [name, value] : {std::pair{"Haunt", 0.8}, {"Source", 1.0}})
        events.add(parameterValue(instance.parameter(name), value));
    freeze.add(parameterValue(instance.parameter("Freeze"), 0.5));

    constexpr uint32_t blockSize = 512;
    // Freeze comes on with more than a bar of history at 90 beats per minute.
    constexpr int freezeAt = 300, numBlocks = 400; // blocks
    std::vector<float> first;
    for (const auto& c : cases)
    {
        Instance fresh(module, host);
        fresh.params->flush(fresh.plugin, events.get(), nullptr);
        ASSERT_TRUE(fresh.activate(48000.0, 1, blockSize));
        clap_event_transport_t transport{};
        // The header gives the event's size, sample time 0, the core event space, the transport
        // type, and no flags.
        transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
        // Without a tempo, the transport is never passed, so the 0.0 stored here is never read.
        transport.tempo = c.tempo.value_or(0.0);

        AudioBlock block({2, 2}, {2}, blockSize);
        std::vector<float> output;
        // The noise seed is the same in every case, so each case with a sidechain feeds the same
        // sidechain.
        uint32_t noise = 3;
        fresh.host.audio.run(
            [&]
            {
                for (int b = 0; b < numBlocks; ++b)
                {
                    for (uint32_t i = 0; i < blockSize; ++i)
                    {
                        // One linear congruential step. Unsigned arithmetic wraps modulo 2^32.
                        noise = noise * 1664525u + 1013904223u;
                        const auto n =
                            static_cast<double>(b * static_cast<int>(blockSize) + static_cast<int>(i));
                        // Both main channels carry the same sine, whose frequency rises slowly
                        // with n.
                        block.input(0, 0)[i] = block.input(0, 1)[i] =
                            0.4f * static_cast<float>(std::sin(0.002 * n * (1.0 + n / 3.0e4)));
                        block.input(1, 0)[i] = block.input(1, 1)[i] =
                            c.sidechain ? 0.3f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f) : 0.0f;
                    }
                    // Freeze comes only with block 300. The transport goes with every block when
                    // the case has a tempo and is left out entirely when it has none.
                    fresh.plugin->process(fresh.plugin, &block.with(b == freezeAt ? freeze.get() : nullptr,
                                                                    nullptr, c.tempo ? &transport : nullptr));
                    // Only the left output channel is collected for the comparison.
                    output.insert(output.end(), block.output(0, 0), block.output(0, 0) + blockSize);
                }
            });
        if (first.empty())
            first = output;
        else
            EXPECT_EQ(output == first, c.soundsLikeTheFirst) << c.name;
    }
}

// A host that hands over no sidechain, in whichever way, plays the processor of a disabled
// sidechain bus: with "source" at Sidechain it follows the input, as at Input. A sidechain
// port that is there is followed, with as many channels as the host passed: one channel is
// a mono sidechain, heard on both sides.
TEST_F(ClapPluginTest, ASidechainPortThatTheHostLeavesOutIsAbsent)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> inputPorts;
        std::function<void(AudioBlock&)> spoil;
        double source;
        const char*
            soundsLike; // the earlier case that it must sound like, if any; it differs from the others
    };
    const char* const atInput = "no sidechain, at Input";
    const char* const stereo = "a stereo sidechain";
    // Each case names the earlier case it must sound like, or none if it is a new sound. Cases in
    // one group must match one another, and cases in different groups must differ.
    const Case cases[] = {
        {atInput, {2}, nullptr, 0.0, nullptr},
        {"the main port only", {2}, nullptr, 1.0, atInput},
        {"a sidechain port of no channels", {2, 0}, nullptr, 1.0, atInput},
        {"a sidechain port without its channel table",
         {2, 2},
         [](AudioBlock& b) { b.withoutChannelTable(1); },
         1.0,
         atInput},
        {"a sidechain port of null channels",
         {2, 2},
         [](AudioBlock& b) { b.withNullChannels(1); },
         1.0,
         atInput},
        {stereo, {2, 2}, nullptr, 1.0, nullptr},
        {"a mono sidechain: one channel on the stereo port", {2, 1}, nullptr, 1.0, stereo},
    };
    constexpr uint32_t blockSize = 256;
    std::vector<std::pair<std::string, std::vector<float>>> rendered; // by the case that each sounds like
    for (const auto& c : cases)
    {
        Instance fresh(module, host);
        InputEvents events;
        events.add(parameterValue(fresh.parameter("Haunt"), 0.8))
            .add(parameterValue(fresh.parameter("Source"), c.source));
        fresh.params->flush(fresh.plugin, events.get(), nullptr);
        ASSERT_TRUE(fresh.activate(48000.0, 1, blockSize));
        // The block is built with the case's input ports. {2, 0} gives a sidechain port with no
        // channels, and {2, 1} gives a single sidechain channel.
        AudioBlock block(c.inputPorts, {2}, blockSize);
        // The spoiling step changes the block after it has been built and before any process call.
        if (c.spoil)
            c.spoil(block);
        std::vector<float> output;
        fresh.host.audio.run(
            [&]
            {
                for (uint32_t b = 0; b < 60; ++b)
                {
                    for (uint32_t i = 0; i < blockSize; ++i)
                    {
                        // n is the absolute frame, so the sines run on without a break from block
                        // to block.
                        const double n = b * blockSize + i;
                        block.input(0, 0)[i] = 0.4f * static_cast<float>(std::sin(0.01 * n));
                        block.input(0, 1)[i] = 0.3f * static_cast<float>(std::sin(0.013 * n));
                        // The same sidechain on every channel that the host passes.
                        for (size_t port = 1; port < block.numInputPorts(); ++port)
                            for (size_t channel = 0; channel < block.numInputChannels(port); ++channel)
                                block.input(port, channel)[i] = 0.5f * static_cast<float>(std::sin(0.05 * n));
                    }
                    // process runs over all 60 blocks on the audio thread. Both output channels
                    // are appended, block by block.
                    fresh.plugin->process(fresh.plugin, &block.with(nullptr, nullptr));
                    for (size_t channel = 0; channel < 2; ++channel)
                        output.insert(output.end(), block.output(0, channel),
                                      block.output(0, channel) + blockSize);
                }
            });
        // A case that names no earlier case starts a group under its own name.
        const std::string soundsLike = c.soundsLike != nullptr ? c.soundsLike : c.name;
        // Every earlier render is compared. For example, "the main port only" must equal the
        // render in the atInput group and differ from the one in the stereo group.
        for (const auto& [earlierSoundsLike, earlier] : rendered)
            EXPECT_EQ(output == earlier, soundsLike == earlierSoundsLike)
                << c.name << ", against a render that sounds like " << earlierSoundsLike;
        // The render is stored under its group, so later cases can be compared against it.
        rendered.emplace_back(soundsLike, std::move(output));
    }
}

// Every parameter away from its default, set as a host sets them.
void setExchangedValues(Instance& instance)
{
    // All exchanged values go into one queue that the host flushes on the main thread, as a host
    // does when nothing is processing.
    InputEvents events;
    for (const auto& parameter : exchangedParameters)
        events.add(parameterValue(instance.parameter(parameter.name), parameter.normalised));
    instance.params->flush(instance.plugin, events.get(), nullptr);
}

void expectExchangedValues(const Instance& instance, const std::string& origin)
{
    // Each value must come back within exchangedTolerance, and a failure names where the value was
    // restored from.
    for (const auto& parameter : exchangedParameters)
        EXPECT_NEAR(instance.value(instance.parameter(parameter.name)), parameter.normalised,
                    exchangedTolerance)
            << parameter.name << " restored from " << origin;
}

std::vector<double> allValues(const Instance& instance)
{
    std::vector<double> values;
    // The values are collected in the plug-in's own index order, using its own count, so two calls
    // can be compared as vectors.
    for (uint32_t i = 0; i < instance.params->count(instance.plugin); ++i)
    {
        clap_param_info_t info{};
        instance.params->get_info(instance.plugin, i, &info);
        values.push_back(instance.value(info.id));
    }
    return values;
}

std::vector<char> saved(Instance& instance, size_t chunk = SIZE_MAX)
{
    // `chunk` limits how many bytes the stream accepts per write. SIZE_MAX puts no limit on it.
    OutputStream stream(chunk);
    // A failed save is recorded here, and whatever bytes were written are still returned.
    EXPECT_TRUE(instance.state->save(instance.plugin, stream.get()));
    return stream.bytes;
}

TEST_F(ClapPluginTest, RestoresItsStateThroughStreamsThatMoveAFewBytesAtATime)
{
    setExchangedValues(instance);
    const auto reference = saved(instance);
    // The block must be more than 9 bytes, because the lines after read its first four and beyond.
    ASSERT_GT(reference.size(), 9u);
    EXPECT_EQ(std::string(reference.data(), 4), "VC2!") << "the processor's own block";

    // The sizes run from single bytes to odd sizes and on to no limit, so reads and writes get cut
    // at many different offsets.
    for (const size_t chunk : {size_t{1}, size_t{3}, size_t{7}, size_t{64}, SIZE_MAX})
    {
        // A save through a stream that takes only `chunk` bytes per write must still give exactly
        // the same bytes.
        EXPECT_EQ(saved(instance, chunk), reference) << "written " << chunk << " bytes at a time";

        Instance second(module, host);
        // The list is cleared before the load, so only the rescans that the load itself asks for
        // are counted.
        host.rescans.clear();
        InputStream stream(reference, chunk);
        ASSERT_TRUE(second.state->load(second.plugin, stream.get()))
            << "read " << chunk << " bytes at a time";
        expectExchangedValues(second, "a stream of " + std::to_string(chunk) + "-byte reads");
        // One rescan with the values flag, and no other flags and no second request, is what a
        // load must ask of the host.
        EXPECT_EQ(host.rescans, std::vector<uint32_t>{CLAP_PARAM_RESCAN_VALUES})
            << "the host reads them again";

        OutputEvents out;
        // A flush with no input must produce no output events after the restore.
        second.params->flush(second.plugin, nullptr, out.get());
        EXPECT_TRUE(out.received().empty()) << "a restore is no edit";
    }
}

TEST_F(ClapPluginTest, AFailingStreamFailsTheSave)
{
    for (const int64_t failure : {int64_t{-1}, int64_t{0}})
    {
        // The last argument is what a failing write returns, so both a negative result and zero
        // are tried.
        OutputStream stream(16, 40, failure);
        EXPECT_FALSE(instance.state->save(instance.plugin, stream.get())) << "write returns " << failure;
        // The save must give up after the first failed write, which happens within four calls in
        // all.
        EXPECT_LE(stream.calls, 4) << "one failure ends it";
    }
}

TEST_F(ClapPluginTest, HostileStateBlocksChangeNothing)
{
    setExchangedValues(instance);
    const auto before = allValues(instance);
    const auto good = saved(instance);

    // A fixed seed makes the junk the same on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    const auto junk = [&random](size_t size)
    {
        std::vector<char> bytes(size);
        for (auto& b : bytes)
            b = static_cast<char>(random());
        return bytes;
    };
    auto badLength = good;
    // Bytes 4 to 7, right after the four-byte magic, are overwritten with 0xff.
    badLength[4] = badLength[5] = badLength[6] = badLength[7] = static_cast<char>(0xff);
    auto anotherRoot = good;
    // Every 'P' in the good block becomes 'Q'. The rest of the block is left unchanged.
    std::replace(anotherRoot.begin(), anotherRoot.end(), 'P', 'Q');

    const struct
    {
        const char* name;
        std::vector<char> bytes;
        // failAt is the offset at which the stream starts reporting a read error. SIZE_MAX means
        // it never does.
        size_t failAt;
    } cases[] = {
        {"empty", {}, SIZE_MAX},
        {"truncated", {good.begin(), good.begin() + 20}, SIZE_MAX},
        {"cut in the middle", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, SIZE_MAX},
        {"random bytes", junk(600), SIZE_MAX},
        {"64 KiB of junk", junk(64 * 1024), SIZE_MAX},
        {"64 KiB of junk behind the magic",
         [&]
         {
             auto b = junk(64 * 1024);
             // The magic goes at the front of the junk, so the load gets past the first four bytes
             // before meeting the junk.
             std::copy_n("VC2!", 4, b.begin());
             return b;
         }(),
         SIZE_MAX},
        {"a length beyond the data", badLength, SIZE_MAX},
        {"another root", anotherRoot, SIZE_MAX},
        {"a read error halfway", good, good.size() / 2},
        {"a read error at once", good, 0},
        {"2 MiB of junk", junk(2 << 20), SIZE_MAX},
    };
    for (const auto& c : cases)
    {
        host.rescans.clear();
        // Reads take at most 1000 bytes at a time, so the larger cases need many reads.
        InputStream stream(c.bytes, 1000, c.failAt);
        // Every bad block must be refused, must leave every value as it was, and must ask the host
        // for no rescan.
        EXPECT_FALSE(instance.state->load(instance.plugin, stream.get())) << c.name;
        EXPECT_EQ(allValues(instance), before) << c.name;
        EXPECT_TRUE(host.rescans.empty()) << c.name;
    }
}

// The VST3 module's block is ours with the framework's trailer behind it: the committed
// block, saved by the VST3 module with the exchanged values, restores here.
TEST_F(ClapPluginTest, RestoresABlockThatTheVst3ModuleSaved)
{
    // The fixture block is read whole, from the fixtures directory that the build names.
    const auto text = readAll(QUILLOMATIC_FIXTURES_DIR "/vst3-state-1.0.0.bin");
    const std::vector<char> vst3Block(text.begin(), text.end());
    ASSERT_FALSE(vst3Block.empty());

    // Reading 100 bytes at a time means the framework's trailer arrives in reads after the
    // plug-in's own block.
    InputStream stream(vst3Block, 100);
    ASSERT_TRUE(instance.state->load(instance.plugin, stream.get()));
    expectExchangedValues(instance, "the VST3 module's block");

    const auto ours = saved(instance);
    // Our own save must be shorter than the VST3 block and must match it byte for byte up to its
    // own length.
    ASSERT_LT(ours.size(), vst3Block.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end(), vst3Block.begin()))
        << "the same block before the trailer";
}

TEST_F(ClapPluginTest, SavesTheValuesThatTheHostSetInABlock)
{
    ASSERT_TRUE(instance.activate(48000.0, 1, 256));
    InputEvents events;
    for (const auto& parameter : exchangedParameters)
        events.add(parameterValue(instance.parameter(parameter.name), parameter.normalised));
    AudioBlock block({2, 2}, {2}, 256);
    // The values arrive in a process call, so it is the audio thread that sets them.
    ASSERT_EQ(instance.process(block.with(events.get(), nullptr)), CLAP_PROCESS_CONTINUE);

    // Saved before the main thread heard of the values.
    const auto state = saved(instance);
    // A second instance loads the block, which shows the values were in the saved bytes.
    Instance second(module, host);
    InputStream stream(state);
    ASSERT_TRUE(second.state->load(second.plugin, stream.get()));
    expectExchangedValues(second, "a block saved right after the values came");
}

TEST_F(ClapPluginTest, ProcessAllocatesNothingOnTheAudioThread)
{
    {
        // Counting allocations around activate must see some. Otherwise the counter does not reach
        // into the module, and the zero below would prove nothing.
        const CountedAllocations counted;
        ASSERT_TRUE(instance.activate(48000.0, 1, 512));
        EXPECT_GT(counted.count(), 0) << "the count reaches into the module";
    }
    AudioBlock block({2, 2}, {2}, 512);
    // Both ports get the same sine, offset between the channels, so the sidechain is busy while
    // Source selects it.
    for (size_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < block.frames; ++i)
            block.input(0, c)[i] = block.input(1, c)[i] = 0.25f * static_cast<float>(std::sin(0.01 * i + c));
    InputEvents events;
    events.add(parameterValue(instance.parameter("Haunt"), 0.9))
        .add(parameterValue(instance.parameter("Source"), 1.0));
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    // The tempo flag is set, but not the playing flag.
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
    transport.tempo = 133.0;
    OutputEvents out;

    int allocations = 0;
    host.audio.run(
        [&]
        {
            // All 40 blocks carry the same events and transport. The count is taken around each
            // process call alone and added up.
            for (int i = 0; i < 40; ++i)
            {
                const CountedAllocations counted;
                instance.plugin->process(instance.plugin, &block.with(events.get(), out.get(), &transport));
                allocations += counted.count();
            }
        });
    EXPECT_EQ(allocations, 0);
}

// Calls in orders that the CLAP rules allow, and a few that they do not, each on an
// instance of its own.
TEST_F(ClapPluginTest, SurvivesCallsInAnyOrder)
{
    using Sequence = std::function<void(Instance&)>;
    const std::pair<const char*, Sequence> sequences[] = {
        {"activate, deactivate, activate again at another rate",
         [](Instance& i)
         {
             ASSERT_TRUE(i.activate(44100.0, 1, 128));
             i.deactivate();
             ASSERT_TRUE(i.activate(192000.0, 1, 8192));
         }},
        {"a second activate while active is refused",
         [](Instance& i)
         {
             ASSERT_TRUE(i.activate(44100.0, 1, 128));
             // A raw second activate bypasses Instance::activate, so insideActivate is set by
             // hand. A latency change reported during the call is then not recorded as a
             // violation.
             i.host.insideActivate = true;
             EXPECT_FALSE(i.plugin->activate(i.plugin, 44100.0, 1, 128));
             i.host.insideActivate = false;
         }},
        {"unusable settings are refused",
         [](Instance& i)
         {
             // The refused settings are a zero, negative or NaN sample rate, and a maximum block
             // of 0 frames.
             for (const auto& [rate, frames] :
                  {std::pair{0.0, 512u}, {-1.0, 512u}, {std::nan(""), 512u}, {48000.0, 0u}})
                 EXPECT_FALSE(i.activate(rate, 1, frames)) << rate << " Hz, " << frames << " frames";
         }},
        {"process before activate, and empty blocks",
         [](Instance& i)
         {
             AudioBlock block({2, 2}, {2}, 64);
             // Processing before any activate must report CLAP_PROCESS_ERROR.
             EXPECT_EQ(i.process(block.with(nullptr, nullptr)), CLAP_PROCESS_ERROR);
             ASSERT_TRUE(i.activate(44100.0, 1, 64));
             // A block of zero frames, once active, must still continue.
             EXPECT_EQ(i.process(block.with(nullptr, nullptr, nullptr, 0)), CLAP_PROCESS_CONTINUE);
             // reset belongs on the audio thread, so it runs there.
             i.host.audio.run([&] { i.plugin->reset(i.plugin); });
         }},
        {"ports missing from a block",
         [](Instance& i)
         {
             ASSERT_TRUE(i.activate(44100.0, 1, 64));
             // The shapes tried are no sidechain port, a mono main port with a mono sidechain, and
             // no ports at all.
             AudioBlock noSidechain({2}, {2}, 64), mono({1, 1}, {1}, 64), none({}, {}, 64);
             for (auto* block : {&noSidechain, &mono, &none})
                 EXPECT_EQ(i.process(block->with(nullptr, nullptr)), CLAP_PROCESS_CONTINUE);
         }},
        {"the state loaded while active, and saved",
         [](Instance& i)
         {
             ASSERT_TRUE(i.activate(44100.0, 1, 64));
             const auto state = saved(i);
             // The state is loaded back in 5-byte reads while the instance is active.
             InputStream stream(state, 5);
             EXPECT_TRUE(i.state->load(i.plugin, stream.get()));
         }},
        {"the editor created and destroyed without a window",
         [](Instance& i)
         {
             ASSERT_TRUE(i.gui->create(i.plugin, CLAP_WINDOW_API_X11, false));
             // Only one editor may exist at a time, so a second create must fail while the first
             // is alive.
             EXPECT_FALSE(i.gui->create(i.plugin, CLAP_WINDOW_API_X11, false)) << "one at a time";
             i.gui->destroy(i.plugin);
             // A second destroy comes when no editor exists, and it must be survived.
             i.gui->destroy(i.plugin);
         }},
        {"the editor asked for off the main thread is refused, and the host told where it may",
         [](Instance& i)
         {
             // On the audio thread, the refusal must not be logged to the host.
             i.host.audio.run([&] { EXPECT_FALSE(i.gui->create(i.plugin, CLAP_WINDOW_API_X11, false)); });
             EXPECT_TRUE(i.host.logLines().empty()) << "nothing is logged from the audio thread";
             // On any other non-main thread, the refusal is logged once, naming the main thread as
             // the place to call.
             std::thread([&] { EXPECT_FALSE(i.gui->create(i.plugin, CLAP_WINDOW_API_X11, false)); }).join();
             const auto lines = i.host.logLines();
             ASSERT_EQ(lines.size(), 1u);
             EXPECT_NE(lines[0].find("off the main thread"), std::string::npos) << lines[0];
         }},
        {"the editor left open at destroy",
         [](Instance& i) { ASSERT_TRUE(i.gui->create(i.plugin, CLAP_WINDOW_API_X11, false)); }},
        {"the editor's calls without an editor",
         [](Instance& i)
         {
             uint32_t width = 100, height = 100;
             EXPECT_FALSE(i.gui->get_size(i.plugin, &width, &height));
             EXPECT_FALSE(i.gui->adjust_size(i.plugin, &width, &height));
             EXPECT_FALSE(i.gui->set_size(i.plugin, 640, 540));
             EXPECT_FALSE(i.gui->show(i.plugin));
             // A positive scale is accepted even without an editor, but a scale of 0 is refused.
             EXPECT_TRUE(i.gui->set_scale(i.plugin, 1.5));
             EXPECT_FALSE(i.gui->set_scale(i.plugin, 0.0));
             // The editor can only be embedded in an X11 window: the Win32 API and floating
             // windows are both refused.
             EXPECT_FALSE(i.gui->create(i.plugin, CLAP_WINDOW_API_WIN32, false));
             EXPECT_FALSE(i.gui->create(i.plugin, CLAP_WINDOW_API_X11, true)) << "embedded only";
         }},
    };
    for (const auto& [name, sequence] : sequences)
    {
        // SCOPED_TRACE names the sequence in every failure. An ASSERT inside a sequence returns
        // only from its lambda, so the next sequence still runs.
        SCOPED_TRACE(name);
        // Each sequence gets its own instance, destroyed at the end of the loop. That is how the
        // sequence that leaves the editor open gets tested at destroy.
        Instance fresh(module, host);
        ASSERT_TRUE(fresh.ok());
        sequence(fresh);
    }
}

// The Windows module's tests and these exchange saved states through the folder that
// QUILLOMATIC_CLAP_STATE_EXCHANGE_DIR names: the Windows module saves windows-clap.bin,
// this one restores it and saves linux-clap.bin, which the Windows module restores.
class ClapStateExchange : public ClapPluginTest
{
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("QUILLOMATIC_CLAP_STATE_EXCHANGE_DIR");
        // Skipping in SetUp means the body never runs. The base SetUp is reached only when the
        // folder is named.
        if (dir == nullptr)
            GTEST_SKIP() << "no Windows module to exchange states with";
        exchangeDir = dir;
        // The base SetUp still asserts that the module loaded and that the instance initialised.
        ClapPluginTest::SetUp();
    }

    std::string exchangeDir;
};

TEST_F(ClapStateExchange, RestoresTheWindowsModulesBlockAndSavesTheSameBytes)
{
    const auto text = readAll(exchangeDir + "/windows-clap.bin");
    const std::vector<char> windowsBlock(text.begin(), text.end());
    ASSERT_FALSE(windowsBlock.empty());
    InputStream stream(windowsBlock);
    ASSERT_TRUE(instance.state->load(instance.plugin, stream.get()));
    expectExchangedValues(instance, "the Windows module's block");

    // A second instance gets the exchanged values directly from a host, so its save must equal the
    // Windows bytes exactly.
    Instance second(module, host);
    setExchangedValues(second);
    const auto linuxBlock = saved(second);
    EXPECT_EQ(linuxBlock, windowsBlock);
    // linux-clap.bin is written even when the bytes differ, so the Windows side always gets a
    // block to restore.
    std::ofstream(exchangeDir + "/linux-clap.bin", std::ios::binary)
        .write(linuxBlock.data(), static_cast<long>(linuxBlock.size()));
}
} // namespace
