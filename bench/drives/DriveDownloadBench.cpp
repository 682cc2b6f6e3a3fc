// A 100 MB OneDrive download through the loopback relay over TLS (the test
// authority checked): our client, which fetches the reply into a temporary
// file and copies the bytes after its JSON header into the target, against
// libcurl in this process doing the same (the same request, the reply into
// a temporary file synced and renamed, then the bytes after the header into
// a side file synced and renamed over the target). Both targets must hold
// the same bytes (SHA-256).
#include "Answer.h"
#include "drives/Drives.h"
#include "foundation/HttpClient.h"
#include "foundation/TransferLists.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_HAVE_CURL
#include <curl/curl.h>
#endif
#ifdef RAVOLIN_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

constexpr long long kBytes = 100LL * 1024 * 1024;

struct Setup {
    TestSupport::TempFolder root;
    TestSupport::TestCertificates certs { root.Path() };
    TestSupport::LocalHttpServer server { certs.certFile, certs.keyFile,
        std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_drive_relay.py" };
    TestSupport::TempFolder dir;
    ProgressEntry* progress = nullptr;
    bool ok = false;

    Setup()
    {
        if (!certs.ok || !server.Running())
            return;
        SetNetworkCheck([] { return true; });
        SetHttpCaFile(certs.caFile.c_str());
        // The sealing key of the credential in a folder of the run's own.
        setenv("XDG_CONFIG_HOME", (root.Slash() + "config").c_str(), 1);
        SettingsData::StoreText(SettingsData::Get().app.DriveRelayUrl, server.Url("/hu/api/", "https").c_str());
        SettingsData::StoreText(SettingsData::Get().app.workDir, dir.Slash().c_str());
        std::ofstream(dir.Slash() + DriveRelay::kOneDriveFile) << "R-0";
        DriveTransferItems.Clear();
        DriveTransferItem item;
        item.progress = &progress;
        DriveTransferItems.Add(item);
        String order(("{\"id\":\"BIG\",\"size\":" + std::to_string(kBytes) + "}").c_str());
        order.SetLength(order.GetLength());
        String reply;
        ok = HttpPost(server.Url("/control/file", "https").c_str(), order, reply, TransferLimits::kCloudReply);
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

// The size and the first 48 bits of the SHA-256 of a file's bytes, as one
// answer; FNV without OpenSSL.
double FileAnswer(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::vector<unsigned char> block(1 << 20);
    size_t total = 0, got;
#ifdef RAVOLIN_HAVE_OPENSSL
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) {
        EVP_DigestUpdate(sha, block.data(), got);
        total += got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(sha, digest, &length);
    EVP_MD_CTX_free(sha);
    double hash = 0;
    for (int i = 0; i < 6; ++i)
        hash = hash * 256 + digest[i];
#else
    uint32_t hash = 2166136261u;
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) {
        hash = HashBytes(block.data(), got, hash);
        total += got;
    }
#endif
    std::fclose(f);
    return double(total) * 281474976710656.0 + double(hash);
}

void Download_ours(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    const std::string base = s.dir.Slash() + "x";
    for (auto _ : state) {
        std::filesystem::remove(s.dir.Slash() + "ours.bin");
        String auth;
        if (OneDrive::GetFile("BIG", base.c_str(), "ours.bin", auth, 0) != 2) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    SetAnswer(state, FileAnswer(s.dir.Slash() + "ours.bin"));
}

#ifdef RAVOLIN_HAVE_CURL
size_t WriteToFile(char* data, size_t size, size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

bool SyncAndClose(std::FILE* f)
{
    bool stored = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && stored;
}

void SyncFolder(const std::string& path)
{
    int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

void Download_ref(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    const std::string folder = s.dir.Slash();
    const std::string url = s.server.Url("/hu/api/one_drive?action=get&id=BIG&token=R-0", "https");
    const std::string temp = folder + "ref.bin.temp", part = folder + "ref.bin.part", out = folder + "ref.bin";
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        std::filesystem::remove(out);
        std::FILE* f = std::fopen((temp + ".part").c_str(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_CAINFO, s.certs.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
        CURLcode rc = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (!SyncAndClose(f) || rc != CURLE_OK || std::rename((temp + ".part").c_str(), temp.c_str()) != 0) {
            state.SkipWithError("libcurl download failed");
            break;
        }
        SyncFolder(folder);
        // The header is the leading JSON object; the bytes follow it.
        std::FILE* in = std::fopen(temp.c_str(), "rb");
        size_t got = std::fread(block.data(), 1, block.size(), in);
        const char* close = static_cast<const char*>(std::memchr(block.data(), '}', got));
        std::FILE* target = std::fopen(part.c_str(), "wb");
        bool ok = close != nullptr;
        if (ok) {
            const size_t start = size_t(close - block.data()) + 1;
            ok = std::fwrite(block.data() + start, 1, got - start, target) == got - start;
        }
        while (ok && (got = std::fread(block.data(), 1, block.size(), in)) > 0)
            ok = std::fwrite(block.data(), 1, got, target) == got;
        std::fclose(in);
        if (!SyncAndClose(target) || !ok || std::rename(part.c_str(), out.c_str()) != 0) {
            state.SkipWithError("the copy failed");
            break;
        }
        SyncFolder(folder);
        std::remove(temp.c_str());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    SetAnswer(state, FileAnswer(out));
}
#endif

} // namespace

BENCHMARK(Download_ours)->Name("DriveDownload100MB/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#ifdef RAVOLIN_HAVE_CURL
BENCHMARK(Download_ref)->Name("DriveDownload100MB/ref")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif
