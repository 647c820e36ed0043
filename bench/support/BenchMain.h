#pragma once

// Benchmarks that compare against a reference register the pair with
// QM_RATIO("name", "BM_Ours", "BM_Reference"); after all benchmarks ran, the
// program prints one line "ratio name: X" per pair (ours over the reference,
// real time per iteration, measured side by side in the same run) as its last lines.
namespace BenchSupport {

struct RatioRegistration {
    RatioRegistration(const char* name, const char* ours, const char* reference);
};

} // namespace BenchSupport

#define QM_RATIO_CAT2(a, b) a##b
#define QM_RATIO_CAT(a, b) QM_RATIO_CAT2(a, b)
#define QM_RATIO(name, ours, reference) \
    static ::BenchSupport::RatioRegistration QM_RATIO_CAT(qm_ratio_, __LINE__)(name, ours, reference)
