// A 200 MB download from a loopback server into a file: our synchronous
// download against libcurl in this process doing the same (the same receive
// buffer size, the body written to a file), so that the ratio measures our
// code and not the start of a program. Both store the file as ours does: a
// temporary file synced to the disk, then renamed over the name and the
// folder synced. Both files must hold the same bytes.
#include "Answer.h"
#include "foundation/Downloads.h"
#include "foundation/HttpClient.h"
#include "support/LocalHttpServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_HAVE_CURL
#include <curl/curl.h>
#endif

namespace {

constexpr long long kBytes = 200LL * 1024 * 1024;

struct Setup {
    TestSupport::LocalHttpServer server;
    TestSupport::TempFolder dir;
    std::string url;
    Setup()
    {
        url = server.Url("/bytes/" + std::to_string(kBytes));
        SetNetworkCheck([] { return true; });
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

// The size and a hash of a file's bytes, as one answer.
double FileAnswer(const std::filesystem::path& path)
{
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (!f)
        return -1;
    std::vector<unsigned char> block(1 << 20);
    uint32_t hash = 2166136261u;
    size_t total = 0, got;
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) {
        hash = HashBytes(block.data(), got, hash);
        total += got;
    }
    std::fclose(f);
    return double(total) * 4294967296.0 + double(hash);
}

void Download_ours(benchmark::State& state)
{
    Setup& s = Shared();
    std::string folder = s.dir.Slash();
    for (auto _ : state) {
        std::filesystem::remove(s.dir.Path() / "ours.bin");
        if (!DownloadFile(
                s.url.c_str(), "", "", folder.c_str(), "ours.bin", false, TransferLimits::kDriveFile))
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    SetAnswer(state, FileAnswer(s.dir.Path() / "ours.bin"));
}

#ifdef RAVOLIN_HAVE_CURL
size_t WriteToFile(char* data, size_t size, size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

void Download_ref(benchmark::State& state)
{
    Setup& s = Shared();
    std::string out = (s.dir.Path() / "ref.bin").string();
    std::string part = out + ".part";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        std::filesystem::remove(out);
        std::FILE* f = std::fopen(part.c_str(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, s.url.c_str());
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
        CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        bool stored = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
        if (std::fclose(f) != 0 || !stored || rc != CURLE_OK || std::rename(part.c_str(), out.c_str()) != 0) {
            state.SkipWithError("libcurl download failed");
            break;
        }
        int folder = open(s.dir.Path().string().c_str(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            fsync(folder);
            close(folder);
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    SetAnswer(state, FileAnswer(out));
}
#endif

} // namespace

BENCHMARK(Download_ours)->Name("Download200MB/ours")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
#ifdef RAVOLIN_HAVE_CURL
BENCHMARK(Download_ref)->Name("Download200MB/ref")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
#endif
