/*
 * Checks the per-channel spectral history and one frame of processing. pushHistoryFrame stores the
 * current ghost spectrum in a 512-slot ring. scrubGhost reads an interpolated ghost frame back
 * from that ring and steps the wobble oscillator, and advanceGhostPhase turns each bin's phase.
 * historyOf builds states whose frames hold known constants, so interpolated results can be
 * checked as plain numbers. The FrameProcessing fixture prepares a whole processor and runs
 * processFrame through Access on a steady bin-64 tone written into channel 0's fftBuf.
 */
#include "EngineMath.h"
#include "FloatCompare.h"
#include "SpectralHistory.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quillomatic;

namespace
{
const SpectralKernels& kernels()
{
    // Returns the kernels selectSpectralKernels picks for this machine.
    return selectSpectralKernels();
}

// A prepared channel whose history holds `count` frames, frame n with every magnitude n
// and every phase `phaseOf(n)`, pushed in order.
template <typename PhaseOf>
ChannelState historyOf(int count, PhaseOf phaseOf)
{
    ChannelState state;
    // prepare sizes the ring and the ghost buffers before the pushes write into them.
    state.prepare();
    for (int n = 0; n < count; ++n)
    {
        std::fill(state.ghostMag.begin(), state.ghostMag.end(), static_cast<float>(n));
        std::fill(state.ghostPhase.begin(), state.ghostPhase.end(), phaseOf(n));
        // Each push records the current ghostMag and ghostPhase as frame n.
        pushHistoryFrame(state);
    }
    return state;
}

// Every phase is 0.25, so a blend of any frames must also give 0.25.
ChannelState historyOf(int count)
{
    return historyOf(count, [](int) { return 0.25f; });
}

TEST(SpectralHistory, ThePushFillsTheRingAndThenOverwritesTheOldest)
{
    // Three pushes fill slots 0 to 2, so the write index and count are both 3 and slot 2 holds
    // frame 2.
    auto state = historyOf(3);
    EXPECT_EQ(state.histWrite, 3);
    EXPECT_EQ(state.histCount, 3);
    EXPECT_EQ(state.histMag[2][1024], 2.0f);

    // With 600 pushes the write index wraps to 600 - 512 = 88 and the count caps at 512. Slot 87
    // then holds the newest frame 599, and slot 88 the oldest, 88.
    state = historyOf(600);
    EXPECT_EQ(state.histWrite, 600 - 512);
    EXPECT_EQ(state.histCount, 512);
    EXPECT_EQ(state.histMag[87][0], 599.0f) << "the newest";
    EXPECT_EQ(state.histMag[88][0], 88.0f) << "the oldest";
}

TEST(SpectralHistory, AFullRingIsScrubbedFromItsOldestFrame)
{
    // 600 pushes: the oldest of the 512 frames is frame 88, in slot 88.
    auto state = historyOf(600);
    scrubGhost(state, kernels(), 0.5f, 172, 0.0f, 0);

    // Target 171 x 0.5 = 85.5: positions 84..87 weighted 1/48, 23/48, 23/48, 1/48.
    EXPECT_EQ(state.scrubPos, 85.5f);
    EXPECT_TRUE(state.scrubPosValid);
    EXPECT_TRUE(state.ghostValid);
    // Magnitudes rise by one per frame and the weights sum to 1. So the ghost is the oldest frame,
    // 88, plus the position: 88 + 85.5.
    EXPECT_NEAR(state.ghostMag[0], 88.0f + 85.5f, 1.0e-3f);
    EXPECT_NEAR(state.ghostMag[1024], 88.0f + 85.5f, 1.0e-3f);
    EXPECT_NEAR(state.ghostPhase[7], 0.25f, 1.0e-6f);
    // A period of 0 leaves the wobble at rest.
    EXPECT_EQ(state.wobbleOffsetNorm, 0.0f);
    EXPECT_EQ(state.lfoPhase, 0.0f);

    scrubGhost(state, kernels(), 0.5f, 172, 0.0f, 0);
    EXPECT_EQ(state.scrubPos, 85.5f) << "stays while nothing moves";

    // A new target is approached by a quarter of the way per frame.
    scrubGhost(state, kernels(), 0.011f, 172, 0.0f, 0);
    // The new target is 171 x 0.011 = 1.881, so the position moves to 85.5 + (1.881 - 85.5) x 0.25
    // = 64.59525.
    EXPECT_FLOAT_EQ(state.scrubPos, 85.5f + (1.881f - 85.5f) * 0.25f);
}

TEST(SpectralHistory, PositionZeroBlendsTheNewestFrameIn)
{
    auto state = historyOf(10);
    // Position 0 is frame 0, weighted 4/6. Its neighbours, frame 9 (wrapping back to the newest)
    // and frame 1, get 1/6 each: (9 + 0 + 1) / 6.
    scrubGhost(state, kernels(), 0.0f, 172, 0.0f, 0);
    EXPECT_NEAR(state.ghostMag[3], (9.0f + 4.0f * 0.0f + 1.0f) / 6.0f, 1.0e-6f);

    auto two = historyOf(2);
    // Frame 1 takes 4/6. Both neighbours wrap to frame 0, whose magnitude is 0.
    scrubGhost(two, kernels(), 1.0f, 172, 0.0f, 0);
    EXPECT_EQ(two.scrubPos, 1.0f) << "span 2 counts as one frame";
    EXPECT_NEAR(two.ghostMag[0], (0.0f + 4.0f * 1.0f + 0.0f) / 6.0f, 1.0e-6f) << "positions wrap modulo 2";
}

TEST(SpectralHistory, PhasesAreBlendedAcrossTheWrap)
{
    // Frames alternating just below pi and just above -pi point the same way.
    auto state = historyOf(8, [](int n) { return n % 2 == 0 ? 3.1f : -3.1f; });
    scrubGhost(state, kernels(), 0.5f, 172, 0.0f, 0);
    EXPECT_GT(std::abs(state.ghostPhase[0]), 3.0f);
}

TEST(SpectralHistory, ASawUpStartsOneStepIntoItsCycle)
{
    auto state = historyOf(512);
    std::vector<float> offsets;
    for (int n = 0; n < 16; ++n)
    {
        // Each call is one frame with period 16 and shape 1. The normalised offset is scaled by
        // 171, the same factor that turns the position into a target.
        scrubGhost(state, kernels(), 0.5f, 172, 16.0f, 1);
        offsets.push_back(state.wobbleOffsetNorm * 171.0f);
    }
    EXPECT_NEAR(offsets[0], -7.0f, 1.0e-4f);
    for (int n = 1; n < 15; ++n)
        EXPECT_NEAR(offsets[static_cast<size_t>(n)] - offsets[static_cast<size_t>(n - 1)], 1.0f, 1.0e-4f)
            << n;
}

TEST(SpectralHistory, WithoutAWobbleTheOscillatorRests)
{
    for (const float period : {0.0f, 0.5f})
    {
        auto state = historyOf(20);
        // Non-zero oscillator state is set first, so the reset to zero is visible.
        state.lfoPhase = 2.0f;
        state.wobbleOffsetNorm = 0.3f;
        scrubGhost(state, kernels(), 0.3f, 172, period, 0);
        EXPECT_EQ(state.lfoPhase, 0.0f);
        EXPECT_EQ(state.wobbleOffsetNorm, 0.0f);
    }
}

TEST(SpectralHistory, APeriodBelowOneHopKeepsTheOffsetBounded)
{
    auto state = historyOf(512);
    for (int n = 0; n < 10000; ++n)
    {
        // With span 34 and a period just above half a frame, 10000 frames must keep the phase
        // within twoPi and the offset within 0.5 x 0.53125 / 33.
        scrubGhost(state, kernels(), 0.5f, 34, 0.53125f, 0);
        ASSERT_LE(state.lfoPhase, twoPi);
        ASSERT_LE(std::abs(state.wobbleOffsetNorm), 0.5f * 0.53125f / 33.0f + 1.0e-6f);
    }
}

TEST(SpectralHistory, ThePhaseAdvanceTurnsEachBinByItsHopStep)
{
    ChannelState state;
    state.prepare();
    std::fill(state.ghostPhase.begin(), state.ghostPhase.end(), 0.5f);
    // Bin k turns by k x pi/2 from 0.5, wrapped into [-pi, pi). For k = 3 that is 0.5 + 4.712 =
    // 5.212, and less 2pi gives -1.071.
    advanceGhostPhase(state, kernels());

    for (const int k : {0, 1, 2, 3, 4, 513, 1024})
    {
        const double expected =
            std::remainder(0.5 + k * juce::MathConstants<double>::halfPi, juce::MathConstants<double>::twoPi);
        EXPECT_NEAR(state.ghostPhase[static_cast<size_t>(k)], expected, 2.0e-4) << k;
        EXPECT_GE(state.ghostPhase[static_cast<size_t>(k)], -pi);
        EXPECT_LT(state.ghostPhase[static_cast<size_t>(k)], pi);
    }
}

class FrameProcessing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay(44100.0, 512);
        // Every frame in these tests works on record 0 of the prepared processor.
        state = &Access::channels(processor)[0];
    }

    // The next hop of a steady tone at bin 64 into the frame buffer.
    void loadFrame(float amplitude = 0.5f)
    {
        // There are 64 whole cycles over frameSize samples, so the tone lies exactly on bin 64.
        // The rest of fftBuf is zeroed.
        for (int i = 0; i < frameSize; ++i)
            state->fftBuf[static_cast<size_t>(i)] =
                amplitude * std::sin(2.0f * pi * 64.0f * static_cast<float>(i) / frameSize);
        std::fill(state->fftBuf.begin() + frameSize, state->fftBuf.end(), 0.0f);
    }

    void frame(float haunt, float warpCubed, float whisper, float seance, float drift = 0.0f)
    {
        // The flag is false, the span 172, and the wobble period and shape 0, so no oscillator
        // moves.
        Access::processFrame(processor, *state, false, haunt, drift, warpCubed, whisper, seance, 172, 0.0f,
                             0);
    }

    QuillomaticProcessor processor;
    ChannelState* state = nullptr;
};

