/*
 * Checks the processor's block-level behaviour through the harness: the reported latency, a
 * transparent spectral path, output that does not depend on block size, the gain and mix ramps,
 * sidechain routing, freeze and autoscrub output, the display feed, and its handling of
 * non-finite, out-of-range or degenerate input. Each test builds its own processor and follows the
 * same order: prepare, set parameters, settle, render, then read the processor's atomics. The
 * third argument of prepare is the sidechain channel count, and 0 leaves the bus absent.
 * Per-channel internals are reached through Access::channels.
 */
#include "support/EngineHarness.h"
#include "support/ProcessorAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace harness;
using quillomatic::engineLatencySamples;

namespace
{
// Every path, wet or dry, is expected to delay the input by this many samples.
constexpr int latency = engineLatencySamples;

// Index of the largest absolute sample; the strict comparison keeps the earliest one on a tie, and
// an empty signal gives 0.
size_t loudestSample(const Signal& s)
{
    size_t best = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > std::abs(s[best]))
            best = i;
    return best;
}

// Haunt at 0 with no other effect: the spectral path gives back its input.
void makeTransparent(QuillomaticProcessor& p, float dryWet)
{
    // Zeroing these five leaves only the spectral path and the mix, and dryWet then chooses fully
    // wet at 1, fully dry at 0, or a blend.
    for (const char* id : {"haunt", "drift", "warp", "whisper", "seance"})
        setParameter(p, id, 0.0f);
    setParameter(p, "dryWet", dryWet);
    settle(p);
}

TEST(BlockProcessing, ReportsTheLatencyOfEveryPath)
{
    QuillomaticProcessor p;
    prepare(p, 2, 0, 44100.0);
    EXPECT_EQ(p.getLatencySamples(), latency);
}

TEST(BlockProcessing, AFullyWetTransparentEngineDelaysItsInputByTheLatency)
{
    QuillomaticProcessor p;
    prepare(p, 2, 0, 44100.0);
    makeTransparent(p, 1.0f);

    // Six frames of 2048 run well past the latency; channel 0 checks noise sample by sample, and
    // channel 1 checks that an impulse at 300 lands exactly latency samples later with unit
    // height.
    const int length = 6 * 2048;
    const Channels in{noise(length, 1), impulse(length, 300)};
    const auto out = render(p, in);

    EXPECT_LT(largestDelayedError(out[0], in[0], latency, 0, length), 1.0e-4f) << "full-scale noise";
    EXPECT_EQ(loudestSample(out[1]), static_cast<size_t>(300 + latency));
    EXPECT_NEAR(out[1][300 + latency], 1.0f, 1.0e-4f);
}

TEST(BlockProcessing, AFullyDryMixIsTheInputDelayedByTheSameLatency)
{
    QuillomaticProcessor p;
    prepare(p, 2, 0, 44100.0);
    makeTransparent(p, 0.0f);

    const int length = 3 * 2048;
    const Channels in{noise(length, 2), impulse(length, 700)};
    // Rendered in blocks of 256; the dry path is a pure delay, so the error must be exactly 0 and
    // the peak exactly 1.
    const auto out = render(p, in, 256);

    EXPECT_EQ(largestDelayedError(out[0], in[0], latency, 0, length), 0.0f) << "samples pass untouched";
    EXPECT_EQ(loudestSample(out[1]), static_cast<size_t>(700 + latency));
    EXPECT_EQ(out[1][700 + latency], 1.0f);
}

TEST(BlockProcessing, AnEvenMixOfAnImpulseKeepsOnePeak)
{
    QuillomaticProcessor p;
    prepare(p, 1, 0, 48000.0);
    makeTransparent(p, 0.5f);

    const int length = 3 * 2048;
    const auto out = render(p, {impulse(length, 1000)});

    // Wet and dry share one latency, so each carries half of the impulse to sample 1000 + latency,
    // and together they sum to about 1 there; any other sample above 1e-4 would be a misaligned
    // second arrival.
    const auto peak = loudestSample(out[0]);
    EXPECT_EQ(peak, static_cast<size_t>(1000 + latency));
    EXPECT_NEAR(out[0][peak], 1.0f, 1.0e-4f);
    for (size_t i = 0; i < out[0].size(); ++i)
    {
        if (i != peak)
        {
            ASSERT_LT(std::abs(out[0][i]), 1.0e-4f) << "a second arrival at " << i;
        }
    }
}

