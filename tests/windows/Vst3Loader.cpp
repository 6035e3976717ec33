// Loads the Windows Quillomatic.vst3 the way a Windows host does, through the
// VST3 SDK's interfaces alone, and checks what the host sees of it.
//
//   quillomatic_vst3_loader <bundle Quillomatic.vst3> <case> [state file]
//
// Cases: loading, factory, resources, program, audio, editor, save-state <file>
// (saves the exchanged values), restore-state <file> (restores a state saved by
// the other platform's module and checks the values). Exits non-zero on any
// failed check.

#include "LoaderChecks.h"
#include "support/ExchangedState.h"

#include <windows.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/vsttypes.h>
#include <public.sdk/source/common/memorystream.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
using namespace loader;

std::string narrow(const char16* text)
{
    std::string result;
    // Stops at the first zero unit, so the argument must be a terminated string, as the SDK's
    // fixed-size String128 fields are.
    for (; *text != 0; ++text)
        result += *text < 128 ? static_cast<char>(*text) : '?';
    return result;
}

std::wstring modulePath(const std::string& bundle)
{
    // For example, the bundle /b/Quillomatic.vst3 becomes
    // Z:\b\Quillomatic.vst3\Contents\x86_64-win\Quillomatic.vst3.
    return toWindowsPath(bundle) + L"\\Contents\\x86_64-win\\Quillomatic.vst3";
}

// The class IDs follow the framework's scheme: two words of its own, then the
// manufacturer code 'Brwk' and the plug-in code 'Qmtc'.
constexpr uint32_t manufacturerCode = 0x4272776B, pluginCode = 0x516D7463;

// Formats a 16-byte class ID as four 8-digit uppercase hex words taken from FUID's longs.
// Comparing these strings prints readable IDs when a check fails.
std::string hexUid(const TUID uid)
{
    const auto id = FUID::fromTUID(uid);
    // Four 8-digit words, three spaces and the terminator make 36 characters, which fit in 40.
    char text[40];
    std::snprintf(text, sizeof(text), "%08X %08X %08X %08X", id.getLong1(), id.getLong2(), id.getLong3(),
                  id.getLong4());
    return text;
}

// Writes the expected ID for a class in the same layout as the TUID overload, so both can be
// compared as text.
std::string hexUid(uint32_t word1, uint32_t word2)
{
    char text[40];
    // For example, (0xABCDEF01, 0x9182FAEB) gives "ABCDEF01 9182FAEB 4272776B 516D7463".
    std::snprintf(text, sizeof(text), "%08X %08X %08X %08X", word1, word2, manufacturerCode, pluginCode);
    return text;
}

//==============================================================================
// Host-side objects live for the whole run: their reference counts are moot.
template <class Interface>
struct HostObject : Interface
{
    // Answers only for the wrapped interface and for FUnknown, and hands back this object itself.
    // Any other IID gets null and kNoInterface, so the plug-in finds nothing else on the host
    // side.
    tresult PLUGIN_API queryInterface(const TUID requested, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(requested, Interface::iid) ||
            FUnknownPrivate::iidEqual(requested, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Because release never frees anything, a global or stack object is not deleted when the
    // plug-in drops its reference.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

struct HostApplication : HostObject<Vst::IHostApplication>
{
    // The loop condition copies each byte, the terminator included, and then stops. The
    // 18-character name fits easily in the 128 units.
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const char* text = "Quillomatic loader";
        for (int i = 0; (name[i] = static_cast<char16>(text[i])) != 0; ++i)
        {
        }
        return kResultOk;
    }
    // The plug-in cannot get any objects from the host, such as messages or attribute lists.
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
} hostApplication;

// One value per parameter, at the start of the block.
struct ParameterValue : HostObject<Vst::IParamValueQueue>
{
    ParameterValue(Vst::ParamID idIn, double valueIn)
        : id(idIn)
        , value(valueIn)
    {
    }
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    // Index 0 is the only point and sits at sample offset 0. Any other index gets
    // kInvalidArgument, in keeping with getPointCount.
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& valueOut) override
    {
        if (index != 0)
            return kInvalidArgument;
        sampleOffset = 0;
        valueOut = value;
        return kResultOk;
    }
    // The plug-in cannot add points to a queue the host supplied.
    tresult PLUGIN_API addPoint(int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    Vst::ParamID id;
    double value;
};

struct ParameterChanges : HostObject<Vst::IParameterChanges>
{
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(values.size()); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        // An index out of range gives null. The returned pointer stays valid only while `values`
        // is not resized.
        return index >= 0 && index < getParameterCount() ? &values[static_cast<size_t>(index)] : nullptr;
    }
    // Parameter changes coming out of the plug-in are refused.
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID&, int32&) override
    {
        return nullptr;
    }

