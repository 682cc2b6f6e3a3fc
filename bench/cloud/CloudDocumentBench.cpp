// Sharing 100 documents of 1 MB with the web service's three-step upload on
// the loopback fake: ours (Cloud::UploadDocument for each) against libcurl in
// this process posting the same steps and the same chunks as the same
// multipart form on one handle, its connection reused as libcurl does. The
// fake's SHA-256 of every document it put together must be the file's, on
// both sides; both wait on the same fake, so the wall times are compared.
// Each repetition times ten runs of the hundred: one run alone swings by a
// tenth with the fake's own pace, which bounds both sides (CONTRIBUTING.md).
#include "Answer.h"
#include "cloud/CloudDocument.h"
#include "foundation/HttpClient.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

constexpr int kDocuments = 100;
constexpr size_t kDocumentSize = 1000000;

// The fake service on a loopback port, plain http (allowed to loopback).
struct DocumentFake {
    pid_t pid = -1;
    std::string base;
    std::string folder;
    bool ok = false;
    DocumentFake()
    {
        char pattern[] = "/tmp/ravolin-docbench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = std::string(pattern) + "/";
        for (int i = 0; i < kDocuments; ++i) {
            std::vector<unsigned char> bytes(kDocumentSize);
            for (size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = static_cast<unsigned char>((k * 31 + size_t(i) * 7) % 253);
            std::FILE* f = std::fopen((folder + Name(i)).c_str(), "wb");
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
                if (f)
                    std::fclose(f);
                return;
            }
            std::fclose(f);
        }
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            const std::string script = std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_cloud_server.py";
            execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string port;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            port += c;
        close(fds[0]);
        base = "http://127.0.0.1:" + port + "/en/api/";
        ok = !port.empty();
    }
    ~DocumentFake()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    static std::string Name(int i) { return "R_" + std::to_string(i + 1) + ".jpg"; }
};

DocumentFake& Fake()
{
    static DocumentFake fake;
    return fake;
}

std::string Sha256Hex(const std::string& path)
{
#ifdef RAVOLIN_HAVE_OPENSSL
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
#else
    (void)path;
    return {};
#endif
}

// The fake's last kDocuments uploads checked against the files; a hash of
// their names, sizes and digests, -1 when one differs.
double DocumentsAnswer(DocumentFake& fake)
{
    String reply;
    const std::string url = fake.base.substr(0, fake.base.size() - 8) + "/control/documents";
    if (!HttpGetText(url.c_str(), "", "", reply, TransferLimits::kCloudReply))
        return -1;
    const std::string all = reply.GetText();
    // Entries look like {"name": N, "size": S, "sha256": H, "chunks": [...]}.
    std::vector<std::string> lines;
    for (size_t at = all.find("\"name\": \""); at != std::string::npos; at = all.find("\"name\": \"", at + 1)) {
        const size_t nameEnd = all.find('"', at + 9);
        const size_t sizeAt = all.find("\"size\": ", nameEnd) + 8;
        const size_t shaAt = all.find("\"sha256\": \"", nameEnd) + 11;
        lines.push_back(all.substr(at + 9, nameEnd - at - 9) + " " +
            all.substr(sizeAt, all.find(',', sizeAt) - sizeAt) + " " + all.substr(shaAt, 64));
    }
    if (lines.size() < size_t(kDocuments))
        return -1;
    uint32_t hash = 2166136261u;
    for (int i = 0; i < kDocuments; ++i) {
        const std::string& line = lines[lines.size() - size_t(kDocuments) + size_t(i)];
        const std::string path = fake.folder + DocumentFake::Name(i);
        const std::string sha = Sha256Hex(path);
        std::string expected = DocumentFake::Name(i) + " " + std::to_string(kDocumentSize) + " ";
        if (line.compare(0, expected.size(), expected) != 0 || (!sha.empty() && line.substr(expected.size()) != sha))
            return -1;
        hash = HashBytes(line.data(), line.size(), hash);
    }
    return hash;
}

void Share_ours(benchmark::State& state)
{
    DocumentFake& fake = Fake();
    if (!fake.ok) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    for (auto _ : state) {
        // One connection for the run, as a record's share keeps it.
        HttpKeptConnection kept;
        for (int i = 0; i < kDocuments; ++i) {
            if (!Cloud::UploadDocument(fake.base.c_str(), fake.folder.c_str(), DocumentFake::Name(i).c_str(), kept)) {
                state.SkipWithError("upload failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kDocuments * kDocumentSize));
    SetAnswer(state, DocumentsAnswer(fake));
}

size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One POST of bytes as the multipart part "data"; the reply into reply.
bool PostData(CURL* curl, const std::string& url, const char* data, size_t size, std::string& reply)
{
    curl_mime* form = curl_mime_init(curl);
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "data");
    curl_mime_filename(part, "data");
    curl_mime_type(part, "application/octet-stream");
    curl_mime_data(part, data, size);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    reply.clear();
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_mime_free(form);
    return ok;
}

void Share_ref(benchmark::State& state)
{
    DocumentFake& fake = Fake();
    if (!fake.ok) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<char> chunk(Cloud::kFirstDocumentChunk);
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        std::string reply;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        bool ok = true;
        for (int i = 0; ok && i < kDocuments; ++i) {
            const std::string name = DocumentFake::Name(i);
            ok = PostData(curl, fake.base + "file_preupload_test", name.data(), name.size(), reply);
            const size_t at = reply.find("\"guid\": \"");
            const std::string guid = at == std::string::npos ? std::string()
                                                             : reply.substr(at + 9, reply.find('"', at + 9) - at - 9);
            ok = ok && !guid.empty();
            std::FILE* in = ok ? std::fopen((fake.folder + name).c_str(), "rb") : nullptr;
            ok = ok && in;
            size_t want = Cloud::kFirstDocumentChunk;
            size_t got;
            while (ok && (got = std::fread(chunk.data(), 1, want, in)) > 0) {
                ok = PostData(curl, fake.base + "file_mainupload_test?guid=" + guid, chunk.data(), got, reply);
                want = Cloud::kDocumentChunk;
            }
            if (in)
                std::fclose(in);
            ok = ok && PostData(curl, fake.base + "file_postupload_test?guid=" + guid, name.data(), name.size(), reply);
        }
        curl_easy_cleanup(curl);
        if (!ok) {
            state.SkipWithError("libcurl upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kDocuments * kDocumentSize));
    SetAnswer(state, DocumentsAnswer(fake));
}

} // namespace

BENCHMARK(Share_ours)->Name("ShareDocuments100x1MB/ours")->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(Share_ref)->Name("ShareDocuments100x1MB/ref")->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
