// Soft meshes without OpenGL: particles and springs from the mesh's vertices and
// edges, the handle dragged by the node's motion, turns, the mended coinciding
// vertices and the record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Budget.h"
#include "math/Matrix4.h"
#include "render/ApplicationAdapter.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/SoftMesh.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using Math::Vector3;
using MeshFixtures::vertex;
using SG::Mesh;
using SG::SoftMesh;

// Only the timer: the frame time the soft mesh steps with.
class App : public Rend::ApplicationAdapter {
public:
    // The fixed time is set before the timer is ticked, so the tick made here already runs with it
    // and the first soft mesh step has a frame time to use.
    explicit App(double frameTime) {
        setFixedFrameTime(frameTime);
        updateTimer();
    }
    void update(float) override {}
};

// Vertices joined by the listed edges (no triangles): vertex 0 is the handle.
Core::Ref<Mesh> springMesh(std::initializer_list<Vector3> points,
                           std::initializer_list<std::pair<int, int>> edges) {
    // The edge pairs index the listed points and are not checked here, so a test must keep them
    // below the number of points. The points become vertices in the order given, which is what
    // makes the first one the handle.
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName("jelly");
    for (const Vector3& p : points)
        mesh->addVertex(vertex(p.x, p.y, p.z));
    for (const auto& [a, b] : edges) {
        Mesh::Edge edge;
        edge.a = uint32_t(a);
        edge.b = uint32_t(b);
        mesh->getEdges().push_back(edge);
    }
    // Bounds are computed last, once the vertices are in, because tests compare the node's bounds
    // with the mesh's own.
    mesh->computeBounds();
    return mesh;
}

class SoftMeshTest : public SceneSupport::SceneTest {
protected:
    // A step's length comes from this frame time and not from the time passed to update, so tests
    // may call update(0) repeatedly and still simulate. The expected angle in the turn test also
    // depends on 0.02.
    App app{0.02};
};

TEST_F(SoftMeshTest, ParticlesAndSpringsComeFromTheVerticesAndEdges) {
    Core::Ref<SoftMesh> soft(new SoftMesh);
    EXPECT_TRUE(soft->isDrawable());
    soft->setMesh(springMesh({{0, 0, 0}, {3, 4, 0}, {3, 0, 0}}, {{0, 1}, {1, 2}}));
    ASSERT_EQ(soft->getParticles().size(), 3u);
    EXPECT_EQ(soft->getParticles()[1].anchor, Vector3(3, 4, 0));
    EXPECT_FALSE(soft->getParticles()[0].fixed) << "fixed only at the first step";
    ASSERT_EQ(soft->getSprings().size(), 2u);
    // The squared length is stored: (0,0,0) to (3,4,0) gives 9 + 16 = 25, with no square root, so
    // the comparison can be exact.
    EXPECT_EQ(soft->getSprings()[0].restLengthSquared, 25.0f);
    EXPECT_EQ(soft->getSprings()[1].b, 2);
    EXPECT_EQ(soft->getLocalBounds().center(), soft->getMesh()->getBounds().center());

    // Without edges, or without a mesh: nothing to simulate, and a step leaves
    // the mesh alone.
    const Core::Ref<Mesh> rigid = springMesh({{0, 0, 0}, {1, 0, 0}}, {});
    // Two vertices but no edge give no particles at all, not two loose ones. The position set next
    // would drag vertex 0 to x = 5 if the mesh were simulated.
    soft->setMesh(rigid);
    EXPECT_TRUE(soft->getParticles().empty());
    soft->setPosition({5, 0, 0});
    soft->update(0);
    EXPECT_EQ(rigid->getVertex(0).position, Vector3());
    // A null mesh is a valid argument: the bounds fall back to radius 1, and the update after it
    // must cope with having no mesh.
    soft->setMesh(Core::Ref<Mesh>());
    EXPECT_EQ(soft->getLocalBounds().radius(), 1.0f);
    soft->update(0);
}

