#include "platform/PrintQueue.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace {

constexpr size_t kMaxOutput = 64 * 1024;

} // namespace

int RunCollected(const std::vector<std::string>& argv, std::string& output, int timeoutMs)
{
    output.clear();
    if (argv.empty() || argv[0].empty())
        return -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (started != 0) {
        close(fds[0]);
        output = "cannot start ";
        output += argv[0];
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p {fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (output.size() < kMaxOutput)
            output.append(buffer, std::min(size_t(n), kMaxOutput - output.size()));
    }
    close(fds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        output = argv[0] + " did not finish in time";
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakePrintFile()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/ravolin-print-XXXXXX.pdf";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return std::string();
    close(fd);
    return std::string(name.data());
}

bool ListPrintQueues(std::vector<std::string>& queues, std::string& error)
{
    queues.clear();
    error.clear();
    std::string output;
    const int code = RunCollected({"lpstat", "-e"}, output, 10000);
    if (code != 0) {
        // lpstat says so when no queue is defined; that is an empty list.
        if (code > 0 && output.find("No destinations") != std::string::npos)
            return true;
        error = output.empty() ? std::string("lpstat failed") : output;
        return false;
    }
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line.find(' ') == std::string::npos)
            queues.push_back(line);
        start = end + 1;
    }
    return true;
}

bool SubmitPrintJob(const std::string& queue, const std::string& file, std::string& error)
{
    error.clear();
    if (queue.empty() || queue[0] == '-' || file.empty()) {
        error = "no printer";
        return false;
    }
    std::string output;
    const int code = RunCollected({"lp", "-d", queue, "--", file}, output, 30000);
    if (code == 0)
        return true;
    error = output.empty() ? std::string("lp failed") : output;
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
        error.pop_back();
    return false;
}

} // namespace Platform
