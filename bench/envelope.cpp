// Evaluating an envelope of 100,000 keys against one of 10, at times that
// advance as frames do and at uniformly random times.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/support/BenchMain.h"
#include "core/Ref.h"
#include "math/Envelope.h"

namespace {

// Builds a seeded envelope before timing starts, then evaluates it kBatch times per iteration, so
// that the loop's own overhead is spread thin. Each batch's sum goes to DoNotOptimize, which keeps
// the evaluations from being dropped. Both sides of a ratio run the same access pattern and differ
// in key count alone, so the ratio shows how the cost grows with keys.
constexpr float kFrameStep = 2.0f / 60.0f; // beats per frame at 120 BPM and 60 Hz
constexpr int kBatch = 1024;

// Key i sits at time i, so the keys span 0 to keys - 1, the range both loops below stay within.
Core::Ref<Math::Envelope> makeEnvelope(int keys) {
    Core::Ref<Math::Envelope> e(new Math::Envelope);
    std::mt19937 rng(1);
    for (int i = 0; i < keys; ++i)
        e->addKey(Math::makeTCBKey(std::uniform_real_distribution<float>(-1, 1)(rng), float(i), 0, 0, 0));
    return e;
}

void sequential(benchmark::State& state, int keys) {
    const Core::Ref<Math::Envelope> e = makeEnvelope(keys);
    const float end = float(keys - 1);
    float t = 0;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kBatch; ++i) {
            sum += e->evaluate(t);
            t += kFrameStep;
            // Ten keys span 9 beats, about 270 steps of 1/30, so one batch wraps several times;
            // 100,000 keys take about three million steps.
            if (t > end)
                t = 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void random(benchmark::State& state, int keys) {
    const Core::Ref<Math::Envelope> e = makeEnvelope(keys);
    std::mt19937 rng(2);
    // Drawn ahead so that the generator is not timed. The size must stay a power of two for the
    // mask below to wrap the index: (65535 + 1) & 65535 is 0.
    std::vector<float> times(1 << 16);
    for (float& t : times)
        t = std::uniform_real_distribution<float>(0, float(keys - 1))(rng);
    size_t next = 0;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kBatch; ++i) {
            sum += e->evaluate(times[next]);
            next = (next + 1) & (times.size() - 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_Keys100kSequential(benchmark::State& state) {
    sequential(state, 100000);
}
void BM_Keys10Sequential(benchmark::State& state) {
    sequential(state, 10);
}
void BM_Keys100kRandom(benchmark::State& state) {
    random(state, 100000);
}
void BM_Keys10Random(benchmark::State& state) {
    random(state, 10);
}
BENCHMARK(BM_Keys100kSequential);
BENCHMARK(BM_Keys10Sequential);
BENCHMARK(BM_Keys100kRandom);
BENCHMARK(BM_Keys10Random);

} // namespace

QM_RATIO("envelope-keys-sequential", "BM_Keys100kSequential", "BM_Keys10Sequential");
QM_RATIO("envelope-keys-random", "BM_Keys100kRandom", "BM_Keys10Random");