    // Filled by the caller before process. Each element is one parameter's queue, in the order in
    // which it was added.
    std::vector<ParameterValue> values;
};

//==============================================================================
using InitDllFunction = bool (*)();
using GetPluginFactoryFunction = IPluginFactory*(PLUGIN_API*) ();

// The module, loaded and initialised as a host does, for the life of the object.
struct LoadedModule
{
    // On any failure the constructor returns early and leaves the factory null, so ok() is false
    // and the destructor undoes only what succeeded.
    explicit LoadedModule(const std::string& bundle)
    {
        // The error code goes into the message before expectTrue runs, so no later call can
        // overwrite it.
        handle = LoadLibraryW(modulePath(bundle).c_str());
        if (!expectTrue(handle != nullptr,
                        "LoadLibrary of the module (error " + std::to_string(GetLastError()) + ")"))
            return;

        // The cast goes through void* to turn the FARPROC into a typed pointer. ExitDll shares the
        // InitDll type because both take nothing and return bool.
        initDll =
            reinterpret_cast<InitDllFunction>(reinterpret_cast<void*>(GetProcAddress(handle, "InitDll")));
        exitDll =
            reinterpret_cast<InitDllFunction>(reinterpret_cast<void*>(GetProcAddress(handle, "ExitDll")));
        getPluginFactory = reinterpret_cast<GetPluginFactoryFunction>(
            reinterpret_cast<void*>(GetProcAddress(handle, "GetPluginFactory")));
        expectTrue(initDll != nullptr, "export InitDll");
        expectTrue(exitDll != nullptr, "export ExitDll");
        expectTrue(getPluginFactory != nullptr, "export GetPluginFactory");
        if (initDll == nullptr || exitDll == nullptr || getPluginFactory == nullptr)
            return;

        expectTrue(initDll(), "InitDll returns true");
        // owned adopts the reference that GetPluginFactory returns without adding another.
        factory = owned(getPluginFactory());
        expectTrue(factory != nullptr, "GetPluginFactory returns a factory");
    }

    ~LoadedModule()
    {
        // The factory is released before ExitDll and FreeLibrary because its code lives in the
        // module.
        factory = nullptr;
        if (exitDll != nullptr)
            expectTrue(exitDll(), "ExitDll returns true");
        if (handle != nullptr)
            FreeLibrary(handle);
    }

    // Only the factory counts here. InitDll's result is checked but does not change ok().
    bool ok() const { return factory != nullptr; }

    HMODULE handle = nullptr;
    InitDllFunction initDll = nullptr, exitDll = nullptr;
    GetPluginFactoryFunction getPluginFactory = nullptr;
    IPtr<IPluginFactory> factory;
};

