/*
 * Checks the processor's fixed surface: which bus layouts it accepts, the buses it declares, its
 * constant answers and zeroed shared atomics before preparation, program calls that change
 * nothing, and editor creation. Each layout row supplies the main input, the sidechain as a second
 * input and the output. Rows are accepted only when input and output are the same mono or stereo
 * set and the sidechain is disabled, mono or stereo. Channel sets with the right count but other
 * channel types are rejected.
 */
#include "QuillomaticProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// One row of the layout table: the three sets and whether the processor should accept them.
struct LayoutCase
{
    const char* name;
    Set in;
    Set sidechain;
    Set out;
    bool accepted;
};

// Two channels, yet not the stereo set, so acceptance has to depend on which channels a set holds,
// not on its size.
Set twoSurrounds()
{
    return Set::channelSetWithChannels({Set::leftSurround, Set::rightSurround});
}

// One channel, yet not the mono set.
Set lonelyLeft()
{
    return Set::channelSetWithChannels({Set::left});
}

TEST(BusLayout, FollowsTheLayoutRule)
{
    const LayoutCase cases[] = {
        {"stereo/stereo/stereo", Set::stereo(), Set::stereo(), Set::stereo(), true},
        {"mono/mono/mono", Set::mono(), Set::mono(), Set::mono(), true},
        {"mono/disabled/mono", Set::mono(), Set::disabled(), Set::mono(), true},
        {"stereo/disabled/stereo", Set::stereo(), Set::disabled(), Set::stereo(), true},
        {"stereo/mono/stereo", Set::stereo(), Set::mono(), Set::stereo(), true},
        {"mono/stereo/mono", Set::mono(), Set::stereo(), Set::mono(), true},
        {"mono/stereo/stereo", Set::mono(), Set::stereo(), Set::stereo(), false},
        {"stereo/stereo/mono", Set::stereo(), Set::stereo(), Set::mono(), false},
        {"disabled/disabled/stereo", Set::disabled(), Set::disabled(), Set::stereo(), false},
        {"5.1/disabled/5.1", Set::create5point1(), Set::disabled(), Set::create5point1(), false},
        {"stereo/5.1/stereo", Set::stereo(), Set::create5point1(), Set::stereo(), false},
        {"surround pair on the main buses", twoSurrounds(), Set::disabled(), twoSurrounds(), false},
        {"surround pair as sidechain", Set::stereo(), twoSurrounds(), Set::stereo(), false},
        {"left-only main buses", lonelyLeft(), Set::disabled(), lonelyLeft(), false},
        {"left-only sidechain", Set::mono(), lonelyLeft(), Set::mono(), false},
    };

    // A single processor is queried for every row.
    QuillomaticProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.inputBuses.add(c.sidechain);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted) << c.name;
    }
}

// With only one input bus, stereo in and out is accepted. With no input bus at all, the layout is
// rejected.
TEST(BusLayout, SidechainRuleOnlyAppliesWhenASecondInputBusExists)
{
    QuillomaticProcessor processor;

    juce::AudioProcessor::BusesLayout oneInput;
    oneInput.inputBuses.add(Set::stereo());
    oneInput.outputBuses.add(Set::stereo());
    EXPECT_TRUE(processor.isBusesLayoutSupported(oneInput));

    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add(Set::stereo());
    EXPECT_FALSE(processor.isBusesLayoutSupported(noInput));
}

// Two input buses and one output, each stereo and enabled from construction.
TEST(Processor, DeclaresThreeStereoBusesActiveByDefault)
{
    QuillomaticProcessor processor;

    ASSERT_EQ(processor.getBusCount(true), 2);
    ASSERT_EQ(processor.getBusCount(false), 1);

    const struct
    {
        bool isInput;
        int index;
        const char* name;
    } buses[] = {{true, 0, "Input"}, {true, 1, "Sidechain"}, {false, 0, "Output"}};

    for (const auto& b : buses)
    {
        const auto* bus = processor.getBus(b.isInput, b.index);
        // ASSERT so a missing bus ends the test before it is dereferenced.
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(bus->getName(), b.name);
        EXPECT_EQ(bus->getCurrentLayout(), Set::stereo()) << b.name;
        EXPECT_TRUE(bus->isEnabledByDefault()) << b.name;
    }
}

TEST(Processor, ConstantAnswersBeforePreparation)
{
    QuillomaticProcessor processor;

    EXPECT_EQ(processor.getName(), "Quillomatic");
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "Default");
    // Indices outside the single program, 1 and -1, give an empty name rather than failing.
    EXPECT_EQ(processor.getProgramName(1), "");
    EXPECT_EQ(processor.getProgramName(-1), "");
    // The latency is already 2047 at construction, before any prepareToPlay.
    EXPECT_EQ(processor.getLatencySamples(), 2047) << "a host may ask before activating";
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
    EXPECT_FALSE(processor.supportsDoublePrecisionProcessing());

    // Defaults before preparation: 120 BPM and a 44100 Hz rate. All meters, flags, spectra and the
    // scope ring start at zero.
    EXPECT_EQ(processor.hostBpm.load(), 120.0f);
    EXPECT_EQ(processor.currentSampleRate.load(), 44100.0);
    for (const auto* peak : {&processor.inputPeakL, &processor.inputPeakR, &processor.sidechainPeakL,
                             &processor.sidechainPeakR, &processor.outputPeakL, &processor.outputPeakR})
        EXPECT_EQ(peak->load(), 0.0f);
    for (const auto* flag : {&processor.sidechainActive, &processor.inputClipped, &processor.sidechainClipped,
                             &processor.outputClipped, &processor.spectrumReady})
        EXPECT_FALSE(flag->load());
    EXPECT_EQ(processor.scopeWriteIndex.load(), 0);
    EXPECT_EQ(processor.wobbleScrubOffset.load(), 0.0f);
    for (const auto& row : processor.displaySpectra)
        for (const auto& band : row)
            EXPECT_EQ(band.load(), 0.0f);
    for (const auto& sample : processor.scopeRing)
        EXPECT_EQ(sample.load(), 0.0f);
}

// Switching to program 5 and renaming programs 0 and 3 leave program 0 current and named
// "Default".
TEST(Processor, ProgramCallsChangeNothing)
{
    QuillomaticProcessor processor;
    processor.setCurrentProgram(5);
    processor.changeProgramName(0, "Renamed");
    processor.changeProgramName(3, "Other");

    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_EQ(processor.getProgramName(0), "Default");
}

TEST(Processor, EachEditorIsNewAndRefersToTheProcessor)
{
    QuillomaticProcessor processor;
    // The unique_ptrs own the editors and, declared after the processor, delete them before it.
    std::unique_ptr<juce::AudioProcessorEditor> first(processor.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second(processor.createEditor());

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getAudioProcessor(), &processor);
    EXPECT_EQ(second->getAudioProcessor(), &processor);
}
} // namespace
