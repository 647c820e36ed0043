// Pipes: the superformula profile, the ring layout and capacities, the tube
// generated into plain arrays, the record, and the mended degenerate values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "render/FillShape.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "scene/geometry/Pipe.h"
#include "scene/geometry/TransformSampler.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector2;
using Math::Vector3;
using SG::Pipe;

constexpr float kPi = 3.14159265f;

// A pipe record with the given stored values and no material.
struct Stored {
    float begin = 0, end = 2, a = 1, b = 1, m = 4, n1 = 2, n2 = 2, n3 = 2, radius = 0.5f;
    int32_t sides = 8, samplesPerUnit = 4;
};

Core::Ref<Pipe> storedPipe(const Stored& s) {
    std::string bytes = SceneSupport::bytesOf(Core::Ref<Pipe>(new Pipe));
    bytes.resize(bytes.size() - (9 * 4 + 2 * 4 + 1));
    TestSupport::Bytes b;
    b.bytes(bytes);
    for (float f : {s.begin, s.end, s.a, s.b, s.m, s.n1, s.n2, s.n3, s.radius})
        b.f32(f);
    b.i32(s.sides).i32(s.samplesPerUnit).text("");
    return SceneSupport::readBytes<Pipe>(b);
}

class PipeTest : public SceneSupport::SceneTest {
protected:
    // The path (1, 0, 4 t): a straight line along z, off the parent's origin,
    // so the rings lie in planes z = 4 t with the profile's x along x.
    Core::Ref<Pipe> along(const Stored& s = {}) {
        const auto pipe = storedPipe(s);
        PathSupport::followLine(*pipe, -128, {1, 0, -512}, 128, {1, 0, 512});
        return pipe;
    }
    // The tube of the pipe at t in plain arrays; false when nothing is generated.
    bool build(Pipe& pipe, float t) {
        layout = pipe.layoutAt(t);
        SG::TransformSampler path;
        if (!layout.generates || !path.bind(pipe, SG::TransformSampler::kPosition))
            return false;
        vertices.assign(size_t(layout.vertexCapacity), {});
        indices.assign(size_t(layout.indexCapacity), 0);
        return pipe.generate(layout, t, path, vertices, indices, bounds);
    }

    Pipe::Layout layout;
    std::vector<SG::Mesh::Vertex> vertices;
    std::vector<uint32_t> indices;
    Vis::BoundingSphere bounds;
};

TEST_F(PipeTest, SuperformulaAndProfile) {
    // m 4 with exponents 2 is the unit circle.
    for (float phi : {0.0f, 0.3f, 1.0f, 2.5f, 4.0f}) {
        const Vector2 p = SG::superformula(1, 1, 4, 2, 2, 2, phi);
        EXPECT_NEAR(p.length(), 1.0f, 1e-6f) << phi;
        EXPECT_NEAR(std::atan2(p.y, p.x), std::atan2(std::sin(phi), std::cos(phi)), 1e-5f) << phi;
    }
    // Exponents 1, m 1: r = 1 / (|cos(phi / 4)| + |sin(phi / 4)|).
    const Vector2 q = SG::superformula(1, 1, 1, 1, 1, 1, kPi);
    EXPECT_NEAR(q.x, -1.0f / (2 * std::cos(kPi / 4)), 1e-6f);
    // A zero sum gives the origin.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(SG::superformula(inf, inf, 1, 1, 1, 1, 0.5f), Vector2());

    // A square of radius 2: point normals bisect the edges' outward normals.
    Pipe pipe;
    pipe.setShape(1, 1, 4, 2, 2, 2, 2);
    pipe.setSides(4);
    pipe.buildProfile();
    const auto& profile = pipe.getProfile();
    ASSERT_EQ(profile.size(), 4u);
    const Vector2 corners[4] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(profile[j].position.x, corners[j].x, 1e-6f) << j;
        EXPECT_NEAR(profile[j].position.y, corners[j].y, 1e-6f) << j;
        EXPECT_NEAR(profile[j].normal.x, corners[j].x / 2, 1e-6f) << j;
        EXPECT_NEAR(profile[j].normal.y, corners[j].y / 2, 1e-6f) << j;
    }

    // Kept: a stored negative radius turns the profile half round; its normals
    // still point outwards.
    Stored turned;
    turned.radius = -0.5f;
    const auto negative = storedPipe(turned);
    negative->buildProfile();
    for (const auto& point : negative->getProfile())
        EXPECT_GT(point.position.x * point.normal.x + point.position.y * point.normal.y, 0.0f);
    EXPECT_NEAR(negative->getProfile()[0].position.x, -0.5f, 1e-6f);
}

