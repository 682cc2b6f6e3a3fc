#include "platform/DesktopOpen.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace Platform {

bool LaunchDesktopOpen(const std::string& target)
{
    if (target.empty())
        return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a reaper the finished opener stays a zombie until exit;
        // the page or document is still opened.
    }
    return true;
}

bool IsWebAddress(const std::string& url)
{
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

std::string RegularFilePath(const std::string& path)
{
    if (path.empty())
        return {};
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return {};
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return resolved;
}

} // namespace Platform