// A plug-in instance as a host makes one: the component and its controller,
// initialised and connected to each other.
struct Instance
{
    explicit Instance(IPluginFactory& factory)
    {
        // Creates the component by its fixed class ID, initialises it with the host, and asks it
        // for the controller's class. It then creates and initialises the controller, connects the
        // two both ways, and gets the processor. If either creation fails, the constructor returns
        // early and ok() stays false.
        const auto componentId = FUID(0xABCDEF01, 0x9182FAEB, manufacturerCode, pluginCode);
        Vst::IComponent* createdComponent = nullptr;
        factory.createInstance(componentId.toTUID(), Vst::IComponent::iid,
                               reinterpret_cast<void**>(&createdComponent));
        component = owned(createdComponent);
        if (!expectTrue(component != nullptr, "the factory creates the component"))
            return;
        expectEqual(component->initialize(&hostApplication), kResultOk, "component initialize");

        TUID controllerId{};
        expectEqual(component->getControllerClassId(controllerId), kResultOk, "getControllerClassId");
        Vst::IEditController* createdController = nullptr;
        factory.createInstance(controllerId, Vst::IEditController::iid,
                               reinterpret_cast<void**>(&createdController));
        controller = owned(createdController);
        if (!expectTrue(controller != nullptr, "the factory creates the controller"))
            return;
        expectEqual(controller->initialize(&hostApplication), kResultOk, "controller initialize");

        // FUnknownPtr queries for IConnectionPoint and holds null if the object does not offer it.
        FUnknownPtr<Vst::IConnectionPoint> componentPoint(component), controllerPoint(controller);
        if (expectTrue(componentPoint && controllerPoint, "both offer a connection point"))
        {
            // The connection is made in both directions so that messages can flow each way between
            // the component and the controller.
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }
        // This is the same object as the component, queried for IAudioProcessor.
        processor = FUnknownPtr<Vst::IAudioProcessor>(component);
        expectTrue(processor != nullptr, "the component is an audio processor");

        // Maps each parameter's narrowed title to its ID. If two titles narrow to the same text,
        // the later parameter replaces the earlier one.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk)
                parameterIds[narrow(info.title)] = info.id;
        }
    }

    ~Instance()
    {
        // Teardown runs in the reverse order of setup: disconnect first, then terminate the
        // controller, then the component. If the controller was never made, controllerPoint is
        // null and no disconnect happens.
        FUnknownPtr<Vst::IConnectionPoint> componentPoint(component), controllerPoint(controller);
        if (componentPoint && controllerPoint)
        {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
        if (controller != nullptr)
            controller->terminate();
        if (component != nullptr)
            component->terminate();
    }

    bool ok() const { return processor != nullptr && controller != nullptr; }

    // A missing name counts as a failed check and yields ID 0, so the caller carries on instead of
    // dereferencing end().
    Vst::ParamID parameterId(const std::string& name)
    {
        const auto found = parameterIds.find(name);
        expectTrue(found != parameterIds.end(), "a parameter named " + name);
        return found != parameterIds.end() ? found->second : 0;
    }

    // Stereo in, stereo sidechain, stereo out at 48 kHz, then on.
    bool activate()
    {
        // Two input buses (the main one and the sidechain) and one output bus, each stereo. The
        // call must answer kResultTrue, not just kResultOk.
        Vst::SpeakerArrangement inputs[] = {Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo};
        Vst::SpeakerArrangement outputs[] = {Vst::SpeakerArr::kStereo};
        bool ok = expectEqual(processor->setBusArrangements(inputs, 2, outputs, 1), kResultTrue,
                              "stereo layout with a stereo sidechain");
        // A host switches on each bus that it feeds or reads, the main ones included.
        ok &= expectEqual(component->activateBus(Vst::kAudio, Vst::kInput, 0, true), kResultOk,
                          "main input on");
        // Using &= runs every step even after one has failed, so every failure gets reported.
        ok &=
            expectEqual(component->activateBus(Vst::kAudio, Vst::kInput, 1, true), kResultOk, "sidechain on");
        ok &= expectEqual(component->activateBus(Vst::kAudio, Vst::kOutput, 0, true), kResultOk, "output on");

        // The fields are, in order: process mode, sample size, largest block (blockSize) and
        // sample rate.
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, blockSize, 48000.0};
        ok &= expectEqual(processor->setupProcessing(setup), kResultOk, "setupProcessing at 48 kHz");
        // setActive comes before setProcessing, and deactivate undoes the two in reverse. The
        // result of setProcessing is not checked.
        ok &= expectEqual(component->setActive(true), kResultOk, "setActive(true)");
        processor->setProcessing(true);
        return ok;
    }

    void deactivate()
    {
        processor->setProcessing(false);
        component->setActive(false);
    }

    // One block of stereo main input, stereo sidechain and stereo output. The
    // input buffers are filled by the caller, the output is returned in `output`.
    void process(ParameterChanges* changes)
    {
        // Every buffer must already hold blockSize floats, which clearBuffers ensures. Before the
        // first clearBuffers the vectors are empty.
        float* inputChannels[] = {input[0].data(), input[1].data()};
        float* sidechainChannels[] = {sidechain[0].data(), sidechain[1].data()};
        float* outputChannels[] = {output[0].data(), output[1].data()};
        Vst::AudioBusBuffers inputs[2]{}, outputs[1]{};
        inputs[0].numChannels = 2;
        inputs[0].channelBuffers32 = inputChannels;
        inputs[1].numChannels = 2;
        inputs[1].channelBuffers32 = sidechainChannels;
        outputs[0].numChannels = 2;
        outputs[0].channelBuffers32 = outputChannels;

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = outputs;
        // May be null, for blocks that carry no parameter changes.
        data.inputParameterChanges = changes;
        expectEqual(processor->process(data), kResultOk, "process");
    }

    // Delivers the exchanged values through one silent block.
    void setExchangedValues()
    {
        // All exchanged values arrive at offset 0 of one block, with their normalised values
        // passed unchanged.
        ParameterChanges changes;
        for (const auto& parameter : exchangedParameters)
            changes.values.emplace_back(parameterId(parameter.name), parameter.normalised);
        clearBuffers();
        process(&changes);
    }

    void clearBuffers()
    {
        // assign both sizes the vectors on first use and zeroes them. The output is cleared too,
        // so no samples from the previous block remain.
        for (auto* buffers : {&input, &sidechain, &output})
            for (auto& channel : *buffers)
                channel.assign(blockSize, 0.0f);
    }

    // What the controller shows of each exchanged parameter after the component
    // restored `state`.
    void restore(const std::vector<char>& state)
    {
        // The state is copied because MemoryStream takes a non-const buffer. Each reader gets its
        // own stream, so both the component and the controller read the state from its first byte.
        std::vector<char> copy(state);
        MemoryStream componentStream(copy.data(), static_cast<TSize>(copy.size()));
        expectEqual(component->setState(&componentStream), kResultOk, "component setState");
        MemoryStream controllerStream(copy.data(), static_cast<TSize>(copy.size()));
        // The framework's controller takes the values from the processor it shares with
        // the component, then answers with its base class's kNotImplemented.
        controller->setComponentState(&controllerStream);
    }

    // The stream owns a buffer that grows as the component writes. All getSize bytes of it are
    // returned.
    std::vector<char> save()
    {
        MemoryStream stream;
        expectEqual(component->getState(&stream), kResultOk, "component getState");
        return {stream.getData(), stream.getData() + stream.getSize()};
    }

    void expectExchangedValues(const std::string& origin)
    {
        for (const auto& parameter : exchangedParameters)
        {
            // Reads each value from the controller, not the component, so the check covers what a
            // host's editor or automation would see after restore.
            const double value = controller->getParamNormalized(parameterId(parameter.name));
            if (std::abs(value - parameter.normalised) > exchangedTolerance)
                fail(std::string(parameter.name) + " restored from " + origin + ": got " +
                     std::to_string(value) + ", expected " + std::to_string(parameter.normalised));
        }
    }

    // The same 512 serves as the largest block in setupProcessing and as the length of every block
    // processed.
    static constexpr int32 blockSize = 512;
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IAudioProcessor> processor;
    std::map<std::string, Vst::ParamID> parameterIds;
    // Two channels for each of the three buses.
    std::vector<float> input[2], sidechain[2], output[2];
};

