// Writes a long report to standard error and ends the process at once, as a sanitizer does
// after its report: the test's log must still hold the whole report, and the reports that
// JUCE wrote before it must have been counted.

#include "clap/JuceMessages.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace
{
void say(const std::string& line)
{
    // Unbuffered, line by line, as a sanitizer writes.
    [[maybe_unused]] const auto written = write(STDERR_FILENO, line.data(), line.size());
}
} // namespace

int main()
{
    say("JUCE Assertion failure in DyingReport.cpp:1\n");
    say("reports counted: " + std::to_string(clapTest::juceReportsSoFar()) + "\n");

    say("==================\nWARNING: a report that ends the process\n");
    for (int frame = 0; frame < 400; ++frame)
        say("    #" + std::to_string(frame) +
            " a frame of a long stack, in a file at some length from the root\n");
    say("SUMMARY: the last line of the report\n==================\n");
    _exit(66);
}
