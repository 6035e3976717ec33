/*
 * Checks what prepareToPlay leaves behind in each per-channel record and in the bypass delay
 * lines, and in the gain corrections and latency it settles. The tests drive the processor through
 * setBusesLayout, prepareToPlay and releaseResources, then read its internals through Access.
 * scribble first fills every buffer and counter with values a preparation would not produce, so
 * that expectPreparedRecord afterwards proves they were reset, while lfoPhase and wobbleOffsetNorm
 * show which oscillator state survives. The gain-correction helpers are checked directly on exact
 * and degenerate inputs. Parallel preparation of several instances must give identical renders.
 */
#include "FloatCompare.h"
#include "GainCorrection.h"
#include "support/EngineHarness.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace quillomatic;

namespace
{
// An empty vector counts as all zero, since all_of over no elements holds.
bool allZero(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return quillomatic::exactlyEqual(x, 0.0f); });
}

// The state every freshly prepared record must be in. It covers the length and zero contents of
// each buffer, 512 zeroed history rows of 1025 bins, and reset counters and flags. The one
// non-zero counter is fifoCount at 1536, which is inFifo's 2048 less hopOut's 512.
void expectPreparedRecord(const ChannelState& s)
{
    // The references bind to the record's own vectors, so the checks see the live buffers, and
    // each name is streamed into the failure message.
    const struct
    {
        const char* name;
        const std::vector<float>& buffer;
        size_t size;
    } buffers[] = {
        {"inFifo", s.inFifo, 2048},
        {"olaAccum", s.olaAccum, 2048},
        {"fftBuf", s.fftBuf, 4096},
        {"scFifo", s.scFifo, 2048},
        {"scFftBuf", s.scFftBuf, 4096},
        {"ghostMag", s.ghostMag, 1025},
        {"ghostPhase", s.ghostPhase, 1025},
        {"outMag", s.outMag, 1025},
        {"liveMag", s.liveMag, 1025},
        {"hopOut", s.hopOut, 512},
        {"smoothMag", s.smoothMag, 1025},
        {"dryDelay", s.dryDelay, static_cast<size_t>(engineLatencySamples)},
        {"dryAltDelay", s.dryAltDelay, static_cast<size_t>(engineLatencySamples)},
    };
    for (const auto& b : buffers)
    {
        EXPECT_EQ(b.buffer.size(), b.size) << b.name;
        EXPECT_TRUE(allZero(b.buffer)) << b.name;
    }

    // ASSERT rather than EXPECT, because the loop below indexes 512 rows of 1025 and would run out
    // of range if these sizes were wrong.
    ASSERT_EQ(s.histMag.size(), 512u);
    ASSERT_EQ(s.histPhase.size(), 512u);
    for (size_t row = 0; row < 512; ++row)
    {
        ASSERT_EQ(s.histMag[row].size(), 1025u);
        ASSERT_EQ(s.histPhase[row].size(), 1025u);
        // One assertion per row stops at the first dirty row instead of reporting thousands of
        // bins.
        ASSERT_TRUE(allZero(s.histMag[row]) && allZero(s.histPhase[row])) << "history row " << row;
    }

    EXPECT_EQ(s.histWrite, 0);
    EXPECT_EQ(s.histCount, 0);
    EXPECT_EQ(s.scrubPos, 0.0f);
    EXPECT_FALSE(s.scrubPosValid);
    EXPECT_FALSE(s.ghostValid);
    EXPECT_EQ(s.fifoCount, 1536);
    EXPECT_EQ(s.hopReadPos, 0);
    EXPECT_EQ(s.dryPos, 0);
}

// The sidechain is the second input bus and the output mirrors the main input. An ASSERT failing
// inside this void helper returns only from the helper, so the calling test carries on.
void setLayout(QuillomaticProcessor& p, const juce::AudioChannelSet& main,
               const juce::AudioChannelSet& sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(main);
    layout.inputBuses.add(sidechain);
    layout.outputBuses.add(main);
    ASSERT_TRUE(p.setBusesLayout(layout));
}

// Every value written here differs from the prepared state (0.25, 0.5, -0.5, non-zero counters and
// flags set). The last two fields are ones a preparation is expected to keep, so later checks can
// tell kept from reset.
void scribble(ChannelState& s)
{
    for (auto* v : {&s.inFifo, &s.olaAccum, &s.fftBuf, &s.scFifo, &s.scFftBuf, &s.ghostMag, &s.ghostPhase,
                    &s.outMag, &s.liveMag, &s.hopOut, &s.smoothMag, &s.dryDelay, &s.dryAltDelay})
        std::fill(v->begin(), v->end(), 0.25f);
    for (auto& row : s.histMag)
        std::fill(row.begin(), row.end(), 0.5f);
    for (auto& row : s.histPhase)
        std::fill(row.begin(), row.end(), -0.5f);
    s.histWrite = 17;
    s.histCount = 300;
    s.scrubPos = 12.5f;
    s.scrubPosValid = true;
    s.ghostValid = true;
    s.fifoCount = 1900;
    s.hopReadPos = 364;
    s.dryPos = 99;
    s.lfoPhase = 2.5f;
    s.wobbleOffsetNorm = -0.375f;
}

