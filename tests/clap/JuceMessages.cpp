#include "clap/JuceMessages.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace clapTest
{
namespace
{
std::atomic<int> reports{0};
std::atomic<int> syncsSeen{0};
const std::string syncMark = "\x1e"
                             "sync";

// Passes standard error on, counting JUCE's reports; a sync mark is swallowed and counted.
void passOnAndCount(int from, int to)
{
    std::string line;
    char c = 0;
    while (read(from, &c, 1) == 1)
    {
        line += c;
        if (c != '\n')
            continue;
        if (line.rfind(syncMark, 0) == 0)
        {
            ++syncsSeen;
        }
        else
        {
            if (line.find("JUCE Assertion failure") != std::string::npos ||
                line.find("Leaked objects detected") != std::string::npos)
                ++reports;
            [[maybe_unused]] const auto written = write(to, line.data(), line.size());
        }
        line.clear();
    }
}

// Standard error becomes a pipe that a thread reads for as long as the process lives.
bool watchStandardError()
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    std::fflush(stderr);
    const int original = dup(STDERR_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[1]);
    std::thread(passOnAndCount, pipeEnds[0], original).detach();
    return true;
}
} // namespace

int juceReportsSoFar()
{
    static const bool watching = watchStandardError();
    static int syncsSent = 0;
    if (watching)
    {
        // Everything written before the mark has been read once the mark has.
        std::fflush(stderr);
        const auto mark = syncMark + "\n";
        [[maybe_unused]] const auto written = write(STDERR_FILENO, mark.data(), mark.size());
        ++syncsSent;
        while (syncsSeen.load() < syncsSent)
            std::this_thread::yield();
    }
    return reports.load();
}
} // namespace clapTest
