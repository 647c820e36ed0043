// Collecting the nodes to draw and ordering them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "scene/Collector.h"
#include "scene/Switch.h"
#include "tests/scene/CameraSupport.h"
#include "tests/scene/SceneSupport.h"

namespace {

using Core::Ref;
using Math::Vector3;
using SceneSupport::node;
using SceneSupport::RecordingNode;

using CollectorTest = SceneSupport::SceneTest;

std::vector<std::string> names(const SG::DrawList& list) {
    std::vector<std::string> out;
    for (const auto& n : list)
        out.push_back(n->getName());
    return out;
}

// A drawable node of radius 1 at p.
Ref<RecordingNode> drawable(const std::string& name, const Vector3& p,
                            std::initializer_list<Ref<Core::Node>> children = {}) {
    Ref<RecordingNode> n = node(name, children);
    n->setDrawable(true);
    n->setPosition(p);
    n->setLocalBounds({{0, 0, 0}, 1});
    return n;
}

// Takes every node and descends everywhere.
struct TakeAll : SG::Collector {
    int filter(const Ref<SG::Node>&) override { return Take | Descend | 4; }
};

TEST_F(CollectorTest, WalkIsPreOrderAndHonoursDisabledNodesSwitchesAndForeignChildren) {
    Ref<SG::Switch> sw(new SG::Switch);
    sw->setName("switch");
    Ref<RecordingNode> on = node("on", {node("on-child")}), off = node("off", {node("off-child")});
    sw->addChild(on);
    sw->addChild(off);
    Ref<RecordingNode> disabled = node("disabled", {node("hidden")});
    disabled->setEnabled(false);
    Ref<RecordingNode> root =
        node("root", {node("a", {node("a1")}), Ref<Core::Node>(new SceneSupport::PlainNode), disabled, sw});

    TakeAll all;
    SG::DrawList list;
    all.collect(list); // no root: nothing
    EXPECT_TRUE(list.empty());

    all.setRoot(root);
    list.push_back(node("kept"));
    all.collect(list);
    // No active child: nothing below the switch.
    EXPECT_EQ(names(list), (std::vector<std::string>{"kept", "root", "a", "a1", "disabled", "switch"}));

    sw->setActiveChild(on);
    list.clear();
    all.collect(list);
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"root", "a", "a1", "disabled", "switch", "on", "on-child"}));
}

// The view: from the origin along +z, 45 degrees each way, depth 1 to 100.
class CameraCollectorTest : public CollectorTest {
protected:
    void SetUp() override {
        CollectorTest::SetUp();
        renderer = std::make_unique<CameraSupport::IdleRenderer>();
        const auto planes = CameraSupport::boxPlanes({0, 0, 0}, 1, 1, 1, 100);
        // The renderer's planes face inwards.
        for (int i = 0; i < Vis::Frustum::PlaneCount; ++i)
            renderer->getFrustum().setPlane(i, {-planes[i][0], -planes[i][1], -planes[i][2], -planes[i][3]});
    }
    std::unique_ptr<CameraSupport::IdleRenderer> renderer;
};

TEST_F(CameraCollectorTest, CullsWithoutStoppingTheWalkAndStampsDepthToWorldPosition) {
    Ref<RecordingNode> inside = drawable("inside", {0, 0, 10}),
                       behindChild = drawable("behind-child", {0, 0, 20});
    Ref<RecordingNode> behind = drawable("behind", {0, 0, -50}, {behindChild});
    // Child positions are relative to "behind".
    behindChild->setPosition({0, 0, 70});
    Ref<RecordingNode> group = node("group", {inside, behind});
    Ref<RecordingNode> offCentre = drawable("off-centre", {0, 0, 30});
    offCentre->setLocalBounds({{0, 0, 5}, 1}); // the sphere's centre is not the node's position
    Ref<RecordingNode> root = node("root", {group, offCentre});
    root->update(0);

    SG::CameraCollector collector({0, 0, -2});
    collector.setRoot(root);
    SG::DrawList list;
    collector.collect(list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"inside", "behind-child", "off-centre"}));
    EXPECT_FLOAT_EQ(inside->getSortDepth(), 12);
    EXPECT_FLOAT_EQ(behindChild->getSortDepth(), 22);
    EXPECT_FLOAT_EQ(offCentre->getSortDepth(), 32);
    // Never taken: the initial depth stays.
    EXPECT_FLOAT_EQ(behind->getSortDepth(), 1e8f);
    EXPECT_FLOAT_EQ(group->getSortDepth(), 1e8f);

    // A node that leaves the view keeps the depth of the last pass that took it.
    inside->setPosition({0, 0, -40});
    root->update(0);
    list.clear();
    collector.collect(list);
    EXPECT_EQ(names(list), (std::vector<std::string>{"behind-child", "off-centre"}));
    EXPECT_FLOAT_EQ(inside->getSortDepth(), 12);
}

TEST_F(CollectorTest, DrawOrderIsSortOrderThenNearestFirstAndStable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Entry {
        const char* name;
        int order;
        float depth;
    };
    const std::vector<Entry> entries = {
        {"far", 0, 5},  {"n1", 0, nan}, {"near", 0, 2}, {"first", -1, 50}, {"tie1", 0, 3},
        {"n2", 0, nan}, {"tie2", 0, 3}, {"late", 1, 0}, {"n3", 0, nan},    {"tie3", 0, 3},
    };
    // Enough entries that the sort merges runs rather than only inserting.
    SG::DrawList list;
    for (int round = 0; round < 4; ++round)
        for (const auto& e : entries) {
            Ref<RecordingNode> n = node(e.name + std::to_string(round));
            n->setSortOrder(e.order);
            n->setSortDepth(e.depth);
            list.push_back(n);
        }
    SG::sortDrawList(list);
    // Equal keys keep collection order (round by round); NaN depths come after
    // every number of their sortOrder.
    std::vector<std::string> want;
    for (const auto& group : std::vector<std::vector<const char*>>{
             {"first"}, {"near"}, {"tie1", "tie2", "tie3"}, {"far"}, {"n1", "n2", "n3"}, {"late"}})
        for (int round = 0; round < 4; ++round)
            for (const char* name : group)
                want.push_back(name + std::to_string(round));
    EXPECT_EQ(names(list), want);
}

} // namespace
