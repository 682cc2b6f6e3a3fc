#include "platform/UnnamedFile.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

UnnamedFile::~UnnamedFile()
{
    Drop();
}

bool UnnamedFile::Open(const std::string& path, const char* suffix)
{
    Drop();
    target = path;
    part = path + (suffix ? suffix : ".part");
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    named = fd < 0;
    if (named) {
        unlink(part.c_str());
        fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    return fd >= 0;
}

bool UnnamedFile::Write(const void* data, int length)
{
    const char* p = static_cast<const char*>(data);
    while (fd >= 0 && length > 0) {
        const ssize_t n = write(fd, p, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= int(n);
    }
    return fd >= 0;
}

bool UnnamedFile::Finish()
{
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    if (ok && !named) {
        // The name is given just before the rename: only a kill between the
        // two leaves the complete file under its temporary name.
        unlink(part.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, part.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    ok = close(fd) == 0 && ok;
    fd = -1;
    if (ok)
        ok = ReplaceFile(part, target, true);
    if (!ok)
        unlink(part.c_str());
    return ok;
}

void UnnamedFile::Drop()
{
    if (fd < 0)
        return;
    close(fd);
    fd = -1;
    if (named)
        unlink(part.c_str());
}

} // namespace Platform
