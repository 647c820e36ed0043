// The deformer effect without a context: the strokes its build lays out, the
// rectangles and offsets they keep, and what updates add up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Variable.h"
#include "effects/geometric/DeformerEffect.h"
#include "math/Envelope.h"
#include "math/Random.h"
#include "render/InternalTexture.h"
#include "render/TextureLibrary.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;
using EFX::DeformerEffect;
using TimelineSupport::set;
using Stroke = DeformerEffect::Stroke;

class Deformer : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
        texture->setName("tex");
        Rend::TextureLibrary::instance().add(texture);
        effect = Ref<DeformerEffect>(new DeformerEffect);
        effect->setInterval(EFX::Interval(2, 4));
        set<Core::StringVariable>(*effect, "Texture", std::string("tex"));
    }
    void TearDown() override { Rend::TextureLibrary::destroy(); }

    // A small grid and one stroke per beat unless a test says otherwise.
    void smallGrid(int32_t rows, int32_t cols) {
        set<Core::IntegerVariable>(*effect, "Rows", rows);
        set<Core::IntegerVariable>(*effect, "Cols", cols);
    }
    std::vector<float> times() const {
        std::vector<float> result;
        for (const Stroke& s : effect->getStrokes())
            result.push_back(s.time);
        return result;
    }
    std::vector<float> durations() const {
        std::vector<float> result;
        for (const Stroke& s : effect->getStrokes())
            result.push_back(s.duration);
        return result;
    }
    // Whether every grid point sits at its rest place.
    bool atRest() const {
        const int32_t rows = effect->getRows(), cols = effect->getCols();
        for (int32_t i = 0; i <= rows; ++i)
            for (int32_t j = 0; j <= cols; ++j)
                if (!(effect->getGrid()[size_t(i * (cols + 1) + j)] ==
                      Math::Vector2(float(j) / float(cols), float(i) / float(rows))))
                    return false;
        return true;
    }

    Ref<DeformerEffect> effect;
};

TEST_F(Deformer, ConstructionBuildsNothingAndAnUpdateBuildsOnceReleased) {
    Ref<DeformerEffect> fresh(new DeformerEffect);
    EXPECT_FALSE(fresh->hasGrid());
    EXPECT_TRUE(fresh->getStrokes().empty());
    fresh->onUpdate(1); // without a texture, nothing
    EXPECT_FALSE(fresh->hasGrid());

    ASSERT_TRUE(effect->hasGrid());
    EXPECT_EQ(effect->getGrid().size(), size_t(25 * 33)) << "defaults 24 rows, 32 columns";
    EXPECT_EQ(effect->getStrokes().size(), size_t(32)) << "16 a beat over two beats";
    effect->deinitialize();
    EXPECT_FALSE(effect->hasGrid());
    EXPECT_TRUE(effect->getStrokes().empty());
    EXPECT_TRUE(effect->getTexture());
    effect->onUpdate(3);
    EXPECT_TRUE(effect->hasGrid());
    EXPECT_EQ(effect->getStrokes().size(), size_t(32));
}

// Strokes start evenly over the interval, n = length x "Segments" truncated;
// "Duration" below 0.001 becomes the start less the interval's length; each
// stroke draws one random value, even at "Randomness" 0.
TEST_F(Deformer, StrokesAreLaidOutOverTheIntervalWithTheirDurations) {
    smallGrid(2, 2);
    const struct {
        float begin, end, segments, duration;
        std::vector<float> times, durations;
    } cases[] = {
        {2, 4, 2, -1, {2, 2.5f, 3, 3.5f}, {0, 0.5f, 1, 1.5f}},
        {2, 3.9f, 2, 0.25f, {2, 2 + 1.9f / 3, 2 + 3.8f / 3}, {0.25f, 0.25f, 0.25f}},
        {0, 2, 1, 0, {0, 1}, {-2, -1}}, // from 0: never live
        {1, 1.4f, 2, 1, {}, {}},        // less than one stroke
        {1, 3, 0, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin << " .. " << c.end << " x " << c.segments);
        effect->setInterval(EFX::Interval(c.begin, c.end));
        set<Core::FloatVariable>(*effect, "Duration", c.duration);
        Math::seedRandom(5);
        set<Core::FloatVariable>(*effect, "Segments", c.segments);
        const float next = Math::randomFloat();
        Math::seedRandom(5);
        for (size_t k = 0; k < c.times.size(); ++k)
            Math::randomFloat();
        EXPECT_EQ(next, Math::randomFloat()) << "one draw per stroke";
        ASSERT_EQ(times().size(), c.times.size());
        for (size_t k = 0; k < c.times.size(); ++k) {
            EXPECT_FLOAT_EQ(times()[k], c.times[k]);
            EXPECT_FLOAT_EQ(durations()[k], c.durations[k]);
        }
        if (c.begin != 0)
            continue;
        for (float t : {0.0f, 0.5f, 1.0f, 2.0f, 3.0f}) {
            effect->onUpdate(t);
            EXPECT_TRUE(atRest()) << t;
        }
    }
}

