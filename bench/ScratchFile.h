#pragma once
// Large input files and folders that a benchmark writes once per run under
// /tmp; every one made is removed when the program ends.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Creates /tmp/rv_bench_<stem>_<pid><ext>, lets write fill it and returns
// its path.
template <class Write>
std::string MakeScratchFile(const char* stem, const char* ext, Write write)
{
    // The list exists before the handler is registered, so it is still there
    // when the handler runs.
    static std::vector<std::string> made;
    static const bool removeAtExit = (std::atexit([] {
        for (const std::string& path : made)
            std::remove(path.c_str());
    }),
        true);
    (void)removeAtExit;
    std::string path = std::string("/tmp/rv_bench_") + stem + "_" + std::to_string(getpid()) + ext;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    write(f);
    std::fclose(f);
    made.push_back(path);
    return path;
}

// /tmp/rv_bench_<stem>_<pid>/ (with its "/"), made on the first call for the
// stem and removed with all it holds when the program ends.
inline std::string ScratchFolder(const char* stem)
{
    static std::vector<std::string> made;
    static const bool removeAtExit = (std::atexit([] {
        for (const std::string& path : made) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }),
        true);
    (void)removeAtExit;
    std::string path = std::string("/tmp/rv_bench_") + stem + "_" + std::to_string(getpid()) + "/";
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    for (const std::string& known : made)
        if (known == path)
            return path;
    made.push_back(path);
    return path;
}
