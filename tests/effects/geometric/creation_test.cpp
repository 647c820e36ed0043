// The creation effects without a context: the plan both share, how long a
// particle lives, and the squares' corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Variable.h"
#include "effects/geometric/CreationPlanner.h"
#include "effects/geometric/CreationQuadsEffect.h"
#include "effects/geometric/CreationRaysEffect.h"
#include "effects/geometric/FillBudget.h"
#include "effects/geometric/FrameCost.h"
#include "math/Envelope.h"
#include "math/Random.h"
#include "math/VectorEnvelope.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using EFX::CreationQuadsEffect;
using EFX::CreationRaysEffect;
using TimelineSupport::set;

class Creation : public ::testing::Test {
protected:
    void SetUp() override { TimelineSupport::registerAll(); }

    template <class E> static Ref<E> make(float begin, float end) {
        Ref<E> effect(new E);
        effect->setInterval(EFX::Interval(begin, end));
        return effect;
    }

    // Squares of the size over the first beat, frequency a beat, each staying
    // where it starts for two beats.
    static Ref<CreationQuadsEffect> stillSquares(float size, float frequency) {
        const Ref<CreationQuadsEffect> quads = make<CreationQuadsEffect>(0, 1);
        set<Core::FloatVariable>(*quads, "Randomness", 0.0f);
        set<Core::FloatVariable>(*quads, "Radius", 0.0f);
        set<Core::FloatVariable>(*quads, "Duration", 2.0f);
        set<Core::FloatVariable>(*quads, "Size", size);
        set<Core::FloatVariable>(*quads, "Frequency", frequency);
        return quads;
    }
};

