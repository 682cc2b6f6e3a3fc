// Uploading a 100 MB media file to the fake service on loopback in raw
// chunks of 1 MiB, against libcurl posting the same chunks as the form's
// one part. Both answer a hash of the bytes the fake then holds, which must
// be the file's. Both wait on the same fake, so the wall times are compared.
#include "FakeCloudService.h"
#include "Answer.h"
#include "ScratchFile.h"
#include "cloud/CloudMedia.h"
#include "foundation/HttpClient.h"
#include "settings/SettingsData.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kSize = 100u * 1000u * 1000u;

using Fake = FakeCloudService;

size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct Setup {
    Fake fake;
    std::string folder = ScratchFolder("cloudmedia");
    std::string path = folder + "photo.bin";
    uint32_t hash = 0;
    Setup()
    {
        SetNetworkCheck([] { return true; });
        std::string bytes(kSize, '\0');
        uint32_t x = 12345;
        for (char& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = char(x >> 24);
        }
        std::ofstream(path, std::ios::binary) << bytes;
        hash = HashBytes(bytes.data(), bytes.size());
        SettingsData::StoreText(SettingsData::Get().app.CloudBaseUrl, (fake.base + "/en/api/").c_str());
    }
    // The hash of what the fake stored under guid, -1 when it is not the file.
    double Stored(const char* guid)
    {
        std::string got;
        CURL* curl = curl_easy_init();
        const std::string url = fake.base + "/control/media?project=P1&layer=L1&guid=" + guid + "&extension=.bin";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
        curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        const uint32_t h = HashBytes(got.data(), got.size());
        return got.size() == kSize && h == hash ? double(h) : -1;
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void MediaUpload_ours(benchmark::State& state)
{
    Setup& s = Shared();
    bool ok = true;
    for (auto _ : state)
        ok = Cloud::UploadMedia(s.path.c_str(), "P1", "L1", "00000001-00000001") && ok;
    SetAnswer(state, ok ? s.Stored("00000001-00000001") : -1);
}

void MediaUpload_libcurl(benchmark::State& state)
{
    Setup& s = Shared();
    const int chunks = int((kSize + Cloud::kMediaChunk - 1) / Cloud::kMediaChunk);
    const std::string address
        = s.fake.base + "/en/api/media_upload?projectid=P1&layerid=L1&guid=00000001-00000002&extension=.bin&chunk=";
    bool ok = true;
    CURL* curl = curl_easy_init();
    std::string chunk(size_t(Cloud::kMediaChunk), '\0');
    for (auto _ : state) {
        std::ifstream in(s.path, std::ios::binary);
        for (int i = 1; i <= chunks; ++i) {
            in.read(chunk.data(), Cloud::kMediaChunk);
            const size_t n = size_t(in.gcount());
            std::string reply;
            curl_mime* form = curl_mime_init(curl);
            curl_mimepart* part = curl_mime_addpart(form);
            curl_mime_name(part, "data");
            curl_mime_data(part, chunk.data(), n);
            const std::string url = address + std::to_string(i) + "-" + std::to_string(chunks);
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
            ok = curl_easy_perform(curl) == CURLE_OK && reply.find("\"true\"") != std::string::npos && ok;
            curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
            curl_mime_free(form);
        }
    }
    curl_easy_cleanup(curl);
    SetAnswer(state, ok ? s.Stored("00000001-00000002") : -1);
}

} // namespace

BENCHMARK(MediaUpload_ours)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(MediaUpload_libcurl)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