// lerp(-1, 1, x) x rnd lies in [-3 rnd, rnd); every build draws afresh.
TEST_F(Deformer, RandomnessSpreadsDurationsAndEveryBuildDrawsAgain) {
    smallGrid(2, 2);
    set<Core::FloatVariable>(*effect, "Duration", 1.0f);
    set<Core::FloatVariable>(*effect, "Segments", 8.0f);
    set<Core::FloatVariable>(*effect, "Randomness", 0.5f);
    const std::vector<float> first = durations();
    ASSERT_EQ(first.size(), size_t(16));
    for (float d : first) {
        EXPECT_GE(d, 1.0f - 1.5f);
        EXPECT_LT(d, 1.0f + 0.5f);
    }
    effect->initialize();
    EXPECT_NE(durations(), first);
}

// Each stroke samples "Radius" (and the rest) at its own start time: the
// rectangle is (c - r) and (c + r) in cells, truncated and clamped to the grid.
TEST_F(Deformer, EachStrokeCoversTheCellsOfItsRadiusAtItsTime) {
    smallGrid(4, 8);
    set<Core::FloatVariable>(*effect, "Segments", 1.0f);
    const struct {
        Math::Vector2 centre;
        float radius;
        int32_t x0, y0, width, height;
    } cases[] = {
        {{0.5f, 0.5f}, 0.25f, 2, 1, 4, 2},
        {{0.1f, 0.9f}, 0.25f, 0, 2, 2, 2},          // clamped at the left and the bottom
        {{0.5f, 0.5f}, 0.0f, 3, 1, 1, 1},           // as 0.001
        {{0.5f, 0.5f}, -5.0f, 3, 1, 1, 1},          // as 0.001
        {{0.5f, 0.5f}, 1.0f, 0, 0, 8, 4},           // the whole grid
        {{3.0f, -2.0f}, 0.5f, 8, 0, 0, 0},          // wholly outside: one clamped corner
        {{std::nanf(""), 0.5f}, 0.25f, 0, 1, 0, 2}, // no number: column 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.centre.x << ", " << c.centre.y << " r " << c.radius);
        set<Core::Vector2Variable>(*effect, "Position", c.centre);
        set<Core::FloatVariable>(*effect, "Radius", c.radius);
        ASSERT_EQ(effect->getStrokes().size(), size_t(2));
        const Stroke& s = effect->getStrokes()[0];
        EXPECT_EQ(s.x0, c.x0);
        EXPECT_EQ(s.y0, c.y0);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.offsets.size(), size_t((c.width + 1) * (c.height + 1)));
        for (const Math::Vector2& o : s.offsets)
            EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y));
    }

    // A radius growing from 0.125 at beat 2 to 0.375 at beat 4: the stroke at
    // beat 3 covers (0.5 +- 0.25) like the first case above.
    set<Core::Vector2Variable>(*effect, "Position", Math::Vector2(0.5f, 0.5f));
    Ref<Math::Envelope> radius(new Math::Envelope);
    radius->addKey(Math::makeLinearKey(0.125f, 2));
    radius->addKey(Math::makeLinearKey(0.375f, 4));
    dynamic_cast<Core::FloatVariable*>(effect->findVariable("Radius"))->setEnvelope(radius);
    ASSERT_EQ(effect->getStrokes().size(), size_t(2));
    EXPECT_EQ(effect->getStrokes()[0].width, 2) << "3 .. 5";
    EXPECT_EQ(effect->getStrokes()[1].x0, 2);
    EXPECT_EQ(effect->getStrokes()[1].width, 4);
}

