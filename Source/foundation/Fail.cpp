#include "foundation/Fail.h"

#include "foundation/File.h"

#include <algorithm>
#include <cstring>
#include <vector>

int LineBeforeByte(const char* path, int64_t offset)
{
    File file;
    if (!path || !file.Open(path, File::kRead, 0))
        return 0;
    int line = 1;
    int64_t seen = 0;
    std::vector<char> buffer(65536);
    // The byte at offset - 1 ends or sits in the line wanted: only the
    // line feeds before it count.
    while (seen < offset - 1) {
        const int want = int(std::min<int64_t>(int64_t(buffer.size()), offset - 1 - seen));
        const int n = file.Read(buffer.data(), want);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i)
            line += buffer[size_t(i)] == '\n' ? 1 : 0;
        seen += n;
    }
    return line;
}

int64_t FirstZeroByte(const char* path)
{
    File file;
    if (!path || !file.Open(path, File::kRead, 0))
        return -1;
    std::vector<unsigned char> buffer(65536);
    int64_t at = 0;
    for (int n; (n = file.Read(buffer.data(), int(buffer.size()))) > 0; at += n) {
        if (at == 0 && n >= 2 && buffer[0] == 0xFF && buffer[1] == 0xFE)
            return -1;
        const void* zero = std::memchr(buffer.data(), 0, size_t(n));
        if (zero)
            return at + (static_cast<const unsigned char*>(zero) - buffer.data());
    }
    return -1;
}

bool SaysZeroByte(const char* path)
{
    const int64_t zero = FirstZeroByte(path);
    if (zero < 0)
        return false;
    const int line = LineBeforeByte(path, zero + 1);
    Fail(FileError::Damaged, path, "byte " + std::to_string(zero) + " (line " + std::to_string(line) + ") is 0");
    return true;
}