TEST(BlockProcessing, BlockSizesGiveIdenticalOutput)
{
    const int length = 12000;
    const Channels main{noise(length, 3, 0.5f), noise(length, 4, 0.5f)};
    const Channels sidechain{noise(length, 5, 0.5f), binTone(length, 40, 0.3f)};

    Channels reference;
    // The first size, 4096, renders the reference; sizes 1 and 64, and 511, 512 and 513 around
    // 512, must reproduce it bit for bit under operator==.
    for (const int blockSize : {4096, 1, 64, 511, 512, 513})
    {
        QuillomaticProcessor p;
        prepare(p, 2, 2, 44100.0, blockSize);
        setParameter(p, "haunt", 0.7f);
        setParameter(p, "drift", 0.4f);
        setParameter(p, "warp", 0.5f);
        setParameter(p, "whisper", 0.6f);
        // With source at 1 the sidechain is the source, so the sidechain path is covered as well.
        setParameter(p, "source", 1.0f);
        setParameter(p, "dryWet", 0.6f);
        setParameter(p, "inputGain", -3.0f);
        setParameter(p, "outputGain", 2.0f);
        settle(p);

        const auto out = render(p, main, sidechain, blockSize);
        if (reference.empty())
        {
            reference = out;
        }
        else
        {
            EXPECT_TRUE(out == reference) << "block size " << blockSize;
        }
    }
}

TEST(BlockProcessing, TheMixRampsAcrossOneBlockAndTheDryLinesStartWhenTheMixDoes)
{
    const int blockSize = 400;
    const int length = 6 * blockSize;
    const Signal in = noise(length, 6);

    QuillomaticProcessor wet, mixed;
    for (auto* p : {&wet, &mixed})
    {
        prepare(*p, 1, 0, 44100.0, blockSize);
        makeTransparent(*p, 1.0f);
    }

    // wet stays fully wet for all six blocks and gives the wet signal that the ramp scales.
    const auto wetOut = render(wet, {in}, blockSize)[0];

    const Signal head(in.begin(), in.begin() + 3 * blockSize);
    const Signal tail(in.begin() + 3 * blockSize, in.end());
    // mixed renders three blocks wet, and dryWet drops to 0 before the fourth block, so samples
    // 1200 to 1599 carry the ramp.
    auto mixedOut = render(mixed, {head}, blockSize)[0];
    setParameter(mixed, "dryWet", 0.0f);
    const auto rest = render(mixed, {tail}, blockSize)[0];
    mixedOut.insert(mixedOut.end(), rest.begin(), rest.end());

    // While fully wet the lines were never written: the dry part of the ramp is silence.
    const float wetStep = -1.0f / blockSize;
    for (int k = 0; k < blockSize; ++k)
    {
        const int n = 3 * blockSize + k;
        // Weight of the wet signal at sample k of the ramp block: 1 at k = 0, 0.5 at k = 200,
        // 1/400 at k = 399.
        const float w = static_cast<float>(k) * wetStep + 1.0f;
        ASSERT_NEAR(mixedOut[static_cast<size_t>(n)], w * wetOut[static_cast<size_t>(n)], 1.0e-6f) << k;
    }
    // From sample 1600 the mix is fully dry; the zeros up to sample 2400 hold only while the dry
    // output stays silent for at least 1200 samples after its lines start.
    for (int n = 4 * blockSize; n < length; ++n)
        ASSERT_EQ(mixedOut[static_cast<size_t>(n)], 0.0f) << "the dry line holds nothing yet at " << n;
}

