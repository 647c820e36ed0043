// One update of a marching-cubes grid of resolution 64 (65 cubed samples) fed by
// eight metaballs of fixed strength and radius at a fixed iso level: the fade,
// the eight field additions and the polygonisation into memory, against one
// plain pass that sums the eight fields at every sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support/BenchMain.h"
#include "core/Budget.h"
#include "scene/systems/CubeGrid.h"

namespace {

constexpr int kResolution = 64;
constexpr float kSize = 4;
constexpr float kStrength = 3;
constexpr float kRadius = 0.8f;

// Eight balls on a tilted ring, close enough to merge.
std::vector<Math::Vector3> balls() {
    std::vector<Math::Vector3> centres;
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.785398f;
        centres.push_back({1.1f * std::cos(a), 1.1f * std::sin(a), 0.4f * std::sin(2 * a)});
    }
    return centres;
}

void BM_MetaBallUpdate(benchmark::State& state) {
    Core::Ref<SG::CubeGrid> grid(new SG::CubeGrid);
    grid->setMode(0);
    grid->setSize(kSize);
    grid->setResolution(kResolution);
    grid->updateTransform();
    const std::vector<Math::Vector3> centres = balls();
    std::vector<SG::CubeGrid::Vertex> memory(SG::CubeGrid::kSurfaceCapacity);
    for (auto _ : state) {
        // Each iteration is a frame of its own, as the player's are: within
        // one frame the balls' field samples share one budget.
        Core::beginFrame();
        grid->onPreUpdate(0); // decay 0: the field is cleared
        for (const Math::Vector3& c : centres)
            grid->addField(c, kStrength, kRadius);
        benchmark::DoNotOptimize(grid->polygonise(memory.data(), SG::CubeGrid::kSurfaceCapacity));
    }
    // The whole surface must fit: a cut-short build would flatter the figure.
    if (grid->getVertexCount() == 0 || grid->getVertexCount() + 3 >= SG::CubeGrid::kSurfaceCapacity)
        state.SkipWithError("the surface does not fit the vertex capacity");
    state.counters["triangles"] = grid->getTriangleCount();
}

// The same field summed plainly: every sample, every ball.
void BM_ReferenceFieldSum(benchmark::State& state) {
    constexpr int side = kResolution + 1;
    std::vector<Math::Vector3> positions;
    positions.reserve(side * side * side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (int k = 0; k < side; ++k)
                positions.push_back(
                    Math::Vector3(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)) *
                        (kSize / kResolution) -
                    Math::Vector3(kSize / 2, kSize / 2, kSize / 2));
    std::vector<float> values(positions.size());
    const std::vector<Math::Vector3> centres = balls();
    const float r2 = kRadius * kRadius;
    for (auto _ : state) {
        for (size_t s = 0; s < positions.size(); ++s) {
            float sum = 0;
            for (const Math::Vector3& c : centres) {
                const Math::Vector3 d = positions[s] - c;
                const float d2 = d.dot(d);
                if (d2 >= r2)
                    continue;
                const float dist = std::sqrt(d2);
                if (dist < kRadius / 3) {
                    sum += kStrength * (1 - 3 * d2 / r2);
                } else {
                    const float f = 1 - dist / kRadius;
                    sum += (3 * kStrength / 2) * (f * f);
                }
            }
            values[s] = sum;
        }
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MetaBallUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFieldSum)->Unit(benchmark::kMillisecond);

} // namespace

QM_RATIO("metaballs", "BM_MetaBallUpdate", "BM_ReferenceFieldSum");