// The offsets of one stroke over a 4 x 4 grid, centre (0.5, 0.5), radius 0.5,
// pressure 2, worked out here in double precision from the operator table.
TEST_F(Deformer, EachOperatorGivesItsOffsetsWithTheFalloff) {
    smallGrid(4, 4);
    set<Core::FloatVariable>(*effect, "Segments", 1.0f);
    set<Core::FloatVariable>(*effect, "Radius", 0.5f);
    set<Core::FloatVariable>(*effect, "Pressure", 2.0f);
    const double tau = 6.2831855;
    using Op = std::function<void(double ox, double oy, double d, int w, int v, double gx, double gy,
                                  double& x, double& y)>;
    const struct {
        const char* name;
        Op op;
    } cases[] = {
        {"nothing",
         [](double, double, double, int, int, double, double, double& x, double& y) { x = y = 0; }},
        {"twirl",
         [&](double ox, double oy, double d, int, int, double, double, double& x, double& y) {
             x = ox * std::cos(tau * d) + oy * std::sin(tau * d);
             y = -ox * std::sin(tau * d) + oy * std::cos(tau * d);
         }},
        {"expand", [](double ox, double oy, double, int, int, double, double, double& x,
                      double& y) { x = ox, y = oy; }},
        {"trumpet",
         [&](double ox, double oy, double d, int w, int v, double, double, double& x, double& y) {
             x = ox * std::sin(ox * (w - 2) * tau * d);
             y = oy * std::pow(std::cos(oy * (v - 2) * tau * d), 3);
         }},
        {"reflect", [](double ox, double oy, double, int, int, double, double, double& x,
                       double& y) { x = oy, y = ox; }},
        {"center out",
         [&](double ox, double oy, double d, int w, int v, double, double, double& x, double& y) {
             x = ox * std::cos(ox * (w - 2) * tau * d / 0.5);
             y = oy * std::sin(oy * (v - 2) * tau * d / 0.5);
         }},
        {"wave",
         [&](double ox, double oy, double, int, int, double gx, double gy, double& x, double& y) {
             const double ca = std::cos((ox + gx) * tau), sb = std::sin((oy + gy) * tau);
             x = ox * ca + oy * sb;
             y = ox * sb + oy * ca;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set<Core::EnumVariable>(*effect, "Operator", std::string(c.name));
        effect->initialize(); // "Operator" does not rebuild by itself
        const Stroke& s = effect->getStrokes().at(0);
        ASSERT_EQ(s.width, 4);
        ASSERT_EQ(s.height, 4);
        bool moved = false;
        for (int v = 0; v <= 4; ++v)
            for (int w = 0; w <= 4; ++w) {
                const double gx = w / 4.0, gy = v / 4.0, ox = 0.5 - gx, oy = 0.5 - gy;
                const double d = std::sqrt(ox * ox + oy * oy);
                double x = 0, y = 0;
                if (d <= 0.5) {
                    c.op(ox, oy, d, w, v, gx, gy, x, y);
                    x *= std::sin(1 - d / 0.5) * 2;
                    y *= std::sin(1 - d / 0.5) * 2;
                }
                const Math::Vector2 got = s.offsets[size_t(5 * v + w)];
                EXPECT_NEAR(got.x, x, 1e-5) << w << ", " << v;
                EXPECT_NEAR(got.y, y, 1e-5) << w << ", " << v;
                moved = moved || got.x != 0 || got.y != 0;
            }
        EXPECT_EQ(moved, std::string(c.name) != "nothing");
        // The centre never moves; points on the rim (d = r) or past it neither.
        for (size_t k : {size_t(12), size_t(2), size_t(10), size_t(0), size_t(24)})
            EXPECT_EQ(s.offsets[k], Math::Vector2()) << k;
    }
    // "expand" magnifies: at the centre's neighbour (row 2, column 1) the
    // coordinate moves towards the centre by o x sin(1 - d / r) x p.
    set<Core::EnumVariable>(*effect, "Operator", std::string("expand"));
    effect->initialize();
    EXPECT_NEAR(effect->getStrokes()[0].offsets[11].x, 0.25 * std::sin(0.5) * 2, 1e-6);
}

// Each update starts from rest and adds the strokes live at t, overlapping
// ones together; after its span a stroke leaves no trace.
TEST_F(Deformer, UpdatesAddTheLiveStrokesFromRest) {
    smallGrid(2, 2);
    effect->setInterval(EFX::Interval(1, 4));
    set<Core::FloatVariable>(*effect, "Segments", 1.0f);
    set<Core::FloatVariable>(*effect, "Duration", 1.0f);
    set<Core::EnumVariable>(*effect, "Operator", std::string("expand"));
    set<Core::Vector2Variable>(*effect, "Position", Math::Vector2(0.4f, 0.4f)); // and rebuild
    ASSERT_EQ(times(), (std::vector<float>{1, 2, 3}));
    const std::vector<Math::Vector2> offsets = effect->getStrokes()[0].offsets; // the same for each
    const Stroke& s = effect->getStrokes()[0];
    const auto expectLive = [&](float t, float strokes) {
        SCOPED_TRACE(t);
        effect->onUpdate(t);
        for (int32_t i = 0; i <= 2; ++i)
            for (int32_t j = 0; j <= 2; ++j) {
                Math::Vector2 want(float(j) / 2, float(i) / 2);
                const int32_t k = i - s.y0, l = j - s.x0;
                if (k >= 0 && k <= s.height && l >= 0 && l <= s.width)
                    want += offsets[size_t(k * (s.width + 1) + l)] * strokes;
                EXPECT_NEAR(effect->getGrid()[size_t(3 * i + j)].x, want.x, 1e-6);
                EXPECT_NEAR(effect->getGrid()[size_t(3 * i + j)].y, want.y, 1e-6);
            }
    };
    expectLive(0.5f, 0);
    expectLive(1, 1);
    expectLive(2, 2); // the first stroke's last moment and the second's first
    expectLive(2, 2); // again: from rest, not on top of the last update
    expectLive(2.5f, 1);
    expectLive(4, 1);
    expectLive(4.01f, 0);
    EXPECT_TRUE(atRest());
}

// Rows or columns below 1 (cells of no size), a negative stroke count, and
// grids, stroke counts or covered points past their caps build nothing of what
// they concern; the generator is not touched where no stroke is planned.
TEST_F(Deformer, DegenerateOrOversizedBuildsLayOutNothing) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int32_t rows, cols;
        float begin, end, segments;
        bool grid;
        size_t strokes;
    } cases[] = {
        {0, 4, 0, 1, 4, false, 0},
        {4, -1, 0, 1, 4, false, 0},
        {big, big, 0, 1, 4, false, 0},
        {1025, 512, 0, 1, 4, false, 0},
        {1024, 1024, 0, 1, 4, false, 0},
        {2, 2, 0, 1, -4, true, 0}, // negative "Segments"
        {2, 2, 3, 1, 4, true, 0},  // reversed interval
        {2, 2, 0, 1, std::nanf(""), true, 0},
        {2, 2, 0, 1, inf, true, 0},
        {2, 2, 0, 1e6f, 16, true, 0}, // past kMaxStrokes
        {2, 2, 0, 4096, 16, true, size_t(DeformerEffect::kMaxStrokes)},
        {1024, 512, 0, 1, 8, true, 0}, // 8 x 1025 x 513 points: past the cap
        {1024, 512, 0, 1, 3, true, 3}, // 3 x 1025 x 513 points: within the cap
    };
    set<Core::FloatVariable>(*effect, "Segments", 0.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << ", " << c.begin << " .. " << c.end
                                        << " x " << c.segments);
        smallGrid(1, 1);
        effect->setInterval(EFX::Interval(c.begin, c.end));
        smallGrid(c.rows, c.cols);
        set<Core::FloatVariable>(*effect, "Segments", c.segments);
        EXPECT_EQ(effect->hasGrid(), c.grid);
        EXPECT_EQ(effect->getStrokes().size(), c.strokes);
        effect->onUpdate(0.5f);
        if (!c.grid)
            effect->drawGrid(); // returns before any OpenGL call without a grid
        set<Core::FloatVariable>(*effect, "Segments", 0.0f);
    }
}

} // namespace
