// Clones and instances, and what they share with the radial array: links to
// targets by name, the records, the capture of an instance's subtree, and the
// guards against nodes that reach themselves through their targets.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "scene/geometry/Array.h"
#include "scene/Group.h"
#include "scene/geometry/Clone.h"
#include "scene/systems/SpringSystem.h"
#include "tests/scene/SceneSupport.h"
#include "tests/scene/geometry/GeometrySupport.h"

namespace {

using GeometrySupport::ProbeNode;
using GeometrySupport::translationOf;
using GeometrySupport::withLastName;
using SceneSupport::bytesOf;
using SceneSupport::readBytes;
using SG::Clone;
using SG::Instance;
using SG::RadialArray;
using SG::ShowGuard;

class CloneTest : public SceneSupport::SceneTest {
protected:
    void TearDown() override {
        EXPECT_EQ(ProbeNode::alive, 0) << "a probe was not freed";
        SceneTest::TearDown();
    }
};

Core::Ref<SG::Node> child(const Core::Ref<SG::Node>& parent, SG::Node* node, const std::string& name) {
    Core::Ref<SG::Node> result(node);
    result->setName(name);
    parent->addChild(result);
    return result;
}

Core::Ref<ProbeNode> probe(const Core::Ref<SG::Node>& parent, const std::string& name) {
    Core::Ref<ProbeNode> result(new ProbeNode(name));
    parent->addChild(result);
    return result;
}

// Each linking kind read with a target name, linked under a root holding a
// probe "ship" and a plain tree node "plain".
TEST_F(CloneTest, TargetsAreFoundByNameAndEveryNameIsWrittenBack) {
    const struct {
        const char* name;
        bool found;
    } names[] = {{"ship", true}, {"nothing", false}, {"plain", false}, {"", false}};
    const char* kinds[] = {"Clone", "Instance", "RadialArray"};
    for (const char* kind : kinds)
        for (const auto& n : names) {
            Core::Ref<SG::Node> root(new SG::Node);
            root->setName("root");
            const auto ship = probe(root, "ship");
            root->addChild(Core::Ref<Core::Node>(new SceneSupport::PlainNode));
            root->getChildren().back()->setName("plain");

            const auto fresh = Core::refCast<SG::Node>(Core::Factory::instance().create(kind));
            const std::string bytes = withLastName(bytesOf(fresh), n.name);
            const auto node = readBytes<SG::Node>(bytes);
            root->addChild(node);
            root->link(root);

            SG::Node* target = nullptr;
            if (auto* clone = dynamic_cast<Clone*>(node.get()))
                target = clone->getTarget();
            else if (auto* instance = dynamic_cast<Instance*>(node.get()))
                target = instance->getTarget();
            else
                target = dynamic_cast<RadialArray*>(node.get())->getTarget();
            EXPECT_EQ(target, n.found ? ship.get() : nullptr) << kind << " \"" << n.name << "\"";
            EXPECT_EQ(bytesOf(node), bytes) << kind << " \"" << n.name << "\"";
            // Linked targets are written under their current names.
            if (n.found) {
                ship->setName("renamed");
                EXPECT_EQ(bytesOf(node), withLastName(bytesOf(fresh), "renamed")) << kind;
            }
        }
}

TEST_F(CloneTest, LinkingAlternatingInstancesAndClonesSearchesTheTreeOnce) {
    // root(instance0, clone1, .., springs, t0(part0), t1(part1), ..): each
    // linking node finds a target that comes late in pre-order. Instances and
    // spring systems read child lists while they link; reading ends no reuse of
    // the name index, so the searches cost about one walk and one index build.
    constexpr int kLinks = 200;
    Core::Ref<SG::Node> root(new SG::Node);
    root->setName("root");
    std::vector<Core::Ref<SG::Node>> links;
    for (int i = 0; i < kLinks; ++i) {
        const char* kind = i % 2 ? "Clone" : "Instance";
        const auto fresh = Core::refCast<SG::Node>(Core::Factory::instance().create(kind));
        links.push_back(readBytes<SG::Node>(withLastName(bytesOf(fresh), "t" + std::to_string(i))));
        root->addChild(links.back());
    }
    const auto springs = child(root, new SG::SpringSystem, "springs");
    child(springs, new SG::Group, "mass");
    std::vector<Core::Ref<ProbeNode>> targets;
    for (int i = 0; i < kLinks; ++i) {
        targets.push_back(probe(root, "t" + std::to_string(i)));
        probe(targets.back(), "part" + std::to_string(i));
    }
    const uint64_t nodes = 2 * kLinks + 2 + 2 * kLinks;

    const uint64_t before = Core::Node::searchVisits();
    root->link(root);
    const uint64_t visits = Core::Node::searchVisits() - before;
    for (int i = 0; i < kLinks; ++i) {
        SG::Node* target = i % 2 ? dynamic_cast<Clone*>(links[i].get())->getTarget()
                                 : dynamic_cast<Instance*>(links[i].get())->getTarget();
        EXPECT_EQ(target, targets[i].get()) << i;
    }
    EXPECT_EQ(dynamic_cast<Instance*>(links[0].get())->getCaptures().size(), 2u);
    EXPECT_EQ(springs->getChildren().size(), 1u);
    EXPECT_LE(visits, 3 * nodes) << "searches walked the tree again after reads of child lists";
}

TEST_F(CloneTest, CloneTakesItsTargetsDrawOrderAndBoundsAndRefusesClones) {
    Core::Ref<SG::Node> root(new SG::Node);
    const auto glass = probe(root, "glass");
    glass->setSortOrder(3);
    glass->setTransparent();
    glass->setLocalBounds(Vis::BoundingSphere({1, 0, 0}, 5));
    const auto clone = Core::refCast<Clone>(child(root, new Clone, "clone"));
    const auto other = Core::refCast<Clone>(child(root, new Clone, "other"));
    EXPECT_TRUE(clone->isDrawable());

    clone->setTarget(glass);
    EXPECT_EQ(clone->getTarget(), glass.get());
    EXPECT_EQ(clone->getSortOrder(), 3);
    EXPECT_TRUE(clone->isTransparent());
    EXPECT_EQ(clone->getLocalBounds().center(), Math::Vector3(1, 0, 0));
    EXPECT_EQ(clone->getLocalBounds().radius(), 5.0f);

    clone->setTarget(other);
    EXPECT_EQ(clone->getTarget(), glass.get()) << "a clone is refused";

    // The target's bounds follow in each update.
    glass->setLocalBounds(Vis::BoundingSphere({0, 2, 0}, 3));
    clone->update(0);
    EXPECT_EQ(clone->getLocalBounds().radius(), 3.0f);

    clone->setTarget(nullptr);
    EXPECT_EQ(clone->getLocalBounds().center(), Math::Vector3());
    EXPECT_EQ(clone->getLocalBounds().radius(), 1.0f);
    EXPECT_EQ(clone->getTargetName(), "");

    // Linked to another clone's name: refused, no target, the name kept.
    const std::string bytes = withLastName(bytesOf(Core::Ref<Clone>(new Clone)), "other");
    const auto read = readBytes<Clone>(bytes);
    root->addChild(read);
    root->link(root);
    EXPECT_EQ(read->getTarget(), nullptr);
    EXPECT_EQ(read->getLocalBounds().radius(), 1.0f);
    EXPECT_EQ(bytesOf(read), bytes);
}

TEST_F(CloneTest, InstanceCapturesItsSubtreeAndUpdatesItAsARootAtTheOffsetTime) {
    // root - parent (at x 10) - target (x 1) - middle (y 1) - leaf (z 1)
    //                                        \ a plain tree node, skipped
    Core::Ref<SG::Node> root(new SG::Node);
    root->setName("root");
    const auto parent = probe(root, "parent");
    parent->setPosition({10, 0, 0});
    const auto target = probe(parent, "target");
    target->setPosition({1, 0, 0});
    const auto middle = probe(target, "middle");
    middle->setPosition({0, 1, 0});
    target->addChild(Core::Ref<Core::Node>(new SceneSupport::PlainNode));
    const auto leaf = probe(middle, "leaf");
    leaf->setPosition({0, 0, 1});
    const auto instance = Core::refCast<Instance>(
        readBytes<SG::Node>(withLastName(bytesOf(Core::Ref<Instance>(new Instance)), "target")));
    root->addChild(instance);
    root->link(root);

    const auto& captures = instance->getCaptures();
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_EQ(captures[0].node, target.get());
    EXPECT_EQ(captures[1].node, middle.get());
    EXPECT_EQ(captures[2].node, leaf.get());
    Math::Matrix4 zero;
    Math::Matrix4::makeZero(zero);
    for (const auto& capture : captures)
        EXPECT_EQ(capture.matrix, zero);

    EXPECT_EQ(instance->getTimeOffset(), 0.0f);
    instance->setTimeOffset(2);
    instance->update(5);
    EXPECT_EQ(target->lastTime, 7.0f);
    EXPECT_EQ(leaf->lastTime, 7.0f);
    EXPECT_EQ(parent->updates, 0);
    EXPECT_EQ(target->getParent(), parent.get()) << "the parent is given back";
    EXPECT_EQ(translationOf(captures[0].matrix), Math::Vector3(1, 0, 0)) << "without the parent's";
    EXPECT_EQ(translationOf(captures[2].matrix), Math::Vector3(1, 1, 1));

    // In the scene's own update the subtree is updated at t as well; the
    // instance comes later in the walk, so its update is the one the nodes keep.
    root->update(1);
    EXPECT_EQ(target->updates, 3);
    EXPECT_EQ(target->lastTime, 3.0f);
    EXPECT_EQ(translationOf(target->getWorldMatrix()), Math::Vector3(1, 0, 0));
    EXPECT_EQ(translationOf(captures[0].matrix), Math::Vector3(1, 0, 0));

    // Nodes added later are not captured.
    probe(leaf, "late");
    instance->update(2);
    EXPECT_EQ(captures.size(), 3u);
}

TEST_F(CloneTest, InstanceControllerOffsetCountsFromTheNextUpdate) {
    Core::Ref<SG::Node> root(new SG::Node);
    const auto target = probe(root, "target");
    const auto instance = Core::refCast<Instance>(child(root, new Instance, "instance"));
    instance->setTarget(target);
    Core::Ref<SG::InstanceController> controller(new SG::InstanceController);
    EXPECT_EQ(controller->getName(), "InstanceCtrl");
    const auto time = SceneSupport::variableOf<Core::FloatVariable>(*controller, "Time");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->getValue(), 1.0f);
    EXPECT_EQ(time->getDescription(), "time");
    EXPECT_EQ(time->flagA(), 0);
    controller->apply(3); // no owner: nothing
    instance->addController(controller);
    time->setValue(2);