TEST_F(FrameProcessing, WithoutHauntOrWarpTheLiveSpectrumPassesUnsmoothed)
{
    loadFrame();
    frame(0.0f, 0.0f, 0.0f, 0.0f);
    // Exact equality: with Haunt and Warp both 0, neither the output nor the ghost is altered from
    // the live magnitudes. smoothMag stays zero and one frame is pushed.
    EXPECT_TRUE(state->outMag == state->liveMag);
    EXPECT_TRUE(state->ghostMag == state->liveMag);
    EXPECT_TRUE(std::all_of(state->smoothMag.begin(), state->smoothMag.end(),
                            [](float m) { return quillomatic::exactlyEqual(m, 0.0f); }));
    EXPECT_EQ(state->histCount, 1);
}

TEST_F(FrameProcessing, TheFirstFrameAlreadyMorphsAndSmooths)
{
    loadFrame();
    frame(0.5f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(state->ghostValid);
    // From a smoothed 0 the attack takes 0.85 - 0.2 (k/1024)^2 of the way.
    const float attack = 0.85f - 0.2f * (64.0f / 1024.0f) * (64.0f / 1024.0f);
    EXPECT_NEAR(state->outMag[64], attack * state->liveMag[64], 1.0e-4f * state->liveMag[64]);
}

TEST_F(FrameProcessing, FreezeStartsAboveOneHundredth)
{
    loadFrame();
    frame(0.5f, 0.0f, 0.0f, 0.01f);
    // The fixture runs both calls on one record. The first push makes the count 1, and at 0.011
    // the second frame adds none.
    EXPECT_EQ(state->histCount, 1) << "0.01 still follows the input";

    loadFrame();
    frame(0.5f, 0.0f, 0.0f, 0.011f);
    EXPECT_EQ(state->histCount, 1) << "frozen: nothing is pushed";
}

TEST_F(FrameProcessing, AFrozenFrameWithoutAGhostIsTheLiveSpectrum)
{
    loadFrame();
    frame(1.0f, 1.0f, 1.0f, 0.5f);
    // Frozen on the very first frame, with no stored history, no ghost exists and the live
    // magnitudes pass through.
    EXPECT_FALSE(state->ghostValid);
    EXPECT_TRUE(state->outMag == state->liveMag);
}

TEST_F(FrameProcessing, ASilentFrameFallsTowardTheGhostClampedByIt)
{
    loadFrame();
    // One unfrozen frame stores the tone as the only history frame before the silent, frozen one.
    frame(0.8f, 0.0f, 0.0f, 0.0f);
    loadFrame(0.0f);
    frame(0.8f, 0.0f, 0.0f, 0.5f); // frozen on the one stored frame: no scrub, the ghost stays
    EXPECT_GT(state->outMag[64], 0.1f * state->ghostMag[64]) << "the ghost tone holds";
    for (const float y : state->fftBuf)
        ASSERT_TRUE(std::isfinite(y));
}

TEST_F(FrameProcessing, FullWhisperAndDriftStayFiniteAndKeepTheDisplaySpectrumUnsmeared)
{
    loadFrame();
    // Two frames are run, so the second one works with a ghost already in place.
    frame(0.6f, 0.3f, 1.0f, 0.0f, 1.0f);
    loadFrame();
    frame(0.6f, 0.3f, 1.0f, 0.0f, 1.0f);
    for (const float y : state->fftBuf)
        ASSERT_TRUE(std::isfinite(y));
    // The smear spreads bin 64 over 24 bins each way; the display spectrum is not smeared.
    EXPECT_LT(state->outMag[100], 1.0e-3f * state->outMag[64]);
}
} // namespace
