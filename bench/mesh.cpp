// Smooth normals, triangle planes and areas, and the bounds of a 1000 x 1000
// vertex grid (1,996,002 triangles in row order), as a dynamic mesh recomputes
// them every update, against the same computation over plain arrays; and what
// the same triangles fill (the coverage a rewritten mesh, a pipe or a cube
// grid makes again every update).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/support/BenchMain.h"
#include "render/FillShape.h"
#include "scene/Mesh.h"

namespace {

// gridTriangles feeds the same triangles in the same order to all three benchmarks, so they walk
// memory alike. The two normals benchmarks fill their mesh or arrays before the loop and time just
// the recomputation, which overwrites its earlier results. BM_Coverage instead starts a new
// builder each iteration, and stands outside the ratio.
constexpr uint32_t kSide = 1000;

float height(uint32_t x, uint32_t y) {
    return std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f) * 4.0f;
}

// Two triangles per grid cell, cells row by row.
template <class Emit> void gridTriangles(Emit emit) {
    // Stops one short of the last row and column, as a cell needs a neighbour on both sides. The
    // two triangles share the diagonal and wind the same way: cell 0 gives (0, 1, 1001) and (0,
    // 1001, 1000).
    for (uint32_t y = 0; y + 1 < kSide; ++y)
        for (uint32_t x = 0; x + 1 < kSide; ++x) {
            const uint32_t i = y * kSide + x;
            emit(i, i + 1, i + kSide + 1);
            emit(i, i + kSide + 1, i + kSide);
        }
}

void BM_MeshNormals(benchmark::State& state) {
    SG::Mesh mesh(kSide * kSide, 2 * (kSide - 1) * (kSide - 1));
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            SG::Mesh::Vertex v;
            v.position = {float(x), height(x, y), float(y)};
            v.uv = {float(x) / kSide, float(y) / kSide};
            mesh.addVertex(v);
        }
    gridTriangles([&](uint32_t a, uint32_t b, uint32_t c) {
        SG::Mesh::Triangle t;
        t.indices[0] = a;
        t.indices[1] = b;
        t.indices[2] = c;
        mesh.addTriangle(t);
    });
    for (auto _ : state) {
        mesh.computeNormals();
        mesh.computeBounds();
        benchmark::DoNotOptimize(mesh.getBounds().radius());
        // Vertex (1, 1), the first one off the border, whose normal gathers six triangles.
        // BM_ReferenceNormals reads the same component.
        benchmark::DoNotOptimize(mesh.getVertex(kSide + 1).normal.y);
    }
    state.SetItemsProcessed(state.iterations() * mesh.getTriangleCount());
}

// The same computation written out over plain arrays.
struct Plain {
    std::vector<float> positions, normals; // 3 per vertex
    std::vector<uint32_t> indices;         // 3 per triangle
    std::vector<float> planes;             // 4 per triangle
    std::vector<float> areas;
    float center[3] = {0, 0, 0};
    float radius = 0;

