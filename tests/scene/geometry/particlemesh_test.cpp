// Particle meshes: the copied points, their back-to-front order, the refresh of
// dynamic meshes, and the record.
#include <gtest/gtest.h>

#include "core/Budget.h"
#include "math/Plane.h"
#include "scene/MeshLibrary.h"
#include "scene/geometry/ParticleMesh.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;
using MeshFixtures::vertex;
using SG::Mesh;
using SG::ParticleMesh;

Core::Ref<Mesh> pointMesh(const std::vector<Vector3>& points, uint16_t flags,
                          const std::string& name = "cloud") {
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName(name);
    for (const Vector3& p : points)
        mesh->addVertex(vertex(p.x, p.y, p.z));
    mesh->computeBounds();
    mesh->setFlags(flags);
    return mesh;
}

Math::Matrix4 identity() {
    Math::Matrix4 m;
    Math::Matrix4::makeIdentity(m);
    return m;
}

// Distance along -z: a point farther down -z is deeper.
const Math::Plane kNear(0, 0, -1, 0);

class ParticleMeshTest : public SceneSupport::SceneTest {};

TEST_F(ParticleMeshTest, SortsLargerDepthFirstAndKeepsEqualDepthsInIndexOrder) {
    Core::Ref<ParticleMesh> node(new ParticleMesh);
    node->setMesh(pointMesh({{0, 0, -1}, {0, 0, -5}, {1, 0, -1}, {0, 0, -3}, {2, 0, -5}}, Mesh::kBuffered));
    EXPECT_EQ(node->getDrawOrder(), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(node->getLocalBounds().radius(), node->getMesh()->getBounds().radius());

    node->sortPoints(identity(), kNear);
    EXPECT_EQ(node->getDrawOrder(), (std::vector<uint32_t>{1, 4, 3, 0, 2}));
    EXPECT_EQ(node->getDepths(), (std::vector<float>{1, 5, 1, 3, 5}));

    // The world matrix moves the points before they are measured: mirrored in
    // z, the nearest become the deepest.
    Math::Matrix4 mirror;
    Math::Matrix4::makeScale(mirror, 1, 1, -1, 1);
    node->sortPoints(mirror, kNear);
    EXPECT_EQ(node->getDrawOrder(), (std::vector<uint32_t>{0, 2, 3, 1, 4}));
}

TEST_F(ParticleMeshTest, OnlyADynamicMeshHasItsPointsRefreshed) {
    for (uint16_t flags : {uint16_t(Mesh::kBuffered), uint16_t(Mesh::kDynamic)}) {
        const auto mesh = pointMesh({{0, 0, -1}, {0, 0, -2}}, flags);
        Core::Ref<ParticleMesh> node(new ParticleMesh);
        node->setMesh(mesh);
        mesh->getVertex(0).position = {0, 0, -9};
        node->sortPoints(identity(), kNear);
        const bool dynamic = flags == Mesh::kDynamic;
        EXPECT_EQ(node->getPoints()[0], dynamic ? Vector3(0, 0, -9) : Vector3(0, 0, -1)) << flags;
        EXPECT_EQ(node->getDrawOrder()[0], dynamic ? 0u : 1u) << flags;
    }
}

// Deformers that add faces grow a shared mesh after the node copied it: the
// arrays follow the vertex count instead of being written past their end.
TEST_F(ParticleMeshTest, ArraysFollowAGrownDynamicMesh) {
    const auto mesh = pointMesh({{0, 0, -1}, {0, 0, -2}}, Mesh::kDynamic);
    Core::Ref<ParticleMesh> node(new ParticleMesh);
    node->setMesh(mesh);
    for (int i = 0; i < 100; ++i)
        mesh->addVertex(vertex(0, 0, -3.0f - i));
    node->sortPoints(identity(), kNear);
    ASSERT_EQ(node->getPoints().size(), 102u);
    EXPECT_EQ(node->getDepths().size(), 102u);
    ASSERT_EQ(node->getDrawOrder().size(), 102u);
    EXPECT_EQ(node->getDrawOrder().front(), 101u);
    EXPECT_EQ(node->getDrawOrder().back(), 0u);

    mesh->getVertices().resize(1);
    node->sortPoints(identity(), kNear);
    EXPECT_EQ(node->getDrawOrder(), std::vector<uint32_t>{0});
}

// Many nodes may name one large mesh: each node's copy of the points is
// charged (refused past the total: no points), and the sorts share a frame
// budget. Behind a node that took the whole frame a node keeps its last
// order, then takes its turn.
TEST_F(ParticleMeshTest, PointsAreChargedAndSortsTakeTurns) {
    const int64_t held = Core::contentBytesHeld();
    constexpr int64_t perPoint = sizeof(Vector3) + sizeof(float) + sizeof(uint32_t);
    Core::Ref<ParticleMesh> hog(new ParticleMesh);
    hog->setMesh(pointMesh(std::vector<Vector3>(size_t(ParticleMesh::kFramePoints)), Mesh::kBuffered));
    EXPECT_EQ(hog->getChargedBytes(), ParticleMesh::kFramePoints * perPoint);
    const auto mesh = pointMesh({{0, 0, -1}, {0, 0, -2}}, Mesh::kDynamic);
    Core::Ref<ParticleMesh> node(new ParticleMesh);
    node->setMesh(mesh);
    EXPECT_EQ(Core::contentBytesHeld(), held + hog->getChargedBytes() + 2 * perPoint);

    Math::Matrix4 mirror;
    Math::Matrix4::makeScale(mirror, 1, 1, -1, 1);
    Core::beginFrame();
    node->sortForDraw(identity(), kNear, 1);
    EXPECT_EQ(node->getDrawOrder(), (std::vector<uint32_t>{1, 0}));
    for (const auto& order : {std::vector<uint32_t>{1, 0}, std::vector<uint32_t>{0, 1}}) {
        Core::beginFrame();
        hog->sortForDraw(identity(), kNear, 2);
        node->sortForDraw(mirror, kNear, 2);
        EXPECT_EQ(node->getDrawOrder(), order);
    }

    // Room for one more point: growing by two is refused.
    hog = nullptr;
    Core::ContentCharge rest;
    ASSERT_TRUE(rest.take(Core::kContentBytes - Core::contentBytesHeld() - perPoint, "rest"));
    mesh->addVertex(vertex(0, 0, -3));
    mesh->addVertex(vertex(0, 0, -4));
    node->sortPoints(identity(), kNear);
    EXPECT_TRUE(node->getPoints().empty());
    EXPECT_TRUE(node->getDrawOrder().empty());
    EXPECT_EQ(node->getChargedBytes(), 0);
}

TEST_F(ParticleMeshTest, NaNDepthsGoLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Core::Ref<ParticleMesh> node(new ParticleMesh);
    node->setMesh(pointMesh({{0, 0, nan}, {0, 0, -1}, {nan, 0, -2}, {0, 0, -3}}, Mesh::kBuffered));
    node->sortPoints(identity(), kNear);
    EXPECT_EQ(node->getDrawOrder(), (std::vector<uint32_t>{3, 1, 0, 2}));
}

TEST_F(ParticleMeshTest, RecordFindsMeshAndMaterialAndKeepsUnknownNames) {
    const auto mesh = pointMesh({{1, 2, 3}}, Mesh::kBuffered, "stars");
    SG::MeshLibrary::instance().add(mesh);
    const auto material = GeometrySupport::libraryMaterial("sparkle", true);
    Core::Ref<ParticleMesh> node(new ParticleMesh);
    EXPECT_EQ(node->getSpriteSize(), 1.0f);
    node->setSpriteSize(0.5f);
    node->setMesh(mesh);
    node->setMaterial(material);
    EXPECT_EQ(node->getSortOrder(), 4);
    EXPECT_TRUE(node->isTransparent());

    const std::string bytes = SceneSupport::bytesOf(node);
    const std::string tail = TestSupport::Bytes().f32(0.5f).text("stars").text("sparkle");
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    const auto copy = SceneSupport::roundTrip(node);
    EXPECT_EQ(copy->getMesh(), mesh);
    EXPECT_EQ(copy->getMaterial(), material);
    EXPECT_EQ(copy->getPoints(), std::vector<Vector3>{Vector3(1, 2, 3)});
    EXPECT_EQ(copy->getSpriteSize(), 0.5f);

    node->setMesh(pointMesh({{0, 0, 0}}, Mesh::kBuffered, "elsewhere"));
    node->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("nowhere")));
    const auto unknown = SceneSupport::roundTrip(node);
    EXPECT_EQ(unknown->getMesh(), nullptr);
    EXPECT_EQ(unknown->getMeshName(), "elsewhere");
    EXPECT_EQ(unknown->getMaterialName(), "nowhere");
    EXPECT_TRUE(unknown->getPoints().empty());
}

} // namespace
