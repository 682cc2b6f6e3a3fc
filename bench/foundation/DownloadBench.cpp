// A 200 MB download from a loopback server into a file: our synchronous
// download against the curl command line doing the same.
#include "foundation/Downloads.h"
#include "foundation/HttpClient.h"
#include "support/LocalHttpServer.h"

#include <benchmark/benchmark.h>
#include <filesystem>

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

void Download_ours(benchmark::State& state)
{
    Setup& s = Shared();
    std::string folder = s.dir.Slash();
    for (auto _ : state) {
        std::filesystem::remove(s.dir.Path() / "ours.bin");
        if (!DownloadFile(s.url.c_str(), "", "", folder.c_str(), "ours.bin", false))
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void Download_ref(benchmark::State& state)
{
    Setup& s = Shared();
    std::string out = (s.dir.Path() / "ref.bin").string();
    for (auto _ : state) {
        std::filesystem::remove(out);
        if (!TestSupport::RunQuiet({ "curl", "-sf", "--compressed", "-o", out, s.url }))
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

} // namespace

BENCHMARK(Download_ours)->Name("Download200MB/ours")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(Download_ref)->Name("Download200MB/ref")->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