//==============================================================================
// Loads the module and makes one instance, for `body` to check once both succeeded.
void withInstance(const std::string& bundle, const std::function<void(Instance&)>& body)
{
    // The module is declared first, so it is destroyed last: the Instance terminates its objects
    // before ExitDll and FreeLibrary run.
    LoadedModule module(bundle);
    if (!module.ok())
        return;
    Instance instance(*module.factory);
    if (instance.ok())
        body(instance);
}

void checkLoading(const std::string& bundle)
{
    // LoadedModule checks the three exports and both entry calls.
    LoadedModule module(bundle);
    if (module.ok())
        expectTrue(module.factory->countClasses() > 0, "the factory lists classes");
}

void checkFactory(const std::string& bundle)
{
    LoadedModule module(bundle);
    if (!module.ok())
        return;

    PFactoryInfo info;
    expectEqual(module.factory->getFactoryInfo(&info), kResultOk, "getFactoryInfo");
    // The factory must report exactly this vendor, no URL, no e-mail, and only the kUnicode flag.
    expectEqual(std::string(info.vendor), "Brindlewick", "vendor");
    expectEqual(std::string(info.url), "", "URL");
    expectEqual(std::string(info.email), "", "e-mail");
    expectEqual(info.flags, static_cast<int32>(PFactoryInfo::kUnicode), "factory flags");

    // The framework we build with offers no compatibility class: two classes.
    const struct
    {
        const char* category;
        uint32_t word1, word2;
    } expected[] = {
        {kVstAudioEffectClass, 0xABCDEF01, 0x9182FAEB},
        {kVstComponentControllerClass, 0xABCDEF01, 0x1234ABCD},
    };
    // Both interfaces are queried. The loop below runs only if both exist and the class count is
    // exactly 2, so every index it uses is valid.
    FUnknownPtr<IPluginFactory2> factory2(module.factory);
    FUnknownPtr<IPluginFactory3> factory3(module.factory);
    if (!expectTrue(factory2 && factory3, "the factory is an IPluginFactory3") ||
        !expectEqual(module.factory->countClasses(), static_cast<int32>(std::size(expected)), "class count"))
        return;

    // Each class is checked through getClassInfo2 and again through its Unicode variant, and both
    // must agree with `expected`.
    for (int32 i = 0; i < static_cast<int32>(std::size(expected)); ++i)
    {
        const auto& want = expected[i];
        const std::string at = "class " + std::to_string(i) + " ";
        PClassInfo2 info2;
        PClassInfoW infoW;
        expectEqual(factory2->getClassInfo2(i, &info2), kResultOk, at + "getClassInfo2");
        expectEqual(factory3->getClassInfoUnicode(i, &infoW), kResultOk, at + "getClassInfoUnicode");

        expectEqual(std::string(info2.category), want.category, at + "category");
        // For class 1 this expects "ABCDEF01 1234ABCD 4272776B 516D7463".
        expectEqual(hexUid(info2.cid), hexUid(want.word1, want.word2), at + "class ID");
        expectEqual(std::string(info2.name), "Quillomatic", at + "name");
        expectEqual(info2.cardinality, static_cast<int32>(PClassInfo::kManyInstances), at + "cardinality");
        expectEqual(std::string(info2.subCategories), "Fx", at + "sub-categories");
        expectEqual(info2.classFlags, 0u, at + "class flags");
        expectEqual(std::string(info2.vendor), "Brindlewick", at + "vendor");
        expectEqual(std::string(info2.version), "1.0.0", at + "version");
        expectEqual(std::string(info2.sdkVersion), kVstVersionString, at + "SDK version");

        expectEqual(narrow(infoW.name), "Quillomatic", at + "Unicode name");
        expectEqual(hexUid(infoW.cid), hexUid(want.word1, want.word2), at + "Unicode class ID");
        expectEqual(narrow(infoW.vendor), "Brindlewick", at + "Unicode vendor");
        expectEqual(narrow(infoW.version), "1.0.0", at + "Unicode version");
        expectEqual(narrow(infoW.sdkVersion), kVstVersionString, at + "Unicode SDK version");
    }
}

