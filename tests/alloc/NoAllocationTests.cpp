/*
 * Counts heap allocations around each processBlock call and expects none, while parameter settings
 * switch on the processor's different paths one after another. The fixture prepares the processor
 * with two inputs, two outputs and 48 kHz, and lends it a fixed-tempo play head that TearDown
 * takes away again. A first test shows that the counter does register a direct call of operator
 * new, so a zero count elsewhere means something.
 */
#include "support/AllocationCounter.h"
#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace harness;

namespace
{
// Reports a tempo of 133 bpm and no other position data, so tempo-synced paths have a tempo
// without a host.
class FixedTempo final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(133.0);
        return info;
    }
};

class NoAllocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prepare(processor, 2, 2, 48000.0);
        processor.setPlayHead(&tempo);
    }

    void TearDown() override { processor.setPlayHead(nullptr); }

    // Processes blocks of the given sizes with the given input level, counting allocations
    // inside processBlock only.
    int countWhileProcessing(int numBlocks, float level, std::initializer_list<int> blockSizes = {512})
    {
        int counted = 0;
        for (int block = 0; block < numBlocks; ++block)
            for (const int size : blockSizes)
            {
                // The resize happens before the counter exists, so it is never counted; 4096 is
                // the largest size used and the buffer starts at it, so with avoidReallocating set
                // it keeps its storage.
                buffer.setSize(4, size, false, false, true);
                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < size; ++i)
                        buffer.setSample(c, i, level * (2.0f * random.nextFloat() - 1.0f));

                // The counter's scope covers only processBlock, not the noise fill above it.
                const CountedAllocations allocations;
                processor.processBlock(buffer, midi);
                counted += allocations.count();
            }
        return counted;
    }

    QuillomaticProcessor processor;
    FixedTempo tempo;
    juce::AudioBuffer<float> buffer{4, 4096};
    juce::MidiBuffer midi;
    juce::Random random{11};
};

TEST_F(NoAllocation, TheCounterSeesAnAllocation)
{
    // A call of the function itself, which the compiler may not leave out as it may a
    // new-expression whose result goes unused.
    void* p = nullptr;
    int counted = 0;
    {
        const CountedAllocations allocations;
        p = ::operator new(sizeof(int));
        counted = allocations.count();
    }
    ::operator delete(p);
    EXPECT_EQ(counted, 1);
}

TEST_F(NoAllocation, EveryPathOfTheBlockRunsWithoutAllocating)
{
    // The block sizes cover one sample, an odd 333, the full 4096 and an empty block.
    EXPECT_EQ(countWhileProcessing(8, 0.5f, {512, 1, 333, 4096, 0}), 0) << "defaults";

    setParameter(processor, "source", 1.0f);
    setParameter(processor, "haunt", 1.0f);
    setParameter(processor, "inputGain", -3.0f);
    setParameter(processor, "scGain", 4.0f);
    setParameter(processor, "outputGain", 2.0f);
    setParameter(processor, "dryWet", 0.4f);
    EXPECT_EQ(countWhileProcessing(8, 0.5f), 0) << "sidechain, gain and mix ramps";

    setParameter(processor, "source", 0.0f);
    setParameter(processor, "drift", 1.0f);
    setParameter(processor, "warp", 1.0f);
    setParameter(processor, "whisper", 1.0f);
    EXPECT_EQ(countWhileProcessing(520, 0.5f), 0) << "drift, warp and whisper, filling the history";

    // The settings accumulate from step to step, so this freeze runs with drift, warp and whisper
    // still on.
    setParameter(processor, "seance", 0.7f);
    setParameter(processor, "release", 5.0f);
    EXPECT_EQ(countWhileProcessing(40, 0.5f), 0) << "freeze with a synced scrub";

    setParameter(processor, "wobbleMode", 1.0f);
    setParameter(processor, "wobbleShape", 2.0f);
    setParameter(processor, "dryWet", 1.0f);
    EXPECT_EQ(countWhileProcessing(40, 0.5f), 0) << "free scrub and a mix ramp";

    EXPECT_EQ(countWhileProcessing(8, 1.0e30f), 0) << "a channel cleared after its spectrum overflowed";
    EXPECT_EQ(countWhileProcessing(8, std::numeric_limits<float>::quiet_NaN()), 0) << "non-finite input";
}
} // namespace