TEST_F(Creation, CountsAreTheCeilingOfLengthTimesFrequencyHeldToTheCap) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const int32_t all = EFX::kMaxCreationParticles, rays = EFX::kMaxCreationRays;
    const struct {
        float length, frequency;
        int32_t cap, count;
    } cases[] = {
        {8, 5, all, 40},           {1, 2.5f, all, 3},
        {0.1f, 1, all, 1},         {0, 5, all, 0},
        {-1, 5, all, 0},           {8, 0, all, 0},
        {8, -2, all, 0},           {8, nan, all, 0},
        {nan, 5, all, 0},          {1000, 100, all, 100000}, // a whole production at 100 a beat is not cut
        {1000, 100, rays, 100000}, {1, 1e30f, all, all},
        {1, inf, all, all},        {-1, -inf, all, all},
        {1, 1e30f, rays, rays},    {8, 5, -3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(EFX::creationCount(c.length, c.frequency, c.cap), c.count)
            << c.length << " x " << c.frequency << " up to " << c.cap;
    static_assert(EFX::kMaxCreationRays < EFX::kMaxCreationParticles);
}

// Every creation effect's plan shares one total of planned particles: a plan
// past it is empty, takes nothing from the generator and writes one log line;
// what a plan held comes back when it is made again or its effect goes.
TEST_F(Creation, PlansShareOneTotalOfParticles) {
    Core::Log::instance().open();
    Core::ContentCharge others;
    ASSERT_TRUE(others.take(EFX::kMaxPlannedParticles - 50, "others", EFX::plannedParticles()));
    const Ref<CreationRaysEffect> first = make<CreationRaysEffect>(0, 8);
    set<Core::FloatVariable>(*first, "Frequency", 5.0f); // 40 of the 50 left
    ASSERT_EQ(first->getRays().size(), size_t(40));
    {
        const Ref<CreationQuadsEffect> second = make<CreationQuadsEffect>(0, 8);
        Math::seedRandom(7);
        const float next = Math::randomFloat();
        Math::seedRandom(7);
        set<Core::FloatVariable>(*second, "Frequency", 5.0f);
        set<Core::FloatVariable>(*second, "Duration", 1.0f);
        EXPECT_TRUE(second->getQuads().empty());
        EXPECT_EQ(Math::randomFloat(), next);
        const std::string log = TestSupport::readFile("log.txt");
        EXPECT_EQ(log.find("content budget: creation plan"), log.rfind("content budget: creation plan"));
        EXPECT_NE(log.find("content budget: creation plan"), std::string::npos);
        // A smaller plan made again in place of the first leaves room.
        set<Core::FloatVariable>(*first, "Frequency", 1.0f);
        ASSERT_EQ(first->getRays().size(), size_t(8));
        set<Core::FloatVariable>(*second, "Frequency", 5.0f / 8.0f * 5.0f);
        EXPECT_EQ(second->getQuads().size(), size_t(25));
    }
    EXPECT_EQ(EFX::plannedParticles().held(), EFX::kMaxPlannedParticles - 50 + 8);
}

// A smooth line costs more than a square of the budgeted fill: the rays plan
// fewer than the squares at the largest frequency.
TEST_F(Creation, RaysStopAtTheirOwnCap) {
    const Ref<CreationRaysEffect> rays = make<CreationRaysEffect>(0, 1);
    set<Core::FloatVariable>(*rays, "Frequency", 1e30f);
    EXPECT_EQ(rays->getRays().size(), size_t(EFX::kMaxCreationRays));
}

// The squares alive at a frame fill at most the budget (and the newest one)
// of screens: past it an even spread is drawn, the newest always; below it
// every live square is.
TEST_F(Creation, SquaresOfAFrameFillWithinTheBudget) {
    const struct {
        float size, frequency;
        bool thinned;
    } cases[] = {{0.1f, 12, false},  // the example production's squares
                 {1, 60, false},     // 60 whole screens, under the budget
                 {1, 1000, true},    // 1000 whole screens
                 {0.2f, 4096, true}, // the default size, densely
                 {4, 200, true}};    // larger than the screen: each fills one
    for (const auto& c : cases) {
        const Ref<CreationQuadsEffect> quads = stillSquares(c.size, c.frequency);
        const size_t alive = quads->getQuads().size();
        const std::vector<size_t> drawn = quads->quadsToDraw(1.0f, 1920, 1080);
        // Each square's area, and its setup besides (these are large enough
        // that their pixels cost the rate).
        const double each = std::min(double(c.size) * c.size, 1.0) +
                            CreationQuadsEffect::kSquareSetupCells /
                                double(EFX::cellsPerScreen(EFX::kSquareCellsPerPixel, 1920, 1080));
        if (!c.thinned) {
            EXPECT_EQ(drawn.size(), alive) << c.size << " x " << c.frequency;
            continue;
        }
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back(), alive - 1) << "the newest is drawn";
        EXPECT_LE(double(drawn.size()) * each, EFX::kMaxFilledScreens + each)
            << c.size << " x " << c.frequency;
        EXPECT_GE(double(drawn.size()) * each, EFX::kMaxFilledScreens - each)
            << c.size << " x " << c.frequency;
        // Evenly spread: no gap between drawn squares is far above the mean.
        const double mean = double(alive) / double(drawn.size());
        for (size_t k = 1; k < drawn.size(); ++k)
            EXPECT_LE(double(drawn[k] - drawn[k - 1]), 2 * mean + 1) << k;
    }
}

