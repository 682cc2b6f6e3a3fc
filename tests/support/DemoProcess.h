#pragma once
// End-to-end runs of the demo programs: a child process with its output on
// a pipe, a private Xvfb display, xdotool and xwd runs against it, and the
// pixels of an xwd screenshot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

// A child process with its standard output on a pipe and its errors in
// errorFile (or dropped); outFd is a descriptor of ours it must not keep.
struct Process {
    pid_t pid = 0;
    int out = -1;

    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outFd = -1,
        const std::string& errorFile = "/dev/null")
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
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

    // Exit status, waiting at most timeoutMs; -1 while it still runs.
    int Wait(int timeoutMs)
    {
        for (int waited = 0; pid; waited += 20) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            if (waited >= timeoutMs)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    void Stop()
    {
        if (pid) {
            kill(pid, SIGTERM);
            if (Wait(2000) < 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = 0;
        }
        if (out >= 0)
            close(out);
        out = -1;
    }

    ~Process() { Stop(); }
};

// Starts Xvfb on a display it picks itself; display becomes ":N". Fails the
// test when Xvfb cannot run or names no display within a minute (room for a
// loaded machine), or its keys cannot be bound.
inline void StartXvfb(Process& xvfb, std::string& display, const char* screen)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // No reset when the last client leaves: that would drop the keys bound below.
    if (!xvfb.Start({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0", screen, "-nolisten",
                        "tcp" },
            {}, fds[0])) {
        close(fds[0]);
        close(fds[1]);
        GTEST_FAIL() << "Xvfb cannot run (install xvfb)";
    }
    close(fds[1]);
    std::string number;
    const bool got = xvfb.ReadLine(number, 60000, fds[0]);
    close(fds[0]);
    if (!got || number.empty())
        GTEST_FAIL() << "Xvfb cannot start: it reported no display";
    display = ":" + number;
    // The accented letters the tests type, so xdotool never remaps for them.
    Process keys;
    const std::string script = std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/xvfb_keys.sh";
    ASSERT_TRUE(keys.Start({ "sh", script }, { "DISPLAY=" + display }))
        << "cannot run " << script;
    ASSERT_EQ(keys.Wait(60000), 0) << "the keys were not bound (install x11-xserver-utils)";
}

// How long a tool or a line of a demo's output may take on a loaded
// machine; only a failing run waits that long.
constexpr int kLoadedWaitMs = 60000;

// Runs a tool on the display to its end and answers its output (bytes).
inline std::string RunTool(const std::vector<std::string>& args, const std::string& display)
{
    Process p;
    if (!p.Start(args, { "DISPLAY=" + display }))
        return {};
    std::string all;
    char buffer[65536];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLoadedWaitMs);
    for (;;) {
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        pollfd ready { p.out, POLLIN, 0 };
        if (left <= 0 || poll(&ready, 1, left) <= 0)
            break;
        const ssize_t n = read(p.out, buffer, sizeof buffer);
        if (n <= 0)
            break;
        all.append(buffer, size_t(n));
    }
    p.Wait(kLoadedWaitMs);
    return all;
}

// A window's picture from an xwd dump: 0xRRGGBB per pixel.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
    // 0xFF000000 outside the picture.
    uint32_t Pixel(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0xFF000000 : At(x, y);
    }

    bool Parse(const std::string& d)
    {
        auto be = [&](size_t at) {
            return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16)
                | (uint32_t(uint8_t(d[at + 2])) << 8) | uint8_t(d[at + 3]);
        };
        if (d.size() < 100)
            return false;
        const uint32_t header = be(0), order = be(28), bpp = be(44), line = be(48), colours = be(76);
        width = int(be(16));
        height = int(be(20));
        const size_t offset = size_t(header) + size_t(colours) * 12;
        if (bpp != 32 || width <= 0 || height <= 0 || offset + size_t(line) * height > d.size()
            || size_t(line) < size_t(width) * 4)
            return false;
        pixels.resize(size_t(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t at = offset + size_t(y) * line + size_t(x) * 4;
                pixels[size_t(y) * width + x] = order == 0
                    ? uint32_t(uint8_t(d[at])) | (uint32_t(uint8_t(d[at + 1])) << 8)
                        | (uint32_t(uint8_t(d[at + 2])) << 16)
                    : uint32_t(uint8_t(d[at + 3])) | (uint32_t(uint8_t(d[at + 2])) << 8)
                        | (uint32_t(uint8_t(d[at + 1])) << 16);
            }
        }
        return true;
    }
};

} // namespace demotest
