#pragma once

// The module's JUCE reports its assertion failures and leaked objects on standard error
// (in the Debug builds, where they are live). The host has no JUCE to catch them with: from
// before main, a watcher process reads the host's standard error and passes it all on to
// the log. Being outside, it also passes on whatever the host wrote as it died, such as a
// sanitizer's report.
namespace clapTest
{
// How many such reports the process has written so far.
int juceReportsSoFar();
} // namespace clapTest
