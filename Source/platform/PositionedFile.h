#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// A file opened for reading pieces at given offsets, one system call a
// piece: no seek, no read-ahead buffer, no copy beyond the kernel's.
class PositionedFile {
public:
    PositionedFile() = default;
    ~PositionedFile();
    PositionedFile(const PositionedFile&) = delete;
    PositionedFile& operator=(const PositionedFile&) = delete;

    // "\" in the path counts as "/", as for every File.
    bool Open(const char* path);
    // Exactly n bytes from offset; false at a read error or when the file
    // ends first.
    bool ReadAt(int64_t offset, void* to, size_t n);

private:
    int m_fd = -1;
};

} // namespace Platform
