// An octree over a mesh loaded from a ".msh" file (so drawn from GPU buffers),
// written and read back, drawn on the shared test context: the leaves from the
// far side to the near one, seen from either side.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "core/Budget.h"
#include "render/Renderer.h"
#include "render/Shader.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "scene/MeshLibrary.h"
#include "scene/MeshResource.h"
#include "scene/systems/Octree.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/PlainGL.h"

namespace {

using MeshFixtures::triangle;
using MeshFixtures::vertex;

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0x00FF00FFu;
constexpr uint32_t kBlack = 0x000000FFu;

// A library material that draws in one colour (with lighting off, its diffuse
// colour becomes the current colour).
void colourMaterial(const std::string& name, const Math::Vector4& colour) {
    Core::Ref<Rend::Shader> material(new Rend::Shader(name));
    Core::Ref<Rend::MaterialState> state(new Rend::MaterialState);
    state->setDiffuse(colour);
    material->addState(state);
    Rend::ShaderLibrary::instance().add(material);
}

// A red square in front (z = 0.5) and a green one behind (z = -0.5), both over
// the middle of the view, and 16 specks in a corner, so that the builder
// splits the root: the squares' triangles go to the leaves of the upper and
// the lower z octants.
std::string meshFile() {
    SG::Mesh mesh;
    const auto red = Rend::ShaderLibrary::instance().find("red");
    const auto green = Rend::ShaderLibrary::instance().find("green");
    for (const float z : {0.5f, -0.5f}) {
        const uint32_t first = mesh.getVertexCount();
        mesh.addVertex(vertex(-0.8f, -0.8f, z));
        mesh.addVertex(vertex(0.8f, -0.8f, z));
        mesh.addVertex(vertex(0.8f, 0.8f, z));
        mesh.addVertex(vertex(-0.8f, 0.8f, z));
        const auto& material = z > 0 ? red : green;
        mesh.addTriangle(triangle(first, first + 1, first + 2, material));
        mesh.addTriangle(triangle(first, first + 2, first + 3, material));
    }
    for (int i = 0; i < 16; ++i) {
        const uint32_t first = mesh.getVertexCount();
        const float x = 0.9f - 0.01f * float(i);
        mesh.addVertex(vertex(x, 0.9f, 0.9f));
        mesh.addVertex(vertex(x, 0.89f, 0.9f));
        mesh.addVertex(vertex(x - 0.01f, 0.9f, 0.9f));
        mesh.addTriangle(triangle(first, first + 1, first + 2, red));
    }
    mesh.computeNormals();
    mesh.buildShaderGroups();
    std::ostringstream out;
    SG::MeshLibrary::writeMSH(mesh, out);
    return out.str();
}

class OctreeGL : public TestSupport::PlainGL {
protected:
    void SetUp() override {
        PlainGL::SetUp();
        SceneSupport::registerAll();
    }

    // The two coloured squares of meshFile(), loaded as a package's mesh.
    Core::Ref<SG::Mesh> layersMesh() {
        colourMaterial("red", {1, 0, 0, 1});
        colourMaterial("green", {0, 1, 0, 1});
        Core::Ref<SG::MeshResource> resource(new SG::MeshResource);
        resource->setName("layers.msh");
        resource->setData(meshFile());
        return SG::MeshLibrary::instance().loadMSH(*resource);
    }
};

TEST_F(OctreeGL, ATreeOverAMeshFileIsDrawnFarToNear) {
    const Core::Ref<SG::Mesh> mesh = layersMesh();
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->hasFlags(SG::Mesh::kBuffered)) << "its indices sit in an element buffer once bound";

    Core::Ref<SG::Octree> built(new SG::Octree);
    built->build(mesh, 16, 1, 2);
    ASSERT_FALSE(built->getRoot()->isLeaf());
    const Core::Ref<SG::Octree> tree = SceneSupport::roundTrip(built);

