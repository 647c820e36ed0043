// Spline meshes: frames sampled along the node's own transform path, their
// bounds, the controller, the record, and the mended degenerate ranges.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "core/Budget.h"
#include "math/Envelope.h"
#include "math/Matrix4.h"
#include "scene/MeshLibrary.h"
#include "scene/geometry/SplineMesh.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using Math::Vector3;
using SG::Mesh;
using SG::SplineMesh;

Core::Ref<Mesh> oneTriangle(uint16_t flags, const std::string& name = "piece") {
    Core::Ref<Mesh> mesh(new Mesh);
    mesh->setName(name);
    mesh->addVertex(MeshFixtures::vertex(0, 0, 0));
    mesh->addVertex(MeshFixtures::vertex(1, 0, 0));
    mesh->addVertex(MeshFixtures::vertex(0, 1, 0));
    mesh->addTriangle(MeshFixtures::triangle(0, 1, 2));
    mesh->setFlags(flags);
    return mesh;
}

class SplineMeshTest : public SceneSupport::SceneTest {
protected:
    // A spline mesh whose path is x = 10 t on [-8, 8], with its transform
    // controller.
    Core::Ref<SplineMesh> along() {
        Core::Ref<SplineMesh> node(new SplineMesh);
        node->setMesh(oneTriangle(Mesh::kBuffered));
        transform = PathSupport::followLine(*node, -8, {-80, 0, 0}, 8, {80, 0, 0});
        return node;
    }
    // The sample time of each frame, read back from x = 10 t.
    static std::vector<float> sampleTimes(const SplineMesh& node) {
        std::vector<float> times;
        for (const SplineMesh::Frame& f : node.getFrames())
            times.push_back(f.position.x / 10);
        return times;
    }
    static void expectTimes(const SplineMesh& node, const std::vector<float>& want, const char* what) {
        const std::vector<float> got = sampleTimes(node);
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << what << ", sample " << i;
    }

    Core::Ref<SG::TransformController> transform;
};

TEST_F(SplineMeshTest, SamplesWrapIntoTheRangeWithThePhaseOfTheOffset) {
    const struct {
        const char* what;
        int32_t count;
        float distance, offset, begin, end;
        std::vector<float> times;
    } cases[] = {
        {"defaults: every sample wraps to 1/30",
         4,
         1,
         1.0f / 30,
         0,
         1,
         {1.0f / 30, 1.0f / 30, 1.0f / 30, 1.0f / 30}},
        {"the last sample wraps to the begin", 5, 0.25f, 0, 0, 1, {0, 0.25f, 0.5f, 0.75f, 0}},
        {"phase of a large offset", 2, 0.5f, 1.1f, 0, 1, {0.1f, 0.6f}},
        {"a negative phase stays before the range", 2, 0.5f, -0.1f, 0, 1, {-0.1f, 0.4f}},
        {"shifted range", 3, 1, 0, 2, 4, {2, 3, 2}},
        // Mended: an empty range is a remainder by zero, so nothing wraps.
        {"empty range", 3, 0.5f, 0.2f, 2, 2, {2.2f, 2.7f, 3.2f}},
        // Mended: a zero distance is a remainder by zero, so the phase is 0.
        {"zero distance", 3, 0, 0.7f, 0, 1, {0, 0, 0}},
        {"zero distance and empty range", 2, 0, 0.7f, 5, 5, {5, 5}},
    };
    for (const auto& c : cases) {
        const auto node = along();
        node->setCount(c.count);
        node->setDistance(c.distance);
        node->setOffset(c.offset);
        node->setRange(c.begin, c.end);
        node->update(0.5f);
        expectTimes(*node, c.times, c.what);
        for (const SplineMesh::Frame& f : node->getFrames())
            EXPECT_TRUE(std::isfinite(f.row0.x) && std::isfinite(f.position.y)) << c.what;
    }
}

