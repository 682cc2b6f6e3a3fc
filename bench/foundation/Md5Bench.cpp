// MD5 over 256 MB: ours against OpenSSL's libcrypto.
#include "Answer.h"
#include "foundation/Md5.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#ifdef RAVOLIN_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(256u << 20);
        std::mt19937 rng(5);
        for (size_t i = 0; i < d.size(); i += 4) {
            uint32_t v = rng();
            for (int k = 0; k < 4; ++k)
                d[i + k] = static_cast<uint8_t>(v >> (8 * k));
        }
        return d;
    }();
    return data;
}

void Md5Ours(benchmark::State& state)
{
    const auto& data = Data();
    uint8_t digest[16] = {};
    for (auto _ : state) {
        Md5 md5;
        md5.Update(data.data(), data.size());
        md5.Finish(digest);
        benchmark::DoNotOptimize(digest);
    }
    SetAnswer(state, HashBytes(digest, sizeof digest));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(Md5Ours)->Name("MD5_256MB/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_OPENSSL
void Md5Ref(benchmark::State& state)
{
    const auto& data = Data();
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int size = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    SetAnswer(state, HashBytes(digest, size));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(Md5Ref)->Name("MD5_256MB/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
