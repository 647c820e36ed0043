// Inverse kinematics: single solve steps, chains reaching their goals, and the
// records with their links by name.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Log.h"
#include "scene/Group.h"
#include "scene/deformers/InverseKinematics.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"
#include "tests/support/TestFiles.h"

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

// A controller read from its names and linked in a scene of one translation
// joint on x, an effector at its parent's origin, and goals g1 at x = 4 and g2
// at the origin, each of weight 1.
struct NamedChain {
    Core::Ref<SG::Group> root{new SG::Group};
    Core::Ref<SG::Group> parent;
    Core::Ref<SG::IKController> solver;
    std::string record;

    NamedChain(const std::vector<std::string>& joints, const std::vector<std::string>& goals) {
        root->setName("root");
        TestSupport::Bytes names;
        names.u32(uint32_t(joints.size()));
        for (const std::string& name : joints)
            names.text(name);
        names.u32(uint32_t(goals.size()));
        for (const std::string& name : goals)
            names.text(name);
        const std::string node = SceneSupport::bytesOf(Core::Ref<SG::IKController>(new SG::IKController));
        record = node.substr(0, node.size() - 8) + names.s;
        solver = SceneSupport::readBytes<SG::IKController>(record);
        root->addChild(Core::Ref<Core::Node>(solver.get()));
        parent = child<SG::Group>(*root, "parent");
        auto joint = child<SG::IKJoint>(*parent, "joint");
        joint->translation().flags[0] = 1;
        joint->translation().minimum = {-9, 0, 0};
        joint->translation().maximum = {9, 0, 0};
        joint->translation().factor = {1, 0, 0};
        auto effector = child<SG::Group>(*parent, "effector");
        for (const auto& [name, x] : {std::pair{"g1", 4.0f}, std::pair{"g2", 0.0f}}) {
            auto goal = child<SG::IKGoal>(*root, name, {x, 0, 0});
            goal->setEffector(effector.get());
            goal->setWeight(1);
        }
        solver->onLink(Core::Ref<SG::Node>(root.get()));
        // The goals' places are known before the solver runs.
        root->update(0);
    }
};

TEST_F(IKTest, EachNodeIsLinkedOnceWhateverItsNamesAndAllNamesAreWrittenBack) {
    struct Case {
        const char* what;
        std::vector<std::string> joints, goals;
        size_t linkedJoints;
    };
    const std::vector<Case> cases = {
        {"each once", {"joint"}, {"g1", "g2"}, 1},
        {"a goal twice", {"joint"}, {"g1", "g1", "g2"}, 1},
        {"a goal three times, after the other", {"joint"}, {"g2", "g1", "g1", "g1"}, 1},
        {"the joint twice, a name of nothing between", {"joint", "gone", "joint"}, {"g1", "g2"}, 1},
    };
    for (const Case& c : cases) {
        NamedChain chain(c.joints, c.goals);
        EXPECT_EQ(chain.solver->getJoints().size(), c.linkedJoints) << c.what;
        EXPECT_EQ(chain.solver->getGoals().size(), 2u) << c.what;
        // Halfway between the goals: g1 counts as much as g2.
        chain.root->update(0);
        EXPECT_EQ(chain.parent->getPosition().x, 2.0f) << c.what;
        EXPECT_EQ(SceneSupport::bytesOf(chain.solver), chain.record) << c.what;
    }
}

TEST_F(IKTest, AnUpdateStopsWhenItsWorkIsSpent) {
    using Solver = SG::IKController;
    NamedChain chain({"joint"}, {"g1", "g2"});
    chain.root->update(0);
    EXPECT_LT(chain.solver->getLastUpdateWork(), 2000) << "an ordinary chain is far from the bound";
    // Twice as many passes as the bound allows: it stops at the bound, solved.
    chain.solver->setIterations(int32_t(Solver::kMaxUpdateWork));
    chain.root->update(0);
    EXPECT_GE(chain.solver->getLastUpdateWork(), Solver::kMaxUpdateWork);
    EXPECT_LE(chain.solver->getLastUpdateWork(), Solver::kMaxUpdateWork + 8);
    EXPECT_EQ(chain.parent->getPosition().x, 2.0f);
}

