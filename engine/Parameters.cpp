/*
 * Builds the plug-in's parameter layout: fourteen parameters in a fixed order, the continuous and
 * stepped ones made by makeFloat and the choices by makeChoice, each with an id from ParamIDs and
 * the same version hint. The order of the pushes is the order of the host indices.
 * setParameterFromAudioThread reaches a parameter by that index, so reordering or inserting a push
 * changes which parameter each index means.
 */
#include "Parameters.h"

namespace quillomatic
{
namespace
{
constexpr int versionHint = 1;

// Interval 0 leaves the range continuous. A skew of 1 is linear, and a skew below 1, like the free
// rate's 0.35, gives more of the knob's travel to the low end of the range.
std::unique_ptr<juce::RangedAudioParameter> makeFloat(const char* id, const char* name, float start,
                                                      float end, float interval, float skew,
                                                      float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, versionHint}, name, juce::NormalisableRange<float>{start, end, interval, skew},
        defaultValue);
}

// The order of the choices fixes the indices that the Source, WobbleShape and WobbleMode enums
// name.
std::unique_ptr<juce::RangedAudioParameter> makeChoice(const char* id, const char* name,
                                                       const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{id, versionHint}, name, choices,
                                                        defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createQuillomaticParameterLayout()
{
    namespace id = ParamIDs;

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back(makeFloat(id::haunt, "Haunt", 0.0f, 1.0f, 0.01f, 1.0f, 0.5f));
    params.push_back(makeFloat(id::drift, "Drift", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    params.push_back(makeFloat(id::warp, "Warp", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    params.push_back(makeFloat(id::whisper, "Whisper", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    params.push_back(makeChoice(id::source, "Source", {"Input", "Sidechain"}, 0));
    params.push_back(makeFloat(id::seance, "Freeze", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));
    // Wobble is stepped 0 to 7 in whole steps and is read as the sync rate index; at index 0 the
    // synced Autoscrub is off.
    params.push_back(makeFloat(id::release, "Wobble", 0.0f, 7.0f, 1.0f, 1.0f, 0.0f));
    params.push_back(makeChoice(id::wobbleShape, "Wobble Shape", {"Triangle", "Saw Up", "Saw Down"}, 0));
    params.push_back(makeChoice(id::wobbleMode, "Wobble Mode", {"Sync", "Free"}, 0));
    params.push_back(
        makeFloat(id::wobbleFreeMs, "Wobble Free Rate", 1.0f, 4000.0f, 0.0f, 0.35f, 250.0f));    // ms
    params.push_back(makeFloat(id::inputGain, "Input Gain", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f));   // dB
    params.push_back(makeFloat(id::outputGain, "Output Gain", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f)); // dB
    params.push_back(makeFloat(id::scGain, "SC Gain", -24.0f, 12.0f, 0.1f, 1.0f, 0.0f));         // dB
    params.push_back(makeFloat(id::dryWet, "Dry/Wet", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f));
    jassert(params.size() == numParameters);

    return {params.begin(), params.end()};
}
} // namespace quillomatic
