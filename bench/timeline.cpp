// Reading a track whose sequences hold N children each (the read must stay
// linear in the number of children), and one frame's update and draw of a
// track of 8 sequences with 16 layers each, half of them live.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "bench/support/BenchMain.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "effects/Classes.h"
#include "effects/Track.h"
#include "math/Classes.h"

namespace {

void registerOnce() {
    static const bool registered = [] {
        Core::registerClasses();
        Math::registerClasses();
        EFX::registerClasses();
        // A closed log drops the line each typed read writes.
        Core::Log::destroyInstance();
        return true;
    }();
    (void)registered;
}

Core::Ref<EFX::Track> makeTrack(int sequences, int layers) {
    Core::Ref<EFX::Track> track(new EFX::Track);
    track->setInterval(EFX::Interval(0, 1000));
    for (int s = 0; s < sequences; ++s) {
        Core::Ref<EFX::Sequence> sequence(new EFX::Sequence);
        sequence->setInterval(EFX::Interval(0, 1000));
        for (int l = 0; l < layers; ++l) {
            Core::Ref<EFX::Sequence> layer(new EFX::Sequence);
            layer->setInterval(l % 2 ? EFX::Interval(0, 1000) : EFX::Interval(2000, 3000));
            sequence->addChild(layer);
        }
        track->addChild(sequence);
    }
    return track;
}

void BM_ReadTrack(benchmark::State& state) {
    registerOnce();
    std::ostringstream out;
    Core::writeObject(out, makeTrack(1, int(state.range(0))));
    const std::string bytes = out.str();
    for (auto _ : state) {
        std::istringstream in(bytes);
        benchmark::DoNotOptimize(Core::readObject<EFX::Track>(in));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}

void BM_UpdateAndDraw(benchmark::State& state) {
    const Core::Ref<EFX::Track> track = makeTrack(8, 16);
    float t = 0;
    for (auto _ : state) {
        track->update(t);
        track->draw(nullptr, t);
        t = t > 900 ? 0 : t + 0.05f;
    }
    state.SetItemsProcessed(state.iterations() * (1 + 8 + 8 * 16));
}

BENCHMARK(BM_ReadTrack)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oN);
BENCHMARK(BM_UpdateAndDraw);

} // namespace