// Every controller's solve in a frame shares one budget: a controller whose
// solve may not fit keeps its last pose, the longest waiter has its share kept
// in the next frame, and a new frame has the whole budget (another content
// time within the renderer's frame does not: an instance that offsets the
// time pays into the same frame).
// Three controllers solve at the per-update cap (two fit in a frame), a fourth
// is ordinary; each frame starts each parent at x = 7, which a solve moves to 2.
TEST_F(IKTest, ControllersShareOneFrameOfWorkAndTakeTurns) {
    using Solver = SG::IKController;
    Core::Log::instance().open();
    std::vector<std::unique_ptr<NamedChain>> chains;
    for (int k = 0; k < 4; ++k) {
        chains.push_back(std::make_unique<NamedChain>(std::vector<std::string>{"joint"},
                                                      std::vector<std::string>{"g1", "g2"}));
        if (k < 3)
            chains.back()->solver->setIterations(int32_t(Solver::kMaxUpdateWork));
    }
    const auto frame = [&](float t, bool begin) {
        if (begin)
            Core::beginFrame();
        std::string solved;
        for (size_t k = 0; k < chains.size(); ++k) {
            chains[k]->parent->setPosition({7, 0, 0});
            chains[k]->root->update(t);
            const bool moved = chains[k]->parent->getPosition().x == 2.0f;
            EXPECT_NE(moved, chains[k]->solver->wasLastUpdateDeferred()) << k;
            solved += moved ? char('A' + k) : '-';
        }
        return solved;
    };
    const struct {
        float t;
        bool begin;
        const char* solved;
    } frames[] = {
        {1, true, "AB-D"},                      // C waits: its share is kept from the next frame on
        {1, true, "A-CD"},                      // C goes before B
        {1, true, "AB-D"},  {1, false, "---D"}, // the same frame again: only the ordinary chain fits
        {2, false, "---D"},                     // another content time is still the same frame
        {2, true, "A-CD"},                      // C waited longest
    };
    for (const auto& f : frames)
        EXPECT_EQ(frame(f.t, f.begin), f.solved) << f.t;
    // The ordinary chain did as it does alone.
    EXPECT_LT(chains[3]->solver->getLastUpdateWork(), 2000);
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_EQ(log.find("frame budget: inverse-kinematics work"),
              log.rfind("frame budget: inverse-kinematics work"));
    EXPECT_NE(log.find("frame budget: inverse-kinematics work"), std::string::npos);
}

// Work redone in one frame at other times pays into that frame's budget:
// controllers each updated again, as an instance whose controller offsets the
// time updates them, do no more work together in a frame than the budget, and
// a controller held back leaves its joints as they were.
TEST_F(IKTest, InstancedAndOffsetSolvesShareOneFrameOfWork) {
    using Solver = SG::IKController;
    std::vector<std::unique_ptr<NamedChain>> chains;
    for (int k = 0; k < 6; ++k) {
        chains.push_back(std::make_unique<NamedChain>(std::vector<std::string>{"joint"},
                                                      std::vector<std::string>{"g1", "g2"}));
        chains.back()->solver->setIterations(int32_t(Solver::kMaxUpdateWork));
    }
    for (int frame = 0; frame < 3; ++frame) {
        Core::beginFrame();
        int64_t work = 0;
        for (const auto& chain : chains)
            for (const float offset : {0.0f, 1.0f, 2.5f}) {
                chain->parent->setPosition({7, 0, 0});
                chain->root->update(float(frame) + offset);
                const bool kept = chain->solver->wasLastUpdateDeferred();
                EXPECT_EQ(chain->parent->getPosition().x, kept ? 7.0f : 2.0f);
                work += kept ? 0 : chain->solver->getLastUpdateWork();
            }
        EXPECT_GT(work, 0);
        EXPECT_LE(work, Solver::kFrameWork) << "frame " << frame;
    }
}

