// Reads arbitrary bytes as a KMZ: the directory, every entry's extraction and
// the document lookup answer an error or data of the declared size, without
// reading outside the input.
#include "formats/interchange/KmzArchive.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KmzArchive archive;
    std::string error;
    if (!archive.Open(std::vector<uint8_t>(data, data + size), error))
        return 0;
    archive.FindDocument();
    std::vector<uint8_t> out;
    for (const KmzArchive::Entry& e : archive.GetEntries()) {
        if (!KmzArchive::IsSafeName(e.name))
            std::abort();
        // Compressed sizes bound the work; skip what a small input cannot hold.
        if (e.size > (1u << 24))
            continue;
        if (archive.Extract(e, out, error) && out.size() != e.size)
            std::abort();
    }
    return 0;
}
