// The tentacle's chain and solver, and the spline brush's stamp schedule,
// without a context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "core/Variable.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/SplineBrushEffect.h"
#include "effects/geometric/TentacleEffect.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;
using EFX::SplineBrushEffect;
using EFX::TentacleEffect;
using TimelineSupport::set;
using Joint = TentacleEffect::Joint;

class Tentacle : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        effect = Ref<TentacleEffect>(new TentacleEffect);
        effect->setInterval(EFX::Interval(2, 10));
    }

    // Every joint starts where its predecessor's segment ends.
    void expectLinked() const {
        const std::vector<Joint>& joints = effect->getJoints();
        for (size_t i = 1; i < joints.size(); ++i) {
            EXPECT_EQ(joints[i].previous, &joints[i - 1]);
            EXPECT_EQ(joints[i - 1].next, &joints[i]);
            const Joint& u = joints[i - 1];
            EXPECT_NEAR(joints[i].position.x, u.position.x + u.direction.x * u.length, 1e-3f) << i;
            EXPECT_NEAR(joints[i].position.y, u.position.y + u.direction.y * u.length, 1e-3f) << i;
        }
    }

    Ref<TentacleEffect> effect;
};

// A new effect already holds the default chain: eight joints 40 pixels apart
// from (0, 240) along +x, their quads shrinking from 16 toward 4 pixels, limits
// pi/8 either side.
TEST_F(Tentacle, ANewEffectHoldsTheStraightDefaultChain) {
    const std::vector<Joint>& joints = effect->getJoints();
    ASSERT_EQ(joints.size(), size_t(8));
    EXPECT_EQ(joints.front().previous, nullptr);
    EXPECT_EQ(joints.back().next, nullptr);
    for (size_t i = 0; i < joints.size(); ++i) {
        SCOPED_TRACE(i);
        const Joint& j = joints[i];
        EXPECT_NEAR(j.position.x, 40.0f * float(i), 1e-4f);
        EXPECT_EQ(j.position.y, 240.0f);
        EXPECT_EQ(j.angle, 0.0f);
        EXPECT_EQ(j.direction, Math::Vector2(1, 0));
        EXPECT_EQ(j.normal, Math::Vector2(0, 1));
        EXPECT_EQ(j.length, 40.0f);
        EXPECT_EQ(j.quadWidth, 16.0f - 1.5f * float(i));
        EXPECT_EQ(j.quadHeight, j.quadWidth);
        EXPECT_EQ(j.lowerLimit, -0.3926991f);
        EXPECT_EQ(j.upperLimit, 0.3926991f);
    }

    // "Position", "Direction", "Width", "Height" and "Length" shape the next build.
    set<Core::Vector2Variable>(*effect, "Position", Math::Vector2(100, 50));
    set<Core::FloatVariable>(*effect, "Direction", std::numbers::pi_v<float> / 2);
    set<Core::FloatVariable>(*effect, "Width", 2.0f);
    set<Core::FloatVariable>(*effect, "Length", 80.0f);
    set<Core::IntegerVariable>(*effect, "Num. Joints", 4);
    ASSERT_EQ(effect->getJoints().size(), size_t(4));
    const Joint& last = effect->getJoints().back();
    EXPECT_NEAR(last.position.x, 100, 1e-4f);
    EXPECT_NEAR(last.position.y, 50 - 3 * 20, 1e-4f) << "upwards on the screen";
    EXPECT_EQ(last.quadWidth, 2 * (16.0f - 12.0f * 3 / 4));
    EXPECT_EQ(last.quadHeight, 16.0f - 12.0f * 3 / 4);
    expectLinked();
}

