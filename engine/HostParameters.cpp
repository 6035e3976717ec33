#include "QuillomaticProcessor.h"

#include <cmath>

// The parameter object holds the value that the host and the editor read, the tree's raw
// value the one that processBlock reads: both are atomics, and both are written here.
void QuillomaticProcessor::setParameterFromAudioThread(int parameterIndex, float normalisedValue) noexcept
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*>(getParameters()[parameterIndex]);
    if (param == nullptr || !std::isfinite(normalisedValue))
        return;

    param->setValue(juce::jlimit(0.0f, 1.0f, normalisedValue));
    if (auto* raw = parameters.getRawParameterValue(param->paramID))
        raw->store(param->convertFrom0to1(param->getValue()));
}