    instance->update(5);
    EXPECT_EQ(target->lastTime, 5.0f) << "the offset of this update is set after the subtree's";
    EXPECT_EQ(instance->getTimeOffset(), 2.0f);
    instance->update(6);
    EXPECT_EQ(target->lastTime, 8.0f);

    // On another kind of node the controller does nothing.
    Core::Ref<SG::InstanceController> stray(new SG::InstanceController);
    target->addController(stray);
    target->update(0);
}

TEST_F(CloneTest, InstancesThatReachThemselvesThroughTheirTargetsAreStopped) {
    // An instance inside the subtree it shows, one that shows itself, and two
    // that show each other's subtrees.
    Core::Ref<SG::Node> root(new SG::Node);
    root->setName("root");
    const auto outer = probe(root, "outer");
    const auto inside = Core::refCast<Instance>(child(outer, new Instance, "inside"));
    inside->setTarget(outer);
    const auto self = Core::refCast<Instance>(child(root, new Instance, "self"));
    self->setTarget(self);
    const auto a = probe(root, "a");
    const auto b = probe(root, "b");
    const auto toB = Core::refCast<Instance>(child(a, new Instance, "toB"));
    const auto toA = Core::refCast<Instance>(child(b, new Instance, "toA"));
    toB->setTarget(b);
    toA->setTarget(a);

    root->update(1);
    // outer: the scene's update and the instance's. a: the scene's, toA's
    // inside toB's update of b, and toA's in b's own update. b: the scene's
    // and toB's; toB, reached again inside toA's update at the same time,
    // keeps its update.
    EXPECT_EQ(outer->updates, 2);
    EXPECT_EQ(a->updates, 3);
    EXPECT_EQ(b->updates, 2);
    EXPECT_EQ(inside->getCaptures().size(), 2u);
    EXPECT_EQ(outer->getParent(), root.get());
    EXPECT_EQ(self->getParent(), root.get());
}

