#include "SpectralTransform.h"
#include "support/EngineHarness.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <fftw3.h>

// Real-time factors of the engine: stereo at 48 kHz in blocks of 512 samples. The
// "realtime" counter is audio seconds processed per second.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

using harness::setParameter;

// Stereo in and out, no sidechain, prepared, with seeded noise to play. The noise runs for
// many hops before it repeats: a signal that repeated every hop would make each frame
// equal to the last, and the morph would skip its work where ghost and live agree.
struct Engine
{
    static constexpr int inputLength = 64 * blockSize; // samples

    Engine()
    {
        harness::prepare(processor, numChannels, 0, sampleRate, blockSize);

        juce::Random random(42);
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < inputLength; ++i)
                input.setSample(c, i, 0.5f * random.nextFloat() - 0.25f);
    }

    void processOneBlock()
    {
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom(c, 0, input, c, inputPosition, blockSize);
        inputPosition = (inputPosition + blockSize) % inputLength;
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QuillomaticProcessor processor;
    juce::AudioBuffer<float> input{numChannels, inputLength};
    int inputPosition = 0;
    juce::AudioBuffer<float> buffer{numChannels, blockSize};
    juce::MidiBuffer midi;
};

void reportRealtime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize / sampleRate, benchmark::Counter::kIsRate);
}

// The floor: one forward and one inverse 2048-point real transform per hop and channel, as
// the engine does them: FFTW's estimated half-size complex plans, split and joined.
void transformFloor(benchmark::State& state)
{
    quillomatic::RealTransform transform;
    transform.prepare(quillomatic::selectSpectralKernels());
    quillomatic::AlignedFloats time(quillomatic::frameSize), spectrum(quillomatic::spectrumFloats),
        result(quillomatic::frameSize);

    juce::Random random(7);
    for (int i = 0; i < quillomatic::frameSize; ++i)
        time.data()[i] = random.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            transform.forward(time.data(), spectrum.data());
            transform.inverse(spectrum.data(), result.data());
            benchmark::DoNotOptimize(result.data());
        }
    }
    reportRealtime(state);
}

// For comparison: FFTW's own real transforms, planned with the given flags, on aligned
// buffers, out of place. Measured plans are faster but picked by timing.
void fftwRealPair(benchmark::State& state, unsigned flags)
{
    constexpr int n = quillomatic::frameSize;
    auto* time = fftwf_alloc_real(n);
    auto* spectrum = fftwf_alloc_complex(n / 2 + 1);
    auto* result = fftwf_alloc_real(n);
    auto* forward = fftwf_plan_dft_r2c_1d(n, time, spectrum, flags);
    auto* inverse = fftwf_plan_dft_c2r_1d(n, spectrum, result, flags);

    juce::Random random(7);
    for (int i = 0; i < n; ++i)
        time[i] = random.nextFloat() - 0.5f;

    for (auto _ : state)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            fftwf_execute_dft_r2c(forward, time, spectrum);
            fftwf_execute_dft_c2r(inverse, spectrum, result);
            benchmark::DoNotOptimize(result);
        }
    }
    reportRealtime(state);

    fftwf_destroy_plan(inverse);
    fftwf_destroy_plan(forward);
    fftwf_free(result);
    fftwf_free(spectrum);
    fftwf_free(time);
}

// The same pair through JUCE's FFT, planned without measuring, in place, for comparison.
void juceTransformPair(benchmark::State& state)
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
BENCHMARK_CAPTURE(fftwRealPair, estimated, FFTW_ESTIMATE);
BENCHMARK_CAPTURE(fftwRealPair, measured, FFTW_MEASURE);
BENCHMARK(juceTransformPair);
BENCHMARK(defaultParameters);
BENCHMARK(worstCase);
} // namespace

BENCHMARK_MAIN();
