// Expressions compiled once and evaluated at advancing times, against the same
// computation written in C++ (single precision, C library calls on doubles),
// called through a function pointer so that it is not inlined.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/support/BenchMain.h"
#include "core/SEL.h"
#include "core/Spectrum.h"
#include "math/Perlin.h"

namespace {

const char* const kTexts[] = {
    "sin(time*3)*0.5+beat",
    "noise(time*2)*0.25",
    "fft(12)*4+0.1",
    "((time+1)*(beat+2)-(time/3))*0.5",
    "if beatfract < 0.5 then 1 else 0 endif",
    "2.5",
};

float beatOf(float t) {
    return std::floor(t);
}
float beatFractOf(float t) {
    return static_cast<float>(double(t) - std::floor(double(t)));
}

float g_spectrum[Core::kSpectrumSize];

float fftBin(float x) {
    const double bin = std::floor(double(x) + 0.5);
    return bin >= 0.0 && bin < Core::kSpectrumSize ? g_spectrum[int(bin)] : 0.0f;
}

float divide(float l, float r) {
    return r == 0.0f ? 0.0f : l / r;
}

using Reference = float (*)(float);
const Reference kReferences[] = {
    [](float t) { return static_cast<float>(std::sin(double(t * 3.0f))) * 0.5f + beatOf(t); },
    [](float t) { return Math::Perlin::instance().noise1(t * 2.0f) * 0.25f; },
    [](float) { return fftBin(12.0f) * 4.0f + 0.1f; },
    [](float t) { return ((t + 1.0f) * (beatOf(t) + 2.0f) - divide(t, 3.0f)) * 0.5f; },
    [](float t) { return beatFractOf(t) < 0.5f ? 1.0f : 0.0f; },
    [](float) { return 2.5f; },
};

void setUp() {
    Math::Perlin::instance().init(1);
    for (int i = 0; i < Core::kSpectrumSize; ++i)
        g_spectrum[i] = 0.001f * static_cast<float>(i);
    Core::setSpectrumSource(g_spectrum);
}

// Frames of a production: the time advances a little at every evaluation.
constexpr float kStep = 1.0f / 60.0f;
constexpr float kWrap = 1000.0f;

void BM_Ours(benchmark::State& state) {
    setUp();
    Core::SEL sel;
    sel.setSource(kTexts[state.range(0)]);
    Core::Function* function = &sel; // called as variables call it
    benchmark::DoNotOptimize(function);
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(function->evaluate(t));
        t += kStep;
        if (t > kWrap)
            t = 0.0f;
    }
    state.SetLabel(kTexts[state.range(0)]);
}
BENCHMARK(BM_Ours)->DenseRange(0, 5);

void BM_Reference(benchmark::State& state) {
    setUp();
    Reference reference = kReferences[state.range(0)];
    benchmark::DoNotOptimize(reference);
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference(t));
        t += kStep;
        if (t > kWrap)
            t = 0.0f;
    }
    state.SetLabel(kTexts[state.range(0)]);
}
BENCHMARK(BM_Reference)->DenseRange(0, 5);

} // namespace

QM_RATIO_GEOMEAN("expression", "BM_Ours", "BM_Reference");