void checkResources(const std::string& bundle)
{
    const auto path = modulePath(bundle);
    // A size of 0 means no version resource or a failed call. The && then skips
    // GetFileVersionInfoW, which would otherwise get an empty buffer.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    std::vector<char> data(size);
    if (!expectTrue(size > 0 && GetFileVersionInfoW(path.c_str(), 0, size, data.data()),
                    "a version resource"))
        return;

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (expectTrue(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) != 0,
                   "fixed file info"))
    {
        expectEqual(fixed->dwFileVersionMS, static_cast<DWORD>(0x00010000), "file version 1.0");
        expectEqual(fixed->dwFileVersionLS, static_cast<DWORD>(0x00000000), "file version .0.0");
    }

    WORD* translation = nullptr;
    // length counts bytes here. At least 4 bytes, one language and code-page pair, must be present
    // before translation[1] is read.
    if (expectTrue(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                                  reinterpret_cast<void**>(&translation), &length) != 0 &&
                       length >= 4,
                   "translation"))
    {
        expectEqual(translation[0], static_cast<WORD>(0x0409), "language");
        expectEqual(translation[1], static_cast<WORD>(0x04E4), "code page");
    }

    const struct
    {
        const wchar_t* field;
        const char* value;
    } strings[] = {
        {L"CompanyName", "Brindlewick"}, {L"ProductName", "Quillomatic"}, {L"FileDescription", "Quillomatic"},
        {L"FileVersion", "1.0.0"},       {L"ProductVersion", "1.0.0"},
    };
    for (const auto& s : strings)
    {
        // The string table's key is the language and code page from above as eight hex digits, so
        // a mismatch there also makes these queries fail.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904E4\\") + s.field;
        wchar_t* value = nullptr;
        if (expectTrue(
                VerQueryValueW(data.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) != 0,
                narrow(s.field)))
            expectEqual(narrow(value), s.value, narrow(s.field));
    }

    // Reads the manifest from the same file without running the module's code.
    checkManifest(path);
}

