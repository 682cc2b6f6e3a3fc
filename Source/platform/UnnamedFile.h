#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// A file written without a name in a folder, then given its target's name in
// one step once complete: a writer killed on the way leaves nothing behind
// and the old target as it was. Where the file system has no unnamed files,
// it is written under target + suffix, removed on failure.
class UnnamedFile {
public:
    UnnamedFile() = default;
    ~UnnamedFile();
    UnnamedFile(const UnnamedFile&) = delete;
    UnnamedFile& operator=(const UnnamedFile&) = delete;

    // Starts the file that will replace target.
    bool Open(const std::string& target, const char* suffix);
    bool Write(const void* data, int length);
    // Forces the bytes to the disk and puts the file over its target.
    bool Finish();
    // Forgets what was written; the target stays as it was.
    void Drop();
    bool IsOpen() const { return fd >= 0; }

private:
    int fd = -1;
    bool named = false;
    std::string target, part;
};

} // namespace Platform
