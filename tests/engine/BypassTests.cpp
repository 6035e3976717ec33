/*
 * Checks the processor's bypass path: during bypassed blocks the main input must come out delayed
 * by exactly the reported latency, whatever the parameters, while the processing state, the
 * display feed and the sidechain channels stay as they were. Helpers build seeded noise covering
 * every input channel, cut it into schedules of processed or bypassed blocks, and run it through
 * the processor, collecting each buffer back into per-channel streams. Each test prepares its own
 * processor, so the bypass lines start empty and the first latency samples of bypassed output are
 * zero.
 */
#include "QuillomaticProcessor.h"
#include "support/ParameterHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace quillomatic;

namespace
{
constexpr double sampleRate = 44100.0;
// Every bypassed sample n is compared with input sample n - latency, and the first test asserts
// that the processor reports this value after preparation.
constexpr int latency = 2047; // samples, as reported to the host

using Stream = std::vector<std::vector<float>>; // [buffer channel][sample]

// One entry of a schedule. run consumes the sizes back to back from the input, so their sum must
// not exceed the stream length.
struct Block
{
    int size; // samples
    bool bypassed;
};

// Seeded noise on every channel the processor's buffer carries: main input first,
// then the sidechain.
Stream noise(const QuillomaticProcessor& processor, int numSamples, unsigned seed, float amplitude = 0.5f)
{
    // A fixed seed makes each test repeatable, and lets two processors be fed the same stream.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-amplitude, amplitude);
    // There is one vector per input channel the processor reports, so the stream's channel count
    // also sets the buffer width in run.
    Stream stream(static_cast<size_t>(processor.getTotalNumInputChannels()));
    for (auto& channel : stream)
        for (int i = 0; i < numSamples; ++i)
            channel.push_back(sample(random));
    return stream;
}

// Runs the stream through the processor block by block, each block processed or
// bypassed as the schedule says, and returns what came out.
Stream run(QuillomaticProcessor& processor, const Stream& input, const std::vector<Block>& schedule)
{
    // The buffer is as wide as the input, so channels come back in the same places. Channels past
    // the processor's outputs, the sidechain, are read back as whatever the processor left in
    // them.
    const int numChannels = static_cast<int>(input.size());
    Stream output(input.size());
    juce::MidiBuffer midi;
    size_t start = 0;

    for (const auto& block : schedule)
    {
        // A fresh buffer per block means each call sees exactly block.size samples. start walks
        // the input so that successive blocks are contiguous.
        juce::AudioBuffer<float> buffer(numChannels, block.size);
        for (int c = 0; c < numChannels; ++c)
            buffer.copyFrom(c, 0, input[static_cast<size_t>(c)].data() + start, block.size);

        // Both paths act on the same processor, so switching per block exercises the hand-over
        // between them.
        if (block.bypassed)
            processor.processBlockBypassed(buffer, midi);
        else
            processor.processBlock(buffer, midi);

        // Everything left in the buffer is appended, sidechain included, so tests can check that
        // bypass leaves those channels alone.
        for (int c = 0; c < numChannels; ++c)
            output[static_cast<size_t>(c)].insert(output[static_cast<size_t>(c)].end(),
                                                  buffer.getReadPointer(c),
                                                  buffer.getReadPointer(c) + block.size);
        start += static_cast<size_t>(block.size);
    }
    return output;
}

// Cuts total samples into blocks of the given size, with the last one shorter when size does not
// divide total: 1000 in 256 gives 256, 256, 256, 232. A total of zero or less gives no blocks, and
// size must be positive or the loop never ends.
std::vector<Block> blocksOf(int total, int size, bool bypassed)
{
    std::vector<Block> blocks;
    for (; total > 0; total -= size)
        blocks.push_back({std::min(size, total), bypassed});
    return blocks;
}

// Joins schedules in the order given, so one run can switch between processing and bypass at block
// boundaries.
std::vector<Block> concat(std::initializer_list<std::vector<Block>> parts)
{
    std::vector<Block> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Bypass, ImpulseArrivesAtTheReportedLatencyWhateverTheGains)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
    } cases[] = {
        {"defaults", {}},
        {"gains up, mix half",
         {{"inputGain", 12.0f}, {"outputGain", 12.0f}, {"scGain", 12.0f}, {"dryWet", 0.5f}}},
        {"gains down, frozen",
         {{"inputGain", -24.0f}, {"outputGain", -24.0f}, {"seance", 1.0f}, {"warp", 1.0f}}},
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, so each impulse meets empty lines.
        QuillomaticProcessor processor;
        for (const auto& [id, value] : c.values)
            setParameter(processor, id, value);
        // Parameters are set before preparation, and the latency is checked after it.
        processor.prepareToPlay(sampleRate, 512);
        ASSERT_EQ(processor.getLatencySamples(), latency);

        // Only channels 0 and 1, the main input, are zeroed, and the sidechain keeps its noise.
        // Any sidechain leak into the main output would make some sample nonzero.
        auto input = noise(processor, 4096, 7); // the sidechain carries noise
        std::fill(input[0].begin(), input[0].end(), 0.0f);
        std::fill(input[1].begin(), input[1].end(), 0.0f);
        // The impulse has a different value on each channel, which also catches swapped channels.
        input[0][100] = 0.5f;
        input[1][100] = -0.25f;

        // 300-sample blocks do not divide the latency, so the delayed impulse lands mid-block: 100
        // + 2047 = 2147 is sample 47 of the block covering 2100 to 2399.
        const auto output = run(processor, input, blocksOf(4096, 300, true));

        for (size_t i = 0; i < 4096; ++i)
        {
            // ASSERT_EQ on floats means bypass must copy samples exactly, with no gain or
            // interpolation applied.
            ASSERT_EQ(output[0][i], i == 100 + latency ? 0.5f : 0.0f) << c.name << ", sample " << i;
            ASSERT_EQ(output[1][i], i == 100 + latency ? -0.25f : 0.0f) << c.name << ", sample " << i;
        }
    }
}