void checkProgram(Instance& instance)
{
    // The program list is looked up on the component, not on the controller.
    FUnknownPtr<Vst::IUnitInfo> units(instance.component);
    if (!expectTrue(units != nullptr, "the component offers IUnitInfo") ||
        !expectEqual(units->getProgramListCount(), 1, "program lists"))
        return;

    Vst::ProgramListInfo list{};
    expectEqual(units->getProgramListInfo(0, list), kResultOk, "getProgramListInfo");
    expectEqual(list.programCount, 1, "programs");
    Vst::String128 name{};
    // Asks for program 0 of the list's own ID, the only program the list reports.
    expectEqual(units->getProgramName(list.id, 0, name), kResultOk, "getProgramName");
    expectEqual(narrow(name), "Default", "the one program's name");
}

void checkAudio(Instance& instance)
{
    // Some hosts read the latency once, before they set the plug-in up, and never again.
    expectEqual(static_cast<int>(instance.processor->getLatencySamples()), 2047, "latency before activation");
    // There are two passes, fully wet and then fully dry. Each one activates the instance and
    // deactivates it at the end.
    for (const float mix : {1.0f, 0.0f})
    {
        // std::to_string prints a float with six decimals, as in "dryWet 1.000000: ".
        const std::string at = "dryWet " + std::to_string(mix) + ": ";
        if (!instance.activate())
            return;
        const auto latency = static_cast<int>(instance.processor->getLatencySamples());
        expectEqual(latency, 2047, at + "reported latency");

        ParameterChanges changes;
        // Both changes are delivered in the first block only, and remain in effect for the blocks
        // after it.
        changes.values.emplace_back(instance.parameterId("Haunt"), 0.0);
        changes.values.emplace_back(instance.parameterId("Dry/Wet"), mix);

        // Sample 700 lies in the second block (512 to 1023), at offset 188, so the parameters have
        // arrived before the impulse does.
        const int impulseAt = 700; // after the block that delivers the parameters
        int loudest = -1;
        float peak = 0.0f;
        bool finite = true;
        // The loop runs while start < 4796, which gives ten blocks and 5120 samples. With a
        // latency of 2047 the expected peak, at 2747, falls well inside that range.
        for (int start = 0; start < impulseAt + 2 * 2048; start += Instance::blockSize)
        {
            instance.clearBuffers();
            // The impulse is written into both input channels. The sidechain stays silent.
            if (impulseAt >= start && impulseAt < start + Instance::blockSize)
                for (auto& channel : instance.input)
                    channel[static_cast<size_t>(impulseAt - start)] = 1.0f;

            // The change list goes only with the block that starts at 0. Every later block gets
            // null.
            instance.process(start == 0 ? &changes : nullptr);

            for (int i = 0; i < Instance::blockSize; ++i)
            {
                // The finiteness check covers both channels, but the peak is searched on the left
                // channel only. Because the comparison is a strict >, the first sample that
                // reaches the maximum is kept.
                for (const auto& channel : instance.output)
                    finite &= std::isfinite(channel[static_cast<size_t>(i)]);
                const float sample = std::abs(instance.output[0][static_cast<size_t>(i)]);
                if (sample > peak)
                {
                    peak = sample;
                    loudest = start + i;
                }
            }
        }
        // The loudest sample must come exactly at 700 + latency, which is 2747 when the latency is
        // 2047, in both passes.
        expectEqual(loudest, impulseAt + latency, at + "where the impulse arrives");
        // The peak must stay within 1e-4 of the impulse's level of 1.
        expectTrue(std::abs(peak - 1.0f) < 1.0e-4f,
                   at + "the impulse keeps its level (" + std::to_string(peak) + ")");
        expectTrue(finite, at + "every output sample is finite");
        instance.deactivate();
    }
}