TEST_F(PipeTest, RingCountsAndCapacities) {
    const struct {
        const char* what;
        float begin, end, t;
        int32_t samplesPerUnit;
        bool generates;
        int32_t rings, maxRings;
    } cases[] = {
        {"before the begin", 0, 2, -1, 4, false, -4, 8}, {"at the begin", 0, 2, 0, 4, false, 0, 8},
        {"one ring", 0, 2, 0.25f, 4, false, 1, 8},       {"two rings", 0, 2, 0.3f, 4, true, 2, 8},
        {"after the end", 0, 2, 5, 4, true, 8, 8},       {"range below one ring", 0, 0.2f, 1, 4, false, 1, 1},
        {"end before begin", 2, 1, 3, 4, false, -4, -4}, {"a part ring", 0, 1.1f, 1.1f, 4, true, 5, 5},
        {"no samples", 0, 2, 1, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        Stored s;
        s.begin = c.begin, s.end = c.end, s.samplesPerUnit = c.samplesPerUnit;
        const Pipe::Layout l = storedPipe(s)->layoutAt(c.t);
        EXPECT_EQ(l.generates, c.generates) << c.what;
        EXPECT_EQ(l.rings, c.rings) << c.what;
        EXPECT_EQ(l.maxRings, c.maxRings) << c.what;
        if (l.generates) {
            EXPECT_EQ(l.vertexCount, int64_t(c.rings) * 8 + 18) << c.what;
            EXPECT_EQ(l.indexCount, int64_t(c.rings) * 48) << c.what;
            EXPECT_EQ(l.vertexCapacity, int64_t(c.maxRings) * 8 + 18) << c.what;
            EXPECT_EQ(l.indexCapacity, int64_t(c.maxRings) * 48 + 27) << c.what;
        }
    }
}

TEST_F(PipeTest, GeneratesRingsAlongThePathWithCapsFacingOutwards) {
    const auto pipe = along();
    pipe->setTextureScale(1, 4);
    ASSERT_TRUE(build(*pipe, 1));
    ASSERT_EQ(layout.rings, 4);
    ASSERT_EQ(layout.vertexCount, 50);
    ASSERT_EQ(layout.indexCount, 192);

    // Rings at the beats 0, 0.25 and 0.5, the last at t itself.
    const float z[4] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) {
            const SG::Mesh::Vertex& v = vertices[size_t(i * 8 + j)];
            const std::string at = "ring " + std::to_string(i) + ", point " + std::to_string(j);
            EXPECT_FLOAT_EQ(v.position.z, z[i]) << at;
            const Vector3 out = v.position - Vector3(1, 0, z[i]);
            EXPECT_NEAR(out.length(), 0.5f, 1e-6f) << at;
            EXPECT_NEAR(out.x * 2, v.normal.x, 1e-5f) << at;
            EXPECT_NEAR(out.y * 2, v.normal.y, 1e-5f) << at;
            EXPECT_NEAR(v.normal.z, 0, 1e-6f) << at;
            EXPECT_FLOAT_EQ(v.uv.x, float(j) / 7) << at;
            EXPECT_FLOAT_EQ(v.uv.y, float(i) * 4 / 7) << at;
        }
    // The start cap: the first ring reversed, facing back, then its centre.
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(vertices[size_t(32 + k)].position, vertices[size_t(7 - k)].position) << k;
        EXPECT_EQ(vertices[size_t(32 + k)].normal, Vector3(0, 0, -1)) << k;
        EXPECT_EQ(vertices[size_t(41 + k)].position, vertices[size_t(24 + k)].position) << k;
        EXPECT_EQ(vertices[size_t(41 + k)].normal, Vector3(0, 0, 1)) << k;
    }
    EXPECT_NEAR(vertices[40].position.distance({1, 0, 0}), 0, 1e-6f);
    EXPECT_EQ(vertices[40].normal, Vector3(0, 0, -1));
    EXPECT_NEAR(vertices[49].position.distance({1, 0, 4}), 0, 1e-6f);
    EXPECT_EQ(vertices[49].normal, Vector3(0, 0, 1));

    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint32_t>{0, 1, 9, 0, 9, 8}));
    EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 144, indices.begin() + 147),
              (std::vector<uint32_t>{40, 39, 32}));
    EXPECT_EQ(std::vector<uint32_t>(indices.begin() + 189, indices.begin() + 192),
              (std::vector<uint32_t>{49, 48, 41}));
    for (int64_t i = 0; i < layout.indexCount; ++i)
        ASSERT_LT(indices[size_t(i)], 50u) << i;

    // From the extrapolated point before the start (z = -1) to the head, plus
    // twice the radius.
    EXPECT_EQ(bounds.center(), Vector3(1, 0, 1.5f));
    EXPECT_EQ(bounds.radius(), 3.5f);

    // Spans too small for the layout: nothing is written.
    std::vector<SG::Mesh::Vertex> few(10);
    SG::TransformSampler path;
    ASSERT_TRUE(path.bind(*pipe, SG::TransformSampler::kPosition));
    EXPECT_FALSE(pipe->generate(layout, 1, path, few, indices, bounds));
}

