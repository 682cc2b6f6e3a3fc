#include "foundation/Fail.h"

#include "foundation/File.h"

#include <algorithm>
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