void checkEditor(Instance& instance)
{
    // owned adopts the view. The view is never attached to a window here; it is only asked about
    // its platform and its size.
    auto view = owned(instance.controller->createView(Vst::ViewType::kEditor));
    if (!expectTrue(view != nullptr, "the controller creates its editor view"))
        return;
    expectEqual(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue, "the view embeds in an HWND");
    ViewRect size;
    expectEqual(view->getSize(&size), kResultOk, "getSize");
    expectTrue(size.getWidth() > 0 && size.getHeight() > 0, "the view has a size");
}

// Saves the exchanged values for the other platform's module, after checking
// that this module restores them itself.
void saveState(const std::string& bundle, const std::string& file)
{
    // One module serves both instances. The first one is destroyed at the end of its block, before
    // the second is created.
    LoadedModule module(bundle);
    if (!module.ok())
        return;
    std::vector<char> state;
    {
        Instance instance(*module.factory);
        // Activation is needed because setExchangedValues processes a block.
        if (!instance.ok() || !instance.activate())
            return;
        instance.setExchangedValues();
        instance.deactivate();
        // The state is taken after deactivation, so it is the state a host would save from a
        // stopped plug-in.
        state = instance.save();
    }
    Instance second(*module.factory);
    if (!second.ok())
        return;
    // The second instance is never activated; its values come from setState alone.
    second.restore(state);
    second.expectExchangedValues("this module's own state");

    // The file is written after the self-check, whether or not that check passed.
    writeFile(file, state);
}

void restoreState(const std::string& bundle, const std::string& file)
{
    // If the file cannot be read, readFile has already counted a failure, and the module is never
    // loaded.
    const auto state = readFile(file);
    if (state.empty())
        return;
    // The lambda captures `state` by reference, which is valid because withInstance calls it
    // before returning.
    withInstance(bundle,
                 [&](Instance& instance)
                 {
                     instance.restore(state);
                     instance.expectExchangedValues(file);
                 });
}
} // namespace

int main(int argc, char** argv)
{
    // The entries fill Cases in field order: module cases, instance cases, the instance maker,
    // then file cases. For example, "save-state" without a file argument is in no other map, so it
    // prints the usage and exits with 2.
    return run<Instance>(
        argc, argv,
        {
            {{"loading", checkLoading}, {"factory", checkFactory}, {"resources", checkResources}},
            {{"program", checkProgram}, {"audio", checkAudio}, {"editor", checkEditor}},
            withInstance,
            {{"save-state", saveState}, {"restore-state", restoreState}},
        });
}
