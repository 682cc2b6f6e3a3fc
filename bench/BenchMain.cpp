// Shared main of every benchmark program. Benchmarks come in pairs named
// "<Work>/ours" and "<Work>/ref"; after the normal table one line per pair
// gives our time, the reference library's time and the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class PairReporter : public benchmark::ConsoleReporter {
public:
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
    std::map<std::string, std::pair<double, double>> m_pairs;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
