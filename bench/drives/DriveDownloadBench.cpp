// A 100 MB OneDrive download through the loopback relay over TLS (the test
// authority checked): our client, which fetches the reply into a temporary
// file and copies the bytes after its JSON header into the target, against
// libcurl in this process doing the same (the same request, the reply into
// a temporary file synced and renamed, then the bytes after the header into
// a side file synced and renamed over the target). Both targets must hold
// the same bytes (SHA-256).
//
// The upload pair: our chunked OneDrive upload of a 100 MB file against
// libcurl posting the same chunks as the same multipart form on one handle.
// The relay's SHA-256 of what it received must equal the file's on both.
#include "Answer.h"
#include "RelayReply.h"
#include "drives/Drives.h"
#include "foundation/HttpClient.h"
#include "foundation/TransferLists.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
        DriveTransferItems().Clear();
        DriveTransferItem item;
        item.progress = &progress;
        DriveTransferItems().Add(item);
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
        if (OneDrive::GetFile("BIG", base.c_str(), "ours.bin", auth, 0) != DriveResult::Done) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    SetAnswer(state, FileAnswer(s.dir.Slash() + "ours.bin"));
}

// The 100 MB file both uploads send, written once.
const std::string& UploadSource()
{
    static const std::string path = [] {
        std::string p = Shared().dir.Slash() + "up.bin";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        std::vector<unsigned char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>((i * 7 + 3) % 251);
        bool ok = f != nullptr;
        for (long long left = kBytes; ok && left > 0; left -= static_cast<long long>(block.size()))
            ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
        if (f)
            std::fclose(f);
        return ok ? p : std::string();
    }();
    return path;
}

#ifdef RAVOLIN_HAVE_OPENSSL
std::string FileSha256Hex(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    std::vector<unsigned char> block(1 << 20);
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), f)) > 0)
        EVP_DigestUpdate(sha, block.data(), got);
    std::fclose(f);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(sha, digest, &length);
    EVP_MD_CTX_free(sha);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}
#endif

// Checks what the relay received under name against the source file and
// gives the size and the first 48 bits of the relay's SHA-256 as the answer;
// an empty message when they agree.
std::string CheckUpload(Setup& s, const char* name, double& answer)
{
    String listing;
    if (!HttpGetText(s.server.Url("/control/uploads", "https").c_str(), "", "", listing, TransferLimits::kCloudReply))
        return "the relay's upload list did not come";
    std::string lines(1, '\n');
    lines += listing.GetText();
    std::string prefix(name);
    prefix += ' ';
    std::string key(1, '\n');
    key += prefix;
    size_t at = lines.rfind(key);
    if (at == std::string::npos)
        return "the relay holds no upload of that name";
    at += 1;
    const size_t end = lines.find('\n', at);
    const std::string line = lines.substr(at + prefix.size(), end - at - prefix.size());
    const size_t space = line.find(' ');
    const long long size = std::atoll(line.substr(0, space).c_str());
    const std::string sha = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
    if (size != kBytes || sha.size() != 64)
        return "the relay received a different size";
#ifdef RAVOLIN_HAVE_OPENSSL
    static const std::string expected = FileSha256Hex(UploadSource());
    if (sha != expected)
        return "the relay received different bytes";
#endif
    answer = double(size) * 281474976710656.0 + double(std::stoull(sha.substr(0, 12), nullptr, 16));
    return {};
}

void Upload_ours(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok || UploadSource().empty()) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    const String local(UploadSource().c_str());
    for (auto _ : state) {
        String auth;
        if (OneDrive::UploadFile(local, "ROOT", auth) != DriveResult::Done) {
            state.SkipWithError("upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    double answer = 0;
    const std::string fault = CheckUpload(s, "up.bin", answer);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    SetAnswer(state, answer);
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
size_t AppendReply(char* data, size_t size, size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

void Upload_ref(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok || UploadSource().empty()) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    const std::string request = s.server.Url("/hu/api/one_drive?action=create&name=ref.bin&size="
            + std::to_string(kBytes) + "&parent=ROOT&token=R-0", "https");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<char> chunk(OneDrive::kChunkSize);
    for (auto _ : state) {
        std::FILE* in = std::fopen(UploadSource().c_str(), "rb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_CAINFO, s.certs.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        std::string reply, session, done, url;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendReply);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        long long sent = 0;
        bool ok = in != nullptr;
        size_t got;
        while (ok && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
            char* escaped = curl_easy_escape(curl, session.c_str(), int(session.size()));
            url = request + "&upload_url=" + escaped + "&progress=" + std::to_string(sent);
            curl_free(escaped);
            curl_mime* form = curl_mime_init(curl);
            curl_mimepart* part = curl_mime_addpart(form);
            curl_mime_name(part, "data");
            curl_mime_filename(part, "data");
            curl_mime_type(part, "application/octet-stream");
            curl_mime_data(part, chunk.data(), got);
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
            reply.clear();
            ok = curl_easy_perform(curl) == CURLE_OK && reply.find("\"true\"") != std::string::npos;
            curl_mime_free(form);
            const std::string next = RelayReplyValue(reply, "uploadUrl");
            if (!next.empty())
                session = next;
            done = RelayReplyValue(reply, "id");
            sent += (long long)got;
        }
        curl_easy_cleanup(curl);
        if (in)
            std::fclose(in);
        if (!ok || sent != kBytes || done.empty()) {
            state.SkipWithError("libcurl upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    double answer = 0;
    const std::string fault = CheckUpload(s, "ref.bin", answer);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    SetAnswer(state, answer);
}
#endif

} // namespace

BENCHMARK(Download_ours)->Name("DriveDownload100MB/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#ifdef RAVOLIN_HAVE_CURL
BENCHMARK(Download_ref)->Name("DriveDownload100MB/ref")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif
BENCHMARK(Upload_ours)->Name("DriveUpload100MB/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#ifdef RAVOLIN_HAVE_CURL
BENCHMARK(Upload_ref)->Name("DriveUpload100MB/ref")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif
