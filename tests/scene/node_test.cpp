/*
 * Checks how a scene node stores its record, builds its matrices and bounds, walks its tree and
 * shares itself with controllers. Records are written by hand with the Bytes builder, read through
 * Core::readObject or the SceneSupport helpers, and in the round-trip tests compared after being
 * written again. Traversal order is observed through a shared journal, to which RecordingNode and
 * RecordingController append a line per call, so a test that looks at a second traversal clears it
 * first. Matrix results that the test works out by another route are compared with a small
 * tolerance, while values that are merely copied or combined the same way must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "scene/Controller.h"
#include "scene/Node.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using namespace std::string_literals;
using Core::Ref;
using Math::Matrix4;
using Math::Vector3;
using SceneSupport::journal;
using SceneSupport::node;
using SceneSupport::RecordingController;
using SceneSupport::RecordingNode;
using TestSupport::Bytes;
using TestSupport::errorOf;

using NodeTest = SceneSupport::SceneTest;

// The tolerance is absolute and applies to each component, so it suits the small coordinates used
// here. The label and index tell which of several checks in a loop failed.
void expectNear(const Vector3& got, const Vector3& want, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

// Elements are compared in storage order, and the message splits the flat index into a pair:
// element 13 is reported as 3, 1.
void expectNear(const Matrix4& got, const Matrix4& want) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << "element " << i / 4 << ", " << i % 4;
}

// makeIdentity fills a matrix passed to it, so this wrapper gives an expected value that can stand
// inside a comparison.
Matrix4 identity() {
    Matrix4 m;
    Matrix4::makeIdentity(m);
    return m;
}

// The builder comes in by value and goes out extended, so calls nest from the inside out: the
// innermost call writes its three floats first.
Bytes vec(Bytes b, float x, float y, float z) {
    return b.f32(x).f32(y).f32(z);
}

// A root's record up to its controller count: an empty tree record, then the
// node's own fields.
std::string rootFields() {
    // After the name and a child count of 0 come the stored flag (1), the cast-shadow flag (0),
    // then pivot, position, a scale of ones and rotation. The record stops just before the
    // controller count, so a test can append a good or a bad one.
    return vec(
        vec(vec(vec(Bytes().text("RecordingNode").text("r").u32(0).u8(1).u8(0), 0, 0, 0), 0, 0, 0), 1, 1, 1),
        0, 0, 0);
}

// The record tests rely on these defaults: a stored value that differs from its default proves
// that it was really read.
TEST_F(NodeTest, NewNodeDefaults) {
    SG::Node n;
    EXPECT_EQ(n.getPivot(), Vector3());
    EXPECT_EQ(n.getPosition(), Vector3());
    EXPECT_EQ(n.getScale(), Vector3(1, 1, 1));
    EXPECT_EQ(n.getRotation(), Vector3());
    EXPECT_EQ(n.getLocalMatrix(), identity());
    EXPECT_EQ(n.getWorldMatrix(), identity());
    EXPECT_EQ(n.getWorldPosition(), Vector3());
    EXPECT_EQ(n.getWorldScale(), Vector3(1, 1, 1));
    EXPECT_EQ(n.getWorldRotation(), Vector3());
    // Both spheres start as the unit sphere at the origin. The scale tests depend on it, since a
    // radius of 1 makes the world radius equal the chosen scale component.
    for (const Vis::BoundingSphere* bounds : {&n.getLocalBounds(), &n.getWorldBounds()}) {
        EXPECT_EQ(bounds->center(), Vector3());
        EXPECT_EQ(bounds->radius(), 1.0f);
    }
    EXPECT_EQ(n.getSortDepth(), 1e8f);
    EXPECT_EQ(n.getStoredFlag(), 1);
    EXPECT_EQ(n.getSortOrder(), 0);
    EXPECT_TRUE(n.isEnabled());
    EXPECT_FALSE(n.isDrawable());
    EXPECT_FALSE(n.isTransparent());
    EXPECT_FALSE(n.isCastShadow());
    EXPECT_TRUE(n.getControllers().empty());
    EXPECT_FALSE(n.getTransformController());
}

// root(kid): the children come before the node's own fields.
const std::string kTreeRecord = vec(vec(vec(vec(Bytes()
                                                    .text("RecordingNode")
                                                    .text("root")
                                                    .u32(1)
                                                    .text("RecordingNode")
                                                    .text("kid")
                                                    .u32(0)
                                                    .u8(1)
                                                    .u8(0)
                                                    .f32(0)
                                                    .f32(0)
                                                    .f32(0)
                                                    .f32(0)
                                                    .f32(0)
                                                    .f32(0)
                                                    .f32(1)
                                                    .f32(1)
                                                    .f32(1)
                                                    .f32(0)
                                                    .f32(0)
                                                    .f32(0)
                                                    .u32(0)
                                                    .u8(0)
                                                    .u8(1),
                                                1, 2, 3),
                                            4, 5, 6),
                                        7, 8, 9),
                                    0.5f, 0.25f, 0.125f)
                                    .u32(0);

// The root's values differ from the defaults and from each other, so two swapped fields would
// show. The two flag bytes are 0 and 1, the reverse of a new node's, which also tells them apart.
TEST_F(NodeTest, RecordLayoutRoundTrips) {
    Ref<SG::Node> root = SceneSupport::readBytes<SG::Node>(kTreeRecord);
    EXPECT_EQ(root->getName(), "root");
    ASSERT_EQ(root->getChildren().size(), 1u);
    EXPECT_EQ(root->getChildren()[0]->getName(), "kid");
    EXPECT_EQ(root->getStoredFlag(), 0);
    EXPECT_TRUE(root->isCastShadow());
    EXPECT_EQ(root->getPivot(), Vector3(1, 2, 3));
    EXPECT_EQ(root->getPosition(), Vector3(4, 5, 6));
    EXPECT_EQ(root->getScale(), Vector3(7, 8, 9));
    EXPECT_EQ(root->getRotation(), Vector3(0.5f, 0.25f, 0.125f));
    EXPECT_TRUE(root->getControllers().empty());
    // Nothing else is stored: reading leaves the matrices alone.
    EXPECT_EQ(root->getLocalMatrix(), identity());
    // Writing the node again must give the same bytes, which pins the order and width of the
    // fields on the writing side as well as the reading side.
    EXPECT_EQ(SceneSupport::bytesOf(root), kTreeRecord);
}

// One variable holds a plain value and another an envelope, so both ways of storing a variable go
// through the record. The transform controller sits second in the list to show that it is found by
// what it is and not by its place.
TEST_F(NodeTest, ControllersRoundTripInOrder) {
    Ref<RecordingNode> n = node("n");
    Ref<SG::TransformController> transform(new SG::TransformController);
    SceneSupport::variableOf<Core::Vector3Variable>(*transform, "Position")->setValue(Vector3(1, 2, 3));
    SceneSupport::variableOf<Core::Vector3Variable>(*transform, "Rotation")
        ->setEnvelope(SceneSupport::ramp(0, Vector3(), 4, Vector3(1, 0, 0)));
    Ref<SG::DrawableController> drawable(new SG::DrawableController);
    drawable->setName("Visibility");
    n->addController(drawable);
    n->addController(transform);
    n->addController(new RecordingController);

    Ref<SG::Node> copy = SceneSupport::roundTrip(Ref<SG::Node>(n));
    const SG::Node::ControllerList& controllers = copy->getControllers();
    ASSERT_EQ(controllers.size(), 3u);
    EXPECT_EQ(controllers[0]->getName(), "Visibility");
    EXPECT_EQ(controllers[1]->getName(), "Transform");
    EXPECT_EQ(controllers[2]->getName(), "Recorder");
    // Ownership is set up afresh on reading: the copies must point at the new node, not at n,
    // which is still alive here.
    for (const auto& controller : controllers)
        EXPECT_EQ(controller->getOwner(), copy.get());
    EXPECT_EQ(copy->getTransformController(), controllers[1]);
    EXPECT_EQ(copy->getPositionAt(0), Vector3(1, 2, 3));
    // The ramp runs from 0 to (1, 0, 0) over times 0 to 4, so time 2 lies halfway and gives 0.5.
    EXPECT_EQ(copy->getRotationAt(2), Vector3(0.5f, 0, 0));
}

TEST_F(NodeTest, BadRecordsEndTheRead) {
    const std::string head = rootFields();
    // Each tail follows a sound node head. In order: a count of 10 with the bytes of one
    // controller behind it, the largest 32-bit count, a whole node where a controller belongs, an
    // unregistered class name, and no count at all. The node in the third case is complete, its 48
    // zero bytes being four vectors of three 4-byte floats, so the class is what gets it refused.
    const struct {
        std::string tail, error;
    } cases[] = {
        {Bytes().u32(10).text("TransformController").u32(0).text("Transform"),
         "unable to read node controllers"},
        {Bytes().u32(0xffffffff), "unable to read node controllers"},
        {Bytes()
             .u32(1)
             .text("RecordingNode")
             .text("x")
             .u32(0)
             .u8(1)
             .u8(0)
             .bytes(std::string(48, '\0'))
             .u32(0),
         "unable to read class SG::Controller but found class SceneSupport::RecordingNode"},
        {Bytes().u32(1).text("Nope").u32(0).text("x"), "unable to read class SG::Controller but found "
                                                       "unregistered class \"Nope\""},
        {"", "unable to read class SceneSupport::RecordingNode: unexpected end of data"},
    };
    for (const auto& c : cases) {
        std::istringstream in(head + c.tail);
        // The whole message is compared, so the text that a user sees for a damaged file is part
        // of what this test fixes.
        EXPECT_EQ(errorOf([&] { Core::readObject<SG::Node>(in); }), c.error) << c.error;
    }
    // A record cut short anywhere is an error, never a node.
    const std::string whole = kTreeRecord;
    // Lengths run from 0 to one byte short of the record. The full length is left out because it
    // reads correctly.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::istringstream in(whole.substr(0, n));
        EXPECT_THROW(Core::readObject<SG::Node>(in), std::runtime_error) << n << " bytes";
    }
}

// Stored controllers cost far more to read than their bytes tell: every node
// read together holds at most kTotalControllers of them, and a node gone gives
// its share back.
TEST_F(NodeTest, StoredControllersAreHeldToOneTotal) {
    const std::string head = rootFields();
    // A small controller record, repeated to reach the limit while the input stays short.
    const std::string controller = Bytes().text("RecordingController").u32(0).text("c");
    // Builds a node record with the given number of controllers, its count field agreeing with
    // what follows, so that a refusal comes from the limit and not from missing data.
    const auto record = [&](int64_t count) {
        std::string bytes = Bytes().u32(uint32_t(count));
        for (int64_t i = 0; i < count; ++i)
            bytes += controller;
        return head + bytes;
    };
    const auto read = [](const std::string& bytes) {
        std::istringstream in(bytes);
        return Core::readObject<SG::Node>(in);
    };
    const std::string all = record(SG::Node::kTotalControllers), one = record(1);
    // One over the limit is refused even for a single node. The next read fills the whole total,
    // so the refused read must not leave any share taken.
    EXPECT_EQ(errorOf([&] { read(record(SG::Node::kTotalControllers + 1)); }),
              "unable to read node controllers");

    Ref<SG::Node> full = read(all);
    ASSERT_TRUE(full);
    EXPECT_EQ(int64_t(full->getControllers().size()), SG::Node::kTotalControllers);
    // The limit is shared between nodes: while full is alive it holds the entire total, and a
    // second node with a single controller is turned away.
    EXPECT_EQ(errorOf([&] { read(one); }), "unable to read node controllers");
    // Dropping the last reference frees the node and its share, after which the same bytes that
    // were just refused can be read.
    full.reset();
    EXPECT_EQ(read(one)->getControllers().size(), 1u);
}

TEST_F(NodeTest, LocalMatrixKeepsThePivotFixed) {
    // In the first case the origin lies 1 left of the pivot, scaling doubles that to 2, and 1 - 2
    // gives -1. In the second the origin is 1 below the pivot, becomes 2 below, is turned by 0.5
    // about z to (-2 sin 0.5, -2 cos 0.5), and then pivot and position are added. In the third
    // there is no pivot, so the translation is simply the position.
    const struct {
        Vector3 pivot, scale, rotation, position, pivotMapsTo, translation;
    } cases[] = {
        {{1, 0, 0}, {2, 2, 2}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, 0}},
        {{0, 1, 0},
         {2, 2, 2},
         {0, 0, 0.5f},
         {3, 0, 0},
         {3, 1, 0},
         {3 - 2 * std::sin(0.5f), 1 - 2 * std::cos(0.5f), 0}},
        {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {5, 6, 7}, {5, 6, 7}, {5, 6, 7}},
    };
    for (const auto& c : cases) {
        SG::Node n;
        n.setPivot(c.pivot);
        n.setScale(c.scale);
        n.setRotation(c.rotation);
        n.setPosition(c.position);
        // The setters store values; the local matrix is checked after this call has rebuilt it
        // from them.
        n.updateLocalMatrix();
        expectNear(n.getLocalMatrix() * c.pivot, c.pivotMapsTo, "pivot");
        expectNear(n.getLocalMatrix() * Vector3(), c.translation, "translation");
    }

    // Whatever the rotation and scale, the pivot goes to position + pivot, and
    // the rotation is heading (about y) then bank (about z) then pitch (about x).
    SG::Node n;
    // Unequal values in each vector make a wrong axis or a wrong order of factors visible. With
    // them the pivot must land at (3.5, 3, -3).
    const Vector3 pivot(0.5f, -1, 2), position(3, 4, -5), scale(2, 3, 4), rotation(0.3f, 0.7f, -1.1f);
    n.setPivot(pivot);
    n.setPosition(position);
    n.setScale(scale);
    n.setRotation(rotation);
    n.updateLocalMatrix();
    expectNear(n.getLocalMatrix() * pivot, position + pivot, "pivot");
    Matrix4 ry, rz, rx, s, toPivot, fromPivot, move;
    // The components are crossed: rotation.x turns about y and rotation.y about x, while
    // rotation.z keeps its own axis.
    Matrix4::makeRotationY(ry, rotation.x);
    Matrix4::makeRotationZ(rz, rotation.z);
    Matrix4::makeRotationX(rx, rotation.y);
    Matrix4::makeScale(s, scale);
    Matrix4::makeTranslation(toPivot, -pivot);
    Matrix4::makeTranslation(fromPivot, pivot);
    Matrix4::makeTranslation(move, position);
    // The factors act on a point from right to left: the pivot is moved to the origin, the point
    // is scaled and then turned about x, z and y, and finally the pivot offset and the position
    // are added. Scaling before turning keeps the scale along the node's own axes.
    expectNear(n.getLocalMatrix(), move * fromPivot * ry * rz * rx * s * toPivot);
    // The axes are expected as they stand in the matrix, with the scale still in them rather than
    // made unit length.
    expectNear(n.getLocalXAxis(),
               {n.getLocalMatrix().get(0, 0), n.getLocalMatrix().get(0, 1), n.getLocalMatrix().get(0, 2)},
               "x axis");
    expectNear(n.getLocalZAxis(),
               {n.getLocalMatrix().get(2, 0), n.getLocalMatrix().get(2, 1), n.getLocalMatrix().get(2, 2)},
               "z axis");
}

// Parent and child both have scale and rotation, so each rule for combining world values can be
// told apart from a plain copy.
TEST_F(NodeTest, UpdateCombinesWorldValuesDownTheTree) {
    Ref<RecordingNode> child = node("child");
    Ref<RecordingNode> root = node("root", {child});
    root->setPosition({1, 0, 0});
    root->setScale({2, 3, -5});
    root->setRotation({0.25f, 0.5f, 0});
    child->setPosition({0, 1, 0});
    child->setScale({1, 2, 1});
    child->setRotation({0, 0.25f, 1});
    child->setLocalBounds(Vis::BoundingSphere({1, 0, 0}, 2));
    root->update(0);

    // The root's world values are its own.
    EXPECT_EQ(root->getWorldMatrix(), root->getLocalMatrix());
    EXPECT_EQ(root->getWorldRotation(), root->getRotation());
    EXPECT_EQ(root->getWorldScale(), root->getScale());
    EXPECT_EQ(root->getWorldPosition(), Vector3(1, 0, 0));
    // worldScale (2, 3, -5): the signed largest component is y.
    EXPECT_EQ(root->getWorldBounds().radius(), 3.0f);
    // The root has no pivot and its local sphere is centred on the origin, so the world centre is
    // its position.
    EXPECT_EQ(root->getWorldBounds().center(), Vector3(1, 0, 0));

    // A child's world matrix is the parent's world matrix times its own local one, in that order;
    // swapping them would apply the parent's transform first.
    const Matrix4 world = root->getWorldMatrix() * child->getLocalMatrix();
    EXPECT_EQ(child->getWorldMatrix(), world);
    // World scale is the product component by component: 2 * 1, 3 * 2 and -5 * 1. The rotation
    // below is likewise a sum of angles, 0.5 + 0.25 giving 0.75, and neither is taken from the
    // combined matrix.
    EXPECT_EQ(child->getWorldScale(), Vector3(2, 6, -5));
    EXPECT_EQ(child->getWorldRotation(), Vector3(0.25f, 0.75f, 1));
    expectNear(child->getWorldPosition(), world * Vector3(), "world position");
    // The local radius 2 times the largest world scale component, 6, gives 12.
    EXPECT_EQ(child->getWorldBounds().radius(), 12.0f);
    expectNear(child->getWorldBounds().center(), world * Vector3(1, 0, 0), "bounds centre");
    expectNear(child->getWorldXAxis(), {world.get(0, 0), world.get(0, 1), world.get(0, 2)}, "x axis");
    expectNear(child->getWorldYAxis(), {world.get(1, 0), world.get(1, 1), world.get(1, 2)}, "y axis");
}

TEST_F(NodeTest, LargestWorldScaleComponentPicksTheRadius) {
    // The choice is by signed value and not by magnitude: (2, 3, -5) gives 3 although 5 is larger
    // in size, and (-1, 0, -1) gives 0. The default local radius of 1 lets the component show up
    // unchanged.
    const struct {
        Vector3 scale;
        float radius;
    } cases[] = {
        {{2, 3, -5}, 3}, {{-2, -3, -5}, -2}, {{1, 1, 1}, 1}, {{4, 2, 4}, 4}, {{0, 0, 7}, 7}, {{-1, 0, -1}, 0},
    };
    for (const auto& c : cases) {
        SG::Node n;
        n.setScale(c.scale);
        // The world scale has to be brought up to date before the bounds, which are derived from
        // it.
        n.updateTransform();
        n.updateWorldBounds();
        EXPECT_EQ(n.getWorldBounds().radius(), c.radius) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

// Node b gets no controller, so the journal also shows that a node without one goes through the
// same steps with no controller line.
TEST_F(NodeTest, TraversalsRunInTheirOrder) {
    Ref<RecordingNode> a1 = node("a1");
    Ref<RecordingNode> a = node("a", {a1});
    Ref<RecordingNode> root = node("root", {a, node("b")});
    for (SG::Node* n : {root.get(), a.get(), a1.get()})
        n->addController(new RecordingController);

    root->link(root);
    // Linking goes depth first: a node, then its controllers, then its children in order. The part
    // after @ stays root at every depth.
    EXPECT_EQ(journal, (std::vector<std::string>{"link root@root", "ctrl-link root@root", "link a@root",
                                                 "ctrl-link a@root", "link a1@root", "ctrl-link a1@root",
                                                 "link b@root"}));
    journal.clear();
    // A node finishes its pre, apply and post steps before its first child starts, because the
    // child builds its world values on the parent's finished ones.
    root->update(0);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"pre root", "apply root", "post root", "pre a", "apply a", "post a",
                                        "pre a1", "apply a1", "post a1", "pre b", "post b"}));
    journal.clear();
    root->draw(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"draw root", "draw a", "draw a1", "draw b"}));
}

// The ramp makes the x position equal to the time, so a value read in the hook tells which update
// it came from.
TEST_F(NodeTest, PostUpdateSeesNewValuesAndThePreviousMatrix) {
    Ref<RecordingNode> n = node("n");
    Ref<SG::TransformController> transform(new SG::TransformController);
    SceneSupport::variableOf<Core::Vector3Variable>(*transform, "Position")
        ->setEnvelope(SceneSupport::ramp(0, Vector3(0, 0, 0), 10, Vector3(10, 0, 0)));
    n->addController(transform);
    n->update(2);
    // By the post-update hook the controllers have written the new position, but the world matrix
    // is not rebuilt yet. At time 5 the hook therefore sees position 5 next to world position 2,
    // and 5 shows in the world matrix after the update returns. A hook can use the pair to find
    // how far the node moved.
    EXPECT_EQ(n->postPosition, Vector3(2, 0, 0));
    EXPECT_EQ(n->postWorldPosition, Vector3(0, 0, 0));
    n->update(5);
    EXPECT_EQ(n->postPosition, Vector3(5, 0, 0));
    EXPECT_EQ(n->postWorldPosition, Vector3(2, 0, 0));
    EXPECT_EQ(n->getWorldPosition(), Vector3(5, 0, 0));
}

TEST_F(NodeTest, DisabledNodeUpdatesItselfButNotItsChildren) {
    Ref<RecordingNode> kid = node("kid");
    Ref<RecordingNode> n = node("n", {kid});
    n->addController(new RecordingController);
    // A first update with the node enabled settles the child's matrices, giving a known state to
    // compare with afterwards.
    n->update(0);
    const Matrix4 kidBefore = kid->getWorldMatrix();
    journal.clear();

    n->setEnabled(false);
    n->setPosition({3, 0, 0});
    kid->setPosition({0, 7, 0});
    n->update(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"pre n", "apply n", "post n"}));
    EXPECT_EQ(n->getWorldPosition(), Vector3(3, 0, 0));
    EXPECT_EQ(n->getWorldBounds().center(), Vector3(3, 0, 0));
    // The child's new position (0, 7, 0) must reach neither its world matrix nor its local one,
    // since its own update did not run.
    EXPECT_EQ(kid->getWorldMatrix(), kidBefore);
    EXPECT_EQ(kid->getLocalMatrix(), identity());

    journal.clear();
    // Drawing stops at the same place: the disabled node appears in the journal and its child does
    // not.
    n->draw(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"draw n"}));
}

TEST_F(NodeTest, ChildrenThatAreNotSceneNodesAreKeptButSkipped) {
    // root(plain(inner), b): the plain node and its subtree are never visited.
    Ref<Core::Node> plain(new SceneSupport::PlainNode);
    plain->setName("plain");
    Ref<RecordingNode> inner = node("inner");
    plain->addChild(inner);
    Ref<RecordingNode> root = node("root", {plain, node("b")});
    root->link(root);
    root->update(0);
    root->draw(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"link root@root", "link b@root", "pre root", "post root",
                                                 "pre b", "post b", "draw root", "draw b"}));

    // A parent that is not a scene-graph node counts as none.
    root->setPosition({9, 9, 9});
    // Moving the root gives the next check something to detect. If the parent search went past the
    // plain node up to the root, inner would end at (10, 11, 12) instead of (1, 2, 3).
    root->updateTransform();
    inner->setPosition({1, 2, 3});
    inner->updateTransform();
    EXPECT_EQ(inner->getWorldPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(inner->getParentNode(), nullptr);

    // Storing, unlike the three traversals, does go through the plain node, so inner survives the
    // round trip.
    Ref<SG::Node> copy = SceneSupport::roundTrip(Ref<SG::Node>(root));
    EXPECT_TRUE(copy->find("inner"));
}

TEST_F(NodeTest, AttachingAndDetachingControllers) {
    Ref<RecordingNode> n = node("n");
    Ref<SG::Controller> recorder(new RecordingController);
    Ref<SG::TransformController> first(new SG::TransformController), second(new SG::TransformController);
    n->addController(recorder);
    // Adding a controller twice or adding a null reference changes nothing, so the list holds one
    // entry.
    n->addController(recorder);
    n->addController(Ref<SG::Controller>());
    EXPECT_EQ(n->getControllers().size(), 1u);
    EXPECT_EQ(recorder->getOwner(), n.get());

    n->addController(first);
    EXPECT_EQ(n->getTransformController(), first);
    // Two transform controllers can be attached at once. The latest one becomes the active one,
    // while a search by name returns the first match in the list. Names are matched with regard to
    // case.
    n->addController(second);
    EXPECT_EQ(n->getTransformController(), second);
    EXPECT_EQ(n->findController("Transform"), first);
    EXPECT_EQ(n->findController("Recorder"), recorder);
    EXPECT_FALSE(n->findController("transform"));

    // A variable added after attaching gets the node as its owner; detaching
    // clears both links.
    Ref<Core::FloatVariable> late(new Core::FloatVariable);
    second->add("Late", late, "late");
    EXPECT_EQ(late->getOwner(), n.get());
    n->removeController(second);
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_EQ(late->getOwner(), nullptr);
    // Removing the active transform controller leaves none active. The first one is still in the
    // list but does not take over.
    EXPECT_FALSE(n->getTransformController());
    EXPECT_EQ(n->getControllers().size(), 2u);
    n->removeController(second); // not in the list: nothing
    n->removeController(first);
    EXPECT_EQ(first->getOwner(), nullptr);

    // Removing through the list's own reference.
    n->removeController(n->getControllers()[0]);
    // The argument above is the very entry that the removal erases, so the owner has to be cleared
    // without relying on that slot afterwards. The local reference recorder keeps the controller
    // alive for the next check.
    EXPECT_TRUE(n->getControllers().empty());
    EXPECT_EQ(recorder->getOwner(), nullptr);
}

TEST_F(NodeTest, ValuesAtATimeFollowTheTransformController) {
    Ref<RecordingNode> n = node("n");
    n->setPosition({1, 2, 3});
    n->setPivot({4, 5, 6});
    n->setScale({7, 8, 9});
    n->setRotation({0.1f, 0.2f, 0.3f});
    // With no transform controller the stored values answer for any time, including one before
    // zero.
    for (float t : {-100.0f, 0.0f, 7.5f}) {
        EXPECT_EQ(n->getPositionAt(t), Vector3(1, 2, 3));
        EXPECT_EQ(n->getPivotAt(t), Vector3(4, 5, 6));
        EXPECT_EQ(n->getScaleAt(t), Vector3(7, 8, 9));
        EXPECT_EQ(n->getRotationAt(t), Vector3(0.1f, 0.2f, 0.3f));
    }

    Ref<SG::TransformController> transform(new SG::TransformController);
    // Pairs each variable's key with the getter that samples it. The pivot's key is PivotPoint,
    // which does not follow its getter's name.
    const struct {
        const char* key;
        Math::Vector3 (SG::Node::*at)(float) const;
    } getters[] = {
        {"Position", &SG::Node::getPositionAt},
        {"PivotPoint", &SG::Node::getPivotAt},
        {"Scale", &SG::Node::getScaleAt},
        {"Rotation", &SG::Node::getRotationAt},
    };
    // The x component holds the index i and stays constant, so a getter that read another variable
    // would return the wrong x. The y component climbs from 0 to 10 over one time unit, giving 5
    // at 0.5.
    for (int i = 0; i < 4; ++i)
        SceneSupport::variableOf<Core::Vector3Variable>(*transform, getters[i].key)
            ->setEnvelope(SceneSupport::ramp(0, Vector3(float(i), 0, 0), 1, Vector3(float(i), 10, 0)));
    n->addController(transform);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(((*n).*getters[i].at)(0.5f), Vector3(float(i), 5, 0)) << getters[i].key;
        EXPECT_EQ(((*n).*getters[i].at)(1), Vector3(float(i), 10, 0)) << getters[i].key;
    }
    // Sampling writes nothing into the node.
    EXPECT_EQ(n->getPosition(), Vector3(1, 2, 3));
}

TEST_F(NodeTest, TreeWithControllersIsFreedWithItsRoot) {
    Ref<RecordingNode> root = node("root", {node("a", {node("a1")})});
    // The search starts at the node it is called on, so asking the root for "root" yields the root
    // itself.
    for (const char* name : {"root", "a", "a1"})
        Core::refCast<SG::Node>(root->find(name))->addController(new RecordingController);
    root->addController(new SG::TransformController);
    Ref<SG::Node> copy = SceneSupport::roundTrip(Ref<SG::Node>(root));
    root.reset();
    copy.reset();
    // Nodes hold their controllers and controllers point back at their node. If that back link
    // also kept the node alive, the two would hold each other and these counters would stay above
    // zero. Both the tree and its copy must be gone.
    EXPECT_EQ(RecordingNode::alive, 0);
    EXPECT_EQ(RecordingController::alive, 0);
}

TEST_F(NodeTest, ControllerHeldElsewhereForgetsItsFreedNode) {
    Ref<SG::TransformController> kept(new SG::TransformController);
    Ref<Core::Vector3Variable> added(new Core::Vector3Variable);
    {
        Ref<RecordingNode> n = node("n");
        n->addController(kept);
        kept->add("Extra", added, "extra");
        // Attached to a second node since: the first one's end leaves it alone.
        Ref<RecordingNode> other = node("other");
        other->addController(kept);
        // After the second attachment the variable added by hand has no owner, neither n nor
        // other, while the controller itself belongs to other.
        EXPECT_EQ(added->getOwner(), nullptr);
        n.reset();
        EXPECT_EQ(kept->getOwner(), other.get());
        // Turns on the notice to the owner when the value changes, so that the next line would
        // reach the freed node if the variable still pointed at it.
        added->setReinitializeOwner(1);
        added->setValue(Vector3(1, 1, 1)); // notifies no freed node
    }
    // The end of the block freed the second node too, and this time the controller did belong to
    // it, so its owner is cleared.
    EXPECT_EQ(kept->getOwner(), nullptr);
    kept->apply(1); // writes into no node
    EXPECT_EQ(kept->getPositionAt(1), Vector3());
}

} // namespace
