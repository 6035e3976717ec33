/*
 * Loads the built VST3 module through JUCE's VST3PluginFormat, as a host would, and checks what
 * that host sees: the plug-in's description, its single program, its parameters and bypass, its
 * buses and accepted layouts, its latency, where an impulse arrives, saved state and the editor.
 * Each HostedPlugin test gets a fresh instance from SetUp, created at 44100 Hz with 512-sample
 * blocks. Tests that process audio call prepareToPlay and then waitFor until the host reports 2047
 * samples, because the module announces its latency through the message loop. componentState and
 * setComponentState unwrap and wrap the component's own block inside JUCE's XML, and StateExchange
 * shares such blocks with a Windows build through a folder.
 */
#include "FloatCompare.h"
#include "support/ExchangedState.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <thread>
#include <vector>

// What a host sees when it loads the built Quillomatic.vst3 through JUCE's own
// VST3 hosting.
namespace
{
// Walks three levels up from the library that QUILLOMATIC_VST3_LIBRARY names to the bundle folder
// that SetUp hands to findAllTypesForFile; a library at any other depth would leave SetUp with the
// wrong folder.
juce::String moduleBundlePath()
{
    // The library sits in Quillomatic.vst3/Contents/<architecture>/.
    return juce::File(QUILLOMATIC_VST3_LIBRARY)
        .getParentDirectory()
        .getParentDirectory()
        .getParentDirectory()
        .getFullPathName();
}

// Gives each test its own instance; format is declared before plugin, so members are destroyed in
// reverse order and the instance goes before the format that created it.
class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, moduleBundlePath());
        // Exactly one type is required, because types[0] is read next; a fatal failure in SetUp
        // stops the test body from running.
        ASSERT_EQ(types.size(), 1) << "module: " << moduleBundlePath();
        description = *types[0];

        juce::String error;
        // These are only the starting rate and block size; tests that process audio call
        // prepareToPlay again with their own.
        plugin = format.createInstanceFromDescription(description, 44100.0, 512, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F(HostedPlugin, DescribesItself)
{
    EXPECT_EQ(description.name, "Quillomatic");
    EXPECT_EQ(description.manufacturerName, "Brindlewick");
    EXPECT_EQ(description.version, "1.0.0");
    EXPECT_EQ(description.category, "Fx");
    EXPECT_FALSE(description.isInstrument);

    EXPECT_EQ(plugin->getName(), "Quillomatic");
    EXPECT_FALSE(plugin->acceptsMidi());
    EXPECT_FALSE(plugin->producesMidi());
    EXPECT_TRUE(plugin->hasEditor());
    // The test expects the instance to report no tail at all after its input stops.
    EXPECT_EQ(plugin->getTailLengthSeconds(), 0.0);
}

// JUCE's host lists programs only behind a program-change parameter, which a module
// with one program has not: the list is read through the module's own interface.
juce::String fromString128(const Steinberg::Vst::String128 text)
{
    // String128 is a fixed array of UTF-16 units; JUCE reads up to the first zero unit, which the
    // caller's zero-initialised buffer supplies wherever the module writes fewer units.
    return juce::String(
        juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(text)));
}

// The module's own component, under JUCE's host.
Steinberg::Vst::IComponent* componentOf(juce::AudioPluginInstance& plugin)
{
    // JUCE does not hand out the VST3 component directly; getExtensions calls visitVST3Client only
    // for a VST3 instance, so for any other kind the pointer stays null.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions(visitor);
    // The tests never release this pointer, only the interfaces queried from it, each of which
    // queryInterface returns with a reference of its own.
    return visitor.component;
}

TEST_F(HostedPlugin, NamesItsOneProgram)
{
    using namespace Steinberg;
    auto* component = componentOf(*plugin);
    ASSERT_NE(component, nullptr);
    Vst::IUnitInfo* units = nullptr;
    // queryInterface adds a reference to units, given back by the release at the end of the test.
    ASSERT_EQ(component->queryInterface(Vst::IUnitInfo::iid, reinterpret_cast<void**>(&units)), kResultOk);

    ASSERT_EQ(units->getProgramListCount(), 1);
    Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    ASSERT_EQ(list.programCount, 1);

    Vst::String128 name{};
    // Programs are looked up by the list's id, not by its position 0 among the lists.
    ASSERT_EQ(units->getProgramName(list.id, 0, name), kResultOk);
    EXPECT_EQ(fromString128(name), "Default");
    units->release();
}

