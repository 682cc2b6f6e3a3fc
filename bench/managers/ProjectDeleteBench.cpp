// The delete confirmation of a project folder of 100,000 files (photos,
// PDF documents and others in 100 folders, one of them "Shared"): counting
// the media sizes against find printing the sizes of the same files, and
// deleting the folder against rm -rf. Each iteration deletes a fresh
// hard-linked copy, made outside the timing.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "foundation/FileOps.h"
#include "managers/ProjectManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const struct Folder {
    fs::path path;
    Folder() : path(fs::temp_directory_path() / ("rv_bench_project_delete_" + std::to_string(::getpid())))
    {
        const char* const kinds[] = {".jpg", ".JPEG", ".pdf", ".txt", ".shp"};
        const std::string bytes(700, 'x');
        for (int d = 0; d < 100; ++d) {
            const fs::path sub = path / "Project" / (d == 7 ? std::string("Shared") : "f" + std::to_string(d));
            fs::create_directories(sub);
            for (int i = 0; i < 1000; ++i) {
                const fs::path file = sub / ("n" + std::to_string(i) + kinds[i % 5]);
                if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
                    std::fwrite(bytes.data(), 1, size_t(i % 700), f);
                    std::fclose(f);
                }
            }
        }
    }
    ~Folder() { fs::remove_all(path); }
} folder;

std::string Project() { return (folder.path / "Project").string() + "/"; }

void Count_ours(benchmark::State& state)
{
    int64_t photos = 0, pdfs = 0;
    for (auto _ : state) {
        photos = pdfs = 0;
        ProjectManager::CountMediaFiles(Project().c_str(), photos, pdfs);
    }
    SetAnswer(state, double(photos) * 1e6 + double(pdfs));
}
BENCHMARK(Count_ours)->Name("ProjectMedia100k/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void Count_ref(benchmark::State& state)
{
    const std::string command = "find '" + Project() + "' -path '*/Shared' -prune -o -type f -printf '%f %s\\n'";
    int64_t photos = 0, pdfs = 0;
    for (auto _ : state) {
        photos = pdfs = 0;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            break;
        char name[512];
        long long size = 0;
        while (std::fscanf(pipe, "%511s %lld", name, &size) == 2) {
            std::string n(name);
            for (char& c : n)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (n.find(".jpg") != std::string::npos || n.find(".jpeg") != std::string::npos)
                photos += size;
            else if (n.find(".pdf") != std::string::npos)
                pdfs += size;
        }
        pclose(pipe);
    }
    SetAnswer(state, double(photos) * 1e6 + double(pdfs));
}
BENCHMARK(Count_ref)->Name("ProjectMedia100k/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

// A copy of the project whose files are links to the same data: deleting it
// does the same unlinking as deleting the original.
std::string FreshCopy()
{
    const std::string copy = (folder.path / "Copy").string();
    const std::string command = "rm -rf '" + copy + "' && cp -al '" + Project() + "' '" + copy + "'";
    if (std::system(command.c_str()) != 0)
        return std::string();
    return copy + "/";
}

void Delete_ours(benchmark::State& state)
{
    int left = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string copy = FreshCopy();
        state.ResumeTiming();
        DeletePath(copy.c_str());
        state.PauseTiming();
        left = fs::exists(folder.path / "Copy") ? 1 : 0;
        state.ResumeTiming();
    }
    SetAnswer(state, left);
}
BENCHMARK(Delete_ours)->Name("ProjectDelete100k/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Delete_ref(benchmark::State& state)
{
    int left = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string copy = FreshCopy();
        const std::string command = "rm -rf '" + copy + "'";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            break;
        state.PauseTiming();
        left = fs::exists(folder.path / "Copy") ? 1 : 0;
        state.ResumeTiming();
    }
    SetAnswer(state, left);
}
BENCHMARK(Delete_ref)->Name("ProjectDelete100k/ref")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
