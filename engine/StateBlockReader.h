#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillomatic
{
// A state block is the framework's binary XML: "VC2!", a little-endian length,
// the XML text and a zero byte. Our tree is "Parameters" > "PARAM" and nothing
// else writes into it, so a text that nests deeper is refused while reading.
inline constexpr std::uint32_t stateBlockMagic = 0x21324356; // "VC2!" read little-endian
inline constexpr int stateBlockHeaderSize = 8;               // bytes: magic and length

// A real block holds under 2 KB of text; 32 times that leaves room for growth
// while keeping the time and memory of a reading small.
inline constexpr std::size_t maxStateTextSize = 64 * 1024; // bytes

inline constexpr int maxStateDepth = 2; // elements, the root counted as 1

enum class StateBlockVerdict
{
    accepted,             // the tree may replace the parameter state
    notAStateBlock,       // 8 bytes or fewer, another magic, or a length field of 0 or less
    tooLarge,             // the text is over maxStateTextSize
    malformed,            // not well-formed UTF-8 XML up to the end of its root
    declaresDocumentType, // a DOCTYPE, the only place where entities could be declared
    nestedTooDeep,        // elements nest deeper than maxStateDepth
    anotherRoot           // the root is not the expected type in any letter case
};

// The text of a state block as the framework's writer lays it out, the length
// field cut to the data present. None when the block is not a state block.
std::optional<std::string_view> stateBlockText(const void* data, int sizeInBytes);

struct StateBlockReading
{
    StateBlockVerdict verdict = StateBlockVerdict::notAStateBlock;
    juce::ValueTree tree; // valid only when accepted; its root has the type asked for
};

// Reads a state block into a tree whose root must be rootType in any letter case.
// Reading stops at the end of the root: what follows it is never looked at.
StateBlockReading readStateBlock(const void* data, int sizeInBytes, const juce::Identifier& rootType);

// The number a saved parameter value holds, when it is a finite number written
// as text (surrounding white space allowed). Finite values beyond a float's reach
// come back limited to it, so that the parameter clamps them to its range.
std::optional<double> readSavedValue(const juce::var& value);
} // namespace quillomatic
