#pragma once

#include <string>

// Benchmarks that compare against a reference register the pair with
// QM_RATIO("name", "BM_Ours", "BM_Reference"); after all benchmarks ran, the
// program prints one line "ratio name: X" per pair (ours over the reference,
// real time per iteration, measured side by side in the same run) as its last lines.
namespace BenchSupport {

struct RatioRegistration {
    // geometric: ours and reference name families of benchmarks run with
    // arguments ("BM_Ours/0", "BM_Ours/1", ...); the ratio printed is the
    // geometric mean of the ratios of equal arguments.
    RatioRegistration(const char* name, const char* ours, const char* reference, bool geometric = false);
};

// A ratio a benchmark works out itself (a peak memory over a budget, the worst
// of several runs over a reference): printed as "ratio name: X" after the
// registered ones. Setting a name again replaces its value.
void setRatio(const std::string& name, double value);

// Runs the benchmarks the arguments select and prints the ratios; what every
// benchmark program's main returns. A benchmark that stops with an error
// (SkipWithError or an exception) prints no ratio at all and makes it 1.
int run(int argc, char** argv);

} // namespace BenchSupport

#define QM_RATIO_CAT2(a, b) a##b
#define QM_RATIO_CAT(a, b) QM_RATIO_CAT2(a, b)
#define QM_RATIO(name, ours, reference)                                                                      \
    static ::BenchSupport::RatioRegistration QM_RATIO_CAT(qm_ratio_, __LINE__)(name, ours, reference)
// One line "ratio name: X" for a family of comparisons: X is the geometric mean
// of BM_Ours/N over BM_Reference/N for every argument N that both ran.
#define QM_RATIO_GEOMEAN(name, ours, reference)                                                              \
    static ::BenchSupport::RatioRegistration QM_RATIO_CAT(qm_ratio_, __LINE__)(name, ours, reference, true)
