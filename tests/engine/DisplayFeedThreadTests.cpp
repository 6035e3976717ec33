/*
 * Runs audio processing on one thread while the test thread keeps reading the processor's display
 * feed the way the editor does, then checks that the feed ends with sensible values. Each read
 * takes the clip latches with exchange, so reading also clears them. Spectra and scope are read
 * with relaxed loads only after an acquire load of spectrumReady returns true.
 */
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace harness;

namespace
{
// The editor's side of the feed: everything it reads on a timer tick, the way it reads it.
struct FeedSnapshot
{
    bool sidechainActive = false;
    std::array<float, 6> peaks{};
    std::array<bool, 3> clipped{};
    float scrubOffset = 0.0f;
    std::array<std::array<float, quillomatic::displayBands>, quillomatic::displayRows> spectra{};
    std::array<float, quillomatic::scopeSize> scope{};

    void read(QuillomaticProcessor& p)
    {
        sidechainActive = p.sidechainActive.load();
        peaks = {p.inputPeakL.load(),     p.inputPeakR.load(),  p.sidechainPeakL.load(),
                 p.sidechainPeakR.load(), p.outputPeakL.load(), p.outputPeakR.load()};
        clipped = {p.inputClipped.exchange(false), p.sidechainClipped.exchange(false),
                   p.outputClipped.exchange(false)};
        scrubOffset = p.wobbleScrubOffset.load();

        if (!p.spectrumReady.load(std::memory_order_acquire))
            return;
        for (size_t row = 0; row < spectra.size(); ++row)
            for (size_t band = 0; band < spectra[row].size(); ++band)
                spectra[row][band] = p.displaySpectra[row][band].load(std::memory_order_relaxed);
        // Reading from the write index onward and wrapping with the modulo rotates the ring, so
        // slot w lands at scope[0].
        const int w = p.scopeWriteIndex.load();
        for (size_t j = 0; j < scope.size(); ++j)
            scope[j] =
                p.scopeRing[(static_cast<size_t>(w) + j) % scope.size()].load(std::memory_order_relaxed);
    }
};

// The expectations check only that reads happened and that the final state is plausible; the body
// exercises concurrent access.
TEST(DisplayFeed, IsReadWhileAudioRunsWithoutARace)
{
    QuillomaticProcessor p;
    prepare(p, 2, 2, 44100.0, 256);
    setParameter(p, "haunt", 0.8f);
    setParameter(p, "source", 1.0f);
    setParameter(p, "dryWet", 0.5f);

    std::atomic<bool> audioDone{false};
    std::thread audio(
        [&]
        {
            // Four channels: the main pair and the sidechain pair.
            juce::AudioBuffer<float> buffer(4, 256);
            juce::MidiBuffer midi;
            juce::Random random(1);
            for (int block = 0; block < 400; ++block)
            {
                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(c, i, 2.2f * random.nextFloat() - 1.1f);
                p.processBlock(buffer, midi);
            }
            audioDone = true;
        });

    FeedSnapshot snapshot;
    int reads = 0;
    while (!audioDone.load())
    {
        snapshot.read(p);
        ++reads;
        std::this_thread::yield();
    }
    audio.join();
    // One read after the join sees the final state, so the checks do not depend on how many reads
    // interleaved with processing.
    snapshot.read(p);

    EXPECT_GT(reads, 0);
    // Noise on the sidechain channels is expected to mark the sidechain active.
    EXPECT_TRUE(snapshot.sidechainActive);
    EXPECT_TRUE(p.spectrumReady.load());
    for (const float peak : snapshot.peaks)
        EXPECT_TRUE(std::isfinite(peak));
}
} // namespace
