#pragma once
// The two end-to-end programs of the map demo: a child process with its
// output on a pipe, a private Xvfb display and xdotool runs against it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace demotest {

// A child process with its standard output on a pipe.
struct Process {
    pid_t pid = 0;
    int out = -1;

    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outFd = -1)
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> envText(extraEnv);
        for (char** e = environ; *e; ++e)
            envText.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (outFd >= 0)
            posix_spawn_file_actions_addclose(&actions, outFd);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid = 0;
            close(fds[0]);
            return false;
        }
        out = fds[0];
        return true;
    }

    // One line of output; false at its end or after timeoutMs.
    bool ReadLine(std::string& line, int timeoutMs, int fd = -1)
    {
        line.clear();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = int(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd p { fd >= 0 ? fd : out, POLLIN, 0 };
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return false;
            char ch;
            if (read(p.fd, &ch, 1) != 1)
                return false;
            if (ch == '\n')
                return true;
            line.push_back(ch);
        }
    }

    void Stop()
    {
        if (pid) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
        if (out >= 0)
            close(out);
        out = -1;
    }

    ~Process() { Stop(); }
};

// Starts Xvfb on a display it picks itself; display becomes ":N". Fails the
// test when Xvfb cannot run, skips it when it starts without a display.
inline void StartXvfb(Process& xvfb, std::string& display, const char* screen)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    if (!xvfb.Start({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp" }, {},
            fds[0])) {
        close(fds[0]);
        close(fds[1]);
        GTEST_FAIL() << "Xvfb cannot run (install xvfb)";
    }
    close(fds[1]);
    std::string number;
    const bool got = xvfb.ReadLine(number, 5000, fds[0]);
    close(fds[0]);
    if (!got || number.empty())
        GTEST_SKIP() << "Xvfb cannot start: it reported no display";
    display = ":" + number;
}

inline std::string RunTool(const std::vector<std::string>& args, const std::string& display)
{
    Process p;
    if (!p.Start(args, { "DISPLAY=" + display }))
        return {};
    std::string all, line;
    while (p.ReadLine(line, 5000))
        all += line + "\n";
    waitpid(p.pid, nullptr, 0);
    p.pid = 0;
    return all;
}

} // namespace demotest
