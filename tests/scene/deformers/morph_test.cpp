// The morph controller: the targets an amount picks, the Catmull-Rom positions
// between them, and its record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Variable.h"
#include "scene/Model.h"
#include "scene/deformers/Morph.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;
using SG::Mesh;

// Target k holds two vertices, at (k^2, k, 0) and (0, 1, 2k), k = 0 .. count - 1.
Vector3 targetPoint(int k, int vertex) {
    // The squares make x uneven from target to target, so a wrong neighbour or a plain linear
    // blend gives a different x. Target 3, for instance, holds (9, 3, 0) and (0, 1, 6).
    return vertex == 0 ? Vector3(float(k * k), float(k), 0) : Vector3(0, 1, 2.0f * float(k));
}

Core::Ref<SG::MorphController> morphOf(int count) {
    Core::Ref<SG::MorphController> morph(new SG::MorphController);
    for (int k = 0; k < count; ++k) {
        std::vector<Mesh::Vertex> vertices(2);
        for (int v = 0; v < 2; ++v)
            vertices[size_t(v)].position = targetPoint(k, v);
        // Targets go in directly here, before the controller has a model; addTarget, tested below,
        // adds nothing in that state.
        morph->appendTarget("shape " + std::to_string(k), vertices);
    }
    return morph;
}

// The mesh after one update at the amount, starting from (9, 9, 9) and (7, 7, 7);
// the mesh has a third vertex that no target holds.
std::vector<Vector3> morphed(int count, float amount) {
    const auto morph = morphOf(count);
    // The amount must be set before the update below, which is the only one this mesh gets.
    Core::refCast<Core::FloatVariable>(morph->get("Amount"))->setValue(amount);
    const auto mesh = DeformerSupport::pointMesh({{9, 9, 9}, {7, 7, 7}, {5, 5, 5}});
    const auto model = DeformerSupport::modelOf(mesh, {Core::Ref<SG::Controller>(morph.get())});
    model->update(0);
    return DeformerSupport::positions(*mesh);
}

// Catmull-Rom in its matrix form, through p1 at u = 0 and p2 at u = 1.
Vector3 catmullRom(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float u) {
    // At u = 0 only p1 * 2 is left and the half makes it p1; at u = 1 the terms of p0, p1 and p3
    // cancel and leave p2 * 2. With two targets p0 equals p2 and p3 equals p1, so u = 0.5 gives
    // the plain midpoint.
    return (p1 * 2 + (p2 - p0) * u + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * (u * u) +
            (p1 * 3 - p0 - p2 * 3 + p3) * (u * u * u)) *
           0.5f;
}

using MorphTest = SceneSupport::SceneTest;

