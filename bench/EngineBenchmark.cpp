#include "support/EngineHarness.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

// Real-time factors of the engine: stereo at 48 kHz in blocks of 512 samples. The
// "realtime" counter is audio seconds processed per second.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

using harness::setParameter;

// Stereo in and out, no sidechain, prepared, with a block of seeded noise to play.
struct Engine
{
    Engine()
    {
        harness::prepare(processor, numChannels, 0, sampleRate, blockSize);

        juce::Random random(42);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                input.setSample(c, i, 0.5f * random.nextFloat() - 0.25f);
    }

    void processOneBlock()
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom(c, 0, input, c, 0, blockSize);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QuillomaticProcessor processor;
    juce::AudioBuffer<float> input{numChannels, blockSize};
    juce::AudioBuffer<float> buffer{numChannels, blockSize};
    juce::MidiBuffer midi;
};

void reportRealtime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

// The floor: one forward and one inverse 2048-point transform per hop and channel.
void transformFloor(benchmark::State& state)
{
    juce::dsp::FFT forward(quillomatic::fftOrder), inverse(quillomatic::fftOrder);
    std::vector<float> data(static_cast<size_t>(quillomatic::fftBufferSize));
    juce::Random random(7);
    for (int i = 0; i < quillomatic::frameSize; ++i)
        data[static_cast<size_t>(i)] = random.nextFloat() - 0.5f;

    // The pair gives back its input, so every round transforms the same noise.
    for (auto _ : state)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            forward.performRealOnlyForwardTransform(data.data(), true);
            inverse.performRealOnlyInverseTransform(data.data());
            benchmark::DoNotOptimize(data.data());
        }
    }
    reportRealtime(state);
}

void defaultParameters(benchmark::State& state)
{
    Engine engine;
    for (int i = 0; i < 8; ++i)
        engine.processOneBlock(); // past the first frames
    for (auto _ : state)
        engine.processOneBlock();
    reportRealtime(state);
}

void worstCase(benchmark::State& state)
{
    Engine engine;
    auto& p = engine.processor;
    setParameter(p, "haunt", 1.0f);
    setParameter(p, "drift", 1.0f);
    setParameter(p, "warp", 1.0f);
    setParameter(p, "whisper", 1.0f);
    setParameter(p, "release", 5.0f);
    setParameter(p, "wobbleShape", 0.0f);

    // Fill the whole history before freezing.
    for (int i = 0; i < quillomatic::historyFrames + 8; ++i)
        engine.processOneBlock();
    setParameter(p, "seance", 0.7f);
    engine.processOneBlock();

    for (auto _ : state)
        engine.processOneBlock();
    reportRealtime(state);
}

BENCHMARK(transformFloor);
BENCHMARK(defaultParameters);
BENCHMARK(worstCase);
} // namespace

BENCHMARK_MAIN();
