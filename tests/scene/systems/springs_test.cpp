// Spring systems without OpenGL: the masses and springs taken from the subtree,
// settling, the clamped step, the fixed tail, the floor, the frames, the
// controller and the record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "scene/Group.h"
#include "scene/systems/SpringSystem.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using Math::Vector3;
using SG::SpringSystem;
using SG::SpringSystemController;

// One NaN or infinite component is enough to fail.
bool finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Takes the upper three rows of a column: 0 to 2 are a frame's axes and 3 its translation. The
// bottom row is left out.
Vector3 column(const Math::Matrix4& m, int c) {
    return {m.get(0, c), m.get(1, c), m.get(2, c)};
}

// Tests build the tree first and call link() last, since the masses and springs are built from the
// subtree at that point. Nodes added afterwards would have no mass.
class SpringsTest : public SceneSupport::SceneTest {
protected:
    // A spring system under a scene root, anchored at `anchor` for all time.
    Core::Ref<SpringSystem> system(const Vector3& anchor) {
        Core::Ref<SpringSystem> s(new SpringSystem);
        s->setName("springs");
        // Both keys hold the same point, so the animation restates the anchor on each update. A
        // plain setPosition would not last, because a step zeroes the node's own translation.
        PathSupport::followLine(*s, 0, anchor, 1, anchor);
        root->addChild(s);
        return s;
    }
    // A child of parent at the local offset.
    static Core::Ref<SG::Node> child(SG::Node& parent, const std::string& name, const Vector3& offset) {
        // The offset is relative to the parent, so its length becomes the rest length of the
        // spring between the two masses.
        Core::Ref<SG::Node> n(new SG::Group);
        n->setName(name);
        n->setPosition(offset);
        parent.addChild(n);
        return n;
    }
    // Gravity set through the controller is in force during the settling at link time. Tests that
    // need masses still at their starting places call setGravity after link() instead, without a
    // controller.
    Core::Ref<SpringSystemController> controller(SpringSystem& s, const Vector3& gravity) {
        Core::Ref<SpringSystemController> c(new SpringSystemController);
        SceneSupport::variableOf<Core::Vector3Variable>(*c, "Gravity")->setValue(gravity);
        s.addController(c);
        return c;
    }
    void link() { root->link(root); }
    // The present distance between a spring's two masses, to be held against its rest length.
    static float springLength(const SpringSystem& s, size_t i) {
        const SpringSystem::Spring& spring = s.getSprings()[i];
        return s.getMasses()[spring.a].position.distance(s.getMasses()[spring.b].position);
    }

    // Tests that run several scenes assign a new root for each, so that no masses or last time
    // carry over from the scene before.
    Core::Ref<SG::Node> root{new SG::Node};
};

TEST_F(SpringsTest, MassesFollowThePreOrderAndEachSpringComesAfterItsSubtree) {
    const auto s = system({0, 10, 0});
    const auto a = child(*s, "a", {1, 0, 0});
    const auto a1 = child(*a, "a1", {1, 0, 0});
    const auto a2 = child(*a1, "a2", {1, 0, 0});
    const auto b = child(*s, "b", {0, 0, 2});
    link();

    const auto& masses = s->getMasses();
    ASSERT_EQ(masses.size(), 5u);
    const std::vector<SG::Node*> nodes = {s.get(), a.get(), a1.get(), a2.get(), b.get()};
    // The system itself is mass 0, then a, a1, a2 and b take 1 to 4. getMassNode(0) answers the
    // system although the mass's own node reference is empty.
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(s->getMassNode(i), nodes[i]) << i;
    EXPECT_FALSE(masses[0].node) << "mass 0 holds no reference to the system itself";
    EXPECT_TRUE(masses[0].fixed);
    EXPECT_FALSE(masses[4].fixed);
    // Without gravity nothing moves: the world positions at time 0.
    EXPECT_EQ(masses[0].position, Vector3(0, 10, 0));
    EXPECT_EQ(masses[3].position, Vector3(3, 10, 0));
    EXPECT_EQ(masses[4].position, Vector3(0, 10, 2));

    // A spring is added on the way back up from a subtree, so the deepest comes first: a2's (2,
    // 3), a1's (1, 2), a's (0, 1), and then b's (0, 4), which returns to the system's mass.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, 3}, {1, 2}, {0, 1}, {0, 4}};
    ASSERT_EQ(s->getSprings().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s->getSprings()[i].a, expected[i].first) << i;
        EXPECT_EQ(s->getSprings()[i].b, expected[i].second) << i;
    }
    EXPECT_EQ(s->getSprings()[3].restLength, 2.0f);
    EXPECT_FALSE(s->isEnabled()) << "the descendants are no longer traversed";
}