// From the tip's predecessor back to the root, each joint turns by at most
// "Max. Change" toward the effector, held by its own limits only; the joints
// after it turn along, their limits moving with them. The tip never turns by
// itself.
TEST_F(Tentacle, TheSolverTurnsEachJointTowardTheEffector) {
    const float eighth = std::numbers::pi_v<float> / 8;
    const struct {
        float change;
        int32_t iterations;
        float perJoint; // joint i < 7 ends at (i + 1) x perJoint, the tip at 7 x perJoint
    } cases[] = {{0.002f, 10, 0.02f}, {1.0f, 1, eighth}, {0.002f, 0, 0}, {0, 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.change << " x " << c.iterations);
        set<Core::FloatVariable>(*effect, "Max. Change", c.change);
        set<Core::IntegerVariable>(*effect, "Num. Iterations", c.iterations);
        set<Core::Vector2Variable>(*effect, "Effector", Math::Vector2(320, -10000));
        effect->initialize();
        effect->onUpdate(5);
        const std::vector<Joint>& joints = effect->getJoints();
        for (size_t i = 0; i < joints.size(); ++i) {
            const float want = float(std::min<size_t>(i + 1, 7)) * c.perJoint;
            EXPECT_NEAR(joints[i].angle, want, 1e-5f) << i;
            // The root is never posed again after the build.
            EXPECT_NEAR(joints[i].lowerLimit, i == 0 ? -eighth : want - eighth, 1e-5f) << i;
            EXPECT_NEAR(joints[i].direction.y, -std::sin(want), 1e-5f) << "turning up the screen";
        }
        expectLinked();
    }

    // An effector on the chain's line turns nothing.
    set<Core::FloatVariable>(*effect, "Max. Change", 0.5f);
    set<Core::Vector2Variable>(*effect, "Effector", Math::Vector2(500, 240));
    effect->onUpdate(5);
    for (const Joint& j : effect->getJoints())
        EXPECT_EQ(j.angle, 0.0f);
    // Below it, the chain turns down the screen.
    set<Core::Vector2Variable>(*effect, "Effector", Math::Vector2(320, 480));
    effect->onUpdate(5);
    EXPECT_LT(effect->getJoints().back().angle, 0.0f);
    EXPECT_GT(effect->getJoints().back().position.y, 240.0f);
}

// At or outside the interval's ends the chain is posed straight from
// "Position" at t and "Direction" at time 0 before solving; inside it the
// solver goes on from the last pose.
TEST_F(Tentacle, TheChainIsPosedAgainAtTheIntervalsEnds) {
    set<Core::Vector2Variable>(*effect, "Effector", Math::Vector2(320, 0));
    Ref<TentacleEffect> fresh(new TentacleEffect);
    set<Core::Vector2Variable>(*fresh, "Effector", Math::Vector2(320, 0));
    fresh->onUpdate(5);
    for (float t : {5.0f, 6.0f, 7.0f})
        effect->onUpdate(t);
    EXPECT_GT(effect->getJoints().back().angle, fresh->getJoints().back().angle * 2);
    for (float t : {2.0f, 10.0f, 11.0f}) {
        SCOPED_TRACE(t);
        effect->onUpdate(5);
        effect->onUpdate(t);
        for (size_t i = 0; i < fresh->getJoints().size(); ++i) {
            EXPECT_EQ(effect->getJoints()[i].angle, fresh->getJoints()[i].angle) << i;
            EXPECT_EQ(effect->getJoints()[i].position, fresh->getJoints()[i].position) << i;
        }
    }
}

// No joints below 1; one joint never turns. "Num. Joints" and "Num.
// Iterations" are held to their caps, so no value can hang a frame.
TEST_F(Tentacle, JointCountsAndIterationsAreBounded) {
    for (int32_t n : {0, -4, std::numeric_limits<int32_t>::min()}) {
        set<Core::IntegerVariable>(*effect, "Num. Joints", n);
        EXPECT_EQ(effect->getFirstJoint(), nullptr) << n;
        effect->onUpdate(5);
    }
    set<Core::IntegerVariable>(*effect, "Num. Joints", 1);
    set<Core::Vector2Variable>(*effect, "Effector", Math::Vector2(320, 0));
    effect->onUpdate(5);
    ASSERT_EQ(effect->getJoints().size(), size_t(1));
    EXPECT_EQ(effect->getJoints()[0].angle, 0.0f);

    set<Core::IntegerVariable>(*effect, "Num. Joints", std::numeric_limits<int32_t>::max());
    EXPECT_EQ(effect->getJoints().size(), size_t(TentacleEffect::kMaxJoints));
    set<Core::IntegerVariable>(*effect, "Num. Joints", 64);
    set<Core::IntegerVariable>(*effect, "Num. Iterations", std::numeric_limits<int32_t>::max());
    effect->onUpdate(5);
    const std::vector<Joint> capped = effect->getJoints();
    set<Core::IntegerVariable>(*effect, "Num. Iterations", TentacleEffect::kMaxIterations);
    effect->initialize();
    effect->onUpdate(5);
    for (size_t i = 0; i < capped.size(); ++i)
        EXPECT_EQ(effect->getJoints()[i].angle, capped[i].angle) << i;
}

