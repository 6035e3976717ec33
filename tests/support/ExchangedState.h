#pragma once

// The parameter values of the state that the Linux and the Windows module save
// for each other to restore: normalised values away from the defaults and on each
// parameter's grid, in parameter order.
struct ExchangedParameter
{
    const char* name;
    float normalised;
};

inline constexpr ExchangedParameter exchangedParameters[] = {
    {"Haunt", 0.73f},        {"Drift", 0.25f},           {"Warp", 0.4f},       {"Whisper", 0.62f},
    {"Source", 1.0f},        {"Freeze", 0.35f},          {"Wobble", 5.0f / 7}, {"Wobble Shape", 1.0f},
    {"Wobble Mode", 1.0f},   {"Wobble Free Rate", 0.6f}, {"Input Gain", 0.5f}, {"Output Gain", 20.0f / 36},
    {"SC Gain", 12.0f / 36}, {"Dry/Wet", 0.8f},
};

// How far a restored normalised value may lie from the saved one.
inline constexpr float exchangedTolerance = 1.0e-4f;