TEST_F(HostedPlugin, ListsTheFourteenParametersInOrder)
{
    const char* names[] = {"Haunt",      "Drift",       "Warp",         "Whisper",     "Source",
                           "Freeze",     "Wobble",      "Wobble Shape", "Wobble Mode", "Wobble Free Rate",
                           "Input Gain", "Output Gain", "SC Gain",      "Dry/Wet"};
    // Defaults are compared in the normalised 0..1 range the host sees, with 1e-4 of slack so that
    // figures rounded to four places, such as 0.3784, still match.
    const float normalisedDefaults[] = {0.5f, 0, 0,       0,        0,        0,        0,
                                        0,    0, 0.3784f, 2.0f / 3, 2.0f / 3, 2.0f / 3, 1};

    // The wrapper adds a bypass parameter of its own after ours.
    const auto params = plugin->getParameters();
    // ASSERT rather than EXPECT, so that the loop below cannot index past the end of a shorter
    // list.
    ASSERT_GE(params.size(), 14);
    for (int i = 0; i < 14; ++i)
    {
        // getName(100) allows up to 100 characters, so no name in the list is cut short before the
        // comparison.
        EXPECT_EQ(params[i]->getName(100), names[i]) << "index " << i;
        EXPECT_NEAR(params[i]->getDefaultValue(), normalisedDefaults[i], 1e-4f) << names[i];
        EXPECT_TRUE(params[i]->isAutomatable()) << names[i];
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // Fourteen of the module's own plus the wrapper's bypass, which must sit last, at index 14.
    EXPECT_EQ(params.size(), 15);
    EXPECT_EQ(bypass, params[14]);
}

TEST_F(HostedPlugin, OffersItsBusesAndLayouts)
{
    // ASSERT here, because getBus below would return null for a bus that does not exist.
    ASSERT_EQ(plugin->getBusCount(true), 2);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(plugin->getBus(true, 1)->getName(), "Sidechain");
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getChannelCountOfBus(true, 0), 2);
    EXPECT_EQ(plugin->getChannelCountOfBus(true, 1), 2);
    EXPECT_EQ(plugin->getChannelCountOfBus(false, 0), 2);

    using Set = juce::AudioChannelSet;
    // Each layout is offered whole; the cases say the main input and output must have the same
    // channel count, the sidechain may differ from them or be disabled, and layouts of more than
    // two channels are refused.
    const struct
    {
        Set in, sidechain, out;
        bool accepted;
    } cases[] = {
        {Set::mono(), Set::mono(), Set::mono(), true},
        {Set::mono(), Set::disabled(), Set::mono(), true},
        {Set::stereo(), Set::mono(), Set::stereo(), true},
        {Set::mono(), Set::stereo(), Set::mono(), true},
        {Set::mono(), Set::stereo(), Set::stereo(), false},
        {Set::stereo(), Set::stereo(), Set::mono(), false},
        {Set::create5point1(), Set::disabled(), Set::create5point1(), false},
        {Set::stereo(), Set::stereo(), Set::stereo(), true},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.out);
        // The last case asks for stereo throughout again, after the refused layouts have been
        // tried.
        EXPECT_EQ(plugin->setBusesLayout(layout), c.accepted)
            << c.in.getDescription() << " / " << c.sidechain.getDescription() << " / "
            << c.out.getDescription();
    }
}

// The module announces a new latency from its own message thread; the host
// hears of it on its message loop.
bool waitFor(const std::function<bool()>& condition)
{
    // Up to 200 rounds of 10 ms, about two seconds, each running the message loop so that the
    // module's announcement can reach JUCE's host; the condition is checked once more after the
    // last round and that result returned.
    for (int i = 0; i < 200 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return condition();
}

// Some hosts read the latency once, before they set the plug-in up and activate it, and
// never again: the module's processor has it from the start, and JUCE's host after preparing.
TEST_F(HostedPlugin, ReportsItsLatencyBeforeActivationAndAfterPreparation)
{
    using namespace Steinberg;
    auto* component = componentOf(*plugin);
    ASSERT_NE(component, nullptr);
    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ(component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor)),
              kResultOk);
    // Asked of the module's own interface before prepareToPlay, so neither setup nor activation
    // has happened yet.
    EXPECT_EQ(processor->getLatencySamples(), 2047u) << "before activation";

    plugin->prepareToPlay(44100.0, 512);
    // JUCE's instance learns the latency only through its message loop, hence waitFor rather than
    // a direct comparison.
    EXPECT_TRUE(waitFor([this] { return plugin->getLatencySamples() == 2047; }))
        << "latency seen by the host: " << plugin->getLatencySamples();
    EXPECT_EQ(processor->getLatencySamples(), 2047u) << "active";
    plugin->releaseResources();
    // Gives back the reference that queryInterface added.
    processor->release();
}