// However small, a square on the screen is charged its setup, the same cells
// at any window size, and a pixel of a small square more than one of a large
// one: on either window each square's charge lies between what such squares
// were measured to cost (the caps bench's rate/shape/creationquads rows, in
// cells a square, the dearest of the runs and of spread and piled squares)
// and the frame budget's margin over that. Squares of no size, or off the
// screen, fill nothing and are neither sent nor charged.
TEST_F(Creation, SquaresAreChargedWhatTheyCostFromAFewPixelsToTheScreen) {
    const double margin = double(EFX::kFrameCells) / double(EFX::kMaxGridCells);
    const struct Window {
        double width, height;
    } windows[] = {{1024, 768}, {1920, 1080}};
    const struct {
        float size;
        double cost[2];
    } cases[] = {{0.002f, {3.8, 3.2}}, {0.01f, {7.0, 10.4}}, {0.05f, {54, 112}}, {0.2f, {661, 1506}},
                 {1, {16464, 38090}}};
    for (const auto& c : cases) {
        const Ref<CreationQuadsEffect> quads = stillSquares(c.size, 1000.0f);
        for (size_t w = 0; w < 2; ++w) {
            const Window& window = windows[w];
            double filled = 0;
            const std::vector<size_t> drawn = quads->quadsToDraw(1.0f, window.width, window.height, 1e9, &filled);
            ASSERT_EQ(drawn.size(), quads->getQuads().size());
            const double each =
                filled * double(EFX::cellsPerScreen(EFX::kSquareCellsPerPixel, window.width, window.height)) /
                double(drawn.size());
            EXPECT_GE(each, c.cost[w]) << c.size << " on " << window.width << " x " << window.height;
            EXPECT_LE(each, margin * c.cost[w]) << c.size << " on " << window.width << " x " << window.height;
        }
    }

    for (const auto& [size, position] : {std::pair{0.0f, Math::Vector2(0.5f, 0.5f)},
                                         std::pair{0.2f, Math::Vector2(1.3f, 0.5f)},
                                         std::pair{0.2f, Math::Vector2(0.5f, -0.3f)}}) {
        const Ref<CreationQuadsEffect> quads = stillSquares(size, 1000.0f);
        set<Core::Vector2Variable>(*quads, "Position", position);
        double filled = -1;
        EXPECT_TRUE(quads->quadsToDraw(1.0f, 1024, 768, 1e9, &filled).empty()) << size << " at " << position.x;
        EXPECT_EQ(filled, 0);
    }
    // Turned, a square reaches past the square of its side about its centre:
    // one whose corner alone lies on the screen is drawn.
    const Ref<CreationQuadsEffect> corner = make<CreationQuadsEffect>(0, 1);
    set<Core::FloatVariable>(*corner, "Randomness", 0.0f);
    set<Core::FloatVariable>(*corner, "Radius", 0.0f);
    set<Core::FloatVariable>(*corner, "Duration", 2.0f);
    set<Core::FloatVariable>(*corner, "Size", 0.2f);
    set<Core::Vector2Variable>(*corner, "Position", Math::Vector2(1.12f, 0.5f));
    set<Core::FloatVariable>(*corner, "Frequency", 1000.0f);
    size_t turned = 0;
    for (const CreationQuadsEffect::Quad& quad : corner->getQuads())
        turned += std::fabs(quad.offsets[0].x) > 0.12f || std::fabs(quad.offsets[1].x) > 0.12f;
    ASSERT_GT(turned, size_t(0));
    EXPECT_EQ(corner->quadsToDraw(1.0f, 1024, 768, 1e9).size(), turned);
}