// Each round of the solver poses the chain as turning every joint, back from
// the tip, and posing all the joints after it again at each turn does: the
// plain form below, against chains of several lengths bent toward effectors
// on both sides, far and near, over frames.
TEST_F(Tentacle, EachRoundPosesTheChainAsTurningTheJointsOneByOneDoes) {
    struct Plain {
        std::vector<Joint> joints;
        float minAngle, maxAngle;

        void pose(Joint& j, float angle) const {
            j.angle = angle;
            j.lowerLimit = angle + minAngle;
            j.upperLimit = angle + maxAngle;
            j.direction = Math::directionFromAngle(angle);
            j.normal = Math::perpendicular(j.direction);
        }
        void round(Math::Vector2 effector, float change) {
            for (size_t i = joints.size() - 1; i-- > 0;) {
                Joint& j = joints[i];
                const float step = Math::clamp(j.normal.dot(j.position - effector) * change, -change, change);
                const float angle = Math::clamp(j.angle + step, j.lowerLimit, j.upperLimit);
                const float delta = angle - j.angle;
                j.angle = angle;
                j.direction = Math::directionFromAngle(angle);
                j.normal = Math::perpendicular(j.direction);
                if (std::fabs(delta) <= 1e-6f)
                    continue;
                for (size_t k = i + 1; k < joints.size(); ++k) {
                    const Joint& u = joints[k - 1];
                    joints[k].position = u.position + u.direction * u.length;
                    pose(joints[k], joints[k].angle + delta);
                }
            }
        }
    };
    const struct {
        int32_t joints, rounds;
        float change;
        Math::Vector2 effector;
    } cases[] = {
        {8, 10, 0.002f, {320, -10000}}, {8, 10, 0.05f, {100, 400}},  {64, 40, 0.01f, {320, 0}},
        {64, 40, 0.01f, {200, 480}},    {256, 8, 0.01f, {640, 100}}, {3, 256, 0.02f, {0, 0}},
        {2, 5, 0.1f, {320, 480}},       {40, 20, 0.01f, {330, 239}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.joints << " joints, " << c.rounds << " rounds of " << c.change);
        set<Core::IntegerVariable>(*effect, "Num. Joints", c.joints);
        set<Core::IntegerVariable>(*effect, "Num. Iterations", 1);
        set<Core::FloatVariable>(*effect, "Max. Change", c.change);
        set<Core::FloatVariable>(*effect, "Min. Angle", -0.5f);
        set<Core::FloatVariable>(*effect, "Max. Angle", 0.3f);
        effect->initialize();
        Plain plain{effect->getJoints(), -0.5f, 0.3f};
        // Each frame moves the effector a little, as a wandering goal does.
        for (int frame = 0; frame < c.rounds; ++frame) {
            const Math::Vector2 effector =
                c.effector + Math::Vector2(float(frame % 7) * 9, float(frame % 5) * -11);
            set<Core::Vector2Variable>(*effect, "Effector", effector);
            effect->onUpdate(5);
            plain.round(effector, c.change);
        }
        const std::vector<Joint>& joints = effect->getJoints();
        bool bent = false;
        for (size_t i = 0; i < joints.size(); ++i) {
            const Joint &a = joints[i], &b = plain.joints[i];
            // The turns are summed in another order: a chain wound many
            // times differs in the last bits of its large angles.
            const float near = 1e-4f + 1e-5f * std::fabs(b.angle);
            EXPECT_NEAR(a.angle, b.angle, near) << i;
            EXPECT_NEAR(a.lowerLimit, b.lowerLimit, near) << i;
            EXPECT_NEAR(a.upperLimit, b.upperLimit, near) << i;
            EXPECT_NEAR(a.position.x, b.position.x, 1e-2f) << i;
            EXPECT_NEAR(a.position.y, b.position.y, 1e-2f) << i;
            EXPECT_NEAR(a.direction.x, b.direction.x, near) << i;
            bent = bent || b.angle != 0.0f;
        }
        EXPECT_TRUE(bent) << "a case that turns nothing proves nothing";
    }
}

