#pragma once

#include "support/EngineHarness.h"

#include <cmath>

using harness::setParameter;

// What any input, however hostile, must leave behind: every parameter finite and
// inside its range, raw and normalised. Returns a description of the first one
// that is not, or an empty string.
inline juce::String describeParameterOutOfRange(QuillomaticProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;

        const auto& range = ranged->getNormalisableRange();
        const float raw = processor.parameters.getRawParameterValue(ranged->paramID)->load();
        const float normalised = ranged->getValue();
        const bool rawOk = std::isfinite(raw) && raw >= range.start && raw <= range.end;
        const bool normalisedOk = std::isfinite(normalised) && normalised >= 0.0f && normalised <= 1.0f;
        if (!rawOk || !normalisedOk)
            return ranged->paramID + ": raw " + juce::String(raw) + ", normalised " +
                   juce::String(normalised);
    }
    return {};
}

inline bool allFinite(const juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}
