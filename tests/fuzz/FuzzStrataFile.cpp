// Reads arbitrary bytes as a Strata file. A first byte with its low bit set
// takes the next 16 bytes as the query window. Reading must end without a
// fault, and never give more records than the header counts or the bytes
// could hold (every record takes at least its flags byte).
#include "layers/StrataFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t* window = nullptr;
    int32_t box[4];
    size_t skip = 1;
    if ((data[0] & 1) && size >= 17) {
        std::memcpy(box, data + 1, sizeof box);
        window = box;
        skip = 17;
    }
    StrataFile file;
    if (!file.OpenMemory(data + skip, size - skip, window) || !file.ReadFields())
        return 0;
    uint64_t n = 0;
    if (file.BeginQuery(window))
        while (file.NextRecord())
            ++n;
    if (n > file.GetRecordCount() || n > size)
        std::abort();
    file.Close();
    return 0;
}
