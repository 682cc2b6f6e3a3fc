#include "platform/SystemPaths.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace Platform {

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string ProgramFolder()
{
    std::string exe = ExecutablePath();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return exe.substr(0, slash + 1);
}

static std::string WithSlash(std::string s)
{
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

std::string DocumentsFolder()
{
    if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg == '/')
        return WithSlash(xdg);
    if (const char* home = std::getenv("HOME"); home && *home)
        return WithSlash(std::string(home) + "/Documents");
    return "./";
}

} // namespace Platform
