#include "QuillomaticProcessor.h"
#include "support/ParameterHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

// Feeds arbitrary bytes to setStateInformation. A finding is a crash, a sanitizer
// report, a JUCE assertion (the fuzz build logs them), a parameter that is not
// finite or leaves its range, a restored state that does not save and restore to
// the same values, or audio that stops being finite.
namespace
{
constexpr int blockSize = 64; // samples

// An assertion while an input runs is a finding. The harness is never torn down,
// so JUCE's singletons complain at exit; that is not one and goes unsaid.
class AbortOnAssertion final : public juce::Logger
{
public:
    bool inputRunning = false;

private:
    void logMessage(const juce::String& message) override
    {
        const bool assertion = message.startsWith("JUCE Assertion failure");
        if (assertion && !inputRunning)
            return;
        std::fprintf(stderr, "%s\n", message.toRawUTF8());
        if (assertion)
            std::abort();
    }
};

void fail(const char* what, const juce::String& detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, detail.toRawUTF8());
    std::abort();
}

struct Harness
{
    Harness()
    {
        juce::Logger::setCurrentLogger(&logger);
        processor.prepareToPlay(44100.0, blockSize);
    }

    AbortOnAssertion logger;
    juce::ScopedJuceInitialiser_GUI juce;
    QuillomaticProcessor processor;
    juce::AudioBuffer<float> buffer{processor.getTotalNumInputChannels(), blockSize};
    juce::MidiBuffer midi;
};

// Built once and never destroyed, like a plug-in that the fuzzer never unloads.
Harness& fuzzHarness()
{
    static auto* instance = new Harness();
    return *instance;
}

std::vector<float> values(QuillomaticProcessor& processor)
{
    std::vector<float> result;
    for (auto* parameter : processor.getParameters())
        result.push_back(parameter->getValue());
    return result;
}
} // namespace

// libFuzzer's entry point.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        return 0;

    auto& h = fuzzHarness();
    auto& processor = h.processor;
    const juce::ScopedValueSetter<bool> running(h.logger.inputRunning, true);

    processor.setStateInformation(data, static_cast<int>(size));
    if (const auto problem = describeParameterOutOfRange(processor); problem.isNotEmpty())
        fail("parameter out of range:", problem);

    const auto restored = values(processor);
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    if (values(processor) != restored)
        fail("a saved state did not restore to the same values");

    for (int c = 0; c < h.buffer.getNumChannels(); ++c)
        for (int i = 0; i < blockSize; ++i)
            h.buffer.setSample(c, i, 0.5f * std::sin(0.05f * static_cast<float>(i + 7 * c)));
    processor.processBlock(h.buffer, h.midi);
    if (!allFinite(h.buffer, processor.getTotalNumOutputChannels()))
        fail("audio is no longer finite");

    return 0;
}