// What a draw pays for is the fill of the triangles the last generation
// wrote, made when first asked: a later generation is followed, not the first
// figure kept.
TEST_F(PipeTest, TheFillPaidIsThatOfTheTrianglesLastWritten) {
    Stored s;
    s.m = 5, s.n1 = 0.7f;
    const auto check = [&](const Core::Ref<Pipe>& pipe, float t) {
        ASSERT_TRUE(build(*pipe, t));
        Rend::FillShape::Builder written;
        for (int64_t i = 0; i + 2 < layout.indexCount; i += 3)
            written.add(vertices[indices[size_t(i)]].position, vertices[indices[size_t(i + 1)]].position,
                        vertices[indices[size_t(i + 2)]].position);
        const Rend::FillShape want = written.shape(), got = pipe->getFillShape();
        EXPECT_EQ(got.low, want.low) << t;
        EXPECT_EQ(got.high, want.high) << t;
        for (int k = 0; k < Rend::FillShape::kDirections; ++k) {
            EXPECT_NEAR(got.cover[k], want.cover[k], 1e-9 * want.cover[k]) << t << " along " << k;
            EXPECT_NEAR(got.edges[k], want.edges[k], 1e-9 * want.edges[k]) << t << " along " << k;
        }
    };
    const auto pipe = along(s);
    check(pipe, 1);
    check(pipe, 0.3f);
    // A slanting path: rings in planes along no axis.
    const auto slanting = storedPipe(s);
    PathSupport::followLine(*slanting, -1, {-2, 3, -1}, 3, {4, -1, 2});
    check(slanting, 1.7f);
}

