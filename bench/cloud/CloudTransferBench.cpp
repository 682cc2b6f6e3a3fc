// Sending and receiving a 100 MB file through the fake service's relay on
// loopback, against libcurl posting the same base64 chunks of 1 MiB (base64
// by libsodium) and asking for them back. Both answer a hash of the received
// file, which must be the sent one. Both wait on the same fake, so the wall
// times are compared.
#include "FakeCloudService.h"
#include "Answer.h"
#include "ScratchFile.h"
#include "cloud/CloudTransfer.h"
#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/String.h"
#include "settings/SettingsData.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sodium.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kSize = 100u * 1000u * 1000u;

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

using Fake = FakeCloudService;

size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

std::string CurlPost(CURL* curl, const std::string& url, const std::string& body)
{
    std::string reply;
    // The service takes the JSON as the form's one part, "data".
    curl_mime* form = curl_mime_init(curl);
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "data");
    curl_mime_data(part, body.data(), body.size());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    if (curl_easy_perform(curl) != CURLE_OK)
        reply.clear();
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
    curl_mime_free(form);
    return reply;
}

struct Setup {
    Fake fake;
    std::string folder = ScratchFolder("cloudtransfer");
    std::string sent;
    Setup()
    {
        SetDataRoot(folder.c_str());
        SetDeviceIdentity("DEVICE01");
        // The relay is on loopback: no default route is needed.
        SetNetworkCheck([] { return true; });
        CreateFolders((folder + "out").c_str());
        CreateFolders((folder + "ref").c_str());
        std::string bytes(kSize, '\0');
        randombytes_buf_deterministic(bytes.data(), bytes.size(), std::array<unsigned char, 32> { 1 }.data());
        std::ofstream(folder + "survey.bin", std::ios::binary) << bytes;
        sent.swap(bytes);
        SettingsData::StoreText(SettingsData::Get().app.CloudBaseUrl, (fake.base + "/en/api/").c_str());
        CURL* curl = curl_easy_init();
        CurlPost(curl, fake.base + "/control/users", R"({"rows":[[11,"anna"],[12,"eva"]]})");
        curl_easy_cleanup(curl);
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void Account(const char* user)
{
    SettingsData::StoreText(SettingsData::Get().CloudUser, user);
    SettingsData::StoreText(SettingsData::Get().CloudPassword, "5f4dcc3b5aa765d61d8327deb882cf99");
}

void Transfer_ours(benchmark::State& state)
{
    Setup& s = Shared();
    Array<FileInfo> files;
    FileInfo f;
    f.name.Set("survey.bin");
    f.size = int64_t(kSize);
    files.Add(f);
    bool ok = true;
    for (auto _ : state) {
        Account("anna");
        ok = Cloud::SendFiles(12, s.folder.c_str(), "", files) && ok;
        Account("eva");
        ok = Cloud::ReceiveFiles(11, (s.folder + "out/").c_str()) && ok;
    }
    const std::string got = ReadFileBytes(s.folder + "out/survey.bin");
    SetAnswer(state, ok && got == s.sent ? HashBytes(got.data(), got.size()) : -1);
}

// The value of "key": a number or string, from a flat JSON reply.
std::string Field(const std::string& reply, const char* key)
{
    const std::string quoted = std::string("\"") + key + "\": ";
    size_t at = reply.find(quoted);
    if (at == std::string::npos)
        return {};
    at += quoted.size();
    if (reply[at] == '"') {
        const size_t end = reply.find('"', at + 1);
        return reply.substr(at + 1, end - at - 1);
    }
    const size_t end = reply.find_first_of(",}", at);
    return reply.substr(at, end - at);
}

void Transfer_libcurl(benchmark::State& state)
{
    Setup& s = Shared();
    const std::string head
        = R"({"username":"anna","password":"5f4dcc3b5aa765d61d8327deb882cf99","deviceId":"DEVICE01")";
    const std::string eva
        = R"({"username":"eva","password":"5f4dcc3b5aa765d61d8327deb882cf99","deviceId":"DEVICE01")";
    const std::string api = s.fake.base + "/en/api/";
    bool ok = true;
    CURL* curl = curl_easy_init();
    std::string b64;
    for (auto _ : state) {
        // Sending: the file read chunk by chunk, each posted as base64.
        std::ifstream in(s.folder + "survey.bin", std::ios::binary);
        std::string chunk(Cloud::kTransferChunk, '\0');
        size_t done = 0;
        for (int mode = 0; done < kSize; mode = 2) {
            in.read(chunk.data(), Cloud::kTransferChunk);
            const size_t n = size_t(in.gcount());
            done += n;
            b64.resize(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL));
            sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(chunk.data()), n,
                sodium_base64_VARIANT_ORIGINAL);
            std::string body = head + ",\"receiverId\":12,\"mode\":" + std::to_string(mode);
            if (mode == 0)
                body += ",\"rootPath\":\"" + s.folder
                    + "\",\"message\":\"\",\"relativePath\":\"survey.bin\",\"size\":" + std::to_string(kSize);
            body += ",\"transmittedSize\":" + std::to_string(done) + ",\"data\":\"" + b64.c_str() + "\"}";
            ok = CurlPost(curl, api + "cloud/send_file", body).find("\"true\"") != std::string::npos && ok;
        }
        CurlPost(curl, api + "cloud/send_file",
            head + R"(,"receiverId":12,"mode":3,"transmittedSize":0,"data":""})");
        // Receiving: chunks asked for, decoded, written and acknowledged.
        const std::string part = s.folder + "ref/survey.bin.part";
        std::ofstream out(part, std::ios::binary);
        std::string bytes(Cloud::kTransferChunk, '\0');
        for (int mode = 0;; mode = 1) {
            const std::string reply = CurlPost(curl, api + "cloud/receive_file",
                eva + ",\"senderId\":11,\"mode\":" + std::to_string(mode) + "}");
            if (Field(reply, "status") != "0" && Field(reply, "status") != "2")
                break;
            const std::string data = Field(reply, "data");
            size_t n = 0;
            ok = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), data.data(),
                     data.size(), nullptr, &n, nullptr, sodium_base64_VARIANT_ORIGINAL)
                    == 0
                && ok;
            out.write(bytes.data(), std::streamsize(n));
            CurlPost(curl, api + "cloud/receive_file", eva + ",\"senderId\":11,\"mode\":2}");
        }
        out.close();
        std::rename(part.c_str(), (s.folder + "ref/survey.bin").c_str());
    }
    curl_easy_cleanup(curl);
    const std::string got = ReadFileBytes(s.folder + "ref/survey.bin");
    SetAnswer(state, ok && got == s.sent ? HashBytes(got.data(), got.size()) : -2);
}

BENCHMARK(Transfer_ours)
    ->Name("Transfer100MB/ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(Transfer_libcurl)
    ->Name("Transfer100MB/ref_libcurl")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

} // namespace
