// The test host proves itself on CLAP plug-ins that another framework made: Debian's
// zam-plugins. Two faults of that framework are allowed for: its create_plugin accepts
// any id, and its params.get_info does not check the index (so it is never asked past
// the count).

#include "clap/ClapHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace clapTest;

namespace
{
// Modules are looked for only here; if this is not a directory the scan yields nothing, and the
// count assertion in the test then fails.
const char* const zamDirectory = "/usr/lib/clap";

// Keeps the .clap files whose names begin with "Za", sorted so the modules are visited in the same
// order whatever order the directory lists them in.
std::vector<std::string> zamModules()
{
    std::vector<std::string> paths;
    if (std::filesystem::is_directory(zamDirectory))
        for (const auto& entry : std::filesystem::directory_iterator(zamDirectory))
            if (entry.path().extension() == ".clap" && entry.path().filename().string().rfind("Za", 0) == 0)
                paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Gives the channel count of each audio port on one side, in port order, or an empty list when the
// instance has no audio-ports extension. Because info starts zeroed, a port whose info cannot be
// fetched adds 0 after its expectation fails.
std::vector<uint32_t> portChannels(const Instance& instance, bool isInput)
{
    std::vector<uint32_t> channels;
    if (instance.audioPorts == nullptr)
        return channels;
    for (uint32_t i = 0; i < instance.audioPorts->count(instance.plugin, isInput); ++i)
    {
        clap_audio_port_info_t info{};
        EXPECT_TRUE(instance.audioPorts->get(instance.plugin, i, isInput, &info));
        channels.push_back(info.channel_count);
    }
    return channels;
}

TEST(ZamPlugins, LoadDescribeProcessAndKeepTheirStateInOurHost)
{
    const auto modules = zamModules();
    ASSERT_EQ(modules.size(), 17u) << "zam-plugins installs 17 CLAP modules in " << zamDirectory;

    TestHost host;
    for (const auto& path : modules)
    {
        SCOPED_TRACE(path);
        LoadedModule module(path);
        ASSERT_TRUE(module.ok()) << module.error;
        ASSERT_GE(module.factory->get_plugin_count(module.factory), 1u);
        // Only the first descriptor of each module is created and exercised.
        const auto* descriptor = module.factory->get_plugin_descriptor(module.factory, 0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_TRUE(clap_version_is_compatible(descriptor->clap_version));
        EXPECT_NE(std::string(descriptor->id), "");

        // Their first fault: any id makes a plug-in.
        if (const auto* stray =
                module.factory->create_plugin(module.factory, host.get(), "com.example.nothing"))
            stray->destroy(stray);

        Instance instance(module, host, descriptor->id);
        ASSERT_TRUE(instance.ok());
        ASSERT_NE(instance.params, nullptr);
        // The index never reaches count, since get_info does not check it.
        for (uint32_t i = 0; i < instance.params->count(instance.plugin); ++i)
        {
            clap_param_info_t info{};
            ASSERT_TRUE(instance.params->get_info(instance.plugin, i, &info));
            EXPECT_LE(info.min_value, info.max_value) << info.name;
            const double value = instance.value(info.id);
            EXPECT_TRUE(value >= info.min_value && value <= info.max_value) << info.name << " = " << value;
            char text[CLAP_NAME_SIZE] = {};
            EXPECT_TRUE(instance.params->value_to_text(instance.plugin, info.id, value, text, sizeof(text)))
                << info.name;
        }

        // Parameters are checked before activation; the blocks processed next are 256 frames long,
        // the same as the last activation argument.
        ASSERT_TRUE(instance.activate(48000.0, 1, 256));
        AudioBlock block(portChannels(instance, true), portChannels(instance, false), 256);
        // A fixed seed gives the same input on every run.
        uint32_t noise = 7;
        for (int b = 0; b < 8; ++b)
        {
            for (size_t port = 0; port < block.numInputPorts(); ++port)
                for (size_t c = 0; c < block.numInputChannels(port); ++c)
                    for (uint32_t i = 0; i < block.frames; ++i)
                    {
                        // A linear congruential step; the uint32 arithmetic wraps modulo 2^32.
                        noise = noise * 1664525u + 1013904223u;
                        // The top 24 bits divided by 2^24 give [0, 1), so each sample lies in
                        // [-0.125, 0.125).
                        block.input(port, c)[i] =
                            0.25f * (static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
                    }
            // Any status other than CLAP_PROCESS_ERROR passes.
            EXPECT_NE(instance.process(block.with(nullptr, nullptr)), CLAP_PROCESS_ERROR);
        }
        // Only the first output port's samples, from the last of the eight blocks, must be finite.
        for (size_t c = 0; c < portChannels(instance, false).front(); ++c)
            for (uint32_t i = 0; i < block.frames; ++i)
                ASSERT_TRUE(std::isfinite(block.output(0, c)[i]));
        // Deactivated before the state round trip, so save and load run on an inactive instance.
        instance.deactivate();

        if (instance.state != nullptr)
        {
            OutputStream saved(5);
            // The state is saved and then loaded back into the same instance through the host's
            // stream objects.
            ASSERT_TRUE(instance.state->save(instance.plugin, saved.get()));
            InputStream restored(saved.bytes, 3);
            EXPECT_TRUE(instance.state->load(instance.plugin, restored.get()));
        }
    }
    // Thread violations that the host collected across all modules are reported at the end, one
    // failure each.
    for (const auto& violation : host.violations())
        ADD_FAILURE() << "called on the wrong thread: " << violation;
}
} // namespace