TEST_F(SoftMeshTest, TheHandleFollowsTheAnimatedPositionAndTheRestFollowsIt) {
    const Core::Ref<Mesh> mesh = springMesh({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}}, {{0, 1}, {1, 2}});
    Core::Ref<SoftMesh> soft(new SoftMesh);
    soft->setMesh(mesh);
    // The animated position runs from x = 0 at time 0 to x = 1 at time 1. The update at 0 fixes
    // the handle without a move; the update at 1 then yields a move of exactly 1.
    PathSupport::followLine(*soft, 0, {0, 0, 0}, 1, {1, 0, 0});
    soft->update(0);
    EXPECT_TRUE(soft->getParticles()[0].fixed);
    EXPECT_EQ(mesh->getVertex(2).position, Vector3(4, 0, 0)) << "no motion yet";

    soft->update(1);
    EXPECT_EQ(mesh->getVertex(0).position, Vector3(1, 0, 0)) << "the handle moves by exactly the move";
    EXPECT_EQ(soft->getPosition(), Vector3()) << "the node itself stays at its parent's origin";
    EXPECT_EQ(soft->getWorldPosition(), Vector3());
    EXPECT_GT(mesh->getVertex(1).position.x, 2.0f) << "pushed along by its spring";
    const float far = mesh->getVertex(2).position.x;
    // The animation gives x = 1 again on these updates, the same as the last time, so the handle
    // gets no further move and only the springs carry the motion to the far end.
    for (int i = 0; i < 5; ++i)
        soft->update(1);
    EXPECT_GT(mesh->getVertex(2).position.x, far + 0.1f) << "the far end follows over the next updates";
    EXPECT_EQ(soft->getLocalBounds().center(), mesh->getBounds().center());
}

TEST_F(SoftMeshTest, AStoredPositionIsOneMoveThenTheOppositeOne) {
    const Core::Ref<Mesh> mesh = springMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
    Core::Ref<SoftMesh> soft(new SoftMesh);
    soft->setMesh(mesh);
    // A stored position is not restated by an animation. The first update sees 0 to 2 and moves
    // the handle by +2, then zeroes the node; the second sees 2 to 0 and moves it by -2.
    soft->setPosition({0, 2, 0});
    soft->update(0);
    EXPECT_EQ(mesh->getVertex(0).position, Vector3(0, 2, 0));
    soft->update(0);
    EXPECT_EQ(mesh->getVertex(0).position, Vector3(0, 0, 0));
}

TEST_F(SoftMeshTest, ATurnOfTheNodeRotatesTheVerticesByTheAngleTimesTheFrameTime) {
    // Vertex 2 has no spring: it shows the turn alone, then the motion it
    // became (its previous position was not turned).
    const Core::Ref<Mesh> mesh = springMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 2}}, {{0, 1}});
    Core::Ref<SoftMesh> soft(new SoftMesh);
    soft->setMesh(mesh);
    // An update before the turn sets up the simulation at rest, so the next one shows only what
    // the rotation does.
    soft->update(0);
    soft->setRotation({90, 0, 0});
    soft->update(0);
    Math::Matrix4 turn;
    // 90 times the frame time 0.02 is 1.8.
    Math::Matrix4::makeRotationHPB(turn, 1.8f, 0, 0);
    const Vector3 turned = turn * Vector3(0, 0, 2);
    // The step adds the difference between the present and previous positions as motion. The
    // previous one is still (0, 0, 2), so the turn's displacement counts twice.
    const Vector3 expected = turned + (turned - Vector3(0, 0, 2));
    EXPECT_LT(mesh->getVertex(2).position.distance(expected), 1e-6f);
    EXPECT_EQ(soft->getRotation(), Vector3());
    // The rotation is zeroed like the position, but its value is kept as the last one, against
    // which a later turn can be measured.
    EXPECT_EQ(soft->getLastRotation(), Vector3(90, 0, 0));
}

TEST_F(SoftMeshTest, CoincidingVerticesOfAZeroLengthSpringStayPut) {
    // The second spring joins two equal points, so it has length 0 and no direction to correct
    // along. A division by that length would give NaN, which would spread to the positions and the
    // bounds.
    const Core::Ref<Mesh> mesh = springMesh({{0, 0, 0}, {1, 1, 1}, {1, 1, 1}}, {{0, 1}, {1, 2}});
    Core::Ref<SoftMesh> soft(new SoftMesh);
    soft->setMesh(mesh);
    for (int i = 0; i < 3; ++i)
        soft->update(0);
    EXPECT_EQ(mesh->getVertex(1).position, Vector3(1, 1, 1));
    EXPECT_EQ(mesh->getVertex(2).position, Vector3(1, 1, 1));
    EXPECT_TRUE(std::isfinite(mesh->getBounds().radius()));
}

