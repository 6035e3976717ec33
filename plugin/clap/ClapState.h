#pragma once

#include <clap/ext/state.h>
#include <clap/stream.h>

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace quillomatic::clap
{
// The plug-in's state is the processor's own block, unchanged, so that a block saved by
// the VST3 module (the same block with the framework's trailer behind it) restores too.
extern const clap_plugin_state stateExtension;

// Streams may move fewer bytes than asked for: these loop until done. A write that moves
// nothing, or fails, ends the save; a read error ends the load.
bool writeWhole(const clap_ostream_t& stream, const void* data, size_t size);
// Everything up to the end of the stream, none on a read error or beyond `limit` bytes.
std::optional<juce::MemoryBlock> readWhole(const clap_istream_t& stream, size_t limit);
} // namespace quillomatic::clap