// The link as each spring system's own asks it: its parent updated in full at
// time 0, then the build; every other node's hook as it is.
void linkAsEachAsks(SG::Node& node, const Core::Ref<SG::Node>& root) {
    // The order matters. An earlier link left the system disabled, so it is enabled for the
    // parent's update to reach its descendants, then disabled again before the build reads the
    // positions that update produced.
    if (auto* s = dynamic_cast<SpringSystem*>(&node)) {
        s->setEnabled(true);
        if (SG::Node* parent = s->getParentNode())
            parent->update(0);
        s->setEnabled(false);
        s->build();
    } else {
        node.onLink(root);
    }
    // Controllers and then children follow the node's own hook, so an outer spring system is built
    // before one nested below it.
    for (const auto& c : node.getControllers())
        c->link(root);
    for (const auto& child : node.getChildren())
        if (auto* n = dynamic_cast<SG::Node*>(child.get()))
            linkAsEachAsks(*n, root);
}

// A parent comes before its children, and children that are not nodes are skipped. Two scenes
// built alike therefore give lists that can be compared index by index.
void preOrder(SG::Node& node, std::vector<SG::Node*>& out) {
    out.push_back(&node);
    for (const auto& child : node.getChildren())
        if (auto* n = dynamic_cast<SG::Node*>(child.get()))
            preOrder(*n, out);
}

// Every node's transform, bounds and traversal flag, and every spring system's
// masses, springs and step, exactly alike.
void expectSameState(SG::Node& got, SG::Node& want) {
    std::vector<SG::Node*> a, b;
    preOrder(got, a);
    preOrder(want, b);
    // The sizes must match before the lists are walked in pairs; a failed ASSERT leaves this
    // helper only, not the calling test.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(b[i]->getName());
        EXPECT_EQ(a[i]->getPosition(), b[i]->getPosition());
        EXPECT_EQ(a[i]->getRotation(), b[i]->getRotation());
        EXPECT_EQ(a[i]->getWorldMatrix(), b[i]->getWorldMatrix());
        EXPECT_EQ(a[i]->getWorldBounds().center(), b[i]->getWorldBounds().center());
        EXPECT_EQ(a[i]->getWorldBounds().radius(), b[i]->getWorldBounds().radius());
        EXPECT_EQ(a[i]->isEnabled(), b[i]->isEnabled());
        const auto* s = dynamic_cast<SpringSystem*>(a[i]);
        const auto* r = dynamic_cast<SpringSystem*>(b[i]);
        // Either both nodes are spring systems or neither is, so after the check on s below, r can
        // be used without a test of its own.
        ASSERT_EQ(!s, !r);
        if (!s)
            continue;
        EXPECT_EQ(s->getLastTime(), r->getLastTime());
        EXPECT_EQ(s->getTimeStep(), r->getTimeStep());
        // Counts are asserted before the loops index both sides. The values are compared exactly,
        // without tolerance, since both ways of linking must do the same arithmetic.
        ASSERT_EQ(s->getMasses().size(), r->getMasses().size());
        for (size_t m = 0; m < s->getMasses().size(); ++m) {
            EXPECT_EQ(s->getMasses()[m].position, r->getMasses()[m].position) << m;
            EXPECT_EQ(s->getMasses()[m].previous, r->getMasses()[m].previous) << m;
            EXPECT_EQ(s->getMasses()[m].frame, r->getMasses()[m].frame) << m;
        }
        ASSERT_EQ(s->getSprings().size(), r->getSprings().size());
        for (size_t k = 0; k < s->getSprings().size(); ++k)
            EXPECT_EQ(s->getSprings()[k].restLength, r->getSprings()[k].restLength) << k;
    }
}

