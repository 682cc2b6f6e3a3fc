// Reading a receiver's NMEA log: our COM reader's path (the splitter, then
// ReadNmea into the receiver state) over a 100 MB log, beside gpsbabel's
// NMEA reader on the same file. The log is made by gpsbabel from a GPX track
// written here, so its sentences are another program's. No in-process NMEA
// parser of the gpsd library is public, so the reference is the gpsbabel
// program timed end to end (start, read, write one CSV line per fix) in
// wall time, its CPU time beside it; ours in CPU time. Both sides count the
// fixes. Ours also counts its heap allocations while it
// reads, which must stay zero: nothing is allocated per sentence.
// RAVOLIN_BENCH_NMEA_MB sets another log size.
#include "Answer.h"

#include "gnss/Gnss.h"
#include "gnss/GnssInput.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

// Every allocation of the program so far (NmeaAllocations.cpp).
long CountedAllocations();

namespace {

// CPU seconds of the children that have ended.
double ChildSeconds()
{
    rusage u {};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

std::string Scratch(const char* ext)
{
    return "/tmp/rv_bench_nmea_" + std::to_string(getpid()) + ext;
}

double LogMegabytes()
{
    const char* text = std::getenv("RAVOLIN_BENCH_NMEA_MB");
    double mb = text ? std::atof(text) : 100;
    return mb > 0 ? mb : 100;
}

bool HaveGpsbabel()
{
    return std::system("command -v gpsbabel > /dev/null 2>&1") == 0;
}

// A walk north-east with one fix a second; gpsbabel writes an RMC, a GGA
// and a GSA for each, about 175 bytes.
std::string MakeLog()
{
    const std::string gpx = Scratch(".gpx"), nmea = Scratch(".nmea");
    const long points = long(LogMegabytes() * 1e6 / 175);
    std::FILE* f = std::fopen(gpx.c_str(), "wb");
    if (!f)
        return std::string();
    std::fprintf(f, "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                    "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n");
    for (long k = 0; k < points; ++k) {
        long day = 1 + k / 86400 % 28, s = k % 86400;
        std::fprintf(f,
            "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>2026-11-%02ldT%02ld:%02ld:%02ldZ</time>"
            "<sat>%ld</sat><hdop>%.1f</hdop><fix>3d</fix></trkpt>\n",
            47.5 + (k % 100000) * 1e-5, 21.6 + (k % 70000) * 1.3e-5, 120 + (k % 500) * 0.1, day, s / 3600,
            s / 60 % 60, s % 60, 6 + k % 7, 0.7 + (k % 5) * 0.1);
    }
    std::fprintf(f, "</trkseg></trk></gpx>\n");
    std::fclose(f);
    const std::string command = "gpsbabel -i gpx -f " + gpx + " -o nmea -F " + nmea + " > /dev/null 2>&1";
    const bool made = std::system(command.c_str()) == 0;
    std::remove(gpx.c_str());
    if (!made)
        return std::string();
    std::atexit([] { std::remove(Scratch(".nmea").c_str()); });
    return nmea;
}

struct Log {
    std::string path;
    std::string bytes;
};

const Log& TheLog()
{
    static const Log log = [] {
        Log l;
        if (!HaveGpsbabel())
            return l;
        l.path = MakeLog();
        if (std::FILE* f = l.path.empty() ? nullptr : std::fopen(l.path.c_str(), "rb")) {
            char buffer[1 << 16];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                l.bytes.append(buffer, n);
            std::fclose(f);
        }
        return l;
    }();
    return log;
}

class FixCounter final : public GgaListener {
public:
    void OnGga(const String&, int) override { ++fixes; }
    long fixes = 0;
};

// The COM reader's loop over the log in port-sized chunks.
long ReadLog(GNSS& gnss, NmeaSplitter& splitter, const std::string& bytes)
{
    FixCounter counter;
    SetGgaListener(&counter);
    const size_t chunk = 256;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t n = std::min(chunk, bytes.size() - at);
        splitter.Feed(bytes.data() + at, int(n), [&](const char* sentence) { ReadNmea(gnss, sentence, false); });
    }
    SetGgaListener(nullptr);
    return counter.fixes;
}

void NmeaRead_ours(benchmark::State& state)
{
    const Log& log = TheLog();
    if (log.bytes.empty()) {
        state.SkipWithError("gpsbabel is not installed or made no log");
        return;
    }
    GNSS gnss;
    NmeaSplitter splitter;
    // The first sentences size the state's and the splitter's texts once.
    ReadLog(gnss, splitter, log.bytes.substr(0, 4096));
    long fixes = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = CountedAllocations();
        fixes = ReadLog(gnss, splitter, log.bytes);
        allocations = CountedAllocations() - before;
        benchmark::DoNotOptimize(fixes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(log.bytes.size()));
    state.counters["MB/s"] = benchmark::Counter(double(log.bytes.size()) / 1e6 * double(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["fixes"] = double(fixes);
    state.counters["allocations"] = double(allocations);
    if (allocations > 0)
        state.SkipWithError("the reader allocated while reading");
    SetAnswer(state, double(fixes));
}

// gpsbabel's NMEA reader as a process, one CSV line per fix of the track.
void NmeaRead_ref(benchmark::State& state)
{
    const Log& log = TheLog();
    if (log.bytes.empty()) {
        state.SkipWithError("gpsbabel is not installed or made no log");
        return;
    }
    const std::string csv = Scratch(".csv");
    const std::string command
        = "gpsbabel -t -i nmea -f " + log.path + " -o unicsv -F " + csv + " > /dev/null 2>&1";
    long fixes = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double start = ChildSeconds();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gpsbabel failed");
            return;
        }
        cpu = ChildSeconds() - start;
        fixes = -1; // the header line
        if (std::FILE* f = std::fopen(csv.c_str(), "rb")) {
            char line[512];
            while (std::fgets(line, sizeof line, f))
                ++fixes;
            std::fclose(f);
        }
    }
    std::remove(csv.c_str());
    // The process's own CPU time beside the wall time the pair compares.
    state.counters["process_cpu_ms"] = cpu * 1e3;
    state.counters["MB/s"] = benchmark::Counter(double(log.bytes.size()) / 1e6 * double(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["fixes"] = double(fixes);
    SetAnswer(state, double(fixes));
}

} // namespace

BENCHMARK(NmeaRead_ours)->Name("NmeaRead/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
// The process runs outside this program's CPU clock: wall time.
BENCHMARK(NmeaRead_ref)
    ->Name("NmeaRead/ref_gpsbabel-process-end-to-end")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