TEST(BlockProcessing, GainsRampFromTheLastBlocksValue)
{
    const int blockSize = 256;
    QuillomaticProcessor p;
    prepare(p, 1, 0, 44100.0, blockSize);
    makeTransparent(p, 0.0f);

    const Signal dc(static_cast<size_t>(3 * 2048), 0.25f);
    // A steady 0.25 at 0 dB; 6144 samples let any earlier ramp finish.
    render(p, {dc}, blockSize);
    EXPECT_EQ(p.inputPeakL.load(), 0.25f) << "0 dB leaves the input untouched";

    // Input gain: measured after the ramp, which rises toward the new gain.
    setParameter(p, "inputGain", 6.0f);
    const float target = std::pow(10.0f, 6.0f / 20.0f);
    // One block at 6 dB: the peak comes from the last sample, which has taken 255 of 256 steps
    // from 1 toward the target.
    render(p, {Signal(static_cast<size_t>(blockSize), 0.25f)}, blockSize);
    float gain = 1.0f;
    const float increment = (target - 1.0f) / blockSize;
    // The steps are added one at a time in float, so the expected value matches the ramp's
    // rounding within EXPECT_FLOAT_EQ.
    for (int k = 0; k < blockSize - 1; ++k)
        gain += increment;
    EXPECT_FLOAT_EQ(p.inputPeakL.load(), 0.25f * gain);
    // The next block starts at the target, so its peak is 0.25 times about 1.995.
    render(p, {Signal(static_cast<size_t>(blockSize), 0.25f)}, blockSize);
    EXPECT_FLOAT_EQ(p.inputPeakL.load(), 0.25f * target);
    EXPECT_NEAR(target, 1.9952623f, 1.0e-6f);

    // Output gain on a steady dry signal: sample k of the block carries start + k steps.
    setParameter(p, "inputGain", 0.0f);
    // Input gain goes back to 0 dB, and 6144 samples let that ramp end and leave only the steady
    // 0.25 in the dry line.
    render(p, {Signal(static_cast<size_t>(3 * 2048), 0.25f)}, blockSize);
    setParameter(p, "outputGain", -6.0f);
    const float outputTarget = std::pow(10.0f, -6.0f / 20.0f);
    const auto ramped = render(p, {Signal(static_cast<size_t>(blockSize), 0.25f)}, blockSize)[0];
    gain = 1.0f;
    for (int k = 0; k < blockSize; ++k)
    {
        // Exact equality: sample k must be 0.25 times the gain after exactly k per-sample steps,
        // so sample 0 still carries the last block's gain of 1.
        ASSERT_EQ(ramped[static_cast<size_t>(k)], 0.25f * gain) << k;
        gain += (outputTarget - 1.0f) / blockSize;
    }
    // The following block holds the target at both ends, about 0.25 * 0.501.
    const auto held = render(p, {Signal(static_cast<size_t>(blockSize), 0.25f)}, blockSize)[0];
    EXPECT_EQ(held.front(), 0.25f * outputTarget);
    EXPECT_EQ(held.back(), 0.25f * outputTarget);
}

// Two tones: live at bin 40 goes to the main input and ghost at bin 100 to the sidechain, over 16
// frames of 2048 samples.
class Sidechain : public ::testing::Test
{
protected:
    static constexpr int length = 16 * 2048;
    static constexpr double liveBin = 40.0;
    static constexpr double ghostBin = 100.0;

    // With haunt at 1 and source at 1, the output should take on the sidechain's spectrum.
    static void haunted(QuillomaticProcessor& p)
    {
        setParameter(p, "haunt", 1.0f);
        setParameter(p, "source", 1.0f);
        settle(p);
    }

    // Compares the two tones over the last frame of the output.
    static double ghostOverLive(const Signal& out)
    {
        // Only the last 2048 samples are measured, long after the latency; a ratio above 100 means
        // the ghost tone outweighs the live one a hundredfold.
        const int start = length - 2048;
        return binAmplitude(out, start, 2048, ghostBin) / binAmplitude(out, start, 2048, liveBin);
    }

    const Signal live = binTone(length, liveBin, 0.5f);
    const Signal ghost = binTone(length, ghostBin, 0.5f);
};

TEST_F(Sidechain, AFullyHauntedEngineSoundsLikeTheSidechain)
{
    QuillomaticProcessor p;
    prepare(p, 2, 2, 44100.0);
    haunted(p);

    const auto out = render(p, {live, live}, {ghost, ghost}, 512);
    // Prepared with two sidechain channels, the bus reports itself active.
    EXPECT_TRUE(p.sidechainActive.load());
    for (const auto& channel : out)
        EXPECT_GT(ghostOverLive(channel), 100.0);
}

TEST_F(Sidechain, AMonoSidechainFeedsBothChannels)
{
    QuillomaticProcessor p;
    prepare(p, 2, 1, 44100.0);
    haunted(p);

    // With a single sidechain channel, both output channels must still carry the ghost tone.
    const auto out = render(p, {live, live}, {ghost}, 512);
    EXPECT_GT(ghostOverLive(out[0]), 100.0);
    EXPECT_GT(ghostOverLive(out[1]), 100.0);
}

