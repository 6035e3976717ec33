#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quillomatic
{
// The parameter IDs, the only names by which the engine and the editor reach a parameter.
namespace ParamIDs
{
inline constexpr const char* haunt = "haunt";
inline constexpr const char* drift = "drift";
inline constexpr const char* warp = "warp";
inline constexpr const char* whisper = "whisper";
inline constexpr const char* source = "source";
inline constexpr const char* seance = "seance";   // shown as Freeze
inline constexpr const char* release = "release"; // the Autoscrub sync rate index, shown as Wobble
inline constexpr const char* wobbleShape = "wobbleShape";
inline constexpr const char* wobbleMode = "wobbleMode";
inline constexpr const char* wobbleFreeMs = "wobbleFreeMs";
inline constexpr const char* inputGain = "inputGain";
inline constexpr const char* outputGain = "outputGain";
inline constexpr const char* scGain = "scGain";
inline constexpr const char* dryWet = "dryWet";
} // namespace ParamIDs

inline constexpr int numParameters = 14;

// Choice indices of the choice parameters.
enum class Source
{
    input = 0,
    sidechain = 1
};

enum class WobbleShape
{
    triangle = 0,
    sawUp = 1,
    sawDown = 2
};

enum class WobbleMode
{
    sync = 0,
    free = 1
};

// The 14 parameters in creation order (their host indices 0 to 13).
juce::AudioProcessorValueTreeState::ParameterLayout createQuillomaticParameterLayout();
} // namespace quillomatic
