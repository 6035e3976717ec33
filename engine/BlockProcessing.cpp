#include "QuillomaticProcessor.h"

using namespace quillomatic;

void QuillomaticProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numOutputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
    const int activeChannels = juce::jmin(static_cast<int>(channels.size()), numOutputs);

    primeBypassLines(buffer, activeChannels);

    // The spectral engine is not in yet: the block comes out silent.
    for (int c = 0; c < numOutputs; ++c)
        buffer.clear(c, 0, buffer.getNumSamples());
}