// Counts only notifications whose details report a latency change. Parameter changes are ignored.
class LatencyCounter final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
    int latencyChanges = 0;
};

// The default layout is stereo, so two records and two bypass lines are expected.
TEST(Preparation, StereoSizesEveryBufferAndClearsIt)
{
    QuillomaticProcessor p;
    p.prepareToPlay(48000.0, 512);

    EXPECT_EQ(p.currentSampleRate.load(), 48000.0);
    ASSERT_EQ(Access::channels(p).size(), 2u);
    for (const auto& s : Access::channels(p))
        expectPreparedRecord(s);

    ASSERT_EQ(Access::bypassDelay(p).size(), 2u);
    for (const auto& line : Access::bypassDelay(p))
    {
        EXPECT_EQ(line.size(), static_cast<size_t>(engineLatencySamples));
        EXPECT_TRUE(allZero(line));
    }
    // The shared bypass write position restarts at 0 together with the zeroed lines.
    EXPECT_EQ(Access::bypassDelayPos(p), 0);
}

// The record count follows the main buses (mono gives one), not the wider stereo sidechain.
TEST(Preparation, MonoOutputWithStereoSidechainMakesOneRecord)
{
    QuillomaticProcessor p;
    setLayout(p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    p.prepareToPlay(44100.0, 256);

    EXPECT_EQ(Access::channels(p).size(), 1u);
    EXPECT_EQ(Access::bypassDelay(p).size(), 1u);
}

// Block sizes of 64 and 4096 must give the same buffer lengths, gains and latency.
TEST(Preparation, BlockSizeChangesNothing)
{
    QuillomaticProcessor small, large;
    small.prepareToPlay(44100.0, 64);
    large.prepareToPlay(44100.0, 4096);

    ASSERT_EQ(Access::channels(small).size(), Access::channels(large).size());
    for (size_t c = 0; c < Access::channels(small).size(); ++c)
    {
        EXPECT_EQ(Access::channels(small)[c].inFifo.size(), Access::channels(large)[c].inFifo.size());
        EXPECT_EQ(Access::channels(small)[c].hopOut.size(), Access::channels(large)[c].hopOut.size());
    }
    EXPECT_EQ(Access::fftGain(small), Access::fftGain(large));
    EXPECT_EQ(Access::olaGain(small), Access::olaGain(large));
    EXPECT_EQ(small.getLatencySamples(), large.getLatencySamples());
}

// A repeated preparation with an unchanged layout resets every record but keeps lfoPhase 2.5 and
// wobbleOffsetNorm -0.375. It also leaves the history rows in their existing allocation.
TEST(Preparation, PreparingAgainClearsAllButTheAutoscrubOscillator)
{
    QuillomaticProcessor p;
    p.prepareToPlay(44100.0, 512);
    for (auto& s : Access::channels(p))
        scribble(s);
    // The pointer is taken before re-preparing; if it is equal afterwards, the row was cleared in
    // place rather than reallocated.
    const auto* firstRowStorage = Access::channels(p)[0].histMag[0].data();

    p.prepareToPlay(44100.0, 512);

    for (const auto& s : Access::channels(p))
    {
        expectPreparedRecord(s);
        EXPECT_EQ(s.lfoPhase, 2.5f);
        EXPECT_EQ(s.wobbleOffsetNorm, -0.375f);
    }
    EXPECT_EQ(Access::channels(p)[0].histMag[0].data(), firstRowStorage) << "storage is reused";
}

// Shrinking to mono keeps record 0's oscillator. Growing back to stereo keeps it again and adds
// record 1 with its oscillator at zero.
TEST(Preparation, ChannelCountChangesKeepTheFirstRecordsOscillator)
{
    QuillomaticProcessor p;
    p.prepareToPlay(44100.0, 512);
    for (auto& s : Access::channels(p))
        scribble(s);

    setLayout(p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled());
    p.prepareToPlay(44100.0, 512);
    ASSERT_EQ(Access::channels(p).size(), 1u);
    ASSERT_EQ(Access::bypassDelay(p).size(), 1u);
    expectPreparedRecord(Access::channels(p)[0]);
    EXPECT_EQ(Access::channels(p)[0].lfoPhase, 2.5f);

    setLayout(p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    p.prepareToPlay(44100.0, 512);
    ASSERT_EQ(Access::channels(p).size(), 2u);
    ASSERT_EQ(Access::bypassDelay(p).size(), 2u);
    for (const auto& s : Access::channels(p))
        expectPreparedRecord(s);
    EXPECT_EQ(Access::channels(p)[0].lfoPhase, 2.5f);
    EXPECT_EQ(Access::channels(p)[0].wobbleOffsetNorm, -0.375f);
    // The record added by the wider layout starts from 0, not from a copy of record 0.
    EXPECT_EQ(Access::channels(p)[1].lfoPhase, 0.0f);
    EXPECT_EQ(Access::channels(p)[1].wobbleOffsetNorm, 0.0f);
}

// Both gains are 1 before any preparation. Preparation computes them, and the OLA gain is checked
// in two equal forms: 1 / 6.00304 is about 0.166582.
TEST(Preparation, GainCorrectionsOfTheRealTransformAndWindow)
{
    QuillomaticProcessor p;
    EXPECT_EQ(Access::fftGain(p), 1.0f);
    EXPECT_EQ(Access::olaGain(p), 1.0f);

    p.prepareToPlay(44100.0, 512);
    EXPECT_NEAR(Access::fftGain(p), 1.0f, 1e-6f);
    EXPECT_NEAR(Access::olaGain(p), 1.0f / 6.00304f, 1e-6f);
    EXPECT_NEAR(Access::olaGain(p), 0.166582f, 1e-6f);
}

TEST(Preparation, InstancesPreparedOnSeveralThreadsAtOnceSoundAlike)
{
    // Hosts prepare instances in parallel, and the first preparation plans the transforms.
    constexpr size_t count = 4;
    std::array<QuillomaticProcessor, count> processors;
    std::vector<std::thread> threads;
    for (auto& p : processors)
        threads.emplace_back([&p] { p.prepareToPlay(44100.0, 512); });
    for (auto& t : threads)
        t.join();

    // Every instance renders the same two noise channels of 4 x frameSize samples, with seeds 9
    // and 10.
    const harness::Channels in{harness::noise(4 * frameSize, 9), harness::noise(4 * frameSize, 10)};
    const auto first = harness::render(processors[0], in);
    for (size_t i = 1; i < count; ++i)
    {
        // Exact equality, not a tolerance, so any difference between how the instances were
        // prepared shows up.
        EXPECT_TRUE(harness::render(processors[i], in) == first) << "instance " << i;
    }
}

// Regular inputs give 1 / y0 with its sign (0.5 gives 2, -0.25 gives -4). The tiny values of
// either sign, zero and NaN all give the fallback 1/2048.
TEST(GainCorrection, FftGainFallsBackOnADegenerateResponse)
{
    const struct
    {
        float y0;
        float gain;
    } cases[] = {
        {1.0f, 1.0f},
        {0.5f, 2.0f},
        {-0.25f, -4.0f},
        {1.0e-10f, 1.0f / 2048.0f},
        {-1.0e-10f, 1.0f / 2048.0f},
        {0.0f, 1.0f / 2048.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f / 2048.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fftGainFromImpulseResponse(c.y0), c.gain) << c.y0;
}

TEST(GainCorrection, OverlapAddGainOfFlatAndDegenerateWindows)
{
    std::vector<float> flat(2048, 1.0f);
    // A flat window at hop 512 overlaps 2048 / 512 = 4 unit frames, so the sum is 4 and the gain
    // 0.25.
    EXPECT_EQ(overlapAddGain(flat.data(), 2048, 512), 0.25f) << "four overlapping unit frames";

    std::vector<float> silent(2048, 0.0f);
    // An all-zero window cannot be normalised, and the helper returns the fallback 2/3.
    EXPECT_EQ(overlapAddGain(silent.data(), 2048, 512), 2.0f / 3.0f);

    std::vector<float> tiny(2048, 0.0f);
    tiny[3] = 1.0e-6f;
    EXPECT_EQ(overlapAddGain(tiny.data(), 2048, 512), 2.0f / 3.0f) << "a largest sum below 1e-10";
}

// The latency is the same at every rate and block size, so a preparation never changes it.
TEST(Preparation, KeepsTheLatencyThatTheProcessorHadFromTheStart)
{
    QuillomaticProcessor p;
    // Registered before the first preparation, so any latency notification from it is counted.
    LatencyCounter listener;
    p.addListener(&listener);

    EXPECT_EQ(p.getLatencySamples(), 2047);
    p.prepareToPlay(44100.0, 512);
    p.prepareToPlay(48000.0, 128);
    // releaseResources between preparations must not change the latency either.
    p.releaseResources();
    p.prepareToPlay(96000.0, 1024);
    EXPECT_EQ(p.getLatencySamples(), 2047);
    EXPECT_EQ(listener.latencyChanges, 0) << "no change to tell the host of";

    // The listener is destroyed before the processor, so it is removed here to leave the processor
    // no dangling pointer.
    p.removeListener(&listener);
}

// releaseResources frees nothing and clears nothing: scribbled values survive, including the last
// history cell and fifoCount 1900.
TEST(Preparation, ReleaseResourcesKeepsEveryBuffer)
{
    QuillomaticProcessor p;
    p.prepareToPlay(44100.0, 512);
    scribble(Access::channels(p)[0]);

    p.releaseResources();

    const auto& s = Access::channels(p)[0];
    EXPECT_EQ(s.inFifo.size(), 2048u);
    EXPECT_EQ(s.inFifo[0], 0.25f);
    EXPECT_EQ(s.histMag[511][1024], 0.5f);
    EXPECT_EQ(s.fifoCount, 1900);
}
} // namespace
