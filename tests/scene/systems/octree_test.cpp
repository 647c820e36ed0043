// Octrees without OpenGL: triangle classification, the builder's limits and
// leaf assignment, the traversal order and culling, the record, and the mended
// reads (leaf indices past the mesh, a node kind that does not match its class).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "render/ShaderLibrary.h"
#include "scene/Group.h"
#include "scene/MeshLibrary.h"
#include "scene/systems/Octree.h"
#include "scene/systems/SoftMesh.h"
#include "scene/systems/SpringSystem.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"
#include "tests/support/HeldMeasure.h"
#include "tests/support/TestFiles.h"

namespace {

using Math::Vector3;
using MeshFixtures::triangle;
using MeshFixtures::vertex;
using SG::Mesh;
using SG::Octree;
using SG::OctreeInternalNode;
using SG::OctreeLeafNode;
using SG::OctreeNode;
using TestSupport::errorOf;

// Appends the triangle (a, b, c) with its own three vertices.
void addTriangle(Mesh& mesh, const Vector3& a, const Vector3& b, const Vector3& c,
                 const Core::Ref<Rend::Shader>& material = Core::Ref<Rend::Shader>()) {
    const uint32_t first = mesh.getVertexCount();
    for (const Vector3& p : {a, b, c})
        mesh.addVertex(vertex(p.x, p.y, p.z));
    mesh.addTriangle(triangle(first, first + 1, first + 2, material));
}

// A small triangle about p.
void addSpeck(Mesh& mesh, const Vector3& p,
              const Core::Ref<Rend::Shader>& material = Core::Ref<Rend::Shader>()) {
    addTriangle(mesh, p, p + Vector3(0.1f, 0, 0), p + Vector3(0, 0.1f, 0), material);
}

Vis::BoundingBox box(const Vector3& centre, float half) {
    Vis::BoundingBox b;
    b.setCenterSize(centre, half);
    return b;
}

Core::Ref<OctreeLeafNode> leaf(const Vis::BoundingBox& b) {
    Core::Ref<OctreeLeafNode> l(new OctreeLeafNode);
    l->setBox(b);
    return l;
}

// A tree of a root internal node over eight leaves, except child 7, which is
// an internal node over eight leaves of its own. Stored boxes need not nest:
// child 7's leaves all sit far off at x = -50.
Core::Ref<OctreeInternalNode> twoLevelTree() {
    Core::Ref<OctreeInternalNode> root(new OctreeInternalNode);
    root->setBox(box({}, 2));
    Vis::BoundingBox octants[8];
    root->subdivide(octants);
    for (int i = 0; i < 7; ++i)
        root->setChild(i, leaf(octants[i]));
    Core::Ref<OctreeInternalNode> inner(new OctreeInternalNode);
    inner->setBox(octants[7]);
    for (int i = 0; i < 8; ++i)
        inner->setChild(i, leaf(box({-50, float(i), 0}, 0.25f)));
    root->setChild(7, inner);
    return root;
}

class OctreeTest : public SceneSupport::SceneTest {};

TEST_F(OctreeTest, TrianglesAreClassifiedAgainstACell) {
    const Vis::BoundingBox cell = box({}, 1);
    const struct {
        const char* what;
        Vector3 a, b, c;
        int expected;
    } cases[] = {
        {"wholly inside", {0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, 3},
        {"two corners inside", {0, 0, 0}, {0.5f, 0, 0}, {0, 3, 0}, 2},
        {"one corner inside", {0, 0, 0}, {3, 0, 0}, {0, 3, 0}, 1},
        {"lying on a face", {1, 0, 0}, {1, 0.5f, 0}, {1, 0, 0.5f}, 2},
        {"an edge passing through", {-3, 0, 0}, {3, 0, 0}, {3, 0.1f, 0}, 2},
        {"the cell inside the triangle", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, 2},
        {"far off", {3, 3, 3}, {4, 3, 3}, {3, 4, 3}, 0},
        {"cutting past a corner", {3.2f, 0, 0}, {0, 3.2f, 0}, {0, 0, 3.2f}, 0},
        {"cutting off a corner", {2.8f, 0, 0}, {0, 2.8f, 0}, {0, 0, 2.8f}, 2},
        {"beside an edge", {1.6f, 0.5f, 0}, {0.5f, 1.6f, 0}, {1.6f, 0.5f, 0.5f}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Octree::classifyTriangle(c.a, c.b, c.c, cell), c.expected) << c.what;
    EXPECT_EQ(Octree::classifyTriangle({-3, 0, 0}, {3, 0, 0}, {0, 3, 0}, box({}, 0)), 0)
        << "a cell without volume";
}

TEST_F(OctreeTest, TheBuilderKeepsItsLimitsAndSplitsTheRootOnce) {
    Core::Ref<Mesh> mesh(new Mesh);
    for (int i = 0; i < 17; ++i)
        addSpeck(*mesh, {float(i % 3) * 2 - 2, float(i / 3) - 3, 1});
    mesh->computeBounds();

    Core::Ref<Octree> tree(new Octree);
    tree->build(mesh, 10, 0.5f, 1);
    EXPECT_EQ(tree->getMaxTriangles(), 16);
    EXPECT_EQ(tree->getMinCellSize(), 1.0f);
    EXPECT_EQ(tree->getMaxDepth(), 2);
    ASSERT_TRUE(tree->getRoot());
    ASSERT_FALSE(tree->getRoot()->isLeaf()) << "17 triangles and a root larger than the cell size";
    EXPECT_EQ(tree->getNodeCount(), 9);
    EXPECT_EQ(tree->getLeafCount(), 8);
    EXPECT_EQ(tree->getLeaves().size(), 8u);
    EXPECT_EQ(tree->getLocalBounds().center(), mesh->getBounds().center());
    EXPECT_EQ(tree->getRoot()->getBox().halfExtent(), Vector3(1, 1, 1) * mesh->getBounds().radius());

    // At most max triangles, or a root no larger than the cell size: one leaf.
    tree->build(mesh, 17, 1, 4);
    EXPECT_TRUE(tree->getRoot()->isLeaf());
    tree->build(mesh, 16, 100, 4);
    EXPECT_TRUE(tree->getRoot()->isLeaf());
    EXPECT_EQ(tree->getLeafCount(), 1);
    // Deep requests stop at the builder's own limit.
    tree->build(mesh, 16, 1, 1000);
    EXPECT_EQ(tree->getMaxDepth(), Octree::kMaxBuildDepth);
    tree->build(Core::Ref<Mesh>(), 16, 1, 4);
    EXPECT_FALSE(tree->getRoot());
}

TEST_F(OctreeTest, LeavesHoldTheTrianglesTheyMeetBatchedByMaterial) {
    const Core::Ref<Rend::Shader> red(new Rend::Shader("red")), blue(new Rend::Shader("blue"));
    Core::Ref<Mesh> mesh(new Mesh);
    addSpeck(*mesh, {-2, -2, -2}, red);                                    // 0: octant 0 only
    addSpeck(*mesh, {2, 2, 2}, blue);                                      // 1: octant 7 only
    addTriangle(*mesh, {-1, -2, -2}, {1, -2, -2}, {0.5f, -1.5f, -2}, red); // 2: octants 0 and 1
    addSpeck(*mesh, {-4, -4, -4}, blue);                                   // 3: octant 0
    addSpeck(*mesh, {3.9f, 3.9f, 3.9f});                                   // 4: octant 7
    for (int i = 0; i < 14; ++i)
        addSpeck(*mesh, {-2, 1 + 0.1f * float(i), 2}); // octant 6
    mesh->computeBounds();
    Core::Ref<Octree> tree(new Octree);
    tree->build(mesh, 16, 1, 2);
    ASSERT_EQ(tree->getLeaves().size(), 8u);

    // The leaves are made in child order.
    const OctreeLeafNode& lowest = *tree->getLeaves()[0];
    ASSERT_EQ(lowest.getBatches().size(), 2u);
    EXPECT_EQ(lowest.getMaterialName(0), "red");
    EXPECT_EQ(lowest.getBatches()[0].getCount(), 6u) << "triangles 0 and 2";
    EXPECT_EQ(lowest.getBatches()[0].getIndices()[3], 6u);
    EXPECT_EQ(lowest.getMaterialName(1), "blue");
    EXPECT_EQ(lowest.getBatches()[1].getIndices()[0], 9u);
    EXPECT_EQ(lowest.getBatches()[0].getFlags(), 0) << "indices drawn from memory";

    const OctreeLeafNode& upperX = *tree->getLeaves()[1];
    ASSERT_EQ(upperX.getBatches().size(), 1u);
    EXPECT_EQ(upperX.getBatches()[0].getCount(), 3u) << "the crossing triangle, once more";
    EXPECT_EQ(upperX.getBatches()[0].getIndices()[0], 6u);

    const OctreeLeafNode& highest = *tree->getLeaves()[7];
    ASSERT_EQ(highest.getBatches().size(), 2u);
    EXPECT_EQ(highest.getMaterialName(1), "") << "a triangle without material";
    EXPECT_EQ(tree->getLeaves()[6]->getBatches()[0].getCount(), 42u);
    for (int i : {2, 3, 4, 5})
        EXPECT_TRUE(tree->getLeaves()[size_t(i)]->getBatches().empty()) << i;
}

TEST_F(OctreeTest, LeavesComeFromTheFarthestOctantToTheNearest) {
    Core::Ref<Octree> tree(new Octree);
    const Core::Ref<OctreeInternalNode> root = twoLevelTree();
    std::map<const OctreeLeafNode*, int> octant;
    for (int i = 0; i < 7; ++i)
        octant[static_cast<const OctreeLeafNode*>(root->getChild(i).get())] = i;
    const Vis::Frustum everything; // six zero planes reject nothing
    for (int o = 0; o < 8; ++o) {
        const Vector3 toViewer(o & 1 ? 1.f : -1.f, o & 2 ? 1.f : -1.f, o & 4 ? 1.f : -1.f);
        tree->setViewDirection(toViewer * 0.5f);
        std::vector<OctreeLeafNode*> leaves;
        tree->collectVisible(everything, root, leaves);
        ASSERT_EQ(leaves.size(), 15u);
        // Child 7's own leaves come together, in the same order among themselves.
        float last = -1e9f;
        for (OctreeLeafNode* l : leaves) {
            const auto it = octant.find(l);
            const int i = it == octant.end() ? 7 : it->second;
            const Vector3 centre(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
            EXPECT_GE(centre.dot(toViewer), last) << "octant " << o << ": child " << i << " out of order";
            last = centre.dot(toViewer);
        }
        const int first = octant.count(leaves.front()) ? octant[leaves.front()] : 7;
        EXPECT_EQ(first, o ^ 7) << "the farthest first";
        const int nearest = octant.count(leaves.back()) ? octant[leaves.back()] : 7;
        EXPECT_EQ(nearest, o) << "the nearest last";
    }
}

TEST_F(OctreeTest, CullingDropsRejectedLeavesAndWholeRejectedSubtrees) {
    Core::Ref<Octree> tree(new Octree);
    const Core::Ref<OctreeInternalNode> root = twoLevelTree();
    auto count = [&](const Vis::Frustum& frustum) {
        std::vector<OctreeLeafNode*> leaves;
        tree->collectVisible(frustum, root, leaves);
        return leaves.size();
    };
    // x >= 1: the lower-x leaves lie wholly outside.
    Vis::Frustum right;
    right.setPlane(Vis::Frustum::Left, Math::Plane(1, 0, 0, -1));
    EXPECT_EQ(count(right), 3u) << "child 7's own leaves lie at x = -50";
    // x <= -1: child 7's box is rejected, and its leaves at x = -50 with it.
    Vis::Frustum left;
    left.setPlane(Vis::Frustum::Right, Math::Plane(-1, 0, 0, -1));
    EXPECT_EQ(count(left), 4u);
    // Beyond the root nothing at all.
    Vis::Frustum beyond;
    beyond.setPlane(Vis::Frustum::Far, Math::Plane(0, 0, 1, -10));
    EXPECT_EQ(count(beyond), 0u);

    // The other two traversals of the same form.
    std::vector<OctreeLeafNode*> found;
    tree->collectInBox(box({}, 3), root, found);
    EXPECT_EQ(found.size(), 7u) << "child 7's leaves are not inside the box";
    found.clear();
    tree->collectInSphere(Vis::BoundingSphere({-50, 0, 0}, 0.5f), root, found);
    EXPECT_TRUE(found.empty()) << "the root does not meet the sphere";
    tree->collectInSphere(Vis::BoundingSphere({-1, -1, -1}, 0.1f), root, found);
    EXPECT_EQ(found.size(), 1u);
}

class OctreeRecord : public OctreeTest {
protected:
    void SetUp() override {
        OctreeTest::SetUp();
        GeometrySupport::libraryMaterial("stone", false);
        Core::Ref<Mesh> mesh(new Mesh);
        mesh->setName("rock");
        for (int i = 0; i < 9; ++i)
            mesh->addVertex(vertex(float(i), 0, 0));
        mesh->computeBounds();
        SG::MeshLibrary::instance().add(mesh);
    }
    // The two-level tree over "rock", its leaves holding indices below count
    // (and one at count - 1) with a library material, an unknown one and none.
    static Core::Ref<Octree> storedTree(uint32_t count) {
        const Core::Ref<OctreeInternalNode> root = twoLevelTree();
        std::vector<Mesh::Triangle> triangles = {
            triangle(0, 1, 2, SG::findMaterial("stone")),
            triangle(3, 4, count - 1, Core::Ref<Rend::Shader>(new Rend::Shader("lost"))),
            triangle(5, 6, 7),
        };
        static_cast<OctreeLeafNode*>(root->getChild(2).get())->setTriangles(triangles, {0, 1, 2, 0});
        static_cast<OctreeLeafNode*>(Core::refCast<OctreeInternalNode>(root->getChild(7))->getChild(5).get())
            ->setTriangles(triangles, {1});
        const std::string bytes = SceneSupport::bytesOf(Core::Ref<Octree>(new Octree));
        // The mesh name goes in before the empty root.
        Core::Ref<Octree> tree = SceneSupport::readBytes<Octree>(
            GeometrySupport::withLastName(bytes.substr(0, bytes.size() - 1), "rock") + std::string(1, '\0'));
        tree->setRoot(root);
        return tree;
    }
};

TEST_F(OctreeRecord, ATwoLevelTreeComesBackByteForByte) {
    const Core::Ref<Octree> copy = SceneSupport::roundTrip(storedTree(9));
    ASSERT_TRUE(copy->getMesh());
    EXPECT_EQ(copy->getLocalBounds().center(), copy->getMesh()->getBounds().center());
    EXPECT_EQ(copy->getLocalBounds().radius(), copy->getMesh()->getBounds().radius());
    const auto root = Core::refCast<OctreeInternalNode>(copy->getRoot());
    ASSERT_TRUE(root);
    const auto stored = Core::refCast<OctreeLeafNode>(root->getChild(2));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->getBatches().size(), 3u);
    EXPECT_TRUE(stored->getBatches()[0].getShader()) << "found in the library";
    EXPECT_EQ(stored->getBatches()[0].getCount(), 6u);
    EXPECT_FALSE(stored->getBatches()[1].getShader());
    EXPECT_EQ(stored->getMaterialName(1), "lost") << "kept for writing";
    EXPECT_TRUE(Core::refCast<OctreeInternalNode>(root->getChild(7)));
    EXPECT_EQ(copy->getNodeCount(), 0) << "the builder's counts are not stored";

    // Without a root, and with a mesh the library does not hold.
    Core::Ref<Octree> bare(new Octree);
    const auto empty = SceneSupport::roundTrip(bare);
    EXPECT_FALSE(empty->getRoot());
    const std::string plain = SceneSupport::bytesOf(bare);
    const std::string unknown =
        GeometrySupport::withLastName(plain.substr(0, plain.size() - 1), "nowhere") + std::string(1, '\0');
    const auto lost = SceneSupport::roundTrip(SceneSupport::readBytes<Octree>(unknown));
    EXPECT_EQ(lost->getMeshName(), "nowhere");
    EXPECT_FALSE(lost->getMesh());
}

// The log names the tree once, written or read, not each of its cells: a
// stored tree of many cells made a log about as large as itself.
TEST_F(OctreeRecord, ATreeIsOneLogLine) {
    const Core::Ref<Octree> tree = storedTree(9);
    Core::Log::instance().open();
    const std::string bytes = SceneSupport::bytesOf(tree);
    EXPECT_EQ(TestSupport::readFile("log.txt"), "class SG::Octree\n");
    Core::Log::instance().open();
    SceneSupport::readBytes<Octree>(bytes);
    EXPECT_EQ(TestSupport::readFile("log.txt"), "class SG::Octree\n");
    // A cell of another class is refused with the typed read's text.
    const std::string group = SceneSupport::bytesOf(Core::Ref<SG::Group>(new SG::Group));
    const std::string inner = SceneSupport::bytesOf(Core::Ref<OctreeNode>(new OctreeInternalNode));
    EXPECT_EQ(errorOf([&] { SceneSupport::readBytes<OctreeNode>(inner.substr(0, inner.size() - 8) + group +
                                                                std::string(7, '\0')); }),
              "unable to read class SG::OctreeNode but found class SG::Group");
}

TEST_F(OctreeRecord, TheReservedWordIsWrittenBackAsRead) {
    std::string bytes = SceneSupport::bytesOf(leaf(box({1, 2, 3}, 4)));
    const size_t reserved = std::string("OctreeLeafNode").size() + 1 + 4;
    bytes.replace(reserved, 4, TestSupport::i32(0x5EED));
    EXPECT_EQ(SceneSupport::bytesOf(SceneSupport::readBytes<OctreeLeafNode>(bytes)), bytes);
}

TEST_F(OctreeRecord, LeafIndicesPastTheMeshAreRefused) {
    EXPECT_EQ(errorOf([] { SceneSupport::readBytes<Octree>(SceneSupport::bytesOf(storedTree(10))); }),
              "unable to read octree leaf indices");
    // Without its mesh the tree is kept (it draws nothing).
    SG::MeshLibrary::destroy();
    EXPECT_EQ(errorOf([] { SceneSupport::readBytes<Octree>(SceneSupport::bytesOf(storedTree(10))); }),
              "no error");
}

TEST_F(OctreeRecord, ANodeKindThatDoesNotMatchItsClassIsRefused) {
    const std::string leafBytes = SceneSupport::bytesOf(leaf(box({}, 1)));
    Core::Ref<OctreeInternalNode> internal(new OctreeInternalNode);
    for (int i = 0; i < 8; ++i)
        internal->setChild(i, leaf(box({}, 1)));
    const std::string internalBytes = SceneSupport::bytesOf(internal);
    auto renamed = [](const std::string& bytes, const std::string& from, const std::string& to) {
        return to + bytes.substr(from.size());
    };
    EXPECT_EQ(errorOf([&] {
                  SceneSupport::readBytes<OctreeNode>(
                      renamed(leafBytes, "OctreeLeafNode", "OctreeInternalNode"));
              }),
              "unable to read octree node");
    EXPECT_EQ(errorOf([&] {
                  SceneSupport::readBytes<OctreeNode>(
                      renamed(internalBytes, "OctreeInternalNode", "OctreeLeafNode"));
              }),
              "unable to read octree node");
}

TEST_F(OctreeRecord, DamagedRecordsEndInAnError) {
    const std::string whole = SceneSupport::bytesOf(storedTree(9));
    for (size_t n = 0; n < whole.size(); ++n) {
        const std::string text = errorOf([&] { SceneSupport::readBytes<Octree>(whole.substr(0, n)); });
        EXPECT_NE(text, "no error") << "cut at " << n;
    }
    // A leaf claiming more batches or indices than the record holds.
    TestSupport::Bytes claim;
    claim.text("OctreeLeafNode").i32(1).i32(0).f32x4(0, 0, 0, 1).f32(1).f32(1).u32(1u << 30);
    EXPECT_EQ(errorOf([&] { SceneSupport::readBytes<OctreeNode>(claim); }),
              "unable to read octree leaf batches");
    TestSupport::Bytes indices;
    indices.text("OctreeLeafNode")
        .i32(1)
        .i32(0)
        .f32x4(0, 0, 0, 1)
        .f32(1)
        .f32(1)
        .u32(1)
        .text("")
        .u32(1u << 20)
        .u32(0);
    EXPECT_EQ(errorOf([&] { SceneSupport::readBytes<OctreeNode>(indices); }),
              "unable to read octree leaf indices");
}

// A stored tree holds what drawing it makes within its charge: every leaf
// given its fill figure, as a frame that sees them all gives them, holds no
// more than the read charged (a figure is a quarter of a KiB, far more than
// the leaf's record).
TEST_F(OctreeRecord, ATreeDrawnWholeIsHeldWithinItsCharge) {
    Core::Ref<OctreeInternalNode> root(new OctreeInternalNode);
    root->setBox(box({4, 0, 0}, 8));
    const std::vector<Mesh::Triangle> triangles = {triangle(0, 1, 2)};
    for (int i = 0; i < 8; ++i) {
        Core::Ref<OctreeInternalNode> cell(new OctreeInternalNode);
        for (int k = 0; k < 8; ++k) {
            Core::Ref<OctreeInternalNode> inner(new OctreeInternalNode);
            for (int j = 0; j < 8; ++j) {
                const Core::Ref<OctreeLeafNode> l = leaf(box({4, 0, 0}, 8));
                l->setTriangles(triangles, {0});
                inner->setChild(j, l);
            }
            cell->setChild(k, inner);
        }
        root->setChild(i, cell);
    }
    Core::Ref<Octree> tree = storedTree(9);
    tree->setRoot(root);
    const std::string bytes = SceneSupport::bytesOf(tree);
    const Mesh& rock = *SG::MeshLibrary::instance().find("rock");

    Core::Ref<Octree> copy;
    const TestSupport::Held held = TestSupport::measureHeld([&] {
        copy = SceneSupport::readBytes<Octree>(bytes);
        for (const OctreeLeafNode* drawn : [&] {
                 std::vector<OctreeLeafNode*> leaves;
                 copy->collectInBox(box({4, 0, 0}, 9), copy->getRoot(), leaves);
                 return leaves;
             }())
            drawn->getFillShape(rock, 1);
    });
    EXPECT_TRUE(held.within()) << held.describe();
}

// The seed corpus of the octree fuzz target (which also reads spring systems
// and soft meshes, over the same nine-vertex "rock"): each seed reads back as
// it was written. With QM_OCTREE_CORPUS set to a folder, the seeds are written
// there too.
TEST_F(OctreeRecord, SeedRecordsRead) {
    // A copy of "rock" with triangles, for the builder.
    Core::Ref<Mesh> rock(new Mesh);
    rock->setName("rock");
    for (int i = 0; i < 9; ++i)
        rock->addVertex(vertex(float(i % 3), float(i / 3), float(i % 2)));
    for (uint32_t t = 0; t < 7; ++t)
        rock->addTriangle(triangle(t, t + 1, t + 2, SG::findMaterial("stone")));
    rock->computeBounds();
    Core::Ref<Octree> built(new Octree);
    built->build(rock, 16, 1, 3);
    built->setName("built");

    Core::Ref<SG::SpringSystem> springs(new SG::SpringSystem);
    springs->setGravity({0, -9, 0});
    springs->addController(Core::Ref<SG::Controller>(new SG::SpringSystemController));
    springs->addChild(Core::Ref<Core::Node>(new SG::Group));
    Core::Ref<SG::SoftMesh> soft(new SG::SoftMesh);
    soft->setMesh(SG::MeshLibrary::instance().find("rock"));

    const std::pair<const char*, std::string> seeds[] = {
        {"two-level-tree", SceneSupport::bytesOf(storedTree(9))},
        {"built-tree", SceneSupport::bytesOf(built)},
        {"leaf", SceneSupport::bytesOf(leaf(box({1, 2, 3}, 4)))},
        {"spring-system", SceneSupport::bytesOf(springs)},
        {"soft-mesh", SceneSupport::bytesOf(soft)},
    };
    const char* folder = std::getenv("QM_OCTREE_CORPUS");
    for (const auto& [name, bytes] : seeds) {
        std::istringstream in(bytes);
        const Core::Ref<Core::Streamable> object = Core::readObject<Core::Streamable>(in);
        std::ostringstream out;
        Core::writeObject(out, object);
        EXPECT_EQ(out.str(), bytes) << name;
        if (folder)
            TestSupport::writeFile(std::string(folder) + "/" + name, bytes);
    }
}

} // namespace
