// Bones and the skin controller: weighted sums of the bones' world matrices,
// the bone record's weights, and the bones found by name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "scene/Group.h"
#include "scene/Model.h"
#include "scene/deformers/Skin.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/deformers/DeformerSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;
using SG::Bone;
using SG::Mesh;

// Checks how bones move a mesh through the skin controller, how their weights and names survive
// being read and written, and how weights are computed from distance. Bones hold entries of vertex
// index, weight and offset; the controller adds up the bones' shares when its model is updated and
// writes the result into the mesh. Bones must have their transforms updated before that, and the
// controller must be marked ready. The Skinned helper builds this chain for the position tests,
// while the record tests work on bytes alone.
Core::Ref<Bone> bone(const std::string& name, const Vector3& position) {
    Core::Ref<Bone> b(new Bone);
    b->setName(name);
    b->setPosition(position);
    b->updateTransform();
    return b;
}

// A skin over the bones, ready, on a model of a dynamic mesh of the points.
struct Skinned {
    Core::Ref<Mesh> mesh;
    Core::Ref<SG::Model> model;
    Core::Ref<SG::SkinController> skin;

    // Marks the skin ready without computing weights, so entries the test has put on the bones are
    // used as they stand. The model is made last, once the skin has its bones.
    Skinned(const std::vector<Vector3>& points, const std::vector<Core::Ref<Bone>>& bones,
            uint16_t flags = Mesh::kDynamic | Mesh::kNormals)
        : mesh(DeformerSupport::pointMesh(points, flags)), skin(new SG::SkinController) {
        for (const auto& b : bones)
            skin->addBone(b.get());
        skin->setWeightsReady(true);
        model = DeformerSupport::modelOf(mesh, {Core::Ref<SG::Controller>(skin.get())});
    }
};

using SkinTest = SceneSupport::SceneTest;

// Vertex 0 has zero offsets, so it lands on the weighted bone positions: 0.25 x (1, 0, 0) + 0.75 x
// (0, 2, 0) = (0.25, 1.5, 0). Vertex 1 adds (1, 0, 0) + (1, 1, 0) and (0, 2, 0) + (1, -1, 0),
// giving (3, 2, 0).
TEST_F(SkinTest, VerticesAreWeightedSumsOfTheBonesShares) {
    const auto a = bone("a", {1, 0, 0}), b = bone("b", {0, 2, 0});
    a->setVertex(0, {}, 0.25f);
    b->setVertex(0, {}, 0.75f);
    // Weights summing to 2 double the position; nothing rescales them.
    a->setVertex(1, {1, 1, 0}, 1);
    b->setVertex(1, {1, -1, 0}, 1);
    // Negative and past the end: skipped.
    a->setVertex(-1, {5, 5, 5}, 1);
    b->setVertex(7, {5, 5, 5}, 1);
    // Starting at 9 shows that skinning replaces the old positions and adds nothing to them; a
    // vertex without entries ends at the origin.
    Skinned s({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, {a, b});
    s.model->update(0);
    EXPECT_EQ(s.mesh->getVertex(0).position, Vector3(0.25f, 1.5f, 0));
    EXPECT_EQ(s.mesh->getVertex(1).position, Vector3(3, 2, 0));
    EXPECT_EQ(s.mesh->getVertex(2).position, Vector3(0, 0, 0)) << "listed by no bone";

    // A turned bone turns its offsets.
    a->setRotation({0, 0, 1.5707964f});
    // Without this the bone's world matrix would not be brought up to date with the new rotation.
    // The quarter turn takes offset (1, 1, 0) to (1, -1, 0), so bone a gives (2, -1, 0), bone b
    // still gives (1, 1, 0), and the sum is (3, 0, 0).
    a->updateTransform();
    s.model->update(0);
    DeformerSupport::expectNear(s.mesh->getVertex(1).position, Vector3(3, 0, 0), 1e-5f, "turned");
}

// Skinning would put vertex 0 at the bone, (1, 0, 0), so staying at (3, 3, 3) proves that the
// update left the mesh alone.
TEST_F(SkinTest, SkinsOnlyWhileReadyWithBonesAndAMeshOutOfGPUBuffers) {
    const auto a = bone("a", {1, 0, 0});
    a->setVertex(0, {}, 1);
    Skinned notReady({{3, 3, 3}}, {a});
    notReady.skin->setWeightsReady(false);
    notReady.model->update(0);
    EXPECT_EQ(notReady.mesh->getVertex(0).position, Vector3(3, 3, 3));

    Skinned buffered({{3, 3, 3}}, {a}, Mesh::kBuffered | Mesh::kNormals);
    buffered.model->update(0);
    EXPECT_EQ(buffered.mesh->getVertex(0).position, Vector3(3, 3, 3));

    // With no bones the sum would be empty and collapse the vertex to the origin, so the
    // controller has to leave the mesh untouched.
    Skinned none({{3, 3, 3}}, {});
    none.model->update(0);
    EXPECT_EQ(none.mesh->getVertex(0).position, Vector3(3, 3, 3));
}

TEST_F(SkinTest, BoneRecordKeepsTheLastDuplicateAndWritesInVertexOrder) {
    // A fresh bone's record ends with a four-byte radius and a four-byte entry count. Dropping
    // those 8 bytes leaves a prefix to which the test can append its own.
    const std::string head = SceneSupport::bytesOf(Core::Ref<Bone>(new Bone));
    // The node record of a fresh bone, its radius and no entries at the end.
    const std::string node = head.substr(0, head.size() - 8);
    const auto entry = [](int32_t v, float w, float x) {
        return TestSupport::Bytes().i32(v).f32(w).f32(x).f32(0).f32(0).s;
    };
    // Four entries are stored out of order, with vertex 3 listed twice. Reading keeps three,
    // ordered -2, 0, 3, so index 2 below is vertex 3 with the later weight 0.75 and offset 4.
    const std::string stored = node + TestSupport::Bytes().f32(2.5f).u32(4).s + entry(3, 0.5f, 1) +
                               entry(-2, 1, 2) + entry(3, 0.75f, 4) + entry(0, 1, 5);
    const auto read = SceneSupport::readBytes<Bone>(stored);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getRadius(), 2.5f);
    EXPECT_EQ(read->getLocalBounds().radius(), 2.5f);
    ASSERT_EQ(read->getEntries().size(), 3u);
    EXPECT_EQ(read->getWeight(3), 0.75f);
    EXPECT_EQ(read->getEntries()[2].value.offset, Vector3(4, 0, 0));
    EXPECT_EQ(read->getWeight(-2), 1.0f) << "a negative index is kept";
    EXPECT_EQ(SceneSupport::bytesOf(read), node + TestSupport::Bytes().f32(2.5f).u32(3).s + entry(-2, 1, 2) +
                                               entry(0, 1, 5) + entry(3, 0.75f, 4));
    SceneSupport::roundTrip(read);

    // Three bytes short, the last offset is incomplete. The next check claims 0x7fffffff entries
    // and supplies none; both must throw.
    EXPECT_THROW(SceneSupport::readBytes<Bone>(stored.substr(0, stored.size() - 3)), std::runtime_error);
    EXPECT_THROW(SceneSupport::readBytes<Bone>(node + TestSupport::Bytes().f32(1).u32(0x7fffffff).s),
                 std::runtime_error);

    Bone b;
    b.setWeight(4, 1);
    EXPECT_EQ(b.getWeight(4), 0.0f) << "setWeight changes existing entries only";
    // A radius of 0 is not kept: it reads back as -1.
    b.setRadius(0);
    EXPECT_EQ(b.getRadius(), -1.0f);
}