// A line fills the part on the screen of its rectangle: its length and a pixel
// past each end (no caps of half its width), times its width, where its width
// has a pixel more on each side and is at least 1; nothing where its segment
// misses the screen, which the rasteriser clips away; a line not finite counts
// as the whole screen.
TEST_F(Creation, LinesFillTheirLengthAndWidthWithinTheScreen) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const double screen = 640.0 * 480.0;
    const struct {
        Math::Vector2 a, b;
        double width, area;
    } cases[] = {
        {{100, 100}, {300, 100}, 1, 202 * 3},
        {{100, 100}, {300, 100}, 0, 202 * 3},       // at least 1 wide
        {{100, 100}, {300, 100}, 10, 202 * 12},     // a short wide line: no caps
        {{100, 100}, {100, 100}, 10, 2 * 12},       // a point: its ends
        {{-200, 100}, {100, 100}, 10, 101 * 12},    // the part on the screen
        {{-200, -100}, {-100, -100}, 10, 0},        // off the screen
        {{-200, -5}, {100, -5}, 10, 0},             // its edge over it, its segment not
        {{-200, 5}, {100, 5}, 10, 101 * 11},        // its segment over it
        {{0, 240}, {640, 240}, 255, 640.0 * 257},
        // Corner to corner, 802 x 10 less the two ends' parts off the screen.
        {{0, 0}, {640, 480}, 8, 8020 - 2 * (25 * (3.0 / 8 + 2.0 / 3) + 10)},
        {{-1e30f, 0}, {1e30f, 0}, 4, 640.0 * 3},
        {{0, 240}, {640, 240}, 480, screen},        // at most the screen
        {{0, 240}, {640, 240}, 1e9, screen},
        {{0, 240}, {inf, 240}, 1, screen},
        {{nan, 240}, {640, 240}, 1, screen},
        {{0, 240}, {640, 240}, double(nan), screen},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EFX::lineAreaInside(c.a, c.b, c.width, 640, 480), c.area, 1e-9 * screen)
            << c.a.x << ", " << c.a.y << " to " << c.b.x << ", " << c.b.y << " width " << c.width;
    // Its bound reaches half its width further past each end.
    EXPECT_DOUBLE_EQ(EFX::lineBoundInside({100, 100}, {300, 100}, 10, 640, 480), 212 * 12);
    EXPECT_DOUBLE_EQ(EFX::lineBoundInside({100, 100}, {100, 100}, 10, 640, 480), 12 * 12);
    EXPECT_DOUBLE_EQ(EFX::lineBoundInside({-200, 100}, {100, 100}, 10, 640, 480), 106 * 12);
    // A block's outline costs its bound up to 16 wide; wider, its own pixels
    // still cost in full, and only the rest of its bound less.
    EXPECT_DOUBLE_EQ(EFX::outlineInside({100, 100}, {300, 100}, 10, 640, 480), 212 * 12);
    const double wide = EFX::outlineInside({100, 240}, {500, 240}, 255, 640, 480);
    EXPECT_GT(wide, EFX::lineAreaInside({100, 240}, {500, 240}, 255, 640, 480));
    EXPECT_LT(wide, EFX::lineBoundInside({100, 240}, {500, 240}, 255, 640, 480));
}

// The rays of a frame fill within the budget with their lines' width: 1 pixel
// wide all that reach the screen are drawn, 255 wide an even spread of them,
// the newest among them.
TEST_F(Creation, RaysFillWithinTheBudgetWithTheirWidth) {
    const Ref<CreationRaysEffect> rays = make<CreationRaysEffect>(0, 1);
    set<Core::FloatVariable>(*rays, "Duration", 2.0f);
    set<Core::FloatVariable>(*rays, "Size", 1.0f);
    set<Core::FloatVariable>(*rays, "Frequency", 2000.0f);
    const size_t alive = rays->getRays().size();
    double thin = 0, wide = 0;
    const std::vector<size_t> shown = rays->raysToDraw(1, 1, 640, 480, EFX::kMaxFilledScreens, &thin);
    EXPECT_EQ(shown, rays->raysToDraw(1, 1, 640, 480, 1e9));
    // Some start or end off the screen, and a few lie off it whole.
    EXPECT_GT(shown.size(), alive * 3 / 4);
    EXPECT_LE(shown.size(), alive);
    const std::vector<size_t> drawn = rays->raysToDraw(1, 255, 640, 480, EFX::kMaxFilledScreens, &wide);
    EXPECT_LT(thin, EFX::kMaxFilledScreens / 4);
    EXPECT_GE(wide, EFX::kMaxFilledScreens - 1);
    EXPECT_LE(wide, EFX::kMaxFilledScreens + 1);
    ASSERT_FALSE(drawn.empty());
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(drawn.size(), shown.size());
    EXPECT_EQ(drawn.back(), shown.back());

    // However short, a ray counts its setup, the same cells at any window
    // size: of 100000 rays a pixel long, the same number are drawn for the
    // same cells, the budget's worth.
    set<Core::FloatVariable>(*rays, "Randomness", 0.0f);
    set<Core::FloatVariable>(*rays, "Size", 0.001f);
    set<Core::FloatVariable>(*rays, "Frequency", 100000.0f);
    const double cells = 500000;
    std::vector<size_t> counts;
    for (const auto& [width, height] : {std::pair{640.0, 480.0}, std::pair{1920.0, 1080.0}}) {
        const double each = double(EFX::cellsPerScreen(EFX::kRayCellsPerPixel, width, height));
        counts.push_back(rays->raysToDraw(1, 1, width, height, cells / each).size());
    }
    EXPECT_LE(double(counts[0]), cells / CreationRaysEffect::kRaySetupCells + 1);
    EXPECT_GE(double(counts[0]), cells / CreationRaysEffect::kRaySetupCells * 0.9);
    EXPECT_NEAR(double(counts[1]), double(counts[0]), 0.01 * double(counts[0]));
}

