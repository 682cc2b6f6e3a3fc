#include "platform/PositionedFile.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Platform {

PositionedFile::~PositionedFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool PositionedFile::Open(const char* path)
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!path)
        return false;
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    m_fd = OpenRegularDescriptor(name);
    return m_fd >= 0;
}

bool PositionedFile::ReadAt(int64_t offset, void* to, size_t n)
{
    if (m_fd < 0 || offset < 0)
        return false;
    auto* out = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t got = pread(m_fd, out, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace Platform
