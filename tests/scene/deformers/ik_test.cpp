// Inverse kinematics: single solve steps, chains reaching their goals, and the
// records with their links by name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "scene/Group.h"
#include "scene/deformers/InverseKinematics.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Math::Vector3;

template <class T>
Core::Ref<T> child(SG::Node& parent, const std::string& name, const Vector3& position = {}) {
    Core::Ref<T> node(new T);
    node->setName(name);
    node->setPosition(position);
    parent.addChild(Core::Ref<Core::Node>(node.get()));
    return node;
}

// A parent with a joint moving it along x, an effector 3 units along x, and
// goals at the origin pulling it there.
struct Slide {
    Core::Ref<SG::Group> root{new SG::Group};
    Core::Ref<SG::Group> parent;
    Core::Ref<SG::IKJoint> joint;
    Core::Ref<SG::Group> effector;
    std::vector<Core::Ref<SG::IKGoal>> goals;

    Slide(float minimum, float maximum, float factor) {
        parent = child<SG::Group>(*root, "parent");
        joint = child<SG::IKJoint>(*parent, "joint");
        effector = child<SG::Group>(*parent, "effector", {3, 0, 0});
        joint->translation().flags[0] = 1;
        joint->translation().minimum = {minimum, 0, 0};
        joint->translation().maximum = {maximum, 0, 0};
        joint->translation().factor = {factor, 0, 0};
    }
    void addGoal(const Vector3& at, float weight) {
        auto goal = child<SG::IKGoal>(*root, "goal" + std::to_string(goals.size()), at);
        goal->setEffector(effector.get());
        goal->setWeight(weight);
        goals.push_back(goal);
    }
    // One step from the current transforms; the parent's x afterwards.
    std::pair<bool, float> step() {
        root->update(0);
        std::vector<SG::IKGoal*> list;
        for (const auto& g : goals)
            list.push_back(g.get());
        const bool changed = joint->solveTranslation(0, list);
        return {changed, parent->getPosition().x};
    }
};

using IKTest = SceneSupport::SceneTest;

TEST_F(IKTest, TranslationStepsAreWeightedClampedScaledAndKeptOnlyWhenBetter) {
    struct Case {
        const char* what;
        float minimum, maximum, factor;
        std::vector<std::pair<float, float>> goals; // goal x and weight
        bool changed;
        float x;
    };
    const std::vector<Case> cases = {
        {"clamped to the upper limit, error 9 to 4", -1, 1, 1, {{6, 1}}, true, 1},
        {"limits (0, 0): the prediction does not improve", 0, 0, 1, {{6, 1}}, false, 0},
        {"weights 1 and 3 at offsets 4 and 0", -9, 9, 1, {{7, 1}, {3, 3}}, true, 1},
        {"factor 0.5 halves the step", -9, 9, 0.5f, {{7, 1}}, true, 2},
        {"factor 2 leaves it", -9, 9, 2, {{7, 1}}, true, 4},
        {"factor 0 never moves", -9, 9, 0, {{7, 1}}, false, 0},
        {"weight 0 contributes nothing", -9, 9, 1, {{7, 0}}, false, 0},
    };
    for (const Case& c : cases) {
        Slide slide(c.minimum, c.maximum, c.factor);
        for (const auto& [x, weight] : c.goals)
            slide.addGoal({x, 0, 0}, weight);
        const auto [changed, x] = slide.step();
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
    }
}

// Two arms of length 2 from the origin, bent at a right angle, each turning
// about the axis the case gives, an effector at the end of the second, and the
// controller over them.
struct Arm {
    Core::Ref<SG::Group> root{new SG::Group};
    Core::Ref<SG::Group> upper, lower, tip;
    Core::Ref<SG::IKGoal> goal;
    Core::Ref<SG::IKController> solver;

    Arm(int axis, const Vector3& first, const Vector3& second, const Vector3& target,
        bool translate = false) {
        root->setName("root");
        solver = child<SG::IKController>(*root, "solver");
        upper = child<SG::Group>(*root, "upper");
        lower = child<SG::Group>(*upper, "lower", first * 2);
        tip = child<SG::Group>(*lower, "tip", second * 2);
        goal = child<SG::IKGoal>(*root, "goal", target);
        goal->setEffector(tip.get());
        goal->setWeight(1);
        for (const auto& parent : {upper, lower}) {
            auto joint = child<SG::IKJoint>(*parent, parent->getName() + " joint");
            auto& freedom = translate ? joint->translation() : joint->rotation();
            freedom.flags[axis] = 1;
            freedom.minimum = Vector3(-4, -4, -4);
            freedom.maximum = Vector3(4, 4, 4);
            freedom.factor = Vector3(1, 1, 1);
            solver->addJoint(joint.get());
        }
        solver->addGoal(goal.get());
        // The solver comes first in the walk: the goal's place must be known.
        root->update(0);
    }
    Vector3 solve() {
        root->update(0);
        return tip->getWorldPosition();
    }
};