TEST_F(Sidechain, WithTheBusDisabledTheSourceIsTheInput)
{
    QuillomaticProcessor withoutBus, onInput;
    prepare(withoutBus, 2, 0, 44100.0);
    haunted(withoutBus);
    prepare(onInput, 2, 0, 44100.0);
    haunted(onInput);
    setParameter(onInput, "source", 0.0f);

    const Channels in{noise(length, 7), live};
    // withoutBus asks for the sidechain but has no bus, and onInput asks for the input; their
    // outputs must match exactly, and the missing bus leaves its meters at 0.
    EXPECT_TRUE(render(withoutBus, in) == render(onInput, in));
    EXPECT_FALSE(withoutBus.sidechainActive.load());
    EXPECT_EQ(withoutBus.sidechainPeakL.load(), 0.0f);
    EXPECT_EQ(withoutBus.sidechainPeakR.load(), 0.0f);
}

TEST_F(Sidechain, OnInputTheSidechainIsMeasuredButNotHeard)
{
    QuillomaticProcessor p, reference;
    prepare(p, 2, 2, 44100.0);
    prepare(reference, 2, 2, 44100.0);
    // Only scGain differs from the reference, and source stays at its default.
    setParameter(p, "scGain", 6.0f);

    const Channels in{live, live};
    const auto out = render(p, in, {ghost, Signal(ghost.size(), 0.1f)}, 512);
    // The outputs match the reference's exactly, so the 6 dB sidechain gain changes the meters,
    // not the sound.
    EXPECT_TRUE(out == render(reference, in, {}, 512));
    // 6 dB is 10^0.3, about 1.995; the right channel's constant 0.1 gives an exact product.
    EXPECT_NEAR(p.sidechainPeakL.load(), 0.5f * std::pow(10.0f, 0.3f), 1.0e-3f);
    EXPECT_FLOAT_EQ(p.sidechainPeakR.load(), 0.1f * std::pow(10.0f, 0.3f));
}

TEST(Freeze, HoldsTheSpectrumAfterTheInputStops)
{
    // Bin 64 turns by a whole number of turns per hop, so frozen frames join up.
    const int toneLength = 48 * 512;
    const int silenceLength = 48 * 512;

    QuillomaticProcessor p;
    prepare(p, 1, 0, 44100.0);
    setParameter(p, "haunt", 1.0f);
    settle(p);

    const auto tone = binTone(toneLength, 64.0, 0.5f);
    render(p, {tone});
    // seance is set to 0.5 only after the tone, and silence follows.
    setParameter(p, "seance", 0.5f);
    const auto held = render(p, {Signal(static_cast<size_t>(silenceLength), 0.0f)})[0];

    // Well after the last tone sample has left the engine.
    const int start = silenceLength - 4096;
    // Over the last 4096 samples, frozen bin 64 keeps more than half of the tone's 0.5 amplitude,
    // while bin 200 stays under 0.01.
    EXPECT_GT(binAmplitude(held, start, 4096, 64.0), 0.25);
    EXPECT_LT(binAmplitude(held, start, 4096, 200.0), 0.01);

    // The same run without seance is the control, in which bin 64 must fall below 1e-3.
    QuillomaticProcessor unfrozen;
    prepare(unfrozen, 1, 0, 44100.0);
    setParameter(unfrozen, "haunt", 1.0f);
    settle(unfrozen);
    render(unfrozen, {tone});
    const auto released = render(unfrozen, {Signal(static_cast<size_t>(silenceLength), 0.0f)})[0];
    EXPECT_LT(binAmplitude(released, start, 4096, 64.0), 1.0e-3) << "without Freeze the tone dies away";
}

// expectedOffsets reads shape 1 as saw up, 2 as saw down and anything else as triangle; free
// chooses the free period over the synced one.
struct AutoscrubCase
{
    const char* name;
    int shape;
    bool free;
};