TEST(Bypass, SwitchingKeepsTheRawStreamContinuous)
{
    QuillomaticProcessor processor;
    setParameter(processor, "inputGain", -12.0f); // the lines carry the input before any gain
    setParameter(processor, "dryWet", 0.3f);
    processor.prepareToPlay(sampleRate, 512);

    // Processing, then bypass (starting before the lines are full), processing
    // again and a second bypass, with uneven block sizes.
    const auto schedule =
        concat({blocksOf(1000, 256, false), blocksOf(3100, 333, true), blocksOf(2600, 480, false),
                blocksOf(2500, 97, true), blocksOf(700, 512, false), blocksOf(2300, 1024, true)});
    // The schedule sums to 1000 + 3100 + 2600 + 2500 + 700 + 2300 = 12200 samples, which sizes the
    // noise stream.
    int total = 0;
    for (const auto& block : schedule)
        total += block.size;

    const auto input = noise(processor, total, 11);
    const auto output = run(processor, input, schedule);

    int start = 0;
    // Only bypassed blocks are checked, because processed output depends on the effect.
    for (const auto& block : schedule)
    {
        if (block.bypassed)
            for (int n = start; n < start + block.size; ++n)
                for (size_t c = 0; c < 2; ++c)
                {
                    // Before latency samples have passed since preparation, the lines hold
                    // nothing, so the output is zero. The first bypass starts at 1000, below 2047,
                    // so this branch is exercised.
                    const float expected = n >= latency ? input[c][static_cast<size_t>(n - latency)] : 0.0f;
                    ASSERT_EQ(output[c][static_cast<size_t>(n)], expected)
                        << "channel " << c << ", sample " << n;
                }
        start += block.size;
    }
}

TEST(Bypass, ProcessingResumesAsIfTheBypassedBlocksNeverCame)
{
    // Everything but the bypass lines is left alone during a bypass: FIFOs,
    // overlap-add, dry lines and gain ramps continue where they stopped.
    QuillomaticProcessor withBypass, without;
    // Both processors get identical parameters and preparation, so any later difference can come
    // only from the bypassed stretch.
    for (auto* processor : {&withBypass, &without})
    {
        setParameter(*processor, "inputGain", 6.0f);
        setParameter(*processor, "outputGain", -3.0f);
        setParameter(*processor, "dryWet", 0.4f);
        setParameter(*processor, "haunt", 0.8f);
        processor->prepareToPlay(sampleRate, 512);
    }

    const auto before = noise(withBypass, 3000, 21);
    const auto during = noise(withBypass, 1500, 22);
    const auto after = noise(withBypass, 3000, 23);

    // The output of these runs is discarded; only the state they leave behind matters.
    run(withBypass, before, blocksOf(3000, 256, false));
    run(withBypass, during, blocksOf(1500, 256, true));
    // The second processor never sees the during stream. Equal output therefore shows that the
    // bypassed blocks left the processing state untouched, rather than feeding it silence.
    const auto resumed = run(withBypass, after, blocksOf(3000, 256, false));

    run(without, before, blocksOf(3000, 256, false));
    const auto uninterrupted = run(without, after, blocksOf(3000, 256, false));

    // Exact vector equality on the two main channels; the sidechain channels are not compared.
    EXPECT_EQ(resumed[0], uninterrupted[0]);
    EXPECT_EQ(resumed[1], uninterrupted[1]);
}