TEST_F(SplineMeshTest, FramesCarryRotationTimesColumnScaleAndTheNodeStaysAtTheOrigin) {
    const auto node = along();
    node->setCount(2);
    node->setDistance(0.5f);
    node->setOffset(0);
    PathSupport::setChannel(*transform, "Scale", {1, 2, 3});
    node->update(5);
    ASSERT_EQ(node->getFrames().size(), 2u);
    const SplineMesh::Frame& f = node->getFrames()[0];
    EXPECT_EQ(f.row0, Vector3(1, 0, 0));
    EXPECT_EQ(f.row1, Vector3(0, 2, 0));
    EXPECT_EQ(f.row2, Vector3(0, 0, 3));

    // The position and rotation the controller wrote are undone; the scale stays.
    PathSupport::setChannel(*transform, "Rotation", {0.3f, -0.2f, 0.1f});
    node->update(5);
    EXPECT_EQ(node->getPosition(), Vector3());
    EXPECT_EQ(node->getRotation(), Vector3());
    EXPECT_EQ(node->getScale(), Vector3(1, 2, 3));
    Math::Matrix4 r;
    Math::Matrix4::makeRotationHPB(r, 0.3f, -0.2f, 0.1f);
    const SplineMesh::Frame& g = node->getFrames()[1];
    const Vector3 rows[3] = {g.row0, g.row1, g.row2};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(rows[i][j], r.get(i, j) * float(j + 1)) << i << ", " << j;

    // Bounds: the samples (x = 0 and 5) and the position the controller set
    // for the update's time (x = 50); the mesh's size is not added.
    EXPECT_EQ(node->getLocalBounds().center(), Vector3(25, 0, 0));
    EXPECT_EQ(node->getLocalBounds().radius(), 25.0f);
}

TEST_F(SplineMeshTest, WithoutThePathOrSamplesTheLastFramesStayAndTheNodeIsNotMoved) {
    const auto node = along();
    node->setOffset(0);
    node->setDistance(0.25f);
    node->update(1);
    const std::vector<float> before = sampleTimes(*node);
    ASSERT_EQ(before.size(), 4u);

    // Count 0 keeps the frames.
    node->setCount(0);
    node->update(2);
    EXPECT_EQ(sampleTimes(*node), before);
    node->setCount(4);

    // The helper fails without a scale channel: the controller's position stays.
    transform->remove(transform->get("Scale"));
    node->update(2);
    EXPECT_EQ(sampleTimes(*node), before);
    EXPECT_EQ(node->getPosition(), Vector3(20, 0, 0));

    // No mesh: nothing sampled either.
    const auto bare = along();
    bare->setMesh(Core::Ref<Mesh>());
    bare->update(1);
    EXPECT_TRUE(bare->getFrames().empty());
    EXPECT_EQ(bare->getPosition(), Vector3(10, 0, 0));
}

TEST_F(SplineMeshTest, ACountPastTheCapSamplesOnlyTheCap) {
    const auto node = along();
    node->setCount(INT_MAX);
    node->update(1);
    EXPECT_EQ(node->getFrames().size(), size_t(SplineMesh::kMaxFrames));
    EXPECT_EQ(node->getCount(), INT_MAX);
}

// The spline meshes of a frame sample from one budget of two at the cap, and
// take turns: one past it keeps its last frames. The frames are charged to the
// content total, and given back when the node goes.
TEST_F(SplineMeshTest, SplineMeshesShareAFrameBudgetOfSamplesAndChargeTheirFrames) {
    const int64_t before = Core::contentBytesHeld();
    const int64_t frames = int64_t(SplineMesh::kMaxFrames) * int64_t(sizeof(SplineMesh::Frame));
    {
        std::vector<Core::Ref<SplineMesh>> nodes;
        for (int i = 0; i < 3; ++i) {
            nodes.push_back(along());
            nodes.back()->setCount(INT_MAX);
            nodes.back()->setRange(0, 8);
        }
        // Which nodes sample in each frame (the offset is the first sample's
        // time); the others keep the frames they last sampled (none yet).
        const struct {
            float offset;
            bool sampled[3];
            float first[3];
        } steps[] = {
            {0.25f, {true, true, false}, {0.25f, 0.25f, -1}},
            {0.5f, {true, false, true}, {0.5f, 0.25f, 0.5f}},
            {0.75f, {true, true, false}, {0.75f, 0.75f, 0.5f}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.offset);
            Core::beginFrame();
            for (int i = 0; i < 3; ++i) {
                SplineMesh& node = *nodes[size_t(i)];
                node.setOffset(step.offset);
                node.update(1);
                EXPECT_EQ(node.isWaiting(), !step.sampled[i]) << i;
                EXPECT_EQ(node.getPosition(), Vector3()) << i;
                if (step.first[i] < 0) {
                    EXPECT_TRUE(node.getFrames().empty()) << i;
                    EXPECT_EQ(node.getChargedBytes(), 0) << i;
                    continue;
                }
                ASSERT_EQ(node.getFrames().size(), size_t(SplineMesh::kMaxFrames)) << i;
                EXPECT_FLOAT_EQ(node.getFrames()[0].position.x, 10 * step.first[i]) << i;
                EXPECT_EQ(node.getChargedBytes(), frames) << i;
            }
        }
        EXPECT_EQ(Core::contentBytesHeld(), before + 3 * frames);
    }
    EXPECT_EQ(Core::contentBytesHeld(), before);
}

