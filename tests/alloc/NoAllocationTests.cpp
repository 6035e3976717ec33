#include "support/EngineHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// This program replaces the global allocation functions, so that it can count every
// allocation made while processBlock runs. They pair malloc with free themselves, which
// GCC cannot see through once it inlines them into a new-expression.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace
{
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

void* allocate(std::size_t size, std::size_t alignment = 0) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (size == 0)
        size = 1;
    if (alignment > alignof(std::max_align_t))
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return std::malloc(size);
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0)
{
    if (void* p = allocate(size, alignment))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

using namespace harness;

namespace
{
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
                buffer.setSize(4, size, false, false, true);
                for (int c = 0; c < 4; ++c)
                    for (int i = 0; i < size; ++i)
                        buffer.setSample(c, i, level * (2.0f * random.nextFloat() - 1.0f));

                allocations = 0;
                counting = true;
                processor.processBlock(buffer, midi);
                counting = false;
                counted += allocations.load();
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
    counting = true;
    allocations = 0;
    auto* p = new int(3);
    counting = false;
    delete p;
    EXPECT_EQ(allocations.load(), 1);
}

TEST_F(NoAllocation, EveryPathOfTheBlockRunsWithoutAllocating)
{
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