// Without prepareToPlay there are no lines, and the whole buffer, sidechain included, must come
// back exactly as it went in.
TEST(Bypass, BeforePreparationTheBufferPassesUnchanged)
{
    QuillomaticProcessor processor;
    const auto input = noise(processor, 512, 3);
    const auto output = run(processor, input, {{512, true}});
    EXPECT_EQ(output, input);
}

// Flattens every atomic the editor reads into one vector, so two snapshots compare with a single
// equality. Flags become 0 or 1, and the scope index and sample rate are included as well.
std::vector<double> displayFeed(const QuillomaticProcessor& p)
{
    std::vector<double> feed;
    for (const auto* flag :
         {&p.sidechainActive, &p.inputClipped, &p.sidechainClipped, &p.outputClipped, &p.spectrumReady})
        feed.push_back(flag->load() ? 1.0 : 0.0);
    for (const auto* value : {&p.inputPeakL, &p.inputPeakR, &p.sidechainPeakL, &p.sidechainPeakR,
                              &p.outputPeakL, &p.outputPeakR, &p.hostBpm, &p.wobbleScrubOffset})
        feed.push_back(value->load());
    feed.push_back(p.scopeWriteIndex.load());
    feed.push_back(p.currentSampleRate.load());
    for (const auto& row : p.displaySpectra)
        for (const auto& band : row)
            feed.push_back(band.load());
    for (const auto& sample : p.scopeRing)
        feed.push_back(sample.load());
    return feed;
}

TEST(Bypass, TheDisplayFeedKeepsTheLastProcessedValues)
{
    QuillomaticProcessor processor;
    processor.prepareToPlay(sampleRate, 512);
    // Quiet noise sets up a display state that comes from processing.
    run(processor, noise(processor, 4096, 5, 0.25f), blocksOf(4096, 512, false));
    const auto lastProcessed = displayFeed(processor);

    // Loud enough to set every clip latch, were it measured.
    run(processor, noise(processor, 8192, 6, 4.0f), blocksOf(8192, 512, true));

    // Every flag, peak, band and scope sample must be unchanged, so bypass must neither measure
    // the signal nor clear the latches.
    EXPECT_EQ(displayFeed(processor), lastProcessed);
}

// The lines are sized at prepareToPlay and no preparation follows the layout change. A second
// output channel added later therefore has no line, and it must be zeroed rather than left holding
// its input.
TEST(Bypass, AnOutputChannelBeyondTheLinesIsSilenced)
{
    using Set = juce::AudioChannelSet;
    QuillomaticProcessor processor;

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add(Set::mono());
    mono.inputBuses.add(Set::mono());
    mono.outputBuses.add(Set::mono());
    // Main input, sidechain and main output are all mono here.
    ASSERT_TRUE(processor.setBusesLayout(mono));
    processor.prepareToPlay(sampleRate, 512); // one line

    juce::AudioProcessor::BusesLayout stereo = mono;
    stereo.inputBuses.getReference(0) = Set::stereo();
    stereo.inputBuses.getReference(1) = Set::stereo();
    stereo.outputBuses.getReference(0) = Set::stereo();
    ASSERT_TRUE(processor.setBusesLayout(stereo)); // two outputs, still one line

    // Two latency-sized blocks, so the first delayed samples appear at the start of the second
    // block. The buffer is four channels wide: the main pair, then the sidechain pair.
    const auto input = noise(processor, 2 * latency, 9);
    const auto output = run(processor, input, blocksOf(2 * latency, latency, true));

    // Channel 0 passes through the single line; its first latency samples are not checked.
    for (size_t i = latency; i < output[0].size(); ++i)
        ASSERT_EQ(output[0][i], input[0][i - latency]) << "sample " << i;
    EXPECT_EQ(output[1], std::vector<float>(output[1].size(), 0.0f));
    EXPECT_EQ(output[2], input[2]) << "the sidechain is not an output";
    EXPECT_EQ(output[3], input[3]) << "the sidechain is not an output";
}
} // namespace
