#include "platform/DataProtection.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

const char kKeyFileName[] = "protection.key";

bool MakeFolderChain(const std::string& folder)
{
    // Each missing level is made private; levels that exist are left alone.
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos < folder.size() && folder[pos] != '/')
            continue;
        std::string level = folder.substr(0, pos);
        if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadKey(const std::string& path, unsigned char key[crypto_secretbox_KEYBYTES])
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Only the user's own key counts; one that others may read is narrowed
    // back to the owner, or refused when that fails.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
        && st.st_size == crypto_secretbox_KEYBYTES && ((st.st_mode & 077) == 0 || fchmod(fd, 0600) == 0)
        && read(fd, key, crypto_secretbox_KEYBYTES) == crypto_secretbox_KEYBYTES;
    close(fd);
    return ok;
}

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Temporary key files ("protection.key." and six characters) that an
// interrupted creation left behind. Only ones older than a minute go, so a
// creation running at the same moment keeps its own.
void RemoveStaleTemporaryKeys(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = std::string(kKeyFileName) + ".";
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)
            && st.st_mtime + 60 < now)
            unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

// A new key is written whole to a temporary file and then linked into place,
// so a concurrent reader never sees half a key and a concurrent maker's key
// wins over ours instead of being overwritten.
bool MakeKey(const std::string& folder, unsigned char key[crypto_secretbox_KEYBYTES])
{
    if (!MakeFolderChain(folder))
        return false;
    std::string finalPath = folder + kKeyFileName;
    RemoveStaleTemporaryKeys(folder);
    std::string temp = finalPath + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    randombytes_buf(key, crypto_secretbox_KEYBYTES);
    bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, key, crypto_secretbox_KEYBYTES)
        && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    bool linked = written && link(temp.c_str(), finalPath.c_str()) == 0;
    unlink(temp.c_str());
    if (linked)
        return true;
    return ReadKey(finalPath, key);
}

} // namespace

std::string ProtectionKeyFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        std::string folder = config;
        if (folder.back() != '/')
            folder += '/';
        return folder + "ravolin/";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0]) {
        std::string folder = home;
        if (folder.back() != '/')
            folder += '/';
        return folder + ".config/ravolin/";
    }
    return {};
}

bool ProtectBytes(const std::string& clear, std::string& sealed)
{
    sealed.clear();
    std::string folder = ProtectionKeyFolder();
    if (folder.empty() || sodium_init() < 0)
        return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ReadKey(folder + kKeyFileName, key) && !MakeKey(folder, key)) {
        sodium_memzero(key, sizeof key);
        return false;
    }
    sealed.resize(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    int rc = crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
        reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), out, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        sealed.clear();
    return rc == 0;
}

bool UnprotectBytes(const std::string& sealed, std::string& clear)
{
    clear.clear();
    std::string folder = ProtectionKeyFolder();
    if (folder.empty() || sodium_init() < 0
        || sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!ReadKey(folder + kKeyFileName, key))
        return false;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(sealed.data());
    size_t boxSize = sealed.size() - crypto_secretbox_NONCEBYTES;
    clear.resize(boxSize - crypto_secretbox_MACBYTES);
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
        in + crypto_secretbox_NONCEBYTES, boxSize, in, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        clear.clear();
    return rc == 0;
}

bool CreatePrivateFile(const std::string& path)
{
    if (path.empty())
        return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // An existing file keeps its mode through O_TRUNC; narrow it.
    bool ok = fchmod(fd, 0600) == 0;
    return close(fd) == 0 && ok;
}

bool SyncFileToDisk(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace Platform