TEST_F(CloneTest, TargetsThatAreTheirOwnAncestorsLeakNothing) {
    Core::Ref<ProbeNode> root(new ProbeNode("root"));
    const auto group = probe(root, "group");
    const auto clone = Core::refCast<Clone>(child(group, new Clone, "clone"));
    const auto radial = Core::refCast<RadialArray>(child(group, new RadialArray, "radial"));
    const auto instance = Core::refCast<Instance>(child(group, new Instance, "instance"));
    clone->setTarget(root);
    radial->setTarget(group);
    instance->setTarget(root);
    root->link(root);
    root->update(0);
    EXPECT_EQ(instance->getCaptures().size(), 5u);
    // Every probe freed with the last holders (the fixture checks): the links
    // hold no references.
}

// What clones, instances and radial arrays show again shares one budget of
// copies a frame, two outermost calls at their cap: an instance past it keeps
// its last update in that frame and updates in the next.
TEST_F(CloneTest, CopiesUpdatedThroughTargetsShareAFrameBudget) {
    Core::Ref<SG::Node> root(new SG::Node);
    const auto target = probe(root, "target");
    const int64_t size = ShowGuard::kMaxCopies / 2;
    for (int64_t i = 1; i < size; ++i)
        target->addChild(Core::Ref<Core::Node>(new SG::Node));
    std::vector<Core::Ref<Instance>> instances;
    for (int k = 0; k < 5; ++k) {
        instances.emplace_back(new Instance);
        instances.back()->setTarget(target);
        instances.back()->setTimeOffset(float(k));
        ASSERT_EQ(int64_t(instances.back()->getCaptures().size()), size);
    }
    ASSERT_EQ(ShowGuard::kFrameCopies / size, 4);
    const struct {
        int instance;
        bool newFrame;
        float shownAt;
    } updates[] = {
        {0, true, 10}, {1, false, 11}, {2, false, 12}, {3, false, 13},
        {4, false, 13}, // past the frame's copies: the target keeps the last update
        {4, true, 14},
    };
    for (const auto& u : updates) {
        if (u.newFrame)
            Core::beginFrame();
        instances[size_t(u.instance)]->update(10);
        EXPECT_EQ(target->lastTime, u.shownAt) << u.instance;
    }
}