// Stamps k = 0 .. floor((t - begin) x segments), counted with an integer and
// capped: no segment count can make a frame endless.
TEST(SplineBrushStamps, TheStampSchedule) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const int32_t cap = SplineBrushEffect::kMaxStamps;
    const struct {
        float begin, t, segments;
        int32_t count;
    } cases[] = {
        {0, 0, 16, 1},
        {0, 1, 16, 17},
        {0, 0.99f, 16, 16},
        {3, 4.5f, 2, 4},
        {2, 1.99f, 16, 0},
        {0, nan, 16, 0},
        {0, 1, 0, 1},
        {0, 1, -4, 1},
        {0, 1, -inf, 1},
        {0, 1, nan, 1},
        {0, 1, 1e-30f, 1},
        {0, 1, 1e30f, cap},
        {0, 1e30f, 16, cap},
        {0, inf, 16, cap},
        {0, 4095.875f, 16, cap - 1},
        {0, 4095.9375f, 16, cap},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplineBrushEffect::stampCount(c.begin, c.t, c.segments), c.count)
            << c.begin << " " << c.t << " " << c.segments;
    EXPECT_EQ(SplineBrushEffect::stampTime(2, 0, 0), 2.0f) << "the first stamp whatever the segments";
    EXPECT_EQ(SplineBrushEffect::stampTime(2, 3, 4), 2.75f);
    EXPECT_EQ(SplineBrushEffect::stampTime(2, 0, -1), 2.0f);
}

// A stamp costs what it fills: the part of its square on the 640 x 480 screen.
TEST(SplineBrushStamps, TheFilledAreaIsThePartOnTheScreen) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        Math::Vector2 p;
        float size;
        double area;
    } cases[] = {
        {{320, 240}, 400, 640.0 * 480.0},
        {{320, 240}, inf, 640.0 * 480.0},
        {{0, 0}, 10, 100},
        {{320, 240}, -10, 400},
        {{700, 240}, 80, 20.0 * 160.0},
        {{-100, 240}, 50, 0},
        {{320, 240}, 0, 0},
        {{nan, 240}, 10, 0},
        {{320, 240}, nan, 0},
        {{inf, 240}, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplineBrushEffect::filledArea(c.p, c.size), c.area)
            << c.p.x << ", " << c.p.y << " " << c.size;
}

