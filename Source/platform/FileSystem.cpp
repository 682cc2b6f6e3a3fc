#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// "a/b/" and "a/b" name the same entry, but a trailing slash makes the
// kernel resolve a final symbolic link, which the no-follow paths must avoid.
std::string WithoutTrailingSlash(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    return path.substr(0, end);
}

void FillStat(const struct stat& st, PathStat& out)
{
    out.folder = S_ISDIR(st.st_mode);
    out.size = out.folder ? 0 : static_cast<int64_t>(st.st_size);
    struct tm local {};
    time_t t = st.st_mtim.tv_sec;
    localtime_r(&t, &local);
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyBytes(int in, int out, off_t total)
{
    off_t left = total;
    bool kernelCopy = true;
    while (kernelCopy && left > 0) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            kernelCopy = false;
        else if (n < 0)
            return false;
        else if (n == 0)
            break; // the file shrank under us; read what remains
        else
            left -= n;
    }
    // Read the rest through a buffer: after a fallback, and to catch a file
    // that grew since it was examined.
    char buf[1 << 16];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(out, buf, static_cast<size_t>(n)))
            return false;
    }
}

// Empties the folder open at dirFd (the descriptor is consumed). Entries are
// examined without following links, so only what lies inside is removed.
bool RemoveContents(int dirFd)
{
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool ok = true;
    while (dirent* ent = readdir(dir)) {
        const char* name = ent->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // The entry's type from the listing spares a stat per file; only an
        // unknown type is asked for (never through a link).
        bool isFolder = ent->d_type == DT_DIR;
        if (ent->d_type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ok = false;
                continue;
            }
            isFolder = S_ISDIR(st.st_mode);
        }
        if (isFolder) {
            int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !RemoveContents(child))
                ok = false;
            if (unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(dirfd(dir), name, 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

} // namespace

bool StatPath(const std::string& path, PathStat& out)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    FillStat(st, out);
    return true;
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat st;
    return !path.empty() && lstat(WithoutTrailingSlash(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool MakeFolder(const std::string& path)
{
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool CopyFileNoReplace(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty())
        return false;
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    // Only regular files: reading a device or a pipe could block for ever.
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = CopyBytes(in, out, st.st_size);
    if (ok) {
        fchmod(out, st.st_mode & 0777);
        struct timespec times[2] = { st.st_atim, st.st_mtim };
        futimens(out, times);
    }
    close(in);
    if (close(out) != 0)
        ok = false;
    if (!ok)
        unlink(destination.c_str());
    return ok;
}

bool MoveNoReplace(const std::string& source, const std::string& destination)
{
    if (source.empty() || destination.empty())
        return false;
    std::string from = WithoutTrailingSlash(source);
    std::string to = WithoutTrailingSlash(destination);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int err = errno;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0)
        return false;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // The file system cannot refuse an existing target by itself.
        if (!S_ISDIR(st.st_mode)) {
            if (link(from.c_str(), to.c_str()) == 0)
                return unlink(from.c_str()) == 0;
            if (errno != EPERM && errno != EOPNOTSUPP)
                return false;
        }
        struct stat target;
        if (lstat(to.c_str(), &target) == 0 || errno != ENOENT)
            return false;
        return rename(from.c_str(), to.c_str()) == 0;
    }
    if (err == EXDEV && S_ISREG(st.st_mode)) {
        if (!CopyFileNoReplace(from, to))
            return false;
        if (unlink(from.c_str()) != 0) {
            unlink(to.c_str());
            return false;
        }
        return true;
    }
    return false;
}

bool ReplaceFile(const std::string& source, const std::string& destination, bool sync)
{
    if (source.empty() || destination.empty())
        return false;
    if (!sync)
        return rename(source.c_str(), destination.c_str()) == 0;
    int fd = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced || rename(source.c_str(), destination.c_str()) != 0)
        return false;
    // The rename itself lives in the folder.
    size_t slash = destination.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool SyncFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool SyncFolder(const std::string& folder)
{
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool LinkFile(const std::string& existing, const std::string& newName)
{
    return !existing.empty() && !newName.empty() && link(existing.c_str(), newName.c_str()) == 0;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
        && sa.st_ino == sb.st_ino;
}

bool ResizeFile(const std::string& path, int64_t length)
{
    return length >= 0 && truncate(path.c_str(), off_t(length)) == 0;
}

std::FILE* CreateNewFile(const std::string& path, bool privateFile)
{
    if (path.empty())
        return nullptr;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateFile ? 0600 : 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        unlink(path.c_str());
    }
    return stream;
}

bool RemoveFile(const std::string& path)
{
    return !path.empty() && unlink(WithoutTrailingSlash(path).c_str()) == 0;
}

bool RemoveTree(const std::string& path)
{
    if (path.empty())
        return false;
    std::string target = WithoutTrailingSlash(path);
    struct stat st;
    if (lstat(target.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return unlink(target.c_str()) == 0;
    int fd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = RemoveContents(fd);
    return rmdir(target.c_str()) == 0 && ok;
}

bool ListFolder(const std::string& folder, const std::function<void(const FolderEntry&)>& visit,
    const std::function<bool(const char* name, bool folder)>& wanted)
{
    if (folder.empty())
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    FolderEntry entry;
    while (dirent* ent = readdir(dir)) {
        const char* name = ent->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (wanted && (ent->d_type == DT_REG || ent->d_type == DT_DIR) && !wanted(name, ent->d_type == DT_DIR))
            continue;
        entry.name = name;
        entry.stat = PathStat();
        // Relative to the open folder: no walk down the folder's path per entry.
        struct stat st;
        if (fstatat(fd, name, &st, 0) == 0 || fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            FillStat(st, entry.stat);
        visit(entry);
    }
    closedir(dir);
    return true;
}

bool ListFolderKinds(
    const std::string& folder, const std::function<void(const char* name, bool folder)>& visit)
{
    if (folder.empty())
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    const int fd = dirfd(dir);
    while (dirent* ent = readdir(dir)) {
        const char* name = ent->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isFolder = ent->d_type == DT_DIR;
        if (ent->d_type != DT_DIR && ent->d_type != DT_REG) {
            struct stat st;
            isFolder = fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        visit(name, isFolder);
    }
    closedir(dir);
    return true;
}

int OpenRegularDescriptor(const std::string& path)
{
    // Not blocking: opening a FIFO for reading would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0
        || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::FILE* OpenRegularFile(const std::string& path)
{
    const int fd = OpenRegularDescriptor(path);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, "rb");
    if (!stream)
        close(fd);
    return stream;
}

} // namespace Platform
