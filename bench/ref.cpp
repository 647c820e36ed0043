// Copying a Core::Ref (one increment and one decrement through the object)
// against copying a raw pointer.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchMain.h"
#include "core/Ref.h"

namespace {

// Times two passes over equally many heap-allocated items, one making and dropping a counted
// reference per element, the other copying a bare pointer. Both read the value through the copy,
// and allocation stays outside the timed loops.
struct Item : Core::Countable {
    int value = 1;
};

constexpr int kItems = 1024;

void BM_RefCopy(benchmark::State& state) {
    std::vector<Core::Ref<Item>> items;
    for (int i = 0; i < kItems; ++i)
        items.emplace_back(new Item);
    for (auto _ : state) {
        int sum = 0;
        for (const auto& item : items) {
            Core::Ref<Item> copy = item;
            benchmark::DoNotOptimize(copy);
            sum += copy->value;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RefCopy);

void BM_RawCopy(benchmark::State& state) {
    // Keeps the items alive for the whole run, since the raw pointers below own nothing.
    std::vector<Core::Ref<Item>> owners;
    std::vector<Item*> items;
    for (int i = 0; i < kItems; ++i) {
        owners.emplace_back(new Item);
        items.push_back(owners.back().get());
    }
    for (auto _ : state) {
        int sum = 0;
        for (Item* item : items) {
            Item* copy = item;
            benchmark::DoNotOptimize(copy);
            sum += copy->value;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawCopy);

} // namespace

// Both strings must match the registered benchmark names, or the lookup finds no time and prints
// no ratio.
QM_RATIO("ref-copy", "BM_RefCopy", "BM_RawCopy");