TEST_F(MorphTest, AmountPicksTargetsAndMovesAlongTheCurve) {
    struct Case {
        const char* what;
        int count;
        float amount;
        int previous, s, next, afterNext;
        float u;
    };
    // The whole part of the amount, modulo the count, is s, and the fraction is u; the other three
    // are s - 1, s + 1 and s + 2, wrapped the same way. For 5.5 with 4 targets, 5 modulo 4 gives s
    // = 1, u = 0.5 and the neighbours 0, 2 and 3.
    const std::vector<Case> cases = {
        {"two targets, half way", 2, 0.5f, 1, 0, 1, 0, 0.5f},
        {"last target, wrapping", 4, 3.25f, 2, 3, 0, 1, 0.25f},
        {"past the end, taken modulo", 4, 5.5f, 0, 1, 2, 3, 0.5f},
        {"a whole amount", 3, 2.0f, 1, 2, 0, 1, 0.0f},
        {"the default amount", 3, 1.0f, 0, 1, 2, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // Each case builds its own controller, mesh and model, so no pose carries over from the
        // case before.
        const auto p = morphed(c.count, c.amount);
        for (int v = 0; v < 2; ++v) {
            const Vector3 expected = catmullRom(targetPoint(c.previous, v), targetPoint(c.s, v),
                                                targetPoint(c.next, v), targetPoint(c.afterNext, v), c.u);
            DeformerSupport::expectNear(p[size_t(v)], expected, 1e-5f, c.what);
        }
        EXPECT_EQ(p[2], Vector3(5, 5, 5)) << c.what << ": a vertex beyond the targets";
    }
    // Two targets meet half way; a whole amount is the target exactly.
    EXPECT_EQ(morphed(2, 0.5f)[0], Vector3(0.5f, 0.5f, 0));
    // The fraction is 0, so the curve gives its p1 without rounding and the exact comparison with
    // (0, 1, 4) holds.
    EXPECT_EQ(morphed(3, 2.0f)[1], targetPoint(2, 1));
}

TEST_F(MorphTest, LeavesTheMeshForBadAmountsAndTooFewTargets) {
    const std::vector<Vector3> untouched = {{9, 9, 9}, {7, 7, 7}, {5, 5, 5}};
    // The starting points match no target, so an amount that was clamped or wrapped instead of
    // being ignored would show as a changed mesh.
    for (float amount : {-0.1f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
        EXPECT_EQ(morphed(3, amount), untouched) << amount;
    // A single target has no second shape to move towards, so even a valid amount changes nothing.
    EXPECT_EQ(morphed(1, 0.5f), untouched);
    // A huge amount still picks a target.
    const auto far = morphed(3, 3e9f);
    // 3e9 is above the largest signed 32-bit integer, 2147483647, so the modulo has to be taken
    // before the amount becomes such an index. Only finiteness is checked, not which target is
    // picked.
    EXPECT_TRUE(std::isfinite(far[0].x));
}

TEST_F(MorphTest, BlendLinearMovesPositionsAndNormals) {
    SG::MorphTarget from{"a", std::vector<Mesh::Vertex>(1)}, to{"b", std::vector<Mesh::Vertex>(1)};
    from.vertices[0].position = {0, 0, 0};
    from.vertices[0].normal = {1, 0, 0};
    to.vertices[0].position = {4, 2, 0};
    to.vertices[0].normal = {0, 1, 0};
    std::vector<Mesh::Vertex> vertices(2);
    // Neither target has a second vertex, so this one checks that the blend stops at the end of
    // the targets.
    vertices[1].position = {3, 3, 3};
    SG::MorphController::blendLinear(vertices, from, to, 0.25f);
    EXPECT_EQ(vertices[0].position, Vector3(1, 0.5f, 0));
    // The blended normal (0.75, 0.25, 0) has squared length 0.5625 + 0.0625 = 0.625, so it must be
    // scaled back to unit length. The position above is a plain blend: a quarter of (4, 2, 0).
    DeformerSupport::expectNear(vertices[0].normal, Vector3(0.75f, 0.25f, 0) * (1 / std::sqrt(0.625f)), 1e-6f,
                                "normal");
    EXPECT_EQ(vertices[1].position, Vector3(3, 3, 3));
}

TEST_F(MorphTest, AddsTargetsOnlyOfItsModelsVertexCount) {
    const auto mesh = DeformerSupport::pointMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    Core::Ref<SG::MorphController> morph(new SG::MorphController);
    morph->addTarget(*mesh);
    EXPECT_TRUE(morph->getTargets().empty()) << "no model";
    const auto model = DeformerSupport::modelOf(mesh, {Core::Ref<SG::Controller>(morph.get())});
    morph->addTarget(*mesh);
    // One vertex against the model's three: this call must add nothing, so the single target found
    // below comes from the call before it.
    morph->addTarget(*DeformerSupport::pointMesh({{0, 0, 0}}));
    ASSERT_EQ(morph->getTargets().size(), 1u);
    EXPECT_EQ(morph->getTargets()[0]->name, "points");
    EXPECT_EQ(morph->getTargets()[0]->vertices.size(), 3u);
    morph->removeTarget(*mesh);
    EXPECT_TRUE(morph->getTargets().empty());
}

TEST_F(MorphTest, RecordComesBackByteForByte) {
    const auto created =
        Core::refCast<SG::MorphController>(Core::Factory::instance().create("MorphController"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->getName(), "Morph");
    const auto amount = Core::refCast<Core::FloatVariable>(created->get("Amount"));
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->getValue(), 1.0f);
    EXPECT_EQ(amount->getDescription(), "morph amount");
    EXPECT_EQ(created->getVariables().size(), 1u);
    // No targets: a vertex count of 0.
    const std::string empty = SceneSupport::bytesOf(created);
    // The record ends in two 32-bit counts, both zero here, with nothing after them.
    EXPECT_EQ(empty.substr(empty.size() - 8), TestSupport::Bytes().u32(0).u32(0).s);
    SceneSupport::roundTrip(created);

    const auto morph = morphOf(3);
    // Appended last on purpose: the first target's two vertices set the count for the record, and
    // this empty one has to be filled up to two when written. Put first, it would make that count
    // 0.
    morph->appendTarget("short", {});
    const auto copy = SceneSupport::roundTrip(morph);
    ASSERT_EQ(copy->getTargets().size(), 4u);
    EXPECT_EQ(copy->getTargets()[2]->name, "shape 2");
    EXPECT_EQ(copy->getTargets()[2]->vertices[1].position, targetPoint(2, 1));
    // Every target stores the first one's vertex count.
    EXPECT_EQ(copy->getTargets()[3]->vertices.size(), 2u);
}

TEST_F(MorphTest, DamagedRecordsAreRefused) {
    // A valid start up to the controller's name, so that each record below fails in its counts or
    // its target data and not earlier.
    const std::string head = TestSupport::Bytes().text("MorphController").u32(0).text("Morph").s;
    // The first pair of counts multiplies to 2 to the 56th, which wraps to 0 in 32 bits, so a size
    // check done in that width would let it through. The second claims 0x7fffffff entries with no
    // data behind them, and the third ends after one float of its only vertex.
    const std::vector<std::string> bad = {
        head + TestSupport::Bytes().u32(0x10000000).u32(0x10000000).s,
        head + TestSupport::Bytes().u32(1).u32(0x7fffffff).s,
        head + TestSupport::Bytes().u32(1).u32(1).text("cut").f32(1).s,
    };
    for (const std::string& bytes : bad)
        EXPECT_THROW(SceneSupport::readBytes<SG::MorphController>(bytes), std::runtime_error);
}

} // namespace