TEST_F(SoftMeshTest, AMeshThatLostVerticesSinceTheBuildIsLeftAlone) {
    const Core::Ref<Mesh> mesh = springMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1}, {1, 2}});
    Core::Ref<SoftMesh> soft(new SoftMesh);
    soft->setMesh(mesh);
    // The mesh is shared, so it can shrink after the particles were built: three particles and a
    // spring to vertex 2 now face two vertices. Stepping would index past the end, so even the
    // handle must not move.
    mesh->getVertices().pop_back();
    soft->setPosition({1, 0, 0});
    soft->update(0);
    EXPECT_EQ(mesh->getVertex(0).position, Vector3());
}

// Many soft meshes may name one large mesh: particles and springs are charged
// (refused past the total: none), and the steps share a frame budget. Behind
// one that took the whole frame a soft mesh leaves its mesh as it was, its
// node still at its parent's origin, then takes its turn.
TEST_F(SoftMeshTest, ParticlesAreChargedAndStepsTakeTurns) {
    const int64_t held = Core::contentBytesHeld();
    // A step visits each vertex four times.
    const Core::Ref<Mesh> large = springMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
    // Resized before setMesh, so that the particles are built for the full count. At four visits a
    // vertex, one step of this mesh uses up kFrameVisits.
    large->getVertices().resize(size_t(SoftMesh::kFrameVisits / 4));
    Core::Ref<SoftMesh> hog(new SoftMesh);
    hog->setMesh(large);
    const Core::Ref<Mesh> mesh = springMesh({{0, 0, 0}, {2, 0, 0}}, {{0, 1}});
    Core::Ref<SoftMesh> soft(new SoftMesh);
    soft->setMesh(mesh);
    // Two vertices and one edge: two particles and one spring.
    const int64_t bytes = 2 * int64_t(sizeof(SoftMesh::Particle)) + int64_t(sizeof(SoftMesh::Spring));
    EXPECT_EQ(soft->getChargedBytes(), bytes);
    EXPECT_EQ(Core::contentBytesHeld(), held + hog->getChargedBytes() + bytes);

    // A first step in a frame of its own fixes the handle, before the other mesh competes for the
    // budget.
    Core::beginFrame();
    soft->update(0);
    const struct {
        float t;
        Vector3 handle;
    } frames[] = {{1, {0, 0, 0}}, {2, {1, 0, 0}}};
    // In the first frame the move is refused and the handle stays at 0. In the second it reaches
    // 1, not 2: a refused move is not added to the next.
    for (const auto& f : frames) {
        Core::beginFrame();
        hog->update(f.t);
        soft->setPosition({1, 0, 0});
        soft->update(f.t);
        EXPECT_EQ(mesh->getVertex(0).position, f.handle) << f.t;
        EXPECT_EQ(soft->getPosition(), Vector3()) << f.t;
    }

    soft->setMesh(Core::Ref<Mesh>());
    Core::ContentCharge rest;
    // Dropping the mesh gave its bytes back. This charge then leaves bytes - 1 free, one too few,
    // so building must give neither particles nor springs instead of a part of them.
    ASSERT_TRUE(rest.take(Core::kContentBytes - Core::contentBytesHeld() - bytes + 1, "rest"));
    soft->setMesh(mesh);
    EXPECT_TRUE(soft->getParticles().empty());
    EXPECT_TRUE(soft->getSprings().empty());
    EXPECT_EQ(soft->getChargedBytes(), 0);
}

TEST_F(SoftMeshTest, TheRecordKeepsTheMeshNameWhetherOrNotItWasFound) {
    SG::MeshLibrary::instance().add(springMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1}}));
    const std::string bytes = SceneSupport::bytesOf(Core::Ref<SoftMesh>(new SoftMesh));
    // Only "jelly" is in the library. The other name resolves to no mesh and no particles, yet
    // must survive being read and written again.
    for (const std::string name : {"jelly", "elsewhere"}) {
        const auto soft = SceneSupport::roundTrip(
            SceneSupport::readBytes<SoftMesh>(GeometrySupport::withLastName(bytes, name)));
        EXPECT_EQ(soft->getMeshName(), name);
        EXPECT_EQ(bool(soft->getMesh()), name == std::string("jelly"));
        EXPECT_EQ(soft->getParticles().size(), name == std::string("jelly") ? 2u : 0u);
    }
}

} // namespace