    // Needs at least one position, normals as long as positions, and areas and planes already
    // sized for the triangles; the triangle count is taken from areas.
    void compute() {
        const size_t vertexCount = positions.size() / 3;
        const size_t triangleCount = areas.size();
        // The loop below adds into the normals, so without this each run would pile onto the last
        // one's result.
        std::fill(normals.begin(), normals.end(), 0.0f);
        const float* p = positions.data();
        float* n = normals.data();
        for (size_t t = 0; t < triangleCount; ++t) {
            const uint32_t* c = &indices[3 * t];
            const float* p0 = p + 3 * c[0];
            const float* p1 = p + 3 * c[1];
            const float* p2 = p + 3 * c[2];
            const float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
            const float bx = p2[0] - p1[0], by = p2[1] - p1[1], bz = p2[2] - p1[2];
            // The cross product's length is twice the triangle's area, so adding it unscaled to
            // the corners weights each vertex normal by area. For (0,0,0), (1,0,0), (1,0,1) the
            // edges are (1,0,0) and (0,0,1), giving (0,-1,0) and an area of 0.5.
            const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
            for (int k = 0; k < 3; ++k) {
                float* to = n + 3 * c[k];
                to[0] += nx;
                to[1] += ny;
                to[2] += nz;
            }
            const float s = nx * nx + ny * ny + nz * nz;
            areas[t] = (s == 0.0f ? 0.0f : std::sqrt(s)) * 0.5f;
            // A triangle without area keeps a scale of 1, which leaves its plane at zero instead
            // of dividing by zero.
            const float k = s != 0.0f ? 1.0f / std::sqrt(s) : 1.0f;
            float* plane = &planes[4 * t];
            plane[0] = nx * k;
            plane[1] = ny * k;
            plane[2] = nz * k;
            // Chosen so that the normal's dot product with any point on the plane, plus this
            // value, is zero.
            plane[3] = -(plane[0] * p0[0] + plane[1] * p0[1] + plane[2] * p0[2]);
        }
        for (size_t v = 0; v < vertexCount; ++v) {
            float* to = n + 3 * v;
            const float s = to[0] * to[0] + to[1] * to[1] + to[2] * to[2];
            // A vertex that no triangle uses, or whose sums cancel out, keeps a zero normal.
            if (s != 0.0f) {
                const float k = 1.0f / std::sqrt(s);
                to[0] *= k;
                to[1] *= k;
                to[2] *= k;
            }
        }
        // Starting from the first vertex keeps the origin out of the box when the points do not
        // reach it.
        float lo[3] = {p[0], p[1], p[2]}, hi[3] = {p[0], p[1], p[2]};
        for (size_t v = 0; v < vertexCount; ++v)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[3 * v + k]);
                hi[k] = std::max(hi[k], p[3 * v + k]);
            }
        const float e[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
        const float s = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        // Half the box's diagonal, so the sphere encloses the box and may be larger than the
        // points need. This grid, 999 by 999 and about 8 high, gives roughly 706.
        radius = (s == 0.0f ? 0.0f : std::sqrt(s)) * 0.5f;
        for (int k = 0; k < 3; ++k)
            center[k] = lo[k] + e[k] * 0.5f;
    }
};

void BM_ReferenceNormals(benchmark::State& state) {
    Plain plain;
    // The same row order and heights as in BM_MeshNormals, so that the grid's indices name the
    // same points.
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            plain.positions.insert(plain.positions.end(), {float(x), height(x, y), float(y)});
    plain.normals.resize(plain.positions.size());
    gridTriangles([&](uint32_t a, uint32_t b, uint32_t c) {
        plain.indices.insert(plain.indices.end(), {a, b, c});
    });
    plain.areas.resize(plain.indices.size() / 3);
    plain.planes.resize(plain.areas.size() * 4);
    for (auto _ : state) {
        plain.compute();
        benchmark::DoNotOptimize(plain.radius);
        benchmark::DoNotOptimize(plain.normals[3 * (kSide + 1) + 1]);
    }
    state.SetItemsProcessed(state.iterations() * plain.areas.size());
}

void BM_Coverage(benchmark::State& state) {
    std::vector<Math::Vector3> positions;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            positions.push_back({float(x), height(x, y), float(y)});
    int64_t triangles = 0;
    for (auto _ : state) {
        Rend::FillShape::Builder builder;
        // Reset every iteration, so that it ends as one pass's count, 1,996,002; the total below
        // multiplies it by the iterations.
        triangles = 0;
        gridTriangles([&](uint32_t a, uint32_t b, uint32_t c) {
            builder.add(positions[a], positions[b], positions[c]);
            ++triangles;
        });
        const Rend::FillShape shape = builder.shape();
        benchmark::DoNotOptimize(shape.cover[4]);
        benchmark::DoNotOptimize(shape.edges[9]);
    }
    state.SetItemsProcessed(state.iterations() * triangles);
}

BENCHMARK(BM_MeshNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Coverage)->Unit(benchmark::kMillisecond);

} // namespace

QM_RATIO("mesh-normals", "BM_MeshNormals", "BM_ReferenceNormals");
