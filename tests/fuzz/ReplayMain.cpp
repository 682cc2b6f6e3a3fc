// Replays files through one fuzz target's entry. The tests' build compiles
// every target this way, so the targets keep compiling with the tests'
// compiler and sanitizers, and their seed files run in every test run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#define RAVOLIN_FUZZ_ENTRY(name) extern "C" int RavolinFuzz_##name(const uint8_t* data, size_t size);
#include "FuzzEntries.inc"
#undef RAVOLIN_FUZZ_ENTRY

namespace {

struct FuzzEntry {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};

const FuzzEntry kFuzzEntries[] = {
#define RAVOLIN_FUZZ_ENTRY(name) {#name, RavolinFuzz_##name},
#include "FuzzEntries.inc"
#undef RAVOLIN_FUZZ_ENTRY
};

bool ReadWhole(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bytes.clear();
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET FILE...\n", argv[0]);
        return 2;
    }
    const FuzzEntry* entry = nullptr;
    for (const FuzzEntry& e : kFuzzEntries)
        if (std::strcmp(e.name, argv[1]) == 0)
            entry = &e;
    if (!entry) {
        std::fprintf(stderr, "no fuzz target \"%s\"\n", argv[1]);
        return 2;
    }
    std::vector<uint8_t> bytes;
    for (int i = 2; i < argc; ++i) {
        if (!ReadWhole(argv[i], bytes)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        // An empty vector's data() may be null; libFuzzer always hands a pointer.
        static const uint8_t none = 0;
        entry->run(bytes.empty() ? &none : bytes.data(), bytes.size());
    }
    std::printf("%s: %d input(s) replayed\n", entry->name, argc - 2);
    return 0;
}