// The offsets that the oscillator publishes, one per hop, from a phase of 0.
std::vector<float> expectedOffsets(int shape, double period, int span, int count)
{
    std::vector<float> offsets;
    for (int n = 1; n <= count; ++n)
    {
        // The phase after n hops is the fraction of n / period. Saw up maps it to 2p - 1, saw down
        // to 1 - 2p and triangle to 1 - 4|p - 0.5|, then each is scaled by half the period over
        // span - 1. For example, saw up with period 23.4375 at n = 1: p ≈ 0.0427, value ≈ -0.9147,
        // offset ≈ 11.71875 * -0.9147 / 186 ≈ -0.0576.
        const double p = std::fmod(n / period, 1.0);
        const double value = shape == 1 ? 2 * p - 1 : shape == 2 ? 1 - 2 * p : 1 - 4 * std::abs(p - 0.5);
        offsets.push_back(static_cast<float>(0.5 * period * value / (span - 1)));
    }
    return offsets;
}

TEST(Autoscrub, PublishesTheOffsetSequenceOfEachShapeAndMode)
{
    const AutoscrubCase cases[] = {
        {"triangle, sync", 0, false}, {"saw up, sync", 1, false}, {"saw down, sync", 2, false},
        {"triangle, free", 0, true},  {"saw up, free", 1, true},  {"saw down, free", 2, true},
    };
    // 48 kHz at 120 beats per minute: a bar of 187 hops. Sync index 3 is 1/16 bar;
    // the free period is 250 ms.
    const int bar = 187;
    // 187 / 16 = 11.6875 hops per sync cycle, and 0.25 * 48000 / 512 = 23.4375 hops per free
    // cycle.
    const double syncPeriod = bar / 16.0;
    const double freePeriod = 0.25 * 48000.0 / 512.0;

    for (const auto& c : cases)
    {
        QuillomaticProcessor p;
        prepare(p, 1, 0, 48000.0);
        setParameter(p, "release", 3.0f);
        setParameter(p, "wobbleShape", static_cast<float>(c.shape));
        setParameter(p, "wobbleMode", c.free ? 1.0f : 0.0f);
        settle(p);
        render(p, {noise(200 * 512, 8, 0.3f)}); // more than a bar of history
        setParameter(p, "seance", 0.5f);

        const double period = c.free ? freePeriod : syncPeriod;
        // Forty hops are checked, using the 187-hop bar as the span.
        const auto expected = expectedOffsets(c.shape, period, bar, 40);
        for (size_t n = 0; n < expected.size(); ++n)
        {
            // Each 512-sample render is one hop, and the published offset is read after it.
            render(p, {Signal(512, 0.0f)});
            const double p0 = std::fmod((n + 1) / period, 1.0);
            // Within 1e-3 of a wrap, the phase may fall on either side of a saw's jump.
            if (p0 < 1.0e-3 || p0 > 1.0 - 1.0e-3)
            {
                continue; // on a saw's jump either side is right
            }
            ASSERT_NEAR(p.wobbleScrubOffset.load(), expected[n], 1.0e-4f) << c.name << ", hop " << n;
        }
    }
}

TEST(DisplayFeed, PeaksAndClipLatches)
{
    QuillomaticProcessor p;
    prepare(p, 2, 2, 44100.0);
    makeTransparent(p, 0.0f);

    Channels in{Signal(300, 0.5f), Signal(300, -0.25f)};
    // Peaks are absolute values, so the single -1.0 makes the right input peak 1.
    in[1][17] = -1.0f;
    render(p, in, {Signal(300, 0.125f)}, 300);
    EXPECT_EQ(p.inputPeakL.load(), 0.5f);
    EXPECT_EQ(p.inputPeakR.load(), 1.0f);
    EXPECT_EQ(p.sidechainPeakL.load(), 0.125f);
    // Only the left sidechain channel is given a signal, so the right sidechain peak stays 0.
    EXPECT_EQ(p.sidechainPeakR.load(), 0.0f);
    EXPECT_EQ(p.outputPeakL.load(), 0.0f) << "the dry line is still empty";

    // exchange(false) reads each latch and clears it; only the input reached a magnitude of 1.0.
    EXPECT_TRUE(p.inputClipped.exchange(false));
    EXPECT_FALSE(p.sidechainClipped.exchange(false));
    EXPECT_FALSE(p.outputClipped.exchange(false));

    // The float just below 1.0 in magnitude does not latch, so a clip needs a magnitude of at
    // least 1.0.
    in[1][17] = -0.99999994f;
    render(p, in, {}, 300);
    EXPECT_FALSE(p.inputClipped.exchange(false)) << "cleared by the reader, not set again";

    // A full-scale sample that reaches the output after the latency.
    render(p, {Signal(2100, 1.0f), Signal(2100, 0.0f)}, {}, 2100);
    EXPECT_TRUE(p.outputClipped.exchange(false));
    // The second read finds the latch already cleared by the first.
    EXPECT_FALSE(p.outputClipped.exchange(false));
}

