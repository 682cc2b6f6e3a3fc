// Shared main of every benchmark program. Benchmarks come in pairs named
// "<Work>/ours" and "<Work>/ref" (further references "<Work>/ref_<what>");
// after the normal table one line per pair gives our time, the reference
// library's time and the ratio. A role of any other name ("<Work>/geos") is
// listed with its time and no ratio: it does different work. A user's wait
// that no outside program shares ("<Work>/ours" alone, with SetBudget) is
// listed as "WAIT", its time against its budget.
//
// Both sides of a pair report their result through SetAnswer (Answer.h); the
// ratio is printed only when the answers agree, and a disagreement fails the
// program. With repetitions the times are medians.
// The DEBUG notice of Debian's build of the library is left out (see below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Side {
    std::vector<double> times; // ns per iteration, one per repetition
    double median = -1; // from the library's own aggregate
    bool hasAnswer = false;
    double answer = 0;
    double tolerance = 0;
    double budgetMs = 0; // a wait's budget (SetBudget), 0 for a pair's side
    long repetitions = 1;
    std::string error;

    double Time() const
    {
        if (median >= 0)
            return median;
        if (times.empty())
            return -1;
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }
};

class PairReporter : public benchmark::ConsoleReporter {
public:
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
            std::string name = run.run_name.function_name;
            size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            std::string work = name.substr(0, slash);
            std::string role = name.substr(slash + 1);
            // Arguments ("Work/ours" with Arg(64)) stay part of the key.
            if (!run.run_name.args.empty())
                work += "/" + run.run_name.args;
            if (run.threads > 1)
                work += "/threads:" + std::to_string(run.threads);
            Side& side = m_works[work][role];
            side.repetitions = long(run.repetitions);
            if (run.error_occurred) {
                side.error = run.error_message;
                continue;
            }
            // Times in nanoseconds whatever unit a benchmark reports in; CPU
            // time unless the benchmark asked for wall time (work on other
            // threads or in the kernel's network stack) or timed itself.
            bool real = run.run_name.time_type.find("real_time") != std::string::npos
                || run.run_name.time_type.find("manual_time") != std::string::npos;
            double t = real ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
            double ns = t * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") {
                    side.median = ns;
                    ReadAnswer(run, side);
                }
                continue;
            }
            side.times.push_back(ns);
            ReadAnswer(run, side);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const auto& [work, roles] : m_works) {
            auto ours = roles.find("ours");
            bool anyRef = false;
            for (const auto& [role, side] : roles) {
                if (role == "ours")
                    continue;
                bool isRef = role == "ref" || role.rfind("ref_", 0) == 0;
                std::string label
                    = work + (role == "ref" ? "" : " (" + (isRef ? role.substr(4) : role) + ")");
                if (!isRef || ours == roles.end()) {
                    if (side.error.empty())
                        Line(label, "%s %12.0f ns  (no ratio: different work)", role.c_str(), side.Time());
                    continue;
                }
                anyRef = true;
                Compare(label, ours->second, side);
            }
            if (ours != roles.end() && !anyRef) {
                if (ours->second.error.empty() && ours->second.budgetMs > 0) {
                    const double ms = ours->second.Time() / 1e6;
                    Wait(work, "ours %9.2f ms  budget %6.0f ms  (%s)", ms, ours->second.budgetMs,
                        ms <= ours->second.budgetMs ? "within its budget" : "OVER its budget");
                } else if (ours->second.error.empty())
                    Line(work, "ours %12.0f ns  (no reference)", ours->second.Time());
                else
                    Fail(work, "ours failed: " + ours->second.error);
            }
        }
    }

    int Failures() const { return m_failures; }

private:
    static void ReadAnswer(const Run& run, Side& side)
    {
        auto budget = run.counters.find("budget_ms");
        if (budget != run.counters.end())
            side.budgetMs = budget->second.value;
        auto answer = run.counters.find("answer");
        if (answer == run.counters.end())
            return;
        side.hasAnswer = true;
        side.answer = answer->second.value;
        auto tolerance = run.counters.find("tolerance");
        side.tolerance = tolerance == run.counters.end() ? 0 : tolerance->second.value;
    }

    template <class... A> static void Line(const std::string& label, const char* format, A... args)
    {
        std::printf("PAIR %-44s ", label.c_str());
        std::printf(format, args...);
        std::printf("\n");
    }

    // A wait against its budget: listed apart from the pairs.
    template <class... A> static void Wait(const std::string& label, const char* format, A... args)
    {
        std::printf("WAIT %-44s ", label.c_str());
        std::printf(format, args...);
        std::printf("\n");
    }

    void Fail(const std::string& label, const std::string& why)
    {
        ++m_failures;
        Line(label, "FAILED: %s", why.c_str());
        std::fprintf(stderr, "benchmark pair %s FAILED: %s\n", label.c_str(), why.c_str());
    }

    void Compare(const std::string& label, const Side& ours, const Side& ref)
    {
        if (!ours.error.empty() || !ref.error.empty()) {
            Fail(label,
                "ours: " + (ours.error.empty() ? std::string("ok") : ours.error)
                    + ", ref: " + (ref.error.empty() ? std::string("ok") : ref.error));
            return;
        }
        if (!ours.hasAnswer || !ref.hasAnswer) {
            Fail(label, "a side gave no answer to check");
            return;
        }
        double tolerance = std::max(ours.tolerance, ref.tolerance);
        double scale = std::max(std::fabs(ours.answer), std::fabs(ref.answer));
        if (std::fabs(ours.answer - ref.answer) > tolerance * scale) {
            char why[160];
            std::snprintf(why, sizeof why, "answers differ: ours %.10g, ref %.10g (tolerance %g)",
                ours.answer, ref.answer, tolerance);
            Fail(label, why);
            return;
        }
        double a = ours.Time(), b = ref.Time();
        long runs = std::min(ours.repetitions, ref.repetitions);
        Line(label, "ours %12.0f ns  ref %12.0f ns  ratio %5.2f  (answers agree%s)", a, b, a / b,
            runs > 1 ? ", medians" : "");
    }

    std::map<std::string, std::map<std::string, Side>> m_works;
    int m_failures = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // The C library moves its threshold for mapping large blocks after the
    // first one is freed, so a side that ran first paid page faults that a
    // later one did not. Fixed as a long-running program ends up with them,
    // every side allocates under the same rules whatever the order.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    benchmark::Initialize(&argc, argv);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.Failures() ? 1 : 0;
}