// Of the four listed names, "hand" belongs to a group that is no bone, "gone" to no node, and
// "arm" appears twice. Linking yields one bone, yet writing must give back all four names in their
// order.
TEST_F(SkinTest, BonesAreFoundByNameAndMissesKeptForWriting) {
    Core::Ref<SG::Group> root(new SG::Group);
    root->setName("root");
    const auto arm = bone("arm", {});
    root->addChild(Core::Ref<Core::Node>(arm.get()));
    Core::Ref<SG::Group> notABone(new SG::Group);
    notABone->setName("hand");
    root->addChild(Core::Ref<Core::Node>(notABone.get()));

    const std::string bytes = TestSupport::Bytes()
                                  .text("SkinController")
                                  .u32(0)
                                  .text("Skin")
                                  .u8(1)
                                  .u32(4)
                                  .text("hand")
                                  .text("arm")
                                  .text("gone")
                                  .text("arm")
                                  .s;
    const auto skin = SceneSupport::readBytes<SG::SkinController>(bytes);
    ASSERT_TRUE(skin);
    EXPECT_TRUE(skin->getWeightsReady());
    EXPECT_EQ(SceneSupport::bytesOf(skin), bytes) << "written before linking";
    skin->link(Core::Ref<SG::Node>(root.get()));
    // Mended: a name listed twice is linked once, so its weights are added once.
    ASSERT_EQ(skin->getBones().size(), 1u);
    EXPECT_EQ(skin->getBones()[0], arm.get());
    EXPECT_EQ(SceneSupport::bytesOf(skin), bytes) << "names that found no bone are kept, and repeated ones";

    // Two bytes short, the last name is cut off, and reading must throw.
    EXPECT_THROW(SceneSupport::readBytes<SG::SkinController>(bytes.substr(0, bytes.size() - 2)),
                 std::runtime_error);
}

TEST_F(SkinTest, ComputedWeightsAreNormalisedFalloffs) {
    const auto a = bone("a", {0, 0, 0}), b = bone("b", {2, 0, 0});
    a->setRadius(2);
    b->setRadius(2);
    Skinned s({{0.5f, 0, 0}, {1, 0, 0}, {5, 0, 0}}, {a, b});
    // The helper has set the flag already, so it is cleared to show that computeWeights sets it
    // itself.
    s.skin->setWeightsReady(false);
    s.skin->computeWeights();
    EXPECT_TRUE(s.skin->getWeightsReady());
    // (1 - 0.5/2)^4 and (1 - 1.5/2)^4, normalised.
    const float wa = 0.31640625f, wb = 0.00390625f;
    // Vertex 0 lies 0.5 from a and 1.5 from b, so a's share is 0.31640625 / 0.3203125, about
    // 0.988. Vertex 1 is 1 from both and splits evenly; vertex 2 is 5 and 3 away, outside both
    // radii, and gets 0.
    EXPECT_FLOAT_EQ(a->getWeight(0), wa / (wa + wb));
    EXPECT_FLOAT_EQ(a->getWeight(1), 0.5f);
    EXPECT_EQ(a->getWeight(2), 0.0f);
    // The bones have not moved since the weights were computed, so skinning must return the vertex
    // to where it started.
    s.model->update(0);
    DeformerSupport::expectNear(s.mesh->getVertex(0).position, Vector3(0.5f, 0, 0), 1e-6f, "rest shape");
}

} // namespace
