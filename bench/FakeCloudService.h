#pragma once

// The tests' fake cloud service, started on a loopback port for a benchmark
// (plain http, which the client allows to loopback) and stopped with it.
// The program's target defines RAVOLIN_SOURCE_DIR.
#include <csignal>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

struct FakeCloudService {
    pid_t pid = -1;
    std::string base; // "http://127.0.0.1:PORT"
    FakeCloudService()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            const std::string script = std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_cloud_server.py";
            execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string port;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            port += c;
        close(fds[0]);
        base = "http://127.0.0.1:" + port;
    }
    ~FakeCloudService()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    FakeCloudService(const FakeCloudService&) = delete;
    FakeCloudService& operator=(const FakeCloudService&) = delete;
};
