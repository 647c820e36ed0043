// Evaluating a parameter by name in a map of 20 variables, as controllers and
// effects do every frame, against evaluating the same variable through a
// pointer the caller holds: once for a float with a 10-key envelope, once for a
// constant float.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchMain.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "core/VariableMap.h"
#include "math/Envelope.h"

namespace {

constexpr float kFrameStep = 2.0f / 60.0f;
constexpr int kBatch = 1024;

// Names as effects use them; the animated and the constant one among them.
const char* const kNames[20] = {"Radius", "Count",  "Offset", "Angle",    "Scale",    "Colour",   "Texture",
                                "Speed",  "Amount", "Width",  "Height",   "Depth",    "DrawMode", "Alpha",
                                "Blur",   "Phase",  "Size",   "Rotation", "Position", "Strength"};

Core::Ref<Core::VariableMap> makeMap() {
    Core::Ref<Core::VariableMap> map(new Core::VariableMap);
    for (const char* name : kNames)
        map->add(name, new Core::FloatVariable, "");
    Core::Ref<Math::Envelope> envelope(new Math::Envelope);
    for (int i = 0; i < 10; ++i)
        envelope->addKey(Math::makeTCBKey(float(i % 3), float(i), 0, 0, 0));
    static_cast<Core::FloatVariable*>(map->findVariable("Amount"))->setEnvelope(envelope);
    static_cast<Core::FloatVariable*>(map->findVariable("Strength"))->setValue(0.5f);
    return map;
}

template <class Evaluate> void run(benchmark::State& state, Evaluate evaluate) {
    Core::FloatValue value;
    float t = 0;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kBatch; ++i) {
            evaluate(t, &value);
            sum += value.get();
            t = t > 9.0f ? 0.0f : t + kFrameStep;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_EnvelopeByName(benchmark::State& state) {
    auto map = makeMap();
    run(state, [&](float t, Core::Value* v) { map->evaluate("Amount", t, v); });
}

void BM_EnvelopeByPointer(benchmark::State& state) {
    auto map = makeMap();
    Core::Variable* variable = map->findVariable("Amount");
    run(state, [&](float t, Core::Value* v) { variable->evaluate(t, v); });
}

void BM_ConstantByName(benchmark::State& state) {
    auto map = makeMap();
    run(state, [&](float t, Core::Value* v) { map->evaluate("Strength", t, v); });
}

void BM_ConstantByPointer(benchmark::State& state) {
    auto map = makeMap();
    Core::Variable* variable = map->findVariable("Strength");
    run(state, [&](float t, Core::Value* v) { variable->evaluate(t, v); });
}

BENCHMARK(BM_EnvelopeByName);
BENCHMARK(BM_EnvelopeByPointer);
BENCHMARK(BM_ConstantByName);
BENCHMARK(BM_ConstantByPointer);

} // namespace

QM_RATIO("variables-by-name", "BM_EnvelopeByName", "BM_EnvelopeByPointer");
QM_RATIO("variables-by-name-constant", "BM_ConstantByName", "BM_ConstantByPointer");