// Linear search by display name; returns null when no parameter has that name, which every caller
// asserts against.
juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* param : plugin.getParameters())
        if (param->getName(100) == name)
            return param;
    return nullptr;
}

// Where the loudest sample of output channel 0 lies when an impulse enters at `at`.
int arrivalOfAnImpulse(juce::AudioPluginInstance& plugin, int at, float& peak)
{
    // Blocks run while start < at + 4096, so the output is watched well past any arrival at at +
    // 2047; with at 700 the starts go 0, 512, … 4608, ten blocks covering 5120 samples.
    constexpr int blockSize = 512;
    // The buffer holds every channel of every bus, and the impulse goes into all input channels,
    // sidechain ones included.
    const int numChannels = juce::jmax(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;

    int loudest = -1;
    peak = 0.0f;
    for (int start = 0; start < at + 2 * 2048; start += blockSize)
    {
        buffer.clear();
        // Only the block that contains at gets the impulse, at offset at - start; with at 700 that
        // is the second block, at offset 188.
        if (at >= start && at < start + blockSize)
            for (int c = 0; c < plugin.getTotalNumInputChannels(); ++c)
                buffer.setSample(c, at - start, 1.0f);

        plugin.processBlock(buffer, midi);

        // The strict > keeps the earliest of equal peaks; if every output sample is zero, loudest
        // stays -1.
        for (int i = 0; i < blockSize; ++i)
            if (std::abs(buffer.getSample(0, i)) > peak)
            {
                peak = std::abs(buffer.getSample(0, i));
                loudest = start + i;
            }
    }
    return loudest;
}

TEST_F(HostedPlugin, AnImpulseArrivesAtTheReportedLatencyWetAndDry)
{
    auto* haunt = parameterNamed(*plugin, "Haunt");
    auto* dryWet = parameterNamed(*plugin, "Dry/Wet");
    ASSERT_NE(haunt, nullptr);
    ASSERT_NE(dryWet, nullptr);

    // Runs fully wet, then fully dry; each pass prepares again before it processes and releases
    // afterwards.
    for (const float mix : {1.0f, 0.0f})
    {
        plugin->prepareToPlay(44100.0, 512);
        ASSERT_TRUE(waitFor([this] { return plugin->getLatencySamples() == 2047; }));
        haunt->setValue(0.0f);
        dryWet->setValue(mix);

        float peak = 0.0f;
        const int at = 700; // after the block that delivers the parameters
        // Both paths must put the impulse at at plus the reported latency, 700 + 2047 = 2747, so
        // the dry path is delayed by exactly as much as the wet one.
        EXPECT_EQ(arrivalOfAnImpulse(*plugin, at, peak), at + plugin->getLatencySamples())
            << "dryWet " << mix;
        EXPECT_NEAR(peak, 1.0f, 1.0e-4f) << "dryWet " << mix;
        // The dry pass must give exactly 1.0, while the wet pass only comes within 1e-4 of it and
        // must not equal it.
        if (quillomatic::exactlyEqual(mix, 0.0f))
        {
            EXPECT_EQ(peak, 1.0f) << "the dry path passes the sample untouched";
        }
        else
        {
            EXPECT_NE(peak, 1.0f) << "the spectral path resynthesises it";
        }
        plugin->releaseResources();
    }
}

// The ASSERT inside returns only from this helper, not from the calling test, which goes on with
// the parameters that were set.
void setExchangedValues(juce::AudioPluginInstance& plugin)
{
    for (const auto& parameter : exchangedParameters)
    {
        auto* param = parameterNamed(plugin, parameter.name);
        ASSERT_NE(param, nullptr) << parameter.name;
        param->setValueNotifyingHost(parameter.normalised);
    }
}

// Checks by name, within exchangedTolerance, the values that setExchangedValues sets.
void expectExchangedValues(juce::AudioPluginInstance& plugin)
{
    for (const auto& parameter : exchangedParameters)
    {
        auto* param = parameterNamed(plugin, parameter.name);
        ASSERT_NE(param, nullptr) << parameter.name;
        EXPECT_NEAR(param->getValue(), parameter.normalised, exchangedTolerance) << parameter.name;
    }
}

// A round trip through JUCE's whole state blob, from one instance into a second made from the same
// description.
TEST_F(HostedPlugin, RestoresASavedStateIntoASecondInstance)
{
    setExchangedValues(*plugin);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);

    juce::String error;
    auto second = format.createInstanceFromDescription(description, 44100.0, 512, error);
    ASSERT_NE(second, nullptr) << error;
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    expectExchangedValues(*second);
}