TEST_F(SpringsTest, ManySpringSystemsLinkAsIfEachUpdatedItsParentWhileTheParentIsWalkedOnce) {
    // Under an animated group: a node that counts its updates, then spring
    // systems anchored along a line, bare, with a chain, or with a chain and
    // gravity; among them a plain group of three, and one that holds another
    // spring system beside its chain.
    struct Counter : SG::Group {
        // The count lives outside the scene, so the integer must stay alive for as long as the
        // scene is updated.
        int* updates;
        explicit Counter(int* u) : updates(u) {}
        void onPreUpdate(float) override { ++*updates; }
    };
    // Assigning root drops the member's hold on the scene built before; that one lives on through
    // the reference returned to the caller.
    auto scene = [this](int* updates) {
        root = Core::Ref<SG::Node>(new SG::Node);
        root->setName("root");
        const auto group = child(*root, "group", {0, 0, 0});
        PathSupport::followLine(*group, 0, {1, 2, 3}, 1, {2, 3, 4});
        group->addChild(Core::Ref<SG::Node>(new Counter(updates)));
        // system() hangs the new node under root, so it is taken off again before it gets its real
        // parent. The local reference keeps it alive in between.
        auto spring = [this](SG::Node& parent, int i) {
            const auto s = system({float(i), 5, 0});
            root->removeChild(s);
            s->setName("s" + std::to_string(i));
            parent.addChild(s);
            // The remainder picks the kind: 0 is bare, 1 has a chain of two, 2 has the chain and
            // gravity. So 9 is bare, 10 has a chain and 11 has both.
            if (i % 3 != 0)
                child(*child(*s, "a" + std::to_string(i), {1, 0, 0}), "b" + std::to_string(i), {0, 0, 1});
            if (i % 3 == 2)
                controller(*s, {0, -10, 0});
            return s;
        };
        // This makes 45 spring systems: 40 from the loop, three in the plain group (100 to 102,
        // one of each kind), and 200 with 201 nested in it. 41 of them are direct children of the
        // group, so a walk for each would show in the count.
        for (int i = 0; i < 40; ++i) {
            spring(*group, i);
            if (i == 10) {
                const auto plain = child(*group, "plain", {0, 1, 0});
                for (int k = 100; k < 103; ++k)
                    spring(*plain, k);
            }
            if (i == 20)
                spring(*spring(*group, 200), 201);
        }
        return root;
    };
    int updates = 0, unused = 0;
    const Core::Ref<SG::Node> linked = scene(&updates);
    const Core::Ref<SG::Node> reference = scene(&unused);

    linked->link(linked);
    // The reference scene is linked the slow way, one parent update for each system; its own
    // update count is not checked.
    linkAsEachAsks(*reference, reference);
    expectSameState(*linked, *reference);
    // Once for the first spring system and once after the plain group's: not
    // once for each.
    EXPECT_LE(updates, 2) << "the group was walked for every spring system";

    // Linked again: every spring system was built, and the walks reach less.
    updates = 0;
    linked->link(linked);
    linkAsEachAsks(*reference, reference);
    expectSameState(*linked, *reference);
    EXPECT_LE(updates, 2);

    // The repeated 0.5 is intended: no time has passed, so it covers the update that does not step
    // as well as those that do.
    for (const float t : {0.5f, 0.5f, 1.0f}) {
        linked->update(t);
        reference->update(t);
    }
    expectSameState(*linked, *reference);
}

