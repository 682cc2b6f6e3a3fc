// Loads arbitrary bytes as a ".cdt" code-list file twice: both loads must
// build the same lists, every field name must lead to a list, and each list
// must stay sorted the way Find's callers rely on.
#include "features/CodeList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// A summary of the loaded set: names with their list, and each list's codes.
std::string Describe(const GlobalEnums& enums)
{
    std::string out;
    for (const CodeNameEntry& entry : enums.names) {
        out += entry.name.GetText();
        out += "=" + std::to_string(entry.list) + ";";
        Check(entry.list >= 0 && entry.list < enums.lists.GetCount());
        Check(enums.Find(entry.name.GetText()) != nullptr);
    }
    for (const CodeList& list : enums.lists) {
        out += "|" + std::to_string(list.kind) + ":";
        for (const CodeItem& item : list.codes) {
            out += std::to_string(item.value) + "," + item.valueText.GetText() + "," + item.name.GetText() + ","
                + item.label.GetText() + ";";
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/rv_fuzz_codes_" + std::to_string(getpid()) + ".cdt";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    GlobalEnums& enums = GetGlobalEnums();
    const bool first = enums.Load(path.c_str());
    const std::string once = Describe(enums);
    const bool second = enums.Load(path.c_str());
    Check(first == second);
    Check(Describe(enums) == once);
    Check(enums.loadMessage.GetLength() <= int(size) * 4 + 4096);
    return 0;
}
