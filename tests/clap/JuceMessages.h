#pragma once

// The module's JUCE reports its assertion failures and leaked objects on standard error
// (in the Debug builds, where they are live). The host has no JUCE to catch them with:
// it reads its own standard error instead, passing everything on.
namespace clapTest
{
// How many such reports the process has written so far.
int juceReportsSoFar();
} // namespace clapTest