// With the defaults over 8 beats: 40 particles every 0.2 beats, the same paths
// for rays and squares planned from the same seed, six draws each.
TEST_F(Creation, BothEffectsPlanTheSameScheduleFromTheSameSeed) {
    const Ref<CreationRaysEffect> rays = make<CreationRaysEffect>(2, 10);
    const Ref<CreationQuadsEffect> quads = make<CreationQuadsEffect>(2, 10);
    Math::seedRandom(3);
    rays->initialize();
    const float afterRays = Math::randomFloat();
    Math::seedRandom(3);
    quads->initialize();
    Math::seedRandom(3);
    for (int k = 0; k < 6 * 40; ++k)
        Math::randomFloat();
    EXPECT_EQ(Math::randomFloat(), afterRays);

    ASSERT_EQ(rays->getRays().size(), size_t(40));
    ASSERT_EQ(quads->getQuads().size(), size_t(40));
    for (size_t i = 0; i < 40; ++i) {
        const CreationRaysEffect::Ray& ray = rays->getRays()[i];
        const CreationQuadsEffect::Quad& quad = quads->getQuads()[i];
        EXPECT_NEAR(ray.spawn, 2 + 0.2f * float(i), 1e-5f);
        EXPECT_EQ(quad.spawn, ray.spawn);
        EXPECT_EQ(quad.start, ray.start);
        EXPECT_EQ(quad.end, ray.end);
        EXPECT_EQ(quad.duration, ray.duration);
        EXPECT_EQ(ray.textureCoordinates[0], ray.start);
        EXPECT_EQ(ray.textureCoordinates[1], ray.end);
        // Jitter lerp(-0.5, 0.5, r) k with k = 0.4 lies in [-0.6, 0.2).
        EXPECT_GE(ray.duration, 0.4f - 0.06f - 1e-6f);
        EXPECT_LT(ray.duration, 0.4f + 0.02f);
        EXPECT_GE(ray.size, 0.2f - 0.6f - 1e-6f);
        EXPECT_LT(ray.size, 0.2f + 0.2f);
        if (i > 0) {
            EXPECT_LT(rays->getRays()[i - 1].spawn, ray.spawn);
        }
    }
}

