#include "ui/EditorScreens.h"

#include <benchmark/benchmark.h>

// The editor's per-frame work: one timer tick (its repaint request finds no window to
// paint into, so only the tick's own work is measured), and its own painting into an
// image at two sizes, the display fed by the engine and the Autoscrub trail running.
namespace
{
// A processor whose display feed has published spectra, a sidechain and moving levels.
struct FedEditor
{
    FedEditor()
    {
        processor.spectrumReady = true;
        processor.sidechainActive = true;
        for (size_t row = 0; row < 3; ++row)
            for (size_t band = 0; band < 64; ++band)
                processor.displaySpectra[row][band] =
                    0.5f + 0.4f * std::sin(0.2f * static_cast<float>(band + row));
        for (size_t k = 0; k < 256; ++k)
            processor.scopeRing[k] = 0.6f * std::sin(0.15f * static_cast<float>(k));
        harness::setParameter(processor, quillomatic::ParamIDs::seance, 0.6f);
        harness::setParameter(processor, quillomatic::ParamIDs::release, 3.0f);
        editor = std::make_unique<QuillomaticEditor>(processor);
        QuillomaticEditorTestAccess{*editor}.stopTimer();
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QuillomaticProcessor processor;
    std::unique_ptr<QuillomaticEditor> editor;
};

void timerTick(benchmark::State& state)
{
    FedEditor fed;
    QuillomaticEditorTestAccess access{*fed.editor};
    float level = 0.0f;
    for (auto _ : state)
    {
        level = level > 1.0f ? 0.0f : level + 0.01f;
        fed.processor.inputPeakL = level;
        fed.processor.outputClipped = true;
        fed.processor.scopeWriteIndex = static_cast<int>(level * 100.0f);
        access.tick();
    }
}
void paintEditor(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int width = static_cast<int>(state.range(0));
    uitest::EditorFixture fed;
    fed.editor->setSize(width, width * 540 / 640);
    uitest::playWithTheTrailRunning(fed);

    juce::Image image(juce::Image::ARGB, fed.editor->getWidth(), fed.editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        fed.editor->paint(g);
        fed.editor->paintOverChildren(g);
    }
}
} // namespace

BENCHMARK(timerTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(paintEditor)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