TEST(DisplayFeed, MonoCopiesTheLeftLevelsAndTheScopeHoldsTheChannel)
{
    QuillomaticProcessor p;
    prepare(p, 1, 0, 44100.0);
    makeTransparent(p, 0.0f);

    const auto in = noise(3000, 9, 0.5f);
    const auto out = render(p, {in}, 100)[0];
    // In mono the right meters copy the left ones.
    EXPECT_EQ(p.inputPeakR.load(), p.inputPeakL.load());
    EXPECT_EQ(p.outputPeakR.load(), p.outputPeakL.load());
    EXPECT_GT(p.outputPeakL.load(), 0.0f);

    const int w = p.scopeWriteIndex.load();
    // The write index counts samples modulo the 256-entry ring: 3000 % 256 = 184.
    EXPECT_EQ(w, 3000 % 256);
    // The oldest entry sits at the write index, so walking on from it yields output samples 2744
    // to 2999 in order.
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ(p.scopeRing[static_cast<size_t>((w + j) % 256)].load(),
                  out[static_cast<size_t>(3000 - 256 + j)]);
}

TEST(DisplayFeed, StereoScopeHoldsTheHalfSumAndItsIndexAdvancesPerSample)
{
    QuillomaticProcessor p;
    prepare(p, 2, 0, 44100.0);
    makeTransparent(p, 0.0f);

    render(p, {Signal(100, 0.0f), Signal(100, 0.0f)}, 100);
    render(p, {Signal(200, 0.0f), Signal(200, 0.0f)}, 200);
    EXPECT_EQ(p.scopeWriteIndex.load(), 44) << "300 samples";

    const auto more = render(p, {noise(2500, 10), noise(2500, 11)}, 2500);
    const int w = p.scopeWriteIndex.load();
    for (int j = 0; j < 256; ++j)
    {
        const auto n = static_cast<size_t>(2500 - 256 + j);
        // In stereo each entry is the mean of left and right at that sample.
        ASSERT_EQ(p.scopeRing[static_cast<size_t>((w + j) % 256)].load(), (more[0][n] + more[1][n]) * 0.5f);
    }
}

TEST(DisplayFeed, SpectraFollowChannelZerosBandsOncePerHop)
{
    QuillomaticProcessor p;
    prepare(p, 1, 0, 44100.0);

    const auto tone = binTone(64 * 512, 187.0, 0.5f); // band 32 reads bin 187
    // 511 samples are one short of a hop, so nothing has been published yet.
    render(p, {Signal(tone.begin(), tone.begin() + 511)}, 511);
    EXPECT_FALSE(p.spectrumReady.load());
    EXPECT_EQ(p.displaySpectra[0][32].load(), 0.0f);

    // The 512th sample completes the hop, and the spectra are published.
    render(p, {Signal(tone.begin() + 511, tone.begin() + 512)}, 1);
    EXPECT_TRUE(p.spectrumReady.load());
    EXPECT_GT(p.displaySpectra[0][32].load(), 0.0f);

    render(p, {Signal(tone.begin() + 512, tone.end())});
    // Once the tone has settled, each band of the live, ghost and output rows must equal the
    // display level of the channel's own magnitude at that band's bin.
    const auto& state = Access::channels(p)[0];
    const float* rows[] = {state.liveMag.data(), state.ghostMag.data(), state.outMag.data()};
    for (int row = 0; row < 3; ++row)
        for (const int band : {0, 20, 32, 50})
        {
            const int bin = quillomatic::displayBandBin(band);
            const float steady = quillomatic::magnitudeToDisplayLevel(rows[row][bin]);
            EXPECT_NEAR(p.displaySpectra[static_cast<size_t>(row)][static_cast<size_t>(band)].load(), steady,
                        1.0e-3f)
                << "row " << row << ", band " << band;
        }
    // Band 32 holds the tone, so it stands at least 0.3 above band 50.
    EXPECT_GT(p.displaySpectra[0][32].load(), p.displaySpectra[0][50].load() + 0.3f);
}

