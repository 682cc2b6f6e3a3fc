// Shared main of every benchmark program. Benchmarks come in pairs named
// "<Work>/ours" and "<Work>/ref"; after the normal table one line per pair
// gives our time, the reference library's time and the ratio. With
// RAVOLIN_BENCH_TABLE naming a file, the pairs are also appended to it, one
// tab-separated row each, for bench.sh's closing table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace {

class PairReporter : public benchmark::ConsoleReporter {
public:
    explicit PairReporter(std::string program)
        : m_program(std::move(program))
    {
    }

    // Debian builds the library with its assertions on, and the library then
    // warns that it was "built as DEBUG". That touches only its bookkeeping
    // between timed batches (the timed loop is inline in our own optimised
    // code), so the notice is left out and the rest of the context kept.
    bool ReportContext(const Context& context) override
    {
        std::ostream& errors = GetErrorStream();
        std::ostringstream text;
        SetErrorStream(&text);
        bool ok = ConsoleReporter::ReportContext(context);
        SetErrorStream(&errors);
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Library was built as DEBUG") == std::string::npos)
                errors << line << '\n';
        }
        return ok;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.benchmark_name();
            size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            std::string work = name.substr(0, slash);
            std::string rest = name.substr(slash + 1);
            // Arguments after the role ("Work/ours/64") stay part of the key.
            size_t next = rest.find('/');
            std::string role = rest.substr(0, next);
            if (next != std::string::npos)
                work += rest.substr(next);
            // The pair line is always in nanoseconds, whatever unit a benchmark reports in.
            double ns = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (role == "ours")
                m_pairs[work].first = ns;
            else if (role == "ref")
                m_pairs[work].second = ns;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const char* tablePath = std::getenv("RAVOLIN_BENCH_TABLE");
        FILE* table = tablePath && *tablePath ? std::fopen(tablePath, "a") : nullptr;
        if (table) {
            for (const auto& [work, times] : m_pairs) {
                if (times.first > 0)
                    std::fprintf(table, "%s\t%s\t%.0f\t%.0f\n", m_program.c_str(), work.c_str(), times.first,
                        times.second);
            }
            std::fclose(table);
        }
        for (const auto& [work, times] : m_pairs) {
            if (times.first <= 0)
                continue;
            if (times.second <= 0) {
                std::printf("%-40s ours %12.0f ns  (no reference)\n", work.c_str(), times.first);
                continue;
            }
            std::printf("%-40s ours %12.0f ns  ref %12.0f ns  ratio %.2f\n", work.c_str(), times.first,
                times.second, times.first / times.second);
        }
    }

private:
    std::string m_program;
    std::map<std::string, std::pair<double, double>> m_pairs;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string program = argv[0];
    program = program.substr(program.find_last_of('/') + 1);
    if (program.rfind("bench_", 0) == 0)
        program = program.substr(6);
    PairReporter reporter(program);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