// An instance reached again through targets in one frame at the time of its
// last update keeps that update; at another time, in another frame or updated
// outside every walk it updates again.
TEST_F(CloneTest, NestedInstancesUpdateOnceAFrameForEachTime) {
    // root - probe; group - inner (shows the probe); outer (and later, one
    // second later) show the group.
    Core::Ref<SG::Node> root(new SG::Node);
    const auto target = probe(root, "probe");
    Core::Ref<SG::Node> group(new SG::Node);
    root->addChild(group);
    Core::Ref<Instance> inner(new Instance);
    inner->setTarget(target);
    group->addChild(inner);
    Core::Ref<Instance> outer(new Instance), later(new Instance);
    outer->setTarget(group);
    later->setTarget(group);
    later->setTimeOffset(1);
    const struct {
        bool newFrame;
        SG::Node* updated;
        bool again; // whether the probe is updated again
        float shownAt;
    } steps[] = {
        {true, outer.get(), true, 10},  {false, outer.get(), false, 10}, {false, later.get(), true, 11},
        {false, outer.get(), true, 10}, {true, outer.get(), true, 10},   {false, inner.get(), true, 10},
        {false, inner.get(), true, 10},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        if (step.newFrame)
            Core::beginFrame();
        const int before = target->updates;
        step.updated->update(10);
        EXPECT_EQ(target->updates, before + (step.again ? 1 : 0)) << i;
        EXPECT_EQ(target->lastTime, step.shownAt) << i;
    }
}

} // namespace