TEST_F(SpringsTest, SettlingUnderGravityKeepsTheSpringsNearTheirRestLengths) {
    const auto s = system({0, 10, 0});
    auto link1 = child(*s, "a", {1, 0, 0});
    auto link2 = child(*link1, "b", {1, 0, 0});
    child(*link2, "c", {1, 0, 0});
    controller(*s, {0, -10, 0});
    link();

    // The horizontal chain has swung down for 100 steps of 1/30.
    EXPECT_LT(s->getMasses()[3].position.y, 9.0f);
    // Springs give a little under load, so a length may be off by 5 percent of its rest length 1.
    for (size_t i = 0; i < s->getSprings().size(); ++i)
        EXPECT_NEAR(springLength(*s, i), 1.0f, 0.05f) << i;
    // The anchor is at y = 10, and the slack of 1e-4 is for rounding only.
    for (const auto& mass : s->getMasses())
        EXPECT_LE(mass.position.y, 10.0f + 1e-4f) << "nothing rises above the anchor";
}

TEST_F(SpringsTest, StepLengthIsTheClampedTimeSinceTheLastStep) {
    // One mass 1 below the anchor, pulled down by g for one step of h: it falls g
    // h^2, and the spring to the fixed anchor takes back half of the stretch.
    const float g = 9;
    // The time since the last step, which is 0 after linking, is taken without its sign and held
    // between 1/60 and 1/15. So 5 becomes 1/15, 0.005 becomes 1/60, 0.03 stays, and -0.04 becomes
    // 0.04.
    const struct {
        float t, step;
    } cases[] = {
        {5, 1.0f / 15},      // a pause of several beats
        {0.005f, 1.0f / 60}, // a short step
        {0.03f, 0.03f},
        {-0.04f, 0.04f}, // backwards
    };
    for (const auto& c : cases) {
        root = Core::Ref<SG::Node>(new SG::Node);
        const auto s = system({0, 10, 0});
        child(*s, "bob", {0, -1, 0});
        link();
        // Set after link(), so the settling ran without gravity and the mass starts at rest at y =
        // 9.
        s->setGravity({0, -g, 0});
        s->update(c.t);
        EXPECT_EQ(s->getTimeStep(), c.step) << c.t;
        // For t = 5 the step is 1/15: the fall is 9 / 225 = 0.04, half of it is taken back, and
        // the mass ends at 8.98.
        EXPECT_NEAR(s->getMasses()[1].position.y, 9 - g * c.step * c.step / 2, 1e-5f) << c.t;
        EXPECT_EQ(s->getMasses()[1].position.x, 0.0f);
        EXPECT_EQ(s->getPosition(), Vector3()) << "the node's own translation is zeroed";
    }
}

TEST_F(SpringsTest, UpdatesCloserThanAThousandthOfABeatOnlyZeroTheTransform) {
    const auto s = system({0, 10, 0});
    child(*s, "bob", {0, -1, 0});
    link();
    s->setGravity({0, -9, 0});
    s->update(1);
    const Vector3 before = s->getMasses()[1].position;
    const Vis::BoundingSphere bounds = s->getLocalBounds();
    // A rotation is given to the animation so that the next update has something to zero;
    // otherwise the check on the rotation would pass trivially.
    PathSupport::setChannel(*s->getTransformController(), "Rotation", {1, 2, 3});
    // Only 0.0005 after the last update, so masses and bounds stay as they were. The time is still
    // recorded, so the next interval is measured from 1.0005 and not from 1.
    s->update(1.0005f);
    EXPECT_EQ(s->getMasses()[1].position, before);
    EXPECT_EQ(s->getLocalBounds().center(), bounds.center());
    EXPECT_EQ(s->getPosition(), Vector3());
    EXPECT_EQ(s->getRotation(), Vector3());
    EXPECT_EQ(s->getLastTime(), 1.0005f);
}

