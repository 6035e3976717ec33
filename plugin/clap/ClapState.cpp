#include "ClapState.h"

#include "ClapPlugin.h"
#include "MainThreadEntry.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quillomatic::clap
{
namespace
{
// A saved state of ours is under 2 KB; a stream that goes on much longer is not one.
constexpr size_t maxStateSize = 1 << 20; // bytes

void warnIfOffTheMainThread(const ClapPlugin& plugin, const char* what)
{
    if (!plugin.host.isMainThread())
        plugin.host.log(CLAP_LOG_HOST_MISBEHAVING, what);
}

bool save(const clap_plugin_t* plugin, const clap_ostream_t* stream)
{
    auto& self = ClapPlugin::from(plugin);
    if (stream == nullptr || stream->write == nullptr)
        return false;
    // The processor's save is safe on any thread, so it takes no thread from JUCE, and the
    // host's rule is only reported; but another thread may be running JUCE meanwhile.
    const MainThreadEntry entry;
    warnIfOffTheMainThread(self, "Quillomatic: state saved off the main thread");

    juce::MemoryBlock block;
    self.processor->getStateInformation(block);
    return block.getSize() > 0 && writeWhole(*stream, block.getData(), block.getSize());
}

bool load(const clap_plugin_t* plugin, const clap_istream_t* stream)
{
    auto& self = ClapPlugin::from(plugin);
    if (stream == nullptr || stream->read == nullptr)
        return false;
    // The restore tells the editor's controls; on the main thread they hear of it at once.
    const MainThreadEntry entry(self.host);
    const bool onMainThread = MainThreadEntry::onMessageThread();
    if (!onMainThread)
        self.host.log(CLAP_LOG_HOST_MISBEHAVING, "Quillomatic: state loaded off the main thread");

    const auto block = readWhole(*stream, maxStateSize);
    if (!block || block->getSize() == 0)
        return false;

    bool restored = false;
    {
        // The host loads the values itself: they go back to it as a rescan, not as events.
        const ClapParameters::QuietScope quiet;
        restored = self.processor->restoreState(block->getData(), static_cast<int>(block->getSize()));
    }
    if (restored && onMainThread)
        self.parameters.hostMustRescanValues();
    return restored;
}
} // namespace

const clap_plugin_state stateExtension = {save, load};

bool writeWhole(const clap_ostream_t& stream, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const auto written = stream.write(&stream, bytes, size);
        if (written <= 0)
            return false;
        const auto moved = std::min(static_cast<uint64_t>(written), static_cast<uint64_t>(size));
        bytes += moved;
        size -= static_cast<size_t>(moved);
    }
    return true;
}

std::optional<juce::MemoryBlock> readWhole(const clap_istream_t& stream, size_t limit)
{
    juce::MemoryBlock block;
    std::array<char, 4096> chunk;
    for (;;)
    {
        const auto read = stream.read(&stream, chunk.data(), chunk.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            return block;
        const auto moved = std::min(static_cast<uint64_t>(read), static_cast<uint64_t>(chunk.size()));
        if (block.getSize() + moved > limit)
            return std::nullopt;
        block.append(chunk.data(), static_cast<size_t>(moved));
    }
}
} // namespace quillomatic::clap
