#pragma once

// The loopback HTTPS update site of tests/app/update_site_server.py run as a
// child process over a folder: version reply, change logs, installers and
// the crash-report POST.

#include "cloud/CloudVersion.h"
#include "foundation/HttpClient.h"
#include "foundation/Workers.h"
#include "support/LocalHttpServer.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

// The update site: the script serves the files of a folder over HTTPS.
class UpdateSite {
public:
    UpdateSite(const std::string& root, const TestSupport::TestCertificates& certs)
    {
        std::vector<std::string> args = {Python(), std::string(RAVOLIN_SOURCE_DIR) + "/tests/app/update_site_server.py",
            "--cert", certs.certFile, "--key", certs.keyFile, "--root", root};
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
        const int rc = posix_spawnp(&pid, Python(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid = 0;
            close(fds[0]);
            return;
        }
        char line[32] = {};
        if (FILE* out = fdopen(fds[0], "r")) {
            if (std::fgets(line, sizeof line, out))
                port = std::atoi(line);
            std::fclose(out);
        } else {
            close(fds[0]);
        }
    }
    ~UpdateSite()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    UpdateSite(const UpdateSite&) = delete;
    UpdateSite& operator=(const UpdateSite&) = delete;

    std::string Url(const std::string& prefix = "") const
    {
        return "https://127.0.0.1:" + std::to_string(port) + "/" + prefix;
    }

    pid_t pid = 0;
    int port = 0;
};

// A crash-report service on the update site, answering "1", set as the
// address crash logs go to while it lives.
class CrashReportSite {
public:
    CrashReportSite()
        : certs(scratch.Path())
    {
        std::filesystem::create_directories(root.Path() / "hu/api");
        if (FILE* f = std::fopen((root.Path() / "hu/api/crash_report").c_str(), "w")) {
            std::fputs("1", f);
            std::fclose(f);
        }
        site = std::make_unique<UpdateSite>(root.Path().string(), certs);
        SetHttpCaFile(certs.caFile.c_str());
        SetNetworkCheck([] { return true; });
        Cloud::SetCrashReportAddress(site->Url("hu/api/crash_report").c_str());
    }
    ~CrashReportSite()
    {
        Workers::JoinAll();
        Cloud::SetCrashReportAddress(nullptr);
        SetHttpCaFile(nullptr);
        SetNetworkCheck(nullptr);
    }
    // The logs posted so far, once the workers ended.
    int Posted()
    {
        Workers::JoinAll();
        int n = 0;
        while (std::filesystem::exists(root.Path() / ("hu/api/crash_report.posted." + std::to_string(n + 1))))
            ++n;
        return n;
    }
    bool Ready() const { return certs.ok && site && site->port > 0; }

    TempFolder scratch, root;
    TestCertificates certs;
    std::unique_ptr<UpdateSite> site;
};
} // namespace TestSupport