// JUCE's host keeps a hosted module's state as XML, with the component's own
// block, the one a host stores, in base64 under "IComponent".
juce::MemoryBlock componentState(juce::AudioPluginInstance& plugin)
{
    // JUCE's blob is XML in binary form; a blob that is not, or that has no IComponent child,
    // gives an empty block, which then fails the comparison or size check that follows.
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    juce::MemoryBlock block;
    if (xml != nullptr)
        if (auto* component = xml->getChildByName("IComponent"))
            block.fromBase64Encoding(component->getAllSubText());
    return block;
}

void setComponentState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& block)
{
    // Wraps the block under the same element names that componentState reads, with nothing else in
    // the state.
    juce::XmlElement hostState("VST3PluginState");
    hostState.createNewChildElement("IComponent")->addTextElement(block.toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary(hostState, data);
    plugin.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
}

// The committed block that the CLAP module's tests restore: this module's block with the
// exchanged values, the framework's trailer included.
TEST_F(HostedPlugin, SavesTheCommittedComponentState)
{
    setExchangedValues(*plugin);
    juce::MemoryBlock committed;
    // The fixture holds the component block alone and is compared byte for byte, so a change to
    // the saved format or to the exchanged values shows up here.
    ASSERT_TRUE(juce::File(QUILLOMATIC_FIXTURES_DIR "/vst3-state-1.0.0.bin").loadFileAsData(committed));
    EXPECT_EQ(componentState(*plugin), committed);
}

// The Windows module's tests and these exchange saved states through the folder
// that QUILLOMATIC_STATE_EXCHANGE_DIR names: the Windows module saves windows.bin,
// this module restores it and saves linux.bin, which the Windows module restores.
class StateExchange : public HostedPlugin
{
protected:
    // The variable is read before any instance is made, so without it these tests neither load the
    // module nor touch a file.
    void SetUp() override
    {
        exchangeDir = juce::SystemStats::getEnvironmentVariable("QUILLOMATIC_STATE_EXCHANGE_DIR", {});
        // GTEST_SKIP in SetUp skips the test body, and the return here keeps HostedPlugin::SetUp
        // from running.
        if (exchangeDir.isEmpty())
            GTEST_SKIP() << "no Windows module to exchange states with";
        HostedPlugin::SetUp();
    }

    juce::File exchangeFile(const char* name) const { return juce::File(exchangeDir).getChildFile(name); }

    juce::String exchangeDir;
};

TEST_F(StateExchange, RestoresTheStateThatTheWindowsModuleSaved)
{
    juce::MemoryBlock windowsState;
    // windows.bin must already be in the folder before this test runs.
    ASSERT_TRUE(exchangeFile("windows.bin").loadFileAsData(windowsState));
    setComponentState(*plugin, windowsState);
    expectExchangedValues(*plugin);
}

TEST_F(StateExchange, SavesTheSameBlockAsTheWindowsModule)
{
    setExchangedValues(*plugin);
    const auto linuxState = componentState(*plugin);
    ASSERT_GT(linuxState.getSize(), 0u);
    // linux.bin is written before the comparison, so the Windows side has it to restore even when
    // the two blocks differ.
    ASSERT_TRUE(exchangeFile("linux.bin").replaceWithData(linuxState.getData(), linuxState.getSize()));

    juce::MemoryBlock windowsState;
    ASSERT_TRUE(exchangeFile("windows.bin").loadFileAsData(windowsState));
    EXPECT_EQ(linuxState, windowsState) << "Linux:\n"
                                        << linuxState.toString() << "\nWindows:\n"
                                        << windowsState.toString();
}

TEST_F(HostedPlugin, ItsBypassDelaysTheInputByTheReportedLatency)
{
    plugin->prepareToPlay(44100.0, 512);
    ASSERT_TRUE(waitFor([this] { return plugin->getLatencySamples() == 2047; }));
    const int latency = plugin->getLatencySamples();

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // Bypass is switched on before any block is processed.
    bypass->setValueNotifyingHost(1.0f);

    // Impulses on the main input, noise on the sidechain; the gains are not at 0 dB.
    auto params = plugin->getParameters();
    // Gains far from 0 dB show that bypass passes the input untouched: the impulses must come out
    // at exactly their input values.
    params[10]->setValueNotifyingHost(1.0f); // inputGain +12 dB
    params[11]->setValueNotifyingHost(0.0f); // outputGain -24 dB

    const int numChannels =
        juce::jmax(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    constexpr int blockSize = 512, numBlocks = 6;
    juce::Random random(17);
    juce::MidiBuffer midi;
    std::vector<float> left, right;

    for (int b = 0; b < numBlocks; ++b)
    {
        juce::AudioBuffer<float> buffer(numChannels, blockSize);
        buffer.clear();
        // Channels from index 2 up belong to the sidechain; its noise must not reach the bypassed
        // output.
        for (int c = 2; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, random.nextFloat() - 0.5f);
        if (b == 0)
        {
            buffer.setSample(0, 100, 0.5f);
            buffer.setSample(1, 100, -0.25f);
        }

        plugin->processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + blockSize);
    }

    for (size_t i = 0; i < left.size(); ++i)
    {
        // Only sample 100 + latency, 2147 with a latency of 2047, carries the impulses; every
        // other one of the 3072 samples must be exactly zero, and ASSERT stops at the first
        // mismatch.
        const bool arrival = i == static_cast<size_t>(100 + latency);
        ASSERT_EQ(left[i], arrival ? 0.5f : 0.0f) << "sample " << i;
        ASSERT_EQ(right[i], arrival ? -0.25f : 0.0f) << "sample " << i;
    }
    plugin->releaseResources();
}
} // namespace