TEST_F(SpringsTest, AFixedTailStaysUntilReleased) {
    const auto s = system({0, 10, 0});
    const auto a = child(*s, "a", {1, 0, 0});
    child(*a, "tail", {1, 0, 0});
    const auto c = controller(*s, {0, -10, 0});
    const auto fixed = SceneSupport::variableOf<Core::IntegerVariable>(*c, "FixedTail");
    // Set before link(), because the settling there would otherwise let the tail fall.
    fixed->setValue(1);
    link();
    const Vector3 held = s->getMasses()[2].position;
    EXPECT_EQ(held, Vector3(2, 10, 0)) << "fixed before the settling";
    // Steps of 0.05 lie within the clamping range, so each update advances by its full interval.
    for (int i = 1; i <= 5; ++i)
        s->update(0.05f * i);
    EXPECT_EQ(s->getMasses()[2].position, held);
    EXPECT_LT(s->getMasses()[1].position.y, 10.0f) << "the middle sags";

    // The change takes effect in the next update, when the controller writes its values to the
    // system. From then on gravity pulls the tail down.
    fixed->setValue(0);
    s->update(0.3f);
    EXPECT_FALSE(s->getMasses()[2].fixed);
    EXPECT_LT(s->getMasses()[2].position.y, held.y);
}

TEST_F(SpringsTest, TheFloorIsAlwaysYZeroAndDragChangesNothing) {
    // A horizontal arm just above the floor, pulled down hard.
    auto run = [this](bool otherSettings) {
        root = Core::Ref<SG::Node>(new SG::Node);
        // The arm is 1 long and its anchor only 0.2 up, so without a floor it would hang down to
        // about y = -0.8.
        const auto s = system({0, 0.2f, 0});
        child(*s, "arm", {1, 0, 0});
        const auto c = controller(*s, {0, -100, 0});
        // The second run differs only in its drag and in a plane that would put the floor
        // elsewhere. Both are stored but must not influence the step.
        if (otherSettings) {
            SceneSupport::variableOf<Core::FloatVariable>(*c, "ViscousDrag")->setValue(3.0f);
            SceneSupport::variableOf<Core::Vector4Variable>(*c, "GroundPlane")
                ->setValue(Math::Vector4(0, 1, 0, -5));
        }
        link();
        std::vector<Vector3> positions;
        // Intervals of 0.1 exceed the longest step, so each update advances by 1/15.
        for (int i = 1; i <= 20; ++i) {
            s->update(0.1f * i);
            positions.push_back(s->getMasses()[1].position);
            EXPECT_GE(positions.back().y, 0.0f) << i;
        }
        return positions;
    };
    const std::vector<Vector3> plain = run(false);
    EXPECT_LT(plain.back().y, 0.2f) << "it lies on the floor, held by the spring";
    // Exact equality of all 20 positions: even a slight influence of drag or plane would show.
    EXPECT_EQ(run(true), plain);
}

TEST_F(SpringsTest, FramesStartAtThePreviousMassAndPointAtTheirOwn) {
    const auto s = system({0, 10, 0});
    const auto a = child(*s, "a", {1, 0, 0});
    child(*a, "a1", {0, -1, 0});
    child(*s, "b", {-1, 0, 0});
    link();
    s->update(1);
    const auto& masses = s->getMasses();
    ASSERT_EQ(masses.size(), 4u);
    // Mass 0 has no mass before it, so the check starts at 1. The previous mass is the one before
    // it in the list, not the one at the other end of its spring: b hangs on mass 0, but its frame
    // starts at a1.
    for (size_t i = 1; i < masses.size(); ++i) {
        const Math::Matrix4& frame = masses[i].frame;
        Vector3 toMass = masses[i].position - masses[i - 1].position;
        toMass.normalize();
        EXPECT_EQ(column(frame, 3), masses[i - 1].position) << i;
        EXPECT_NEAR(column(frame, 0).distance(toMass), 0, 1e-6f) << i;
        EXPECT_NEAR(column(frame, 0).dot(column(frame, 1)), 0, 1e-6f) << i;
        EXPECT_NEAR(column(frame, 2).length(), 1, 1e-6f) << i;
        // column() leaves out the bottom row, so its last element is checked here.
        EXPECT_EQ(frame.get(3, 3), 1.0f);
    }
    // The second child's mass comes after the first child's whole subtree.
    EXPECT_EQ(column(masses[3].frame, 3), Vector3(1, 9, 0));
    // Bounds: about the midpoint of the anchor and the last mass, as wide as
    // their whole distance.
    EXPECT_EQ(s->getLocalBounds().center(), Vector3(-0.5f, 10, 0));
    // The anchor (0, 10, 0) and the last mass (-1, 10, 0) are 1 apart, and that is the radius,
    // although half would reach both.
    EXPECT_EQ(s->getLocalBounds().radius(), 1.0f);
}

