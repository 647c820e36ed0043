// The twist deformer's apply alone on a dynamic mesh of one million vertices,
// against the same twist formula over a plain array of positions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/support/BenchMain.h"
#include "core/Variable.h"
#include "scene/Mesh.h"
#include "scene/Model.h"
#include "scene/deformers/TaperTwist.h"

namespace {

constexpr uint32_t kVertices = 1000000;
constexpr float kAngle = 0.75f, kRadius = 3.0f;

// A column of rings along y, 1000 rings of 1000 points.
Math::Vector3 columnPoint(uint32_t i) {
    const float a = float(i % 1000) * 0.0062831853f;
    return {std::cos(a), float(i / 1000) * 0.01f - 5.0f, std::sin(a)};
}

void BM_TwistApply(benchmark::State& state) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh(kVertices, 0));
    for (uint32_t i = 0; i < kVertices; ++i) {
        SG::Mesh::Vertex v;
        v.position = columnPoint(i);
        mesh->addVertex(v);
    }
    mesh->setFlags(SG::Mesh::kDynamic | SG::Mesh::kNormals);
    Core::Ref<SG::Model> model(new SG::Model);
    model->setMesh(mesh);
    Core::Ref<SG::TwistController> twist(new SG::TwistController);
    Core::refCast<Core::FloatVariable>(twist->get("Angle"))->setValue(kAngle);
    Core::refCast<Core::FloatVariable>(twist->get("Radius"))->setValue(kRadius);
    model->addController(twist);
    for (auto _ : state) {
        twist->apply(0.0f);
        benchmark::DoNotOptimize(mesh->getVertex(kVertices / 2).position.x);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// The twist formula about Y through a centre (the origin, unknown to the
// compiler), written out.
void BM_ReferenceTwist(benchmark::State& state) {
    std::vector<float> positions(3 * size_t(kVertices));
    for (uint32_t i = 0; i < kVertices; ++i) {
        const Math::Vector3 p = columnPoint(i);
        positions[3 * i] = p.x;
        positions[3 * i + 1] = p.y;
        positions[3 * i + 2] = p.z;
    }
    float center[3] = {0, 0, 0};
    benchmark::DoNotOptimize(center);
    for (auto _ : state) {
        float* p = positions.data();
        for (uint32_t i = 0; i < kVertices; ++i, p += 3) {
            const float x = p[0] - center[0], y = p[1] - center[1], z = p[2] - center[2];
            const float theta = kAngle * (y / kRadius);
            const float c = std::cos(theta), s = std::sin(theta);
            p[0] = center[0] + (c * x - s * z);
            p[1] = center[1] + y;
            p[2] = center[2] + (s * x + c * z);
        }
        benchmark::DoNotOptimize(positions[3 * (kVertices / 2)]);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

BENCHMARK(BM_TwistApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceTwist)->Unit(benchmark::kMillisecond);

} // namespace

QM_RATIO("deform-twist", "BM_TwistApply", "BM_ReferenceTwist");
