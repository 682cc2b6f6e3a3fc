#pragma once

// Test helpers: the loopback HTTP(S) server of http_test_server.py run as a
// child process, and a throw-away CA with a server certificate for
// 127.0.0.1 and localhost made by the openssl command.

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

// The system's python: a version manager's shim in PATH costs a second or
// more per start on a loaded machine.
inline const char* Python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::string ServerScript()
{
    return std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/http_test_server.py";
}

// Runs argv and waits; true when it exited with status 0.
inline bool RunQuiet(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LocalHttpServer {
public:
    // Starts plain HTTP, or HTTPS with the given certificate and key; script
    // names another server of the same start-up contract.
    explicit LocalHttpServer(const std::string& cert = {}, const std::string& key = {},
        const std::string& script = ServerScript())
    {
        std::vector<std::string> args = { Python(), script };
        if (!cert.empty())
            args.insert(args.end(), { "--cert", cert, "--key", key });
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            m_pid = 0;
            close(fds[0]);
            return;
        }
        FILE* out = fdopen(fds[0], "r");
        char line[32] = {};
        if (out && std::fgets(line, sizeof line, out))
            m_port = std::atoi(line);
        if (out)
            std::fclose(out);
        else
            close(fds[0]);
    }

    ~LocalHttpServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool Running() const { return m_port > 0; }
    int Port() const { return m_port; }

    std::string Url(const std::string& path, const char* scheme = "http", const char* host = "127.0.0.1") const
    {
        return std::string(scheme) + "://" + host + ":" + std::to_string(m_port) + path;
    }

private:
    pid_t m_pid = 0;
    int m_port = 0;
};

// A CA and a server certificate for 127.0.0.1 and "localhost" in folder.
struct TestCertificates {
    std::string caFile, certFile, keyFile;
    bool ok = false;

    explicit TestCertificates(const std::filesystem::path& folder, const std::string& hostNames = "IP:127.0.0.1,DNS:localhost")
    {
        std::string dir = folder.string() + "/";
        caFile = dir + "ca.pem";
        certFile = dir + "server.pem";
        keyFile = dir + "server.key";
        std::string caKey = dir + "ca.key", csr = dir + "server.csr", ext = dir + "server.ext";
        if (FILE* f = std::fopen(ext.c_str(), "w")) {
            std::fprintf(f, "subjectAltName=%s\nbasicConstraints=CA:FALSE\n", hostNames.c_str());
            std::fclose(f);
        }
        ok = RunQuiet({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-keyout", caKey, "-out", caFile, "-days", "2", "-subj", "/CN=Ravolin Test CA" })
            && RunQuiet({ "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", keyFile, "-out", csr, "-subj", "/CN=loopback" })
            && RunQuiet({ "openssl", "x509", "-req", "-in", csr, "-CA", caFile, "-CAkey", caKey,
                "-CAcreateserial", "-out", certFile, "-days", "2", "-extfile", ext });
    }
};

// A fresh folder below the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rvtestXXXXXX").string();
        if (char* made = mkdtemp(pattern.data()))
            m_path = made;
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder as the system writes folders: with a trailing "/".
    std::string Slash() const { return m_path.string() + "/"; }

private:
    std::filesystem::path m_path;
};

} // namespace TestSupport