TEST_F(PipeTest, APartRingStretchesTheRingSpacing) {
    Stored s;
    s.end = 1.1f;
    const auto pipe = along(s);
    ASSERT_TRUE(build(*pipe, 1.05f));
    ASSERT_EQ(layout.rings, 5);
    // (end - begin) / n = 1.1 / 4 apart; the last ring at t.
    const float beats[5] = {0, 0.275f, 0.55f, 0.825f, 1.05f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(vertices[size_t(i * 8)].position.z, 4 * beats[i], 1e-4f) << i;
}

TEST_F(PipeTest, APathFromTheParentsOriginCollapsesEveryRing) {
    const auto pipe = storedPipe({});
    PathSupport::followLine(*pipe, -128, {0, 0, -512}, 128, {0, 0, 512});
    ASSERT_TRUE(build(*pipe, 1));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(vertices[size_t(i)].position, Vector3(0, 0, vertices[size_t(i)].position.z)) << i;
}

TEST_F(PipeTest, MendedDegenerateSidesSpansAndSizes) {
    // Fewer than three sides are used as three; the stored value is kept.
    for (int32_t sides : {2, 1, 0, -5}) {
        Stored s;
        s.sides = sides;
        const auto pipe = along(s);
        ASSERT_TRUE(build(*pipe, 1)) << sides;
        EXPECT_EQ(layout.sides, 3) << sides;
        EXPECT_EQ(pipe->getProfile().size(), 3u) << sides;
        for (int64_t i = 0; i < layout.vertexCount; ++i) {
            const SG::Mesh::Vertex& v = vertices[size_t(i)];
            EXPECT_TRUE(std::isfinite(v.uv.x) && std::isfinite(v.uv.y) && std::isfinite(v.position.x) &&
                        std::isfinite(v.normal.x))
                << sides << ", vertex " << i;
        }
        EXPECT_EQ(pipe->getSides(), sides);
    }

    // One span (n = 1) but two rings: v is 0 along the tube.
    Stored one;
    one.end = 0.3f;
    const auto pipe = along(one);
    ASSERT_TRUE(build(*pipe, 0.3f));
    ASSERT_EQ(layout.spans, 1);
    ASSERT_EQ(layout.rings, 2);
    for (int64_t i = 0; i < layout.vertexCount; ++i)
        EXPECT_EQ(vertices[size_t(i)].uv.y, 0.0f) << i;

    // Ring and side counts past the buffer cap generate nothing, without
    // overflowing on the way.
    const struct {
        const char* what;
        float end;
        int32_t sides, samplesPerUnit;
    } huge[] = {
        {"a saturated ring count", 1e9f, 8, INT_MAX},
        {"rings x sides past int32", 70000, 8, 4096},
        {"sides past the cap", 1, INT_MAX, 4},
        {"just past the byte cap", 1, 8, 1 << 18},
    };
    for (const auto& h : huge) {
        Stored s;
        s.end = h.end, s.sides = h.sides, s.samplesPerUnit = h.samplesPerUnit;
        const Pipe::Layout l = storedPipe(s)->layoutAt(h.end);
        EXPECT_FALSE(l.generates) << h.what;
    }
    Stored fits;
    fits.end = 1, fits.samplesPerUnit = 1 << 17;
    const Pipe::Layout l = storedPipe(fits)->layoutAt(1);
    EXPECT_TRUE(l.generates);
    EXPECT_LE(l.vertexCapacity * 32 + l.indexCapacity * 4, Pipe::kMaxBufferBytes);
}

TEST_F(PipeTest, AccessorLimitsAndTheRecordComesBackAsWritten) {
    Pipe pipe;
    EXPECT_TRUE(pipe.isDrawable());
    pipe.setSides(1);
    pipe.setSamplesPerUnit(0);
    pipe.setShape(1, 2, 3, 4, 5, 6, -1);
    pipe.setTextureScale(0, -1);
    float a, b, m, n1, n2, n3, r, u, v;
    pipe.getShape(a, b, m, n1, n2, n3, r);
    pipe.getTextureScale(u, v);
    EXPECT_EQ(pipe.getSides(), 3);
    EXPECT_EQ(pipe.getSamplesPerUnit(), 1);
    EXPECT_EQ(r, 1e-8f);
    EXPECT_EQ(u, 1e-8f);
    EXPECT_EQ(v, 1e-8f);

    const auto chrome = GeometrySupport::libraryMaterial("chrome", false);
    Stored s;
    s.begin = 1.5f, s.end = -2, s.radius = -3, s.sides = -7, s.samplesPerUnit = 0;
    const std::string bytes = GeometrySupport::withLastName(SceneSupport::bytesOf(storedPipe(s)), "chrome");
    const auto read = SceneSupport::readBytes<Pipe>(bytes);
    EXPECT_EQ(read->getMaterial(), chrome);
    EXPECT_EQ(read->getSides(), -7) << "stored values are kept as read";
    EXPECT_EQ(SceneSupport::bytesOf(read), bytes);

    Rend::ShaderLibrary::destroy();
    const auto unresolved = SceneSupport::readBytes<Pipe>(bytes);
    EXPECT_FALSE(unresolved->getMaterial());
    EXPECT_EQ(unresolved->getMaterialName(), "chrome");
    EXPECT_EQ(SceneSupport::bytesOf(unresolved), bytes);
}

TEST_F(PipeTest, UpdatesWithoutAContextBuildNothing) {
    const auto pipe = along();
    pipe->update(1);
    EXPECT_EQ(pipe->getVertexCount(), 0);
    EXPECT_FALSE(pipe->getVertexBuffer());
}

} // namespace