TEST_F(SplineMeshTest, ControllerAnimatesDistanceAndOffset) {
    const auto node = along();
    node->setCount(2);
    Core::Ref<SG::SplineMeshController> controller(new SG::SplineMeshController);
    EXPECT_EQ(controller->getName(), "S.Mesh.Ctrl");
    Core::Ref<Math::Envelope> rising(new Math::Envelope);
    rising->addKey(Math::makeLinearKey(0, 0));
    rising->addKey(Math::makeLinearKey(1, 1));
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Offset")->setEnvelope(rising);
    SceneSupport::variableOf<Core::FloatVariable>(*controller, "Distance")->setValue(0.5f);
    node->addController(controller);

    // A rising offset moves every copy along the path together.
    node->update(0.1f);
    expectTimes(*node, {0.1f, 0.6f}, "t = 0.1");
    node->update(0.3f);
    expectTimes(*node, {0.3f, 0.8f}, "t = 0.3");
    EXPECT_FLOAT_EQ(node->getDistance(), 0.5f);

    // Defaults, and a missing variable leaves the node's value.
    Core::Ref<SG::SplineMeshController> plain(new SG::SplineMeshController);
    Core::Ref<SplineMesh> other(new SplineMesh);
    other->setOffset(0.75f);
    plain->remove(plain->get("Offset"));
    other->addController(plain);
    other->update(3);
    EXPECT_EQ(other->getDistance(), 1.0f);
    EXPECT_EQ(other->getOffset(), 0.75f);
}

TEST_F(SplineMeshTest, SetMeshGivesTheDrawOrderAndTheRecordComesBackAsWritten) {
    Core::Ref<SplineMesh> node(new SplineMesh);
    EXPECT_TRUE(node->isDrawable());
    EXPECT_EQ(node->getCount(), 4);
    EXPECT_EQ(node->getDistance(), 1.0f);
    EXPECT_EQ(node->getOffset(), 1.0f / 30);
    float begin = -1, end = -1;
    node->getRange(begin, end);
    EXPECT_EQ(begin, 0.0f);
    EXPECT_EQ(end, 1.0f);

    const auto blended = oneTriangle(Mesh::kBuffered | Mesh::kBlended, "glass");
    SG::MeshLibrary::instance().add(blended);
    node->setMesh(blended);
    EXPECT_EQ(node->getSortOrder(), 3);
    EXPECT_TRUE(node->isTransparent());
    node->setCount(INT_MAX);
    node->setDistance(0.125f);
    node->setOffset(-2);
    node->setRange(3, 1);
    const auto copy = SceneSupport::roundTrip(node);
    EXPECT_EQ(copy->getMesh(), blended);
    // Reading only looks the mesh up: the node keeps its own order and flag.
    EXPECT_EQ(copy->getSortOrder(), 0);
    EXPECT_FALSE(copy->isTransparent());
    EXPECT_EQ(copy->getCount(), INT_MAX) << "the count is kept as stored";
    EXPECT_TRUE(copy->getFrames().empty());

    node->setMesh(oneTriangle(Mesh::kBuffered));
    EXPECT_EQ(node->getSortOrder(), 0);
    EXPECT_FALSE(node->isTransparent());

    // A name the library does not know reads as no mesh and is written back.
    const std::string bytes = SceneSupport::bytesOf(copy);
    SG::MeshLibrary::destroy();
    const auto unresolved = SceneSupport::readBytes<SplineMesh>(bytes);
    EXPECT_FALSE(unresolved->getMesh());
    EXPECT_EQ(unresolved->getMeshName(), "glass");
    EXPECT_EQ(SceneSupport::bytesOf(unresolved), bytes);
}

} // namespace