TEST_F(SpringsTest, AChainInLineWithTheOriginIsDrawnCollapsedOntoItsAxis) {
    // Anchor and masses lie at (0, 5, 0), (0, 4, 0) and (0, 3, 0), all on one line through the
    // origin. No side direction can be derived from that, so both side axes come out as zero
    // vectors and only the axis along the chain remains.
    const auto s = system({0, 5, 0});
    const auto a = child(*s, "a", {0, -1, 0});
    child(*a, "b", {0, -1, 0});
    link();
    s->update(1);
    for (size_t i = 1; i < 3; ++i) {
        const Math::Matrix4& frame = s->getMasses()[i].frame;
        EXPECT_EQ(column(frame, 0), Vector3(0, -1, 0)) << i;
        EXPECT_EQ(column(frame, 1), Vector3()) << i;
        EXPECT_EQ(column(frame, 2), Vector3()) << i;
    }
}

TEST_F(SpringsTest, TheChainFollowsAMovingAnchorAndStaysFinite) {
    Core::Ref<SpringSystem> s(new SpringSystem);
    // Not made by system(), whose anchor stands still: this one travels from x = 0 to x = 5 over
    // 10 beats.
    PathSupport::followLine(*s, 0, {0, 10, 0}, 10, {5, 10, 0});
    root->addChild(s);
    auto link1 = child(*s, "a", {0, -1, 0});
    auto link2 = child(*link1, "b", {0, -1, 0});
    child(*link2, "c", {0, -1, 0});
    controller(*s, {0, -10, 0});
    link();
    float lowest = 10;
    // 600 updates of 1/60 end at time 10, exactly at the end of the path, which is why mass 0 can
    // be compared with (5, 10, 0) below.
    for (int i = 1; i <= 600; ++i) {
        s->update(i / 60.0f);
        for (const auto& mass : s->getMasses()) {
            ASSERT_TRUE(finite(mass.position)) << i;
            // All four columns are checked, since a direction of zero length would spoil the axes
            // while the positions stayed finite. ASSERT stops at the first bad step, as NaN would
            // persist through the later ones.
            for (int c = 0; c < 4; ++c)
                ASSERT_TRUE(finite(column(mass.frame, c))) << i;
            lowest = std::min(lowest, mass.position.y);
        }
    }
    const auto& masses = s->getMasses();
    EXPECT_LT(masses[0].position.distance({5, 10, 0}), 1e-5f);
    EXPECT_GT(masses[3].position.x, 2.0f) << "the tail was dragged along";
    // The chain is 3 long, so hanging straight it would reach y = 7.
    EXPECT_LT(lowest, 7.5f) << "it hangs below the anchor";
}

TEST_F(SpringsTest, WithoutChildrenNothingSteps) {
    const auto s = system({0, 3, 0});
    link();
    // The system's own mass alone, with no spring to move it.
    EXPECT_EQ(s->getMasses().size(), 1u);
    EXPECT_TRUE(s->getSprings().empty());
    s->update(1);
    // Unlike after a step, the position is not zeroed: with no masses drawn under frames, the node
    // keeps its animated place, and the bounds keep radius 1.
    EXPECT_EQ(s->getPosition(), Vector3(0, 3, 0));
    EXPECT_EQ(s->getLocalBounds().radius(), 1.0f);
}

TEST_F(SpringsTest, CoincidingMassesAreLeftWhereTheyAre) {
    const auto s = system({0, 4, 0});
    const auto a = child(*s, "a", {0, 0, 0});
    child(*a, "b", {1, 0, 0});
    link();
    // Index 1 is the spring from the system to a, because the deeper one from a to b is added
    // first. Its zero length gives no direction to correct along.
    ASSERT_EQ(s->getSprings()[1].restLength, 0.0f);
    for (int i = 1; i <= 3; ++i)
        s->update(float(i));
    // NaN is unequal to itself, so these comparisons would also catch a division by the zero
    // length.
    EXPECT_EQ(s->getMasses()[1].position, Vector3(0, 4, 0));
    EXPECT_EQ(s->getMasses()[2].position, Vector3(1, 4, 0));
}

