#include "clap/JuceMessages.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>

namespace clapTest
{
namespace
{
const std::string syncMark = "\x1e"
                             "sync\n";

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// The watcher: a process of its own that passes standard error on line by line, counting
// JUCE's reports. A sync mark is swallowed and answered with the count so far. It reads
// until every writer has gone, so what the tests' process wrote just before it died (a
// sanitizer's report, which ends the process at once) still reaches the log whole.
[[noreturn]] void passOnAndCount(int from, int to, int answers)
{
    // The tests' process may die while a mark waits for its answer: the rest still goes on.
    std::signal(SIGPIPE, SIG_IGN);
    int reports = 0;
    std::string line;
    char chunk[4096];
    for (;;)
    {
        const auto got = read(from, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
        {
            line += chunk[i];
            if (chunk[i] != '\n')
                continue;
            if (line.size() >= syncMark.size() &&
                line.compare(line.size() - syncMark.size(), syncMark.size(), syncMark) == 0)
            {
                // A line that another thread left unfinished goes on with its end.
                line.resize(line.size() - syncMark.size());
                writeAll(answers, reinterpret_cast<const char*>(&reports), sizeof(reports));
                continue;
            }
            if (line.find("JUCE Assertion failure") != std::string::npos ||
                line.find("Leaked objects detected") != std::string::npos)
                ++reports;
            writeAll(to, line.data(), line.size());
            line.clear();
        }
    }
    writeAll(to, line.data(), line.size()); // a last line with no end
    _exit(0);                               // none of the tests' process's exit work
}

// Standard error becomes a pipe to the watcher. Started before main, while the process has
// one thread and few descriptors for the watcher to hold. Returns where the watcher's answers
// to sync marks arrive, or -1 without a watcher.
int startWatcher()
{
    int toWatcher[2], fromWatcher[2];
    if (pipe(toWatcher) != 0)
        return -1;
    if (pipe(fromWatcher) != 0)
    {
        close(toWatcher[0]);
        close(toWatcher[1]);
        return -1;
    }
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(toWatcher[1]);
        close(fromWatcher[0]);
        passOnAndCount(toWatcher[0], STDERR_FILENO, fromWatcher[1]);
    }
    close(toWatcher[0]);
    close(fromWatcher[1]);
    if (pid < 0)
    {
        close(toWatcher[1]);
        close(fromWatcher[0]);
        return -1;
    }
    dup2(toWatcher[1], STDERR_FILENO);
    close(toWatcher[1]);
    return fromWatcher[0];
}

const int watcherAnswers = startWatcher();
} // namespace

int juceReportsSoFar()
{
    static std::mutex syncing;
    const std::scoped_lock lock(syncing);
    if (watcherAnswers < 0)
        return 0;

    // Everything written before the mark has been read once the mark is answered.
    std::fflush(stderr);
    int reports = 0;
    if (!writeAll(STDERR_FILENO, syncMark.data(), syncMark.size()))
        return 0;
    size_t got = 0;
    while (got < sizeof(reports))
    {
        const auto n = read(watcherAnswers, reinterpret_cast<char*>(&reports) + got, sizeof(reports) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 0;
        got += static_cast<size_t>(n);
    }
    return reports;
}
} // namespace clapTest
