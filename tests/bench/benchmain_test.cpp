// The benchmarks' main: a ratio is printed only when every benchmark ran to
// its end, and a benchmark stopped by an error makes the program fail.
#include <benchmark/benchmark.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/BenchMain.h"

namespace {

void BM_Steady(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
}
void BM_SkippedAfterRunning(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
    // Called after the loop, so the iterations have already run when the benchmark is marked as
    // failed.
    state.SkipWithError("the work did not fit");
}
void BM_Throwing(benchmark::State& state) {
    for (auto _ : state)
        throw std::runtime_error("unable to read the production");
}
BENCHMARK(BM_Steady);
BENCHMARK(BM_SkippedAfterRunning);
BENCHMARK(BM_Throwing);

// Both sides name the same benchmark, so this ratio needs nothing but BM_Steady to have run.
QM_RATIO("steady", "BM_Steady", "BM_Steady");
QM_RATIO("skipped", "BM_SkippedAfterRunning", "BM_Steady");

struct Outcome {
    int code;
    std::string out;
};

Outcome runSelecting(const std::string& filter) {
    std::vector<std::string> args = {"bench", "--benchmark_filter=" + filter, "--benchmark_min_time=0.001"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay alive and unchanged until run
    // returns.
    for (std::string& a : args)
        argv.push_back(a.data());
    // Ends the array with a null, as main's argv does; the count passed to run is 3 and leaves it
    // out.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    const int code = BenchSupport::run(int(args.size()), argv.data());
    return {code, testing::internal::GetCapturedStdout()};
}

TEST(BenchMain, RatiosOnlyWhenNoBenchmarkFailed) {
    const struct {
        const char* filter;
        int code;
        bool ratios;
    } cases[] = {
        {"^BM_Steady$", 0, true},
        {"^BM_(Steady|SkippedAfterRunning)$", 1, false},
        {"^BM_(Steady|Throwing)$", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        const Outcome o = runSelecting(c.filter);
        EXPECT_EQ(o.code, c.code);
        // BM_Steady is selected in every case, so even where the other benchmark fails, the steady
        // ratio has its numbers and must still not be printed.
        EXPECT_EQ(o.out.find("ratio ") != std::string::npos, c.ratios) << o.out;
    }
}

} // namespace