// Without randomness every particle takes its variables' values at its spawn
// time: an envelope on "Position" shapes the plan, the duration is held to
// 0.01 at least; only the direction is random.
TEST_F(Creation, WithoutRandomnessTheVariablesAtEachSpawnTimeShapeThePlan) {
    const Ref<CreationRaysEffect> rays = make<CreationRaysEffect>(0, 1);
    set<Core::FloatVariable>(*rays, "Randomness", 0.0f);
    set<Core::FloatVariable>(*rays, "Duration", 0.001f);
    set<Core::FloatVariable>(*rays, "Radius", 0.3f);
    set<Core::FloatVariable>(*rays, "Size", 0.05f);
    set<Core::FloatVariable>(*rays, "Frequency", 4.0f);
    auto& position = dynamic_cast<Core::Vector2Variable&>(*rays->findVariable("Position"));
    Ref<Math::Vector2Envelope> path(new Math::Vector2Envelope);
    for (int axis = 0; axis < 2; ++axis) {
        path->getChannel(axis)->addKey(Math::makeLinearKey(0, 0));
        path->getChannel(axis)->addKey(Math::makeLinearKey(axis ? 2.0f : 1.0f, 1));
    }
    position.setEnvelope(path);
    ASSERT_EQ(rays->getRays().size(), size_t(4));
    for (size_t i = 0; i < 4; ++i) {
        const CreationRaysEffect::Ray& ray = rays->getRays()[i];
        const float s = 0.25f * float(i);
        EXPECT_EQ(ray.spawn, s);
        EXPECT_EQ(ray.duration, 0.01f);
        EXPECT_EQ(ray.size, 0.05f);
        EXPECT_NEAR((ray.start.x + ray.end.x) / 2, s, 1e-6f);
        EXPECT_NEAR((ray.start.y + ray.end.y) / 2, 2 * s, 1e-6f);
        EXPECT_NEAR(ray.start.distance(ray.end), 0.3f, 1e-6f);
    }
    EXPECT_NE(rays->getRays()[0].end - rays->getRays()[0].start,
              rays->getRays()[1].end - rays->getRays()[1].start)
        << "directions differ";

    // Setting "Position" plans again; an interval of length 0 or no frequency plans nothing.
    position.setEnvelope(nullptr);
    position.setValue(Math::Vector2(0.25f, 0.75f));
    EXPECT_NEAR((rays->getRays()[3].start.y + rays->getRays()[3].end.y) / 2, 0.75f, 1e-6f);
    set<Core::FloatVariable>(*rays, "Frequency", 0.0f);
    EXPECT_TRUE(rays->getRays().empty());
    set<Core::FloatVariable>(*rays, "Frequency", 5.0f);
    rays->setInterval(EFX::Interval(3, 3));
    rays->initialize();
    EXPECT_TRUE(rays->getRays().empty());
}

// Alive from the spawn time to its end, both included; a particle whose life
// is 0 or less is never drawn (0 / 0 would give no progress at all).
TEST_F(Creation, ParticlesLiveFromTheirSpawnTimeToTheirEnd) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float spawn, duration, t;
        std::optional<float> progress;
    } cases[] = {{1, 0.5f, 1, 0.0f},   {1, 0.5f, 1.25f, 0.5f}, {1, 0.5f, 1.5f, 1.0f}, {1, 0.5f, 0.99f, {}},
                 {1, 0.5f, 1.51f, {}}, {1, 0, 1, {}},          {1, -0.2f, 1, {}},     {1, -0.2f, 0.9f, {}},
                 {1, nan, 1, {}},      {1, 0.5f, nan, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(EFX::lifeProgress(c.spawn, c.duration, c.t), c.progress)
            << c.spawn << " + " << c.duration << " at " << c.t;
}

// Corners at (-u + u') S, (u + u') S, (u - u') S, (-u - u') S with S half the
// size; each shows the texture under it at the start.
TEST_F(Creation, SquaresKeepTheirDirectionAndStartOverWhatTheyShow) {
    const Ref<CreationQuadsEffect> quads = make<CreationQuadsEffect>(0, 2);
    set<Core::FloatVariable>(*quads, "Size", 0.25f);
    set<Core::FloatVariable>(*quads, "Randomness", 0.0f);
    ASSERT_EQ(quads->getQuads().size(), size_t(10));
    for (const CreationQuadsEffect::Quad& q : quads->getQuads()) {
        Math::Vector2 u = q.end - q.start;
        u.normalize();
        const Math::Vector2 v(-u.y, u.x); // (sin a, cos a) beside (cos a, -sin a)
        const Math::Vector2 expected[4] = {(-u + v) * 0.125f, (u + v) * 0.125f, (u - v) * 0.125f,
                                           (-u - v) * 0.125f};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(q.offsets[k].x, expected[k].x, 1e-6f) << k;
            EXPECT_NEAR(q.offsets[k].y, expected[k].y, 1e-6f) << k;
            EXPECT_EQ(q.textureCoordinates[k], q.start + q.offsets[k]);
        }
        EXPECT_NEAR(q.offsets[0].distance(q.offsets[1]), 0.25f, 1e-6f);
    }
}

} // namespace
