#include "QuillomaticProcessor.h"
#include "StateBlockReader.h"

using namespace quillomatic;

namespace
{
// The framework's parameter tree reads these properties of each child.
juce::Identifier idProperty()
{
    return "id";
}

juce::Identifier valueProperty()
{
    return "value";
}

// A saved value that is not a finite number leaves its parameter as it was: it is
// replaced by the current value. Every other value goes on as a number, which the
// parameter clamps to its range. The framework matches any child by its id.
void keepOnlyFiniteValues(juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : tree)
    {
        const auto* current = parameters.getRawParameterValue(child.getProperty(idProperty()).toString());
        if (current == nullptr || !child.hasProperty(valueProperty()))
            continue; // a child without a value is the framework's to handle

        const auto saved = readSavedValue(child.getProperty(valueProperty()));
        child.setProperty(valueProperty(), saved ? *saved : static_cast<double>(current->load()), nullptr);
    }
}
} // namespace

void QuillomaticProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // The values the engine runs on, also those that a host set from the audio thread
    // (setParameterFromAudioThread), which the tree hears of only later.
    for (auto child : state)
        if (const auto* raw = parameters.getRawParameterValue(child.getProperty(idProperty()).toString()))
            child.setProperty(valueProperty(), raw->load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void QuillomaticProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

bool QuillomaticProcessor::restoreState(const void* data, int sizeInBytes)
{
    auto reading = readStateBlock(data, sizeInBytes, parameters.state.getType());
    if (reading.verdict != StateBlockVerdict::accepted)
        return false;

    keepOnlyFiniteValues(reading.tree, parameters);
    parameters.replaceState(reading.tree);
    return true;
}