class Robustness : public ::testing::Test
{
protected:
    // Back to a transparent engine: after a few hops the output is the input delayed again.
    static void expectTransparentAgain(QuillomaticProcessor& p, int numChannels)
    {
        makeTransparent(p, 1.0f);
        const int length = 8 * 2048;
        Channels in;
        for (int c = 0; c < numChannels; ++c)
            in.push_back(noise(length, 20 + c, 0.5f));
        const auto out = render(p, in);
        ASSERT_TRUE(allFinite(out));
        for (int c = 0; c < numChannels; ++c)
            EXPECT_LT(largestDelayedError(out[static_cast<size_t>(c)], in[static_cast<size_t>(c)], latency,
                                          length / 2, length),
                      1.0e-4f)
                << "channel " << c;
    }

    // Sets a busy mix without settling; callers change more parameters or settle themselves.
    static void busy(QuillomaticProcessor& p)
    {
        setParameter(p, "haunt", 0.8f);
        setParameter(p, "drift", 0.5f);
        setParameter(p, "warp", 0.7f);
        setParameter(p, "whisper", 0.5f);
        setParameter(p, "release", 1.0f);
        setParameter(p, "dryWet", 0.7f);
    }
};

TEST_F(Robustness, ANonFiniteParameterCountsAsItsDefault)
{
    QuillomaticProcessor p, reference;
    prepare(p, 2, 0, 44100.0);
    prepare(reference, 2, 0, 44100.0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Every parameter is set to NaN except release, which gets infinity; the output must then
    // equal, exactly, that of a reference left at its defaults.
    for (const char* id : {"haunt", "drift", "warp", "whisper", "source", "seance", "release", "wobbleShape",
                           "wobbleMode", "wobbleFreeMs", "inputGain", "outputGain", "scGain", "dryWet"})
        *p.parameters.getRawParameterValue(id) = std::string(id) == "release" ? inf : nan;

    const Channels in{noise(4 * 2048, 12), noise(4 * 2048, 13)};
    const auto out = render(p, in);
    EXPECT_TRUE(allFinite(out));
    EXPECT_TRUE(out == render(reference, in)) << "every parameter read as its default";

    expectTransparentAgain(p, 2);
}

TEST_F(Robustness, OutOfRangeParametersAreClamped)
{
    QuillomaticProcessor p, reference;
    prepare(p, 1, 0, 44100.0);
    prepare(reference, 1, 0, 44100.0);
    *p.parameters.getRawParameterValue("haunt") = 5.0f;
    *p.parameters.getRawParameterValue("seance") = -3.0f;
    *p.parameters.getRawParameterValue("release") = 1.0e30f;
    *p.parameters.getRawParameterValue("wobbleShape") = -1.0e30f;
    *p.parameters.getRawParameterValue("outputGain") = 1000.0f;
    // The reference sets the upper ends that haunt, release and outputGain must clamp to; seance
    // and wobbleShape stay at their defaults there, so their clamped lower ends must produce the
    // same output.
    setParameter(reference, "haunt", 1.0f);
    setParameter(reference, "release", 7.0f);
    setParameter(reference, "outputGain", 12.0f);

    const Channels in{noise(4 * 2048, 14, 0.1f)};
    EXPECT_TRUE(render(p, in) == render(reference, in));
}

TEST_F(Robustness, NonFiniteInputSamplesEnterAsSilence)
{
    QuillomaticProcessor p;
    prepare(p, 2, 2, 44100.0);
    busy(p);
    setParameter(p, "source", 1.0f);
    settle(p);

    Channels in{noise(4096, 15), noise(4096, 16)};
    Channels sidechain{noise(4096, 17), noise(4096, 18)};
    // NaN and infinities of both signs are placed in both the main and the sidechain channels.
    in[0][100] = std::numeric_limits<float>::quiet_NaN();
    in[1][2000] = std::numeric_limits<float>::infinity();
    sidechain[0][50] = -std::numeric_limits<float>::infinity();
    sidechain[1][3000] = std::numeric_limits<float>::quiet_NaN();

    const auto out = render(p, in, sidechain, 512);
    EXPECT_TRUE(allFinite(out));
    EXPECT_TRUE(std::isfinite(p.inputPeakL.load()) && std::isfinite(p.sidechainPeakL.load()));
    // Every band of every display row must also stay finite.
    for (const auto& row : p.displaySpectra)
        for (const auto& band : row)
            EXPECT_TRUE(std::isfinite(band.load()));

    expectTransparentAgain(p, 2);
}

TEST_F(Robustness, AChannelWhoseSpectrumOverflowsRecoversByItself)
{
    QuillomaticProcessor p;
    prepare(p, 1, 0, 44100.0);
    busy(p);
    settle(p);

    // Finite samples whose spectrum does not fit a float.
    const auto out = render(p, {Signal(4096, 1.0e30f)});
    // Both the output and the smoothed magnitudes must stay finite despite the overflow.
    for (const float y : out[0])
        ASSERT_TRUE(std::isfinite(y));
    const auto& state = Access::channels(p)[0];
    EXPECT_TRUE(std::all_of(state.smoothMag.begin(), state.smoothMag.end(),
                            [](float m) { return std::isfinite(m); }));

    expectTransparentAgain(p, 1);
}

TEST_F(Robustness, DegenerateSampleRatesAndEmptyBlocks)
{
    // A zero rate and a very high one, each run in both wobble modes while seance is active.
    for (const double rate : {0.0, 384000.0})
    {
        QuillomaticProcessor p;
        prepare(p, 2, 0, rate);
        busy(p);
        setParameter(p, "seance", 0.6f);
        for (const float mode : {0.0f, 1.0f})
        {
            setParameter(p, "wobbleMode", mode);
            settle(p);
            const auto out = render(p, {noise(20 * 512, 19), noise(20 * 512, 20)});
            ASSERT_TRUE(allFinite(out)) << "rate " << rate;
            EXPECT_TRUE(std::isfinite(p.wobbleScrubOffset.load()));
        }
        // seance goes back to 0 before transparency is checked.
        setParameter(p, "seance", 0.0f);
        expectTransparentAgain(p, 2);
    }

    // A processor that is prepared and settled but never rendered must read 0 for its scope index
    // and peaks, and must still become transparent.
    QuillomaticProcessor p;
    prepare(p, 2, 0, 44100.0);
    settle(p);
    EXPECT_EQ(p.scopeWriteIndex.load(), 0);
    EXPECT_EQ(Access::channels(p)[0].fifoCount, 1536);
    EXPECT_EQ(p.inputPeakL.load(), 0.0f);
    expectTransparentAgain(p, 2);
}

TEST(BlockProcessing, BeforePreparationEveryOutputIsSilent)
{
    QuillomaticProcessor p;
    // Without prepare, four channels of 0.5 are processed: both main outputs come back silent and
    // the input and output meters stay at 0, while the sidechain reads 0.5 and reports itself
    // active.
    juce::AudioBuffer<float> buffer(4, 64);
    for (int c = 0; c < 4; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.5f, 64);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);

    EXPECT_EQ(buffer.getMagnitude(0, 0, 64), 0.0f);
    EXPECT_EQ(buffer.getMagnitude(1, 0, 64), 0.0f);
    EXPECT_EQ(p.inputPeakL.load(), 0.0f);
    EXPECT_EQ(p.outputPeakL.load(), 0.0f);
    EXPECT_TRUE(p.sidechainActive.load());
    EXPECT_EQ(p.sidechainPeakL.load(), 0.5f);
}

TEST(BlockProcessing, ABufferWithoutTheSidechainsChannelsIsNotReadPastItsEnd)
{
    QuillomaticProcessor p;
    prepare(p, 2, 2, 44100.0);
    setParameter(p, "source", 1.0f);
    setParameter(p, "haunt", 1.0f);

    // The processor is prepared for two main and two sidechain channels but given only two, so the
    // sidechain must read as inactive and the silent input must stay silent.
    juce::AudioBuffer<float> buffer(2, 512); // a host that hands over only the main channels
    buffer.clear();
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
        p.processBlock(buffer, midi);

    EXPECT_FALSE(p.sidechainActive.load());
    EXPECT_LT(buffer.getMagnitude(0, 512), 1.0e-6f);
}
} // namespace
