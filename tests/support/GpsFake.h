#pragma once

// gpsd fed by gpsfake from an NMEA log on a free loopback port, for the
// life of the object: gpsfake starts its own gpsd and replays the log over
// and over from the moment a client asks for reports. The whole process
// group ends with the object, and with it the folder of gpsd's control
// socket: killed, gpsd leaves the socket behind, and a later gpsfake given
// the same process number would take that stale socket for its daemon's
// and never hand it the log.

#include "support/Str2StrCaster.h"
#include "support/SystemTestTools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

class GpsFake {
public:
    // cycle: gpsfake's pause between sentences, in seconds.
    GpsFake(const std::string& log, const char* cycle)
        : port_(FreeLoopbackPort())
    {
        const std::string portText = std::to_string(port_);
        // gpsfake names its control socket inside TMPDIR.
        std::string tmpdir = "TMPDIR=" + folder_.Path();
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "TMPDIR=", 7) != 0)
                env.push_back(*e);
        }
        env.push_back(tmpdir.data());
        env.push_back(nullptr);
        char* argv[] = { const_cast<char*>("gpsfake"), const_cast<char*>("-q"), const_cast<char*>("-c"),
            const_cast<char*>(cycle), const_cast<char*>("-P"), const_cast<char*>(portText.c_str()),
            const_cast<char*>(log.c_str()), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (port_ <= 0 || posix_spawnp(&pid_, "gpsfake", &actions, &attributes, argv, env.data()) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The daemon listens once it is up: waited for while gpsfake lives,
        // a minute at most.
        bool alive = pid_ > 0;
        for (int k = 0; k < 6000 && alive && !listening_; ++k) {
            listening_ = Listens();
            alive = waitpid(pid_, nullptr, WNOHANG) == 0;
            if (!listening_ && alive)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~GpsFake()
    {
        if (pid_ <= 0)
            return;
        // gpsfake does not always end on SIGTERM while it streams.
        kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;

    // gpsd is up and listening.
    bool Ready() const { return listening_; }
    int Port() const { return port_; }

private:
    bool Listens() const { return LoopbackListens(port_); }

    TempDir folder_; // gpsd's control socket; removed after the destructor ends gpsd
    int port_ = 0;
    pid_t pid_ = 0;
    bool listening_ = false;
};

} // namespace TestSupport