TEST_F(IKTest, BentChainsReachReachableGoals) {
    struct Case {
        const char* what;
        int axis;
        Vector3 first, second, goal;
    };
    const std::vector<Case> cases = {
        {"turning about z (bank)", 2, {1, 0, 0}, {0, 1, 0}, {1.5f, 2.5f, 0}},
        {"turning about y (heading)", 1, {1, 0, 0}, {0, 0, 1}, {1, 0, -2.8f}},
        {"turning about x (pitch)", 0, {0, 0, 1}, {0, 1, 0}, {0, 2, 2.2f}},
    };
    for (const Case& c : cases) {
        Arm arm(c.axis, c.first, c.second, c.goal);
        const Vector3 reached = arm.solve();
        EXPECT_LT(reached.distance(c.goal), 0.01f)
            << c.what << ": " << reached.x << " " << reached.y << " " << reached.z;
    }
    // Along translation joints, within their limits.
    Arm sliding(1, {1, 0, 0}, {0, 1, 0}, {2, 5.5f, 0}, true);
    EXPECT_LT(sliding.solve().distance(Vector3(2, 5.5f, 0)), 0.01f);
}

TEST_F(IKTest, AnUnreachableGoalStretchesTheChainTowardsIt) {
    const Vector3 target(3, 9, 0);
    Arm arm(2, {1, 0, 0}, {0, 1, 0}, target);
    const Vector3 reached = arm.solve();
    // Straight out of reach: the tip at full length on the line to the goal.
    EXPECT_NEAR(reached.length(), 4.0f, 0.01f);
    Vector3 towards = target;
    towards.normalize();
    EXPECT_GT(reached.dot(towards), 3.99f);
    // Every update starts again from no rotation and gets there again.
    EXPECT_LT(arm.solve().distance(reached), 1e-4f);
}

TEST_F(IKTest, LinksFindTheirClassAndKeepNamesThatFindNothing) {
    Arm arm(2, {1, 0, 0}, {0, 1, 0}, {1, 1, 0});
    const std::string solverBytes = TestSupport::Bytes()
                                        .u32(3)
                                        .text("upper joint")
                                        .text("goal")
                                        .text("gone")
                                        .u32(2)
                                        .text("goal")
                                        .text("lower joint")
                                        .s;
    const std::string node = SceneSupport::bytesOf(Core::Ref<SG::IKController>(new SG::IKController));
    const std::string head = node.substr(0, node.size() - 8);
    const auto solver = SceneSupport::readBytes<SG::IKController>(head + solverBytes);
    ASSERT_TRUE(solver);
    solver->onLink(Core::Ref<SG::Node>(arm.root.get()));
    ASSERT_EQ(solver->getJoints().size(), 1u);
    EXPECT_EQ(solver->getJoints()[0]->getName(), "upper joint");
    ASSERT_EQ(solver->getGoals().size(), 1u);
    EXPECT_EQ(SceneSupport::bytesOf(solver), head + solverBytes);

    const std::string goalNode = SceneSupport::bytesOf(Core::Ref<SG::IKGoal>(new SG::IKGoal));
    const std::string goalBytes = goalNode.substr(0, goalNode.size() - 6) +
                                  TestSupport::Bytes().text("tip").text("nowhere").f32(0.5f).s;
    const auto goal = SceneSupport::readBytes<SG::IKGoal>(goalBytes);
    ASSERT_TRUE(goal);
    goal->onLink(Core::Ref<SG::Node>(arm.root.get()));
    EXPECT_EQ(goal->getReference(), arm.tip.get());
    EXPECT_EQ(goal->getEffector(), nullptr);
    EXPECT_EQ(goal->getEffectorPosition(), Vector3());
    EXPECT_EQ(goal->getWeight(), 0.5f);
    EXPECT_EQ(SceneSupport::bytesOf(goal), goalBytes);

    EXPECT_THROW(SceneSupport::readBytes<SG::IKController>(head + TestSupport::Bytes().u32(0x7fffffff).s),
                 std::runtime_error);
    EXPECT_THROW(SceneSupport::readBytes<SG::IKGoal>(goalBytes.substr(0, goalBytes.size() - 2)),
                 std::runtime_error);
}

TEST_F(IKTest, JointRecordIsSeventyEightBytesAfterTheNode) {
    Core::Ref<SG::IKJoint> joint(new SG::IKJoint);
    const std::string empty = SceneSupport::bytesOf(joint);
    joint->translation().flags[1] = 1;
    joint->translation().maximum = {1, 2, 3};
    joint->rotation().flags[2] = 7;
    joint->rotation().factor = {0.5f, 0.25f, 0.125f};
    const auto copy = SceneSupport::roundTrip(joint);
    EXPECT_EQ(copy->rotation().flags[2], 7);
    EXPECT_EQ(copy->translation().maximum, Vector3(1, 2, 3));
    EXPECT_EQ(copy->rotation().factor, Vector3(0.5f, 0.25f, 0.125f));
    const std::string node = SceneSupport::bytesOf(Core::Ref<SG::Group>(new SG::Group));
    EXPECT_EQ(empty.size() - std::string("IKJoint").size(), node.size() - std::string("Group").size() + 78);
    EXPECT_THROW(SceneSupport::readBytes<SG::IKJoint>(empty.substr(0, empty.size() - 1)), std::runtime_error);

    for (const char* name : {"IKJoint", "IKGoal", "IKController"}) {
        const auto made = Core::refCast<SG::Node>(Core::Factory::instance().create(name));
        ASSERT_TRUE(made) << name;
        EXPECT_FALSE(made->isDrawable()) << name;
    }
}

} // namespace
