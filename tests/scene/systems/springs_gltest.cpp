// Spring systems and soft meshes drawn on the shared test context: each mass's
// node drawn alone under its frame, and a soft mesh drawn where its handle
// dragged it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/Renderer.h"
#include "scene/Mesh.h"
#include "scene/systems/SoftMesh.h"
#include "scene/systems/SpringSystem.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/support/PlainGL.h"

namespace {

using GeometrySupport::ProbeNode;
using MeshFixtures::triangle;
using MeshFixtures::vertex;

class SpringsGL : public TestSupport::PlainGL {
protected:
    void TearDown() override {
        EXPECT_EQ(ProbeNode::alive, 0);
        PlainGL::TearDown();
    }
};

TEST_F(SpringsGL, EachMassNodeIsDrawnAloneUnderItsFrame) {
    Core::Ref<SG::Node> root(new SG::Node);
    Core::Ref<SG::SpringSystem> springs(new SG::SpringSystem);
    root->addChild(springs);
    Core::Ref<ProbeNode> first(new ProbeNode("first")), second(new ProbeNode("second"));
    first->setPosition({1, 0, 0});
    second->setPosition({1, 0, 0});
    springs->addChild(first);
    first->addChild(second);
    springs->setPosition({0, 2, 0});
    root->link(root);
    springs->setGravity({0, -3, 0});
    springs->update(1);

    springs->onDraw(&app);
    // Once each, under its own frame only: the first node's children are not
    // drawn through it.
    ASSERT_EQ(first->draws, 1);
    ASSERT_EQ(second->draws, 1);
    EXPECT_EQ(first->drawnUnder[0], springs->getMasses()[1].frame);
    EXPECT_EQ(second->drawnUnder[0], springs->getMasses()[2].frame);
    EXPECT_EQ(GeometrySupport::translationOf(second->drawnUnder[0]), springs->getMasses()[1].position);
}

TEST_F(SpringsGL, ASoftMeshIsDrawnWhereItsHandleDraggedIt) {
    // A thin strip across the middle: vertex 0, the handle, at its left end.
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->addVertex(vertex(-0.9f, -0.1f, 0));
    mesh->addVertex(vertex(-0.5f, -0.1f, 0));
    mesh->addVertex(vertex(-0.5f, 0.1f, 0));
    mesh->addVertex(vertex(-0.9f, 0.1f, 0));
    mesh->addTriangle(triangle(0, 1, 2));
    mesh->addTriangle(triangle(0, 2, 3));
    mesh->computeNormals();
    mesh->buildEdges();
    mesh->buildShaderGroups();
    mesh->setFlags(SG::Mesh::kNormals | SG::Mesh::kDynamic | SG::Mesh::kEdges);

    Core::Ref<SG::SoftMesh> soft(new SG::SoftMesh);
    soft->setMesh(mesh);
    app.setFixedFrameTime(0.02);
    app.updateTimer();
    soft->update(0);
    // From now on the node's animation holds it 1.2 to the right: one drag.
    PathSupport::followLine(*soft, 0, {1.2f, 0, 0}, 1, {1.2f, 0, 0});
    for (int i = 0; i < 10; ++i)
        soft->update(0);
    app.pushMatrix(soft->getWorldMatrix());
    soft->onDraw(&app);
    app.popMatrix();

    // The lit pixels span the mesh's vertices as they are now.
    float low = 2, high = -2;
    for (const SG::Mesh::Vertex& v : mesh->getVertices()) {
        low = std::min(low, v.position.x);
        high = std::max(high, v.position.x);
    }
    EXPECT_EQ(mesh->getVertex(0).position.x, -0.9f + 1.2f) << "the handle moved by the drag exactly";
    EXPECT_GT(low, -0.5f) << "the whole strip followed";
    const std::vector<uint8_t> pixels = readPixels(0, 0, kWidth, kHeight);
    int first = kWidth, last = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (pixels[4 * (y * kWidth + x)] != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    EXPECT_NEAR(first, (low + 1) / 2 * kWidth, 1.5);
    EXPECT_NEAR(last, (high + 1) / 2 * kWidth, 1.5);
}

} // namespace
