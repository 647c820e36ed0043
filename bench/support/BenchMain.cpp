#include "bench/support/BenchMain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace BenchSupport {

namespace {

struct Ratio {
    std::string name, ours, reference;
    bool geometric = false;
};

std::vector<Ratio>& ratios() {
    static std::vector<Ratio> list;
    return list;
}

// Set by the benchmarks, in the order first set.
std::vector<std::pair<std::string, double>>& setRatios() {
    static std::vector<std::pair<std::string, double>> list;
    return list;
}

// Keeps each run's time per iteration, and the runs that stopped with an
// error, while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::vector<std::string> failed;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                failed.push_back(run.run_name.str() + ": " + run.error_message);
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

RatioRegistration::RatioRegistration(const char* name, const char* ours, const char* reference,
                                     bool geometric) {
    ratios().push_back({name, ours, reference, geometric});
}

void setRatio(const std::string& name, double value) {
    for (auto& [known, v] : setRatios())
        if (known == name) {
            v = value;
            return;
        }
    setRatios().emplace_back(name, value);
}

namespace {

// Geometric mean over the arguments N for which both ours/N and reference/N ran;
// 0 when there is none.
double geometricRatio(const std::map<std::string, double>& times, const Ratio& r) {
    const std::string prefix = r.ours + "/";
    double logSum = 0.0;
    int count = 0;
    for (const auto& [name, time] : times) {
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const auto ref = times.find(r.reference + "/" + name.substr(prefix.size()));
        if (ref == times.end() || ref->second <= 0 || time <= 0)
            continue;
        logSum += std::log(time / ref->second);
        ++count;
    }
    return count ? std::exp(logSum / count) : 0.0;
}

} // namespace

int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        reporter.failed.push_back(std::string("exception: ") + e.what());
    }
    benchmark::Shutdown();
    // A ratio from a run that stopped early measures nothing: none is printed,
    // so that no figure passes for a result.
    if (!reporter.failed.empty()) {
        for (const std::string& failure : reporter.failed)
            std::fprintf(stderr, "benchmark failed: %s\n", failure.c_str());
        return 1;
    }
    for (const auto& r : ratios()) {
        if (r.geometric) {
            const double ratio = geometricRatio(reporter.times, r);
            if (ratio > 0)
                std::printf("ratio %s: %.3f\n", r.name.c_str(), ratio);
            continue;
        }
        const auto ours = reporter.times.find(r.ours);
        const auto ref = reporter.times.find(r.reference);
        if (ours == reporter.times.end() || ref == reporter.times.end() || ref->second <= 0)
            continue;
        std::printf("ratio %s: %.3f\n", r.name.c_str(), ours->second / ref->second);
    }
    for (const auto& [name, value] : setRatios())
        std::printf("ratio %s: %.3f\n", name.c_str(), value);
    return 0;
}

} // namespace BenchSupport
