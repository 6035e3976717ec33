#pragma once

namespace quillomatic::clap
{
// JUCE's singletons and threads live from the module's first entry init to its last
// deinit, and for as long as an instance lives past that (a host that deinits too early).
namespace juceRuntime
{
bool acquire(); // entry init
void release(); // entry deinit
bool isAcquired();
void instanceCreated();
void instanceDestroyed();
} // namespace juceRuntime
} // namespace quillomatic::clap