    // Viewer on +z (the identity): the red square in front is drawn last.
    tree->onDraw(&app);
    for (const float x : {-0.5f, 0.5f})
        for (const float y : {-0.5f, 0.5f})
            EXPECT_EQ(pixelRGBA(int((x + 1) / 2 * kWidth), int((y + 1) / 2 * kHeight)), kRed)
                << x << ", " << y;
    EXPECT_EQ(pixelRGBA(1, kHeight / 2), kBlack);
    EXPECT_GT(app.getObjectCount(), 0);

    // Turned half round: the green square is in front now.
    glClear(GL_COLOR_BUFFER_BIT);
    glRotatef(180, 0, 1, 0);
    tree->onDraw(&app);
    EXPECT_EQ(pixelRGBA(kWidth / 4, kHeight / 4), kGreen);
    EXPECT_EQ(pixelRGBA(3 * kWidth / 4, 3 * kHeight / 4), kGreen);
    glLoadIdentity();

    // Moved out of view, every box is culled.
    glClear(GL_COLOR_BUFFER_BIT);
    app.resetStatistics();
    glTranslatef(5, 0, 0);
    tree->onDraw(&app);
    EXPECT_EQ(app.getObjectCount(), 0);
    glLoadIdentity();
}

// A leaf holds its fill figure (a quarter of a KiB) only while it is drawn:
// a large tree's leaves are mostly out of view. The figure made again after it
// went charges as the first did.
TEST_F(OctreeGL, LeavesHoldFillFiguresOnlyWhileDrawn) {
    EXPECT_LT(sizeof(SG::OctreeLeafNode), sizeof(Rend::FillShape)) << "the figure is not held in the leaf";
    const Core::Ref<SG::Mesh> mesh = layersMesh();
    ASSERT_TRUE(mesh);
    Core::Ref<SG::Octree> built(new SG::Octree);
    built->build(mesh, 16, 1, 2);
    const Core::Ref<SG::Octree> tree = SceneSupport::roundTrip(built);
    const auto held = [&tree] {
        std::vector<SG::OctreeLeafNode*> leaves;
        tree->collectInSphere(Vis::BoundingSphere({}, 1e6f), tree->getRoot(), leaves);
        size_t count = 0;
        for (const SG::OctreeLeafNode* leaf : leaves)
            count += leaf->holdsFillShape() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(held(), 0u) << "nothing drawn yet";

    // Frames as the player's loop numbers them.
    const auto frame = [&] {
        Core::beginFrame();
        tree->onDraw(&app);
    };
    frame();
    const size_t drawn = held();
    EXPECT_GT(drawn, 0u);
    EXPECT_EQ(tree->getShapedLeafCount(), drawn);
    std::vector<SG::OctreeLeafNode*> leaves;
    tree->collectInSphere(Vis::BoundingSphere({}, 1e6f), tree->getRoot(), leaves);
    std::vector<Rend::FillShape> first;
    for (const SG::OctreeLeafNode* leaf : leaves)
        if (leaf->holdsFillShape())
            first.push_back(leaf->getFillShape(*mesh, 0));

    // Out of view, the figures are kept for a few draws, then let go.
    glTranslatef(5, 0, 0);
    for (uint64_t i = 1; i < SG::Octree::kShapeFrames; ++i)
        frame();
    EXPECT_EQ(held(), drawn) << "kept over a few frames out of view";
    frame();
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(tree->getShapedLeafCount(), 0u);
    glLoadIdentity();

    // Back in view: made again, the same figures.
    frame();
    EXPECT_EQ(held(), drawn);
    size_t k = 0;
    for (const SG::OctreeLeafNode* leaf : leaves)
        if (leaf->holdsFillShape()) {
            const Rend::FillShape again = leaf->getFillShape(*mesh, 0);
            ASSERT_LT(k, first.size());
            const Rend::FillShape& was = first[k++];
            EXPECT_EQ(again.low, was.low);
            EXPECT_EQ(again.high, was.high);
            EXPECT_EQ(again.overlap, was.overlap);
            for (int d = 0; d < Rend::FillShape::kDirections; ++d) {
                EXPECT_EQ(again.cover[d], was.cover[d]);
                EXPECT_EQ(again.edges[d], was.edges[d]);
            }
        }
}

} // namespace
