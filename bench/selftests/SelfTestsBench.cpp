// The start-up chain runs at every start (budget 20 ms) and the "General
// test" row at a click (budget 50 ms), each on one core. Both answer 1 when
// every check passed, so a failing check cannot look fast.
#include "Answer.h"

#include "selftests/UnitTest.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A data root with the projection catalogue, removed at exit.
const std::string& DataRoot()
{
    static const struct Root {
        std::filesystem::path path;
        Root() : path(std::filesystem::temp_directory_path() / ("rv_bench_selftests_" + std::to_string(::getpid())))
        {
            std::filesystem::create_directories(path / "Projection");
            std::ofstream(path / "Projection" / "Grid.txt") << "catalogue\n";
        }
        ~Root() { std::filesystem::remove_all(path); }
    } root;
    static const std::string text = root.path.string() + "/";
    return text;
}

void StartupChecks_ours(benchmark::State& state)
{
    int failed = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(failed = UnitTest::RunStartupChecks(DataRoot().c_str()));
    SetAnswer(state, failed == -1 ? 1 : 0);
}
BENCHMARK(StartupChecks_ours)->Name("StartupChecks/ours")->Unit(benchmark::kMillisecond);

void GeneralTest_ours(benchmark::State& state)
{
    bool passed = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(passed = UnitTest::ArrayTest() && UnitTest::StringTest() && UnitTest::DateTimeTest()
            && UnitTest::GeometryTest() && UnitTest::BasicGridTest() && UnitTest::ExpressionTest());
    SetAnswer(state, passed ? 1 : 0);
}
BENCHMARK(GeneralTest_ours)->Name("GeneralTest/ours")->Unit(benchmark::kMillisecond);

} // namespace
