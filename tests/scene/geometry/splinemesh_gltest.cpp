// A spline mesh hands one copy of its mesh per frame to the renderer.
#include <gtest/gtest.h>

#include "math/Matrix4.h"
#include "core/Budget.h"
#include "scene/geometry/SplineMesh.h"
#include "scene/systems/MeshCopies.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/geometry/PathDrawTest.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using SplineMeshDraw = PathSupport::PathDrawTest;

TEST_F(SplineMeshDraw, EachFrameIsDrawnUnderItsMatrixWithTheNodeScaleOnceMore) {
    Core::Ref<SG::Mesh> mesh(new SG::Mesh);
    mesh->addVertex(MeshFixtures::vertex(0, 0, 0));
    mesh->addVertex(MeshFixtures::vertex(1, 0, 0));
    mesh->addVertex(MeshFixtures::vertex(0, 1, 0));
    mesh->addTriangle(MeshFixtures::triangle(0, 1, 2));
    mesh->setFlags(SG::Mesh::kDynamic);

    Core::Ref<SG::SplineMesh> node(new SG::SplineMesh);
    node->setMesh(mesh);
    node->setCount(3);
    node->setDistance(0.25f);
    node->setOffset(0);
    const auto transform = PathSupport::followLine(*node, 0, {0, 0, 0}, 1, {4, 8, 12});
    PathSupport::setChannel(*transform, "Scale", {1, 2, 3});
    node->update(0.5f);
    ASSERT_EQ(node->getFrames().size(), 3u);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    app.resetStatistics();
    node->onDraw(&app);
    EXPECT_EQ(app.getVertexCount(), 9) << "one copy per frame";
    // The last frame, at t = 0.5: its rows (1, 0, 0), (0, 2, 0), (0, 0, 3) go
    // into the columns in the order 1, 2, 0, then the node's scale (1, 2, 3)
    // applies again.
    const Math::Matrix4 want(0, 0, 3, 2, //
                             2, 0, 0, 4, //
                             0, 6, 0, 6, //
                             0, 0, 0, 1);
    EXPECT_EQ(app.getCurrentModelMatrix(), want);
    float modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[12], 0.0f) << "every push is popped";
}

} // namespace
