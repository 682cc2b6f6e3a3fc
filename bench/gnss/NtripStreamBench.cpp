// Corrections from rtklib's str2str caster on loopback into a pty at 1, 5
// and 20 KB/s: our NTRIP client against str2str as the NTRIP client doing
// the same. The caster's input is paced in 20 ms chunks for 2 s; the time
// is from the first chunk written to the last byte read at the pty's far
// end, so the time ratio shows only the tail; the reference's label gives
// the ratio of the mean latencies. Counters: throughput (bytes/s), mean and
// largest latency of a chunk (ms). Both sides must deliver the same bytes.
#include "Answer.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpClient.h"
#include "gnss/Gnss.h"
#include "gnss/Ntrip.h"
#include "settings/SettingsData.h"
#include "support/Str2StrCaster.h"
#include "support/SystemTestTools.h"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChunkMs = 20;
constexpr int kStreamMs = 2000;

struct Result {
    std::string error;
    double seconds = 0;
    double meanLatencyMs = 0;
    double maxLatencyMs = 0;
    std::string bytes;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Reads whatever the pty holds now, waiting up to ms for the first byte.
std::string ReadSome(int fd, int ms)
{
    std::string got;
    pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return got;
    char buffer[4096];
    for (ssize_t r; (r = read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, size_t(r));
    return got;
}

// Streams the bytes through the caster once the client is in and reads
// them back from the far end of the pty.
// The benchmark's clock runs from the first chunk to the last byte only.
Result Stream(benchmark::State& state, TestSupport::Str2StrCaster& caster, const std::string& farEnd,
    int bytesPerSecond)
{
    Result result;
    int fd = open(farEnd.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error = "no pty";
        return result;
    }
    // The client is in once filler bytes come through; what is still on
    // the way is drained before the timed stream.
    bool through = false;
    for (int i = 0; i < 100 && !through; ++i) {
        caster.Feed(std::string(8, '\0'));
        through = !ReadSome(fd, 50).empty();
    }
    if (!through) {
        close(fd);
        result.error = "the client did not connect";
        return result;
    }
    while (!ReadSome(fd, 400).empty()) { }

    const size_t chunk = size_t(bytesPerSecond) * kChunkMs / 1000;
    const int chunks = kStreamMs / kChunkMs;
    const std::string stream = TestSupport::CorrectionBytes(chunk * size_t(chunks));
    std::vector<std::atomic<int64_t>> written(static_cast<size_t>(chunks));
    state.ResumeTiming();
    Clock::time_point start = Clock::now();
    std::thread pacer([&] {
        for (int k = 0; k < chunks; ++k) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(k * kChunkMs));
            written[size_t(k)].store((Clock::now() - start).count(), std::memory_order_release);
            caster.Feed(stream.substr(size_t(k) * chunk, chunk));
        }
    });
    Clock::time_point last = start;
    double latencySum = 0;
    size_t arrived = 0; // chunks whose last byte came
    Clock::time_point deadline = start + std::chrono::milliseconds(kStreamMs + 5000);
    while (result.bytes.size() < stream.size() && Clock::now() < deadline) {
        std::string got = ReadSome(fd, 5);
        if (got.empty())
            continue;
        last = Clock::now();
        result.bytes += got;
        for (; arrived < size_t(chunks) && (arrived + 1) * chunk <= result.bytes.size(); ++arrived) {
            Clock::duration sent(written[arrived].load(std::memory_order_acquire));
            double latency = Ms(last - (start + sent));
            latencySum += latency;
            result.maxLatencyMs = std::max(result.maxLatencyMs, latency);
        }
    }
    state.PauseTiming();
    pacer.join();
    close(fd);
    result.seconds = std::chrono::duration<double>(last - start).count();
    result.meanLatencyMs = arrived ? latencySum / double(arrived) : 0;
    if (result.bytes.size() != stream.size())
        result.error = "lost bytes";
    return result;
}

// Our mean latency by rate, for the reference run's label.
std::map<int64_t, double>& OurLatencies()
{
    static std::map<int64_t, double> latencies;
    return latencies;
}

void Report(benchmark::State& state, const Result& r, bool ours)
{
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    state.counters["bytes_per_s"] = double(r.bytes.size()) / r.seconds;
    state.counters["latency_ms"] = r.meanLatencyMs;
    state.counters["max_latency_ms"] = r.maxLatencyMs;
    // The times of a pair differ only by their tails; the latency ratio
    // tells the clients apart.
    auto our = OurLatencies().find(state.range(0));
    if (ours) {
        OurLatencies()[state.range(0)] = r.meanLatencyMs;
    } else if (our != OurLatencies().end() && r.meanLatencyMs > 0) {
        char label[64];
        std::snprintf(label, sizeof label, "latency ours/ref %.2f", our->second / r.meanLatencyMs);
        state.SetLabel(label);
    }
    SetAnswer(state, double(r.bytes.size()) * 4294967296.0 + HashBytes(r.bytes.data(), r.bytes.size()));
}

void NtripStream_ours(benchmark::State& state)
{
    SetNetworkCheck([] { return true; });
    static GNSS gnss; // the client of the run keeps a pointer to it
    Result r;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TestSupport::TempDir dir;
            TestSupport::PtyPair pty(dir.Path());
            TestSupport::Str2StrCaster caster;
            if (!pty.Ready() || !caster.Ready()) {
                state.SkipWithError("no pty or no str2str");
                return;
            }
            String savedRoot = DataRoot();
            SetDataRoot(dir.Path().c_str());
            dir.Write("ComPorts.txt", "COM9=" + pty.A() + "\n");
            SettingsData& s = SettingsData::Get();
            s.ntrip.Domain.SetText("127.0.0.1");
            s.ntrip.Port.SetInt(caster.Port());
            s.ntrip.MountPoint.SetText("MNT");
            s.ntrip.UserName.SetText("user");
            s.ntrip.Password.SetText("pw");
            s.comPort.output.COMport.SetInt(9);
            s.comPort.input.COMport.SetInt(1);
            NtripClient& client = NtripClient::Get(gnss);
            client.Start();
            r = Stream(state, caster, pty.B(), int(state.range(0)) * 1024);
            client.Close();
            while (client.IsRunning())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            SetDataRoot(savedRoot);
        }
        state.ResumeTiming();
    }
    Report(state, r, true);
}

void NtripStream_ref(benchmark::State& state)
{
    Result r;
    for (auto _ : state) {
        state.PauseTiming();
        {
            TestSupport::TempDir dir;
            TestSupport::PtyPair pty(dir.Path());
            TestSupport::Str2StrCaster caster;
            if (!pty.Ready() || !caster.Ready()) {
                state.SkipWithError("no pty or no str2str");
                return;
            }
            TestSupport::Str2StrClient client(caster.Port(), pty.A());
            r = Stream(state, caster, pty.B(), int(state.range(0)) * 1024);
        }
        state.ResumeTiming();
    }
    Report(state, r, false);
}

} // namespace

BENCHMARK(NtripStream_ours)
    ->Name("NtripStream/ours")
    ->ArgName("KBps")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(NtripStream_ref)
    ->Name("NtripStream/ref")
    ->ArgName("KBps")
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
