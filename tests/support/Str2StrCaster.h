#pragma once

// rtklib's str2str as an NTRIP caster on loopback for the client tests and
// benchmarks: one mount point with a user and password, its stream fed from
// a pipe the test writes (so the bytes start once the client is in), and
// str2str as an NTRIP client of such a caster writing into a file or pty.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

inline sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

// True when something accepts connections on the loopback port now.
inline bool LoopbackListens(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = LoopbackAddress(port);
    const bool ok = s >= 0 && connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

// A loopback port nobody listens on now, and that no other test process
// takes while this one lives. A port the kernel handed out and this process
// let go could go to the next test as well, and a test would then read
// another test's server. So ports are taken below the kernel's ephemeral
// range, each held by a lock file for the life of the process.
inline int FreeLoopbackPort()
{
    constexpr int kFirst = 20000, kCount = 10000;
    const int start = int(getpid() % kCount);
    for (int k = 0; k < kCount; ++k) {
        const int port = kFirst + (start + k * 37) % kCount;
        const std::string lock = "/tmp/ravolin-test-port-" + std::to_string(port) + ".lock";
        const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = LoopbackAddress(port);
        const bool free = s >= 0 && bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        if (s >= 0)
            close(s);
        if (free)
            return port; // the lock stays held until the process ends
        close(fd);
    }
    return 0;
}

// A child process with its output to /dev/null and, when asked, its
// standard input from a pipe; ended with SIGTERM (SIGKILL after 2 s).
class Child {
public:
    Child(std::vector<std::string> args, bool pipeInput)
    {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (pipeInput && pipe(fds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            posix_spawn_file_actions_addclose(&actions, fds[1]);
            fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        }
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (fds[0] >= 0)
            close(fds[0]);
        input_ = fds[1];
    }
    ~Child()
    {
        if (input_ >= 0)
            close(input_);
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    // Writes all bytes to the child's input.
    bool Write(const void* bytes, size_t n)
    {
        const char* p = static_cast<const char*>(bytes);
        while (n > 0) {
            ssize_t w = write(input_, p, n);
            if (w <= 0)
                return false;
            p += w;
            n -= size_t(w);
        }
        return true;
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
};

// Waits (a minute at most, for a loaded machine) until something accepts
// connections on the loopback port.
inline bool WaitForListener(int port)
{
    for (int i = 0; i < 3000; ++i) {
        if (LoopbackListens(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// str2str serving the mount point "MNT" to "user" with "pw"; what the test
// writes with Feed goes to every client connected at that moment.
class Str2StrCaster {
public:
    Str2StrCaster()
        : port_(FreeLoopbackPort()),
          child_({"str2str", "-out",
                     "ntripc://user:pw@:" + std::to_string(port_)
                         + "/MNT:Loopback;RTCM 3.2;1004(1);2;GPS;TEST;HUN;47.50;19.05;1;0;str2str;none;B;N;9600;"},
              true)
    {
        ready_ = child_.Started() && port_ > 0 && WaitForListener(port_);
    }
    bool Ready() const { return ready_; }
    int Port() const { return port_; }
    bool Feed(const std::string& bytes) { return child_.Write(bytes.data(), bytes.size()); }

private:
    int port_;
    Child child_;
    bool ready_ = false;
};

// str2str as an NTRIP client of the loopback caster, writing the stream to
// a path (a file or a pty).
class Str2StrClient {
public:
    Str2StrClient(int casterPort, const std::string& outPath)
        : child_({"str2str", "-in", "ntrip://user:pw@127.0.0.1:" + std::to_string(casterPort) + "/MNT", "-out",
                     "file://" + outPath},
              false)
    {
    }
    bool Started() const { return child_.Started(); }

private:
    Child child_;
};

// Deterministic bytes of every value, as a correction stream would carry.
inline std::string CorrectionBytes(size_t n)
{
    std::string bytes(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

} // namespace TestSupport