// Trails within the budget are drawn whole; past it an even spread of them,
// taken from the newest back, fills about the budget.
TEST(SplineBrushStamps, TrailsPastTheBudgetAreThinnedEvenly) {
    const double screen = 640.0 * 480.0, budget = EFX::kMaxFilledScreens * screen;
    const int32_t cap = SplineBrushEffect::kMaxStamps;
    const auto filled = [](const std::vector<Math::Vector2>& stamps, float size) {
        double sum = 0;
        for (const Math::Vector2& p : stamps)
            sum += SplineBrushEffect::filledArea(p, size);
        return sum;
    };

    // On a window where a stamp's setup is a small part of a large stamp's
    // fill.
    const auto toDraw = [](const std::vector<Math::Vector2>& trail, float size) {
        return SplineBrushEffect::stampsToDraw(trail, size, 1920, 1080);
    };
    // A long zigzag of a large brush: every stamp is kept. Stamps off the
    // screen fill nothing and are not sent.
    std::vector<Math::Vector2> zigzag, away(size_t(cap), Math::Vector2(-1000, -1000));
    for (int k = 0; k < 480; ++k)
        zigzag.emplace_back(float(k % 97) * 6.0f, float(k));
    ASSERT_LT(filled(zigzag, 80), budget);
    EXPECT_EQ(toDraw(zigzag, 80), zigzag);
    EXPECT_TRUE(toDraw(away, 400).empty());

    // The cap's worth of stamps, each over the whole screen (x tells them
    // apart): about one in every cap / budget screens, the newest among them.
    std::vector<Math::Vector2> full;
    for (int32_t k = 0; k < cap; ++k)
        full.emplace_back(320.0f + float(k) / 1024.0f, 240.0f);
    const std::vector<Math::Vector2> kept = toDraw(full, 400);
    EXPECT_LE(filled(kept, 400), budget + screen);
    EXPECT_GE(filled(kept, 400), budget - screen);
    ASSERT_GE(kept.size(), size_t(2));
    EXPECT_EQ(kept.back(), full.back());
    const double spacing = double(cap) / EFX::kMaxFilledScreens;
    double uneven = 0;
    for (size_t k = 1; k < kept.size(); ++k)
        uneven = std::max(uneven, std::fabs(double(kept[k].x - kept[k - 1].x) * 1024.0 - spacing));
    EXPECT_LE(uneven, 1.0) << "stamps apart, beyond " << spacing;

    // Only the stamps on the screen count: alternate ones fill nothing.
    std::vector<Math::Vector2> alternate = full;
    for (size_t k = 0; k < alternate.size(); k += 2)
        alternate[k].y = -2000;
    EXPECT_LE(filled(toDraw(alternate, 400), 400), budget + screen);
    EXPECT_GE(filled(toDraw(alternate, 400), 400), budget - screen);
}

// However small, a stamp on the screen is charged its setup, the same cells
// at any window size, and a pixel of a small stamp more than one of a large
// one: on either window each stamp's charge lies between what such stamps
// were measured to cost (the caps bench's rate/shape/splinebrush rows, in
// cells a stamp, the dearest of the runs and of stamps at one spot and along
// a path) and the frame budget's margin over that. Stamps of no size fill
// nothing and are neither sent nor charged.
TEST(SplineBrushStamps, StampsAreChargedWhatTheyCostFromAFewPixelsToTheScreen) {
    const double margin = double(EFX::kFrameCells) / double(EFX::kMaxGridCells);
    const struct Window {
        double width, height;
    } windows[] = {{1024, 768}, {1920, 1080}};
    const struct {
        float size;
        double cost[2];
    } cases[] = {{1, {4.7, 3.5}}, {4, {8.5, 12.8}}, {16, {66, 128}}, {64, {797, 1681}}, {400, {13731, 33057}}};
    const std::vector<Math::Vector2> trail(1000, Math::Vector2(320, 240));
    for (const auto& c : cases)
        for (size_t w = 0; w < 2; ++w) {
            const Window& window = windows[w];
            double filled = 0;
            const std::vector<Math::Vector2> drawn =
                SplineBrushEffect::stampsToDraw(trail, c.size, window.width, window.height, 1e9, &filled);
            ASSERT_EQ(drawn.size(), trail.size());
            const double each =
                filled * double(EFX::cellsPerScreen(EFX::kStampCellsPerPixel, window.width, window.height)) /
                double(drawn.size());
            EXPECT_GE(each, c.cost[w]) << c.size << " on " << window.width << " x " << window.height;
            EXPECT_LE(each, margin * c.cost[w]) << c.size << " on " << window.width << " x " << window.height;
        }
    double filled = -1;
    EXPECT_TRUE(SplineBrushEffect::stampsToDraw(trail, 0, 1024, 768, 1e9, &filled).empty());
    EXPECT_EQ(filled, 0);
}

} // namespace