namespace
{
// The module's editor in a window of the host's, as a host shows it: on the desktop, so
// that the module's view is attached.
struct HostWindow
{
    // createEditorIfNeeded returns the editor, which the unique_ptr then owns and deletes when the
    // window goes.
    explicit HostWindow(juce::AudioPluginInstance& plugin)
        : editor(plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        // Style flags of 0 put the editor on the desktop in a native window of its own, so that
        // the module's view is attached; the short dispatch lets the messages about it run.
        editor->addToDesktop(0);
        editor->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    // JUCE's host posts messages about its embedded window that refer to it: they are
    // delivered before the window goes.
    ~HostWindow()
    {
        if (editor == nullptr)
            return;
        // The editor leaves the desktop and the messages are run while it still exists, before the
        // unique_ptr deletes it.
        editor->removeFromDesktop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

TEST_F(HostedPlugin, OpensItsEditorAtTheDesignSizeAndKeepsItsSizeRules)
{
    HostWindow window(*plugin);
    ASSERT_NE(window.editor, nullptr);
    auto& editor = *window.editor;
    // 640 × 540 is the design size the editor must open at.
    EXPECT_EQ(editor.getWidth(), 640);
    EXPECT_EQ(editor.getHeight(), 540);

    // The host asks for a size; the module answers with the largest it accepts within it.
    const struct
    {
        int width, height, expectedWidth, expectedHeight;
    } requests[] = {{1, 1, 320, 270}, {1000, 1000, 1000, 844}, {1000, 300, 356, 300}, {640, 540, 640, 540}};
    for (const auto& r : requests)
    {
        editor.setSize(r.width, r.height);
        // The resize is settled through the message loop before the size is read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_NEAR(editor.getWidth(), r.expectedWidth, 1) << r.width << " x " << r.height;
        EXPECT_NEAR(editor.getHeight(), r.expectedHeight, 1) << r.width << " x " << r.height;
    }
}

// Closing the window while the audio thread runs must find the editor's timer stopped and
// every look-and-feel released.
TEST_F(HostedPlugin, OpensAndClosesItsEditorWhileAudioRuns)
{
    // The instance is prepared before the audio thread starts, and the thread processes until
    // running turns false.
    plugin->prepareToPlay(48000.0, 256);
    std::atomic<bool> running{true};
    std::thread audio(
        [this, &running]
        {
            const int numChannels =
                juce::jmax(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer(numChannels, 256);
            juce::MidiBuffer midi;
            juce::Random random(5);
            while (running.load())
            {
                // The buffer is refilled before every block, because processBlock overwrites it in
                // place.
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample(c, i, random.nextFloat() - 0.5f);
                plugin->processBlock(buffer, midi);
            }
        });

    // Ten rounds, each destroying its HostWindow at the end of the round while processBlock keeps
    // running on the other thread.
    for (int i = 0; i < 10; ++i)
    {
        HostWindow window(*plugin);
        ASSERT_NE(window.editor, nullptr) << "opening " << i;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // a tick or two of its timer
    }

    // The audio thread is stopped and joined before releaseResources, so no block is processed
    // during the release.
    running = false;
    audio.join();
    plugin->releaseResources();
}
} // namespace
