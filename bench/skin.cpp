// Zeroing and skinning 100,000 vertices with four bones each (the bones'
// shares, without the normal recomputation), against a bone-major loop over
// flat arrays of indices, weights and offsets.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/BenchMain.h"
#include "scene/Mesh.h"
#include "scene/deformers/Skin.h"

namespace {

// Builds the same bones for two benchmarks and times how each blends them into vertex positions.
// One calls each bone's own skinning on mesh vertices; the other first copies matrices, indices,
// weights and offsets into plain arrays, outside the timed loop, and does the arithmetic inline.
// Both clear the positions in every iteration, so the ratio compares equal work.
constexpr int32_t kVertices = 100000;
constexpr int kBones = 4;

Math::Vector3 restOffset(int32_t i, int b) {
    // The integer division lays vertices out in rows of 100: vertex 250 with bone 2 gives (0.5 -
    // 2, 0.02, 1).
    return {float(i % 100) * 0.01f - float(b), float(i / 100) * 0.01f, float(b) * 0.5f};
}

// Bone b at (b, 0, 0) turned a little about z, weight 1/4 on every vertex.
std::vector<Core::Ref<SG::Bone>> makeBones() {
    std::vector<Core::Ref<SG::Bone>> bones;
    for (int b = 0; b < kBones; ++b) {
        Core::Ref<SG::Bone> bone(new SG::Bone);
        bone->setPosition(Math::Vector3(float(b), 0, 0));
        bone->setRotation(Math::Vector3(0, 0, 0.1f * float(b)));
        bone->updateTransform();
        for (int32_t i = 0; i < kVertices; ++i)
            bone->setVertex(i, restOffset(i, b), 0.25f);
        bones.push_back(bone);
    }
    return bones;
}

void BM_Skin(benchmark::State& state) {
    const auto bones = makeBones();
    std::vector<SG::Mesh::Vertex> vertices(kVertices);
    for (auto _ : state) {
        for (SG::Mesh::Vertex& v : vertices)
            v.position = Math::Vector3();
        for (const auto& bone : bones)
            bone->skin(vertices);
        benchmark::DoNotOptimize(vertices[kVertices / 2].position.x);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}

void BM_ReferenceSkin(benchmark::State& state) {
    const auto bones = makeBones();
    struct Flat {
        // Three rows of four, with the translation at 3, 7 and 11.
        float matrix[12];
        std::vector<int32_t> index;
        std::vector<float> weight, offset;
    };
    std::vector<Flat> flat(kBones);
    for (int b = 0; b < kBones; ++b) {
        for (int k = 0; k < 12; ++k)
            flat[size_t(b)].matrix[k] = bones[size_t(b)]->getWorldMatrix().m[k];
        for (const SG::Bone::Entry& e : bones[size_t(b)]->getEntries()) {
            flat[size_t(b)].index.push_back(e.vertex);
            flat[size_t(b)].weight.push_back(e.value.weight);
            flat[size_t(b)].offset.insert(flat[size_t(b)].offset.end(),
                                          {e.value.offset.x, e.value.offset.y, e.value.offset.z});
        }
    }
    std::vector<float> positions(3 * size_t(kVertices));
    for (auto _ : state) {
        std::fill(positions.begin(), positions.end(), 0.0f);
        for (const Flat& f : flat) {
            const float* m = f.matrix;
            for (size_t k = 0; k < f.index.size(); ++k) {
                const float* o = &f.offset[3 * k];
                const float w = f.weight[k];
                // Offsets are packed by entry but positions by vertex, so the two subscripts
                // differ whenever entry k names a vertex other than k.
                float* p = &positions[3 * size_t(f.index[k])];
                // Adds to what earlier bones left: four weights of 0.25 sum to 1, and without the
                // fill above the sums would grow with each iteration.
                p[0] += (m[0] * o[0] + m[1] * o[1] + m[2] * o[2] + m[3]) * w;
                p[1] += (m[4] * o[0] + m[5] * o[1] + m[6] * o[2] + m[7]) * w;
                p[2] += (m[8] * o[0] + m[9] * o[1] + m[10] * o[2] + m[11]) * w;
            }
        }
        benchmark::DoNotOptimize(positions[3 * (kVertices / 2)]);
    }
    // Counts vertices, not bone contributions: 100,000 per iteration, though 400,000 weighted
    // offsets are added.
    state.SetItemsProcessed(state.iterations() * kVertices);
}

// Keep the unit the same on both lines: the reporter stores times already scaled to it, so
// differing units would skew the ratio.
BENCHMARK(BM_Skin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceSkin)->Unit(benchmark::kMicrosecond);

} // namespace

QM_RATIO("skin", "BM_Skin", "BM_ReferenceSkin");
