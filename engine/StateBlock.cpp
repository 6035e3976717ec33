#include "QuillomaticProcessor.h"
#include "StateBlockGuard.h"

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

// A ValueTree has no place for text elements; the framework asserts on them and
// drops them, so they go first. The guard has bounded the nesting, so this
// recursion is shallow.
void dropTextElements(juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        dropTextElements(*child);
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
    const auto state = parameters.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void QuillomaticProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (checkStateBlock(data, sizeInBytes).verdict != StateBlockVerdict::parse)
        return;

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    const auto type = parameters.state.getType();

    // Any letter case names the tree (XmlElement::hasTagName, without its debug
    // complaint); the tree installed keeps its own type.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase(type.toString()))
        return;

    xml->setTagName(type);
    dropTextElements(*xml);

    auto tree = juce::ValueTree::fromXml(*xml);
    keepOnlyFiniteValues(tree, parameters);
    parameters.replaceState(tree);
}