TEST_F(SpringsTest, ControllerWritesItsValuesAndDefaultsForMissingOnes) {
    const auto s = system({0, 0, 0});
    const auto c = controller(*s, {1, 2, 3});
    SceneSupport::variableOf<Core::FloatVariable>(*c, "ViscousDrag")->setValue(0.5f);
    // The normal has length 2, so the whole plane is divided by 2 and arrives as (0, 1, 0, 2).
    SceneSupport::variableOf<Core::Vector4Variable>(*c, "GroundPlane")->setValue(Math::Vector4(0, 2, 0, 4));
    // Not 1, to show that another nonzero value also counts as fixed.
    SceneSupport::variableOf<Core::IntegerVariable>(*c, "FixedTail")->setValue(2);
    c->apply(0);
    EXPECT_EQ(s->getGravity(), Vector3(1, 2, 3));
    EXPECT_EQ(s->getViscousDrag(), 0.5f);
    EXPECT_TRUE(s->isFixedTail());
    const Math::Plane& plane = s->getGroundPlane();
    EXPECT_EQ(std::vector<float>({plane.a, plane.b, plane.c, plane.d}), std::vector<float>({0, 1, 0, 2}));

    // With its variables gone the controller writes defaults over the values set above; it does
    // not leave them standing.
    for (const char* name : {"Gravity", "ViscousDrag", "GroundPlane", "FixedTail"})
        c->remove(c->get(name));
    c->apply(0);
    EXPECT_EQ(s->getGravity(), Vector3());
    EXPECT_EQ(s->getViscousDrag(), 0.0f);
    EXPECT_FALSE(s->isFixedTail());
    // (0, 0, 0, 1) has no normal to normalise by: the whole plane becomes zero.
    EXPECT_EQ(s->getGroundPlane().d, 0.0f);
    EXPECT_EQ(c->getName(), "Spring");
}

TEST_F(SpringsTest, RecordsComeBackByteForByte) {
    Core::Ref<SpringSystem> s(new SpringSystem);
    s->setName("tail");
    s->setGravity({0, -9.5f, 0.25f});
    s->setViscousDrag(0.75f);
    Math::Plane plane;
    plane.a = 0, plane.b = 2, plane.c = 0, plane.d = 3; // kept as stored, not normalised
    s->setGroundPlane(plane);
    // The controller is neither linked nor applied here, so its gravity does not overwrite the
    // -9.5 stored in the system. It is there to be recorded along with it.
    controller(*s, {0, -1, 0});
    // With a child there would be masses to build, so finding none in the copy shows that reading
    // alone does not build them.
    child(*s, "link", {1, 0, 0});

    const auto copy = SceneSupport::roundTrip(s);
    EXPECT_EQ(copy->getGravity(), Vector3(0, -9.5f, 0.25f));
    EXPECT_EQ(copy->getViscousDrag(), 0.75f);
    EXPECT_EQ(copy->getGroundPlane().b, 2.0f);
    EXPECT_EQ(copy->getGroundPlane().d, 3.0f);
    EXPECT_TRUE(copy->getMasses().empty()) << "built when linked, never stored";
    ASSERT_EQ(copy->getControllers().size(), 1u);
    // The cast checks that the controller came back as its own type and not just as some
    // controller.
    EXPECT_TRUE(Core::refCast<SpringSystemController>(copy->getControllers()[0]));

    // The defaults: the ground plane (0, 1, 0, 1).
    const auto plain = SceneSupport::roundTrip(Core::Ref<SpringSystem>(new SpringSystem));
    EXPECT_EQ(plain->getGroundPlane().b, 1.0f);
    EXPECT_EQ(plain->getGroundPlane().d, 1.0f);
}

} // namespace
