#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillomatic
{
// A state block is the framework's binary XML: "VC2!", a little-endian length,
// the XML text and a zero byte. The framework's reader hands any text to a parser
// that recurses once per nesting level with no limit, so a hostile block could
// overflow the host's stack; these checks run first and refuse what our own
// "Parameters" tree never looks like.
inline constexpr std::uint32_t stateBlockMagic = 0x21324356; // "VC2!" read little-endian
inline constexpr int stateBlockHeaderSize = 8;               // bytes: magic and length

// A real block holds under 2 KB of text; 32 times that leaves room for growth
// while keeping the parse small.
inline constexpr std::size_t maxStateTextSize = 64 * 1024; // bytes

// "Parameters" > "PARAM" is all the tree ever holds, and nothing else writes into it.
inline constexpr int maxStateDepth = 2; // elements, the root counted as 1

enum class StateBlockVerdict
{
    parse,                // the framework may parse the text
    notAStateBlock,       // 8 bytes or fewer, another magic, or a length field of 0 or less
    tooLarge,             // the text is over maxStateTextSize
    notUtf8,              // the text is not strict UTF-8
    declaresDocumentType, // a DOCTYPE or ENTITY declaration, which the parser would expand
    nestedTooDeep,        // elements nest deeper than maxStateDepth
    malformed             // not well-formed XML (truncated, duplicate attributes, ...) or XML whose
                          // tokens our nesting count cannot follow exactly as the parser reads them
};

struct StateBlockCheck
{
    StateBlockVerdict verdict = StateBlockVerdict::notAStateBlock;
    std::string_view text; // the bytes the framework parses: the length field cut to the data
};

// Reads the block as the framework does (AudioProcessor::getXmlFromBinary) and
// decides whether its text may be parsed at all. Only "parse" lets it through.
StateBlockCheck checkStateBlock(const void* data, int sizeInBytes);

// The number a saved parameter value holds, when it is a finite number written
// as text (surrounding white space allowed). Finite values beyond a float's reach
// come back limited to it, so that the parameter clamps them to its range.
std::optional<double> readSavedValue(const juce::var& value);
} // namespace quillomatic
