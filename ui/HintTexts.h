#pragma once

// The texts of the editor's hint line, in UTF-8: "\xe2\x80\x94" is the em dash U+2014,
// "\xe2\x80\x98" and "\xe2\x80\x99" the single quotation marks U+2018 and U+2019, and
// "\xe2\x86\x92" the arrow U+2192. Build juce::Strings from them with fromUTF8.
namespace quillomatic::hints
{
inline constexpr const char* haunt =
    "Haunt \xe2\x80\x94 morphs the live signal toward the captured ghost spectrum";
inline constexpr const char* whisper =
    "Whisper \xe2\x80\x94 Transfer the ghost\xe2\x80\x99s spectral character onto the live signal";
inline constexpr const char* freeze = "Freeze \xe2\x80\x94 scrub and freeze spectral history (one bar)";
inline constexpr const char* syncRate =
    "Autoscrub \xe2\x80\x94 tempo-synced wobble: left=fast (1/64 bar) \xe2\x86\x92 right=slow (1/1 bar)";
inline constexpr const char* freeRate =
    "Autoscrub FREE \xe2\x80\x94 stepless wobble rate in milliseconds (lock icon to switch back to sync)";
inline constexpr const char* drift = "Drift \xe2\x80\x94 smear the ghost spectrum into an atmospheric wash";
inline constexpr const char* warp = "Warp \xe2\x80\x94 saturate the ghost spectrum before blending";
inline constexpr const char* inputGain = "Input Gain \xe2\x80\x94 adjust input level (dB)";
inline constexpr const char* scGain = "SC Gain \xe2\x80\x94 adjust sidechain level (dB)";
inline constexpr const char* outputGain = "Output Gain \xe2\x80\x94 adjust output level (dB)";
inline constexpr const char* dryWet = "Dry/Wet \xe2\x80\x94 mix between dry input and processed ghost signal";

// The sidechain switch and its "SC" label. Entering the editor straight onto them shows
// one blank before the dash when on; moving over them shows two.
inline constexpr const char* sidechainOnEnter = "Sidechain ON \xe2\x80\x94 Click to disable";
inline constexpr const char* sidechainOnMove = "Sidechain ON  \xe2\x80\x94 Click to disable";
inline constexpr const char* sidechainOff =
    "Sidechain OFF \xe2\x80\x94 Click to enable (connect a sidechain source in your DAW)";
inline constexpr const char* sidechainRowOn =
    "Sidechain active \xe2\x80\x94 click the radio switch or \xe2\x80\x98SC\xe2\x80\x99 label to disable";
inline constexpr const char* sidechainRowOff =
    "Sidechain inactive \xe2\x80\x94 click the radio switch or \xe2\x80\x98SC\xe2\x80\x99 label to enable";

// The Autoscrub buttons.
inline constexpr const char* shapePrefix = "LFO shape: ";
inline constexpr const char* shapeSuffix = " \xe2\x80\x94 click to cycle";
inline constexpr const char* shapeNames[3] = {"Triangle (2-way)", "Saw forward", "Saw backward"};
inline constexpr const char* freeMode =
    "Wobble FREE mode \xe2\x80\x94 stepless ms rate, click to switch to tempo sync";
inline constexpr const char* syncMode =
    "Wobble SYNC mode \xe2\x80\x94 tempo-synced divisions, click to switch to free rate";
} // namespace quillomatic::hints
