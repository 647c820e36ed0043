// The lagging-point deformers over several updates.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/Controller.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"

namespace {

using DeformerSupport::Param;
using DeformerSupport::turningTransform;
using Math::Vector3;

using LaggingTest = SceneSupport::SceneTest;

// Turned by heading h: the node rotation's Y turn, x' = x cos h - z sin h and
// z' = x sin h + z cos h.
Vector3 turned(const Vector3& p, float h) {
    // At h = 0 the point comes back unchanged, and a point on the y axis stays put at every
    // heading. The positive heading takes +x towards +z: (2, 0, 0) at h = 1.5 becomes about (0.14,
    // 0, 2.0).
    return {p.x * std::cos(h) - p.z * std::sin(h), p.y, p.x * std::sin(h) + p.z * std::cos(h)};
}

// Rest points 0, 1 and 2 away from the origin.
const std::vector<Vector3> kRest = {{0, 0, 0}, {0, 0, 1}, {2, 0, 0}};

TEST_F(LaggingTest, VectorSlimeTurnsEachVertexByTheRotationOfItsOwnEarlierTime) {
    for (const bool invert : {false, true}) {
        const auto mesh = DeformerSupport::pointMesh(kRest);
        const auto model = DeformerSupport::modelOf(
            mesh, {turningTransform(),
                   DeformerSupport::make("VectorSlimeController", {{"Invert", invert ? 1.0f : 0.0f}})});
        // The same mesh is updated at all three times without being put back, while the expected
        // points always start from kRest. A deformer that turned its own previous output would
        // pass at t = 1 and fail at t = 2.
        for (const float t : {1.0f, 2.0f, 3.5f}) {
            model->update(t);
            for (size_t i = 0; i < kRest.size(); ++i) {
                // The heading of the transform equals the time, and a vertex lags by a quarter of
                // its distance from the origin. At t = 1 the point 2 away takes the heading of
                // time 0.5, while the point at the origin has no lag.
                const float h = t - 0.25f * kRest[i].length();
                DeformerSupport::expectNear(mesh->getVertex(uint32_t(i)).position,
                                            turned(kRest[i], invert ? -h : h), 1e-5f, "slime");
            }
            // The node itself does not turn the mesh again.
            EXPECT_EQ(model->getRotation(), Vector3());
            // The node's movement stays with the node: only the heading goes into the vertices, so
            // no vertex lags in position here.
            EXPECT_EQ(model->getPosition(), Vector3(t, 0, 0));
        }
    }
}

TEST_F(LaggingTest, LazyPointsPutEachVertexWhereTheTransformOfItsTimeWould) {
    const auto mesh = DeformerSupport::pointMesh(kRest);
    const auto model = DeformerSupport::modelOf(
        mesh, {turningTransform(), DeformerSupport::make("LazyPointsController", {})});
    for (const float t : {1.0f, 2.0f, 3.5f}) {
        model->update(t);
        for (size_t i = 0; i < kRest.size(); ++i) {
            const float s = t - 0.25f * kRest[i].length();
            // In the node's space, which now only moves to (t, 0, 0).
            const Vector3 world = model->getPosition() + mesh->getVertex(uint32_t(i)).position;
            // Both the place and the heading are those of time s. At t = 2 the vertex 2 away has s
            // = 1.5, so its mesh position must carry an extra -0.5 along x to make up for the node
            // already standing at x = 2.
            DeformerSupport::expectNear(world, Vector3(s, 0, 0) + turned(kRest[i], s), 1e-5f, "lazy points");
        }
    }
}

TEST_F(LaggingTest, LagRateZeroLeavesTheMeshAndTheRotation) {
    const auto mesh = DeformerSupport::pointMesh(kRest);
    const auto model = DeformerSupport::modelOf(
        mesh, {turningTransform(), DeformerSupport::make("VectorSlimeController", {{"LagRate", 0}})});
    model->update(2);
    // Compared exactly, not within a tolerance: at rate 0 the vertices must not be rewritten by a
    // turn at all, and the heading of 2 stays on the node.
    EXPECT_EQ(DeformerSupport::positions(*mesh), kRest);
    EXPECT_EQ(model->getRotation(), Vector3(2, 0, 0));
}

TEST_F(LaggingTest, WithoutATransformTheStoredRotationTurnsOnlyTheFirstFrame) {
    for (const char* name : {"VectorSlimeController", "LazyPointsController"}) {
        const auto mesh = DeformerSupport::pointMesh(kRest);
        const auto model = DeformerSupport::modelOf(mesh, {DeformerSupport::make(name, {})});
        // With no transform to write the rotation again, this value is used up by the first
        // update, which moves it into the vertices and leaves zero on the node. The second update
        // then finds nothing to turn and restores the rest points.
        model->setRotation({1.5f, 0, 0});
        model->update(1);
        DeformerSupport::expectNear(mesh->getVertex(2).position, turned(kRest[2], 1.5f), 1e-5f, name);
        EXPECT_EQ(model->getRotation(), Vector3()) << name;
        model->update(2);
        EXPECT_EQ(DeformerSupport::positions(*mesh), kRest) << name;
    }
}

TEST_F(LaggingTest, RestShapeIsTakenAgainWhenTheVertexCountChanges) {
    // Nothing turns the node in this test, so each update writes the captured rest shape as it is,
    // and the mesh shows directly which capture is in use.
    const auto slime = DeformerSupport::make("VectorSlimeController", {{"LagRate", 1}});
    const auto model = DeformerSupport::modelOf(DeformerSupport::pointMesh(kRest), {slime});
    model->update(0);
    // The same count: the old rest shape stays, so the new points are not seen.
    const auto same = DeformerSupport::pointMesh({{5, 0, 0}, {6, 0, 0}, {7, 0, 0}});
    model->setMesh(same);
    model->update(0);
    // Three points replace three points, so the mesh's own 5, 6 and 7 are overwritten with the
    // shape captured from the first mesh.
    EXPECT_EQ(DeformerSupport::positions(*same), kRest);
    // Another count: captured again.
    const auto other = DeformerSupport::pointMesh({{5, 0, 0}, {6, 0, 0}});
    model->setMesh(other);
    model->update(0);
    EXPECT_EQ(DeformerSupport::positions(*other), std::vector<Vector3>({{5, 0, 0}, {6, 0, 0}}));
}

} // namespace