TEST_F(IKTest, JointsAndGoalsAreCapped) {
    using Solver = SG::IKController;
    for (const bool joints : {true, false}) {
        const size_t cap = joints ? Solver::kMaxJoints : Solver::kMaxGoals;
        for (const size_t count : {cap, cap + 1}) {
            const std::vector<std::string> names(count, "a"), none;
            const auto read = [&] { return joints ? NamedChain(names, none) : NamedChain(none, names); };
            if (count > cap)
                EXPECT_THROW(read(), std::runtime_error) << count;
            else
                EXPECT_NO_THROW(read()) << count;
        }
    }
    Core::Ref<Solver> solver(new Solver);
    std::vector<Core::Ref<SG::IKJoint>> joints(Solver::kMaxJoints + 1);
    std::vector<Core::Ref<SG::IKGoal>> goals(Solver::kMaxGoals + 1);
    for (auto& joint : joints)
        solver->addJoint((joint = new SG::IKJoint).get());
    for (auto& goal : goals)
        solver->addGoal((goal = new SG::IKGoal).get());
    EXPECT_EQ(solver->getJoints().size(), Solver::kMaxJoints);
    EXPECT_EQ(solver->getGoals().size(), Solver::kMaxGoals);
}

TEST_F(IKTest, JointRecordHoldsEachFieldAtItsPlace) {
    // The node part as an empty joint writes it, then the 78 bytes.
    const std::string empty = SceneSupport::bytesOf(Core::Ref<SG::IKJoint>(new SG::IKJoint));
    const std::string node = empty.substr(0, empty.size() - 78);
    TestSupport::Bytes record;
    record.bytes(node);
    const auto flags = [&](uint8_t x, uint8_t y, uint8_t z) { record.u8(x).u8(y).u8(z); };
    const auto floats = [&](float x, float y, float z) { record.f32(x).f32(y).f32(z); };
    // Translation: flags, minimum, maximum, factor; then the same for rotation.
    flags(1, 0, 2);
    floats(-1, -2, -3);
    floats(4, 5, 6);
    floats(0.5f, 0.25f, 2);
    flags(0, 3, 0);
    floats(-0.1f, -0.2f, -0.3f);
    floats(0.4f, 0.5f, 0.6f);
    floats(0.75f, 1, 0.125f);
    const std::string bytes = record;
    const auto joint = SceneSupport::readBytes<SG::IKJoint>(bytes);
    ASSERT_TRUE(joint);
    const SG::IKJoint::Freedom& t = joint->translation();
    const SG::IKJoint::Freedom& r = joint->rotation();
    EXPECT_EQ(std::vector<int>(t.flags, t.flags + 3), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(t.minimum, Vector3(-1, -2, -3));
    EXPECT_EQ(t.maximum, Vector3(4, 5, 6));
    EXPECT_EQ(t.factor, Vector3(0.5f, 0.25f, 2));
    EXPECT_EQ(std::vector<int>(r.flags, r.flags + 3), (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(r.minimum, Vector3(-0.1f, -0.2f, -0.3f));
    EXPECT_EQ(r.maximum, Vector3(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(r.factor, Vector3(0.75f, 1, 0.125f));
    EXPECT_EQ(SceneSupport::bytesOf(joint), bytes);
    EXPECT_THROW(SceneSupport::readBytes<SG::IKJoint>(bytes.substr(0, bytes.size() - 1)), std::runtime_error);

    for (const char* name : {"IKJoint", "IKGoal", "IKController"}) {
        const auto made = Core::refCast<SG::Node>(Core::Factory::instance().create(name));
        ASSERT_TRUE(made) << name;
        EXPECT_FALSE(made->isDrawable()) << name;
    }
}

} // namespace
