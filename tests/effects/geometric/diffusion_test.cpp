// The diffusion effect without a context: its grid, the displacement fields
// and what rebuilds them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/Variable.h"
#include "effects/geometric/DiffusionEffect.h"
#include "math/Envelope.h"
#include "tests/effects/TimelineSupport.h"

namespace {

using Core::Ref;
using EFX::DiffusionEffect;

// These tests drive a diffusion effect through its named variables and read the result back point
// by point, with no rendering context. A variable change rebuilds the grid, computeField then
// writes the displaced coordinates for a given time, and gridPoint returns them. Expected values
// come either from formulas restated in the tests or from undisplaced grid positions. The later
// tests cover when the grid exists, which size it has, and how extreme resolutions behave.
constexpr float kPi = 3.1415927f;

// Each test gets its own effect, so variable values and grids never carry over from one test to
// the next.
class Diffusion : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        effect = Ref<DiffusionEffect>(new DiffusionEffect);
    }

    // The cast is to a reference, so a variable of another type throws std::bad_cast and fails the
    // test instead of yielding null.
    Core::IntegerVariable& resolution() {
        return dynamic_cast<Core::IntegerVariable&>(*effect->findVariable("Resolution"));
    }
    void setType(const char* name) {
        dynamic_cast<Core::EnumVariable&>(*effect->findVariable("Type")).setValue(std::string(name));
    }
    void setScale(float x, float y) {
        dynamic_cast<Core::Vector2Variable&>(*effect->findVariable("Scale")).setValue(Math::Vector2(x, y));
    }
    // The resolution's base value changed without running the hooks.
    void changeQuietly(int32_t value) {
        // With this flag at 0 the new value leaves the built grid alone, so variable and grid
        // disagree until initialize runs. It goes back to 1 so that later setValue calls rebuild
        // again.
        resolution().setReinitializeOwner(0);
        resolution().setValue(value);
        resolution().setReinitializeOwner(1);
    }
    // Both indices run to n inclusive because n cells have n + 1 points per side. A grid must
    // exist before this is called.
    bool allFinite() const {
        const int32_t n = effect->getResolution();
        for (int32_t i = 0; i <= n; ++i)
            for (int32_t j = 0; j <= n; ++j)
                if (!std::isfinite(effect->gridPoint(i, j).x) || !std::isfinite(effect->gridPoint(i, j).y))
                    return false;
        return true;
    }

    Ref<DiffusionEffect> effect;
};

// Grid points of a resolution-4 grid under each field, worked out by hand from
// the field's formulas (h = 2 and c = 2).
TEST_F(Diffusion, TheFieldsMoveTheGridPointsAsTheirFormulasSay) {
    resolution().setValue(4);
    ASSERT_TRUE(effect->hasGrid());
    const float w = 4.0f * 0.03225f; // (16 / n) 0.03225
    // This makes 4 pi / trumpetK equal 1.1170107 radians, the angle the trumpet case expects at
    // the far corner.
    const float trumpetK = 4.0f * kPi / 1.1170107f;
    // Grid indices, followed by the coordinates expected there after displacement. Undisplaced,
    // point (i, j) of this grid lies at (i / 4, j / 4).
    struct Point {
        int32_t i, j;
        float u, v;
    };
    struct Case {
        const char* type;
        float sx, sy;
        std::vector<Point> points;
    };
    // For example, "towards center" moves a point by 0.001 (i - c): index 3 gives 0.75 + 0.001 =
    // 0.751, and index 0 gives 0 - 0.002 = -0.002.
    const Case cases[] = {
        {"(none)", 3, 5, {{0, 0, 0, 0}, {1, 3, 0.25f, 0.75f}, {4, 4, 1, 1}}},
        {"top left", 2, 3, {{0, 0, 0.02f, 0.03f}, {4, 1, 1.02f, 0.28f}}},
        {"towards center", 1, 1, {{0, 4, -0.002f, 1.002f}, {2, 2, 0.5f, 0.5f}, {3, 1, 0.751f, 0.249f}}},
        {"round bottom right",
         2,
         1,
         {{2, 2, 1, 0.5f},
          {4, 0, 2, 0},
          {0, 4, 0, std::cos(0.16f * kPi)},
          {1, 1, 0.25f * 2 * std::cos(0.16f * kPi), 0.25f}}},
        // Shifted by 0.003 (i - c), then turned by pi/32 + pi (i - h) / (4h).
        {"circle center",
         1,
         1,
         {{2, 2, 0.5f, 0.5f},
          {4, 2, 0.5f + 0.506f * std::cos(kPi / 32 + kPi / 4), 0.5f + 0.506f * std::sin(kPi / 32)}}},
        {"spiral center",
         1,
         1,
         {{2, 2, 0.5f, 0.5f}, {4, 2, 0.5f + 0.5f * std::cos(kPi / 32), 0.5f + 0.5f * std::sin(kPi / 32)}}},
        {"trumpet center",
         2,
         1,
         {{2, 2, 0.5f, 0.5f},
          {4, 4, 0.5f + 0.5f * 2 * std::cos(4 * kPi / trumpetK),
           0.5f + 0.5f * std::pow(std::cos(2 * kPi / trumpetK), 3.0f)}}},
        {"out from center",
         1,
         1,
         {{0, 2, 0.5f - 0.5f * std::cos(-2 * kPi / trumpetK), 0.5f},
          {4, 4, 0.5f + 0.5f * std::cos(2 * kPi / trumpetK), 0.5f + 0.5f * std::cos(2 * kPi / trumpetK)}}},
        // The centre only gets the wobble: w cos(0) on both axes.
        {"wobbly sinus",
         1,
         2,
         {{2, 2, 0.5f + w, 0.5f + 2 * w},
          {4, 2, 0.5f + 0.5f * std::cos(2 * kPi / 32) + w,
           0.5f + 0.5f * std::sin(2 * kPi / 32) + 2 * w * std::cos(2.0f)}}},
        {"wild z 1", 1, 1, {{2, 2, 0.5f, 0.5f}, {4, 2, 1.5f, 0.5f + 0.5f * std::sin(2.0f)}}},
        {"wild z 2", 1, 1, {{2, 2, 0.5f, 0.5f}, {4, 2, 1 + 0.5f * std::cos(2.0f), 0.5f}}},
    };
    // All cases reuse one grid, so computeField has to start from the undisplaced positions each
    // time; if displacements accumulated, every case after the first moving one would be off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        setType(c.type);
        setScale(c.sx, c.sy);
        effect->computeField(0);
        for (const Point& p : c.points) {
            EXPECT_NEAR(effect->gridPoint(p.i, p.j).x, p.u, 2e-6f) << p.i << ", " << p.j;
            EXPECT_NEAR(effect->gridPoint(p.i, p.j).y, p.v, 2e-6f) << p.i << ", " << p.j;
        }
    }
}

TEST_F(Diffusion, AnAnimatedTypeBeyondTheEntriesTakesTheNearestEnd) {
    resolution().setValue(2);
    auto& type = dynamic_cast<Core::EnumVariable&>(*effect->findVariable("Type"));
    Ref<Math::Envelope> envelope(new Math::Envelope);
    // Keys take the value first and the time second: -5 at time 0, 40 at time 1. Both lie outside
    // the list of types, one on each side.
    envelope->addKey(Math::makeLinearKey(-5, 0));
    envelope->addKey(Math::makeLinearKey(40, 1));
    type.setEnvelope(envelope);
    effect->computeField(0);
    EXPECT_EQ(effect->gridPoint(1, 0).x, 0.5f) << "(none)";
    effect->computeField(1);
    // The undisplaced x here is 1 / 2 = 0.5, so the added sine term shows that the last type was
    // applied.
    EXPECT_NEAR(effect->gridPoint(1, 0).x, 0.5f + 0.5f * std::sin(1.0f), 1e-6f) << "wild z 2";
}

// Setting "Resolution" rebuilds at once; an envelope on it counts only at time 0.
TEST_F(Diffusion, SettingTheResolutionRebuildsTheGrid) {
    EXPECT_FALSE(effect->hasGrid());
    effect->initializeTree();
    EXPECT_EQ(effect->getResolution(), 16);
    resolution().setValue(3);
    ASSERT_TRUE(effect->hasGrid());
    EXPECT_EQ(effect->getResolution(), 3);
    effect->computeField(0);
    EXPECT_EQ(effect->gridPoint(3, 3).x, 1.0f);

    Ref<Math::Envelope> envelope(new Math::Envelope);
    envelope->addKey(Math::makeLinearKey(5, 0));
    envelope->addKey(Math::makeLinearKey(50, 10));
    resolution().setEnvelope(envelope);
    EXPECT_EQ(effect->getResolution(), 5);
    // At time 10 the envelope has reached 50, yet the grid keeps 5 cells per side, so (5, 5) is
    // still its far corner at 1.
    effect->computeField(10);
    EXPECT_EQ(effect->gridPoint(5, 5).y, 1.0f);

    resolution().setEnvelope(nullptr);
    resolution().setValue(1);
    EXPECT_EQ(effect->getResolution(), 1) << "a single cell";
    effect->computeField(0);
    EXPECT_EQ(effect->gridPoint(1, 1).x, 1.0f);
}

TEST_F(Diffusion, AResolutionBelowOneBuildsNothingAndDeinitializeKeepsTheRest) {
    for (int32_t n : {0, -1, std::numeric_limits<int32_t>::min()}) {
        // A real grid is built before every bad value, so hasGrid turning false proves the old one
        // was released, not merely that none was built.
        resolution().setValue(4);
        ASSERT_TRUE(effect->hasGrid());
        resolution().setValue(n);
        EXPECT_FALSE(effect->hasGrid()) << n;
        effect->computeField(0); // nothing to write
        effect->drawGrid();      // returns before any OpenGL call
    }
    resolution().setValue(4);
    effect->deinitialize();
    EXPECT_FALSE(effect->hasGrid());
    EXPECT_EQ(effect->getResolution(), 4);
    // Without a grid both calls must do nothing, including a second deinitialize in a row.
    effect->computeField(0);
    effect->deinitialize();
}

// The grid is released and rebuilt by the size it was built with, whatever the
// variable says by then (under the sanitizers a mix-up reads out of bounds).
TEST_F(Diffusion, InitializeAndDeinitializeReleaseTheGridThatWasBuilt) {
    resolution().setValue(4);
    // The grid still has 4 cells per side while the variable says 9, so initialize must release by
    // 4 and then build by 9.
    changeQuietly(9);
    effect->initialize(); // no deinitialize before it
    ASSERT_EQ(effect->getResolution(), 9);
    effect->computeField(0);
    EXPECT_EQ(effect->gridPoint(9, 9).x, 1.0f);
    // Now the mismatch runs the other way: a grid of 9 is released while the variable says 2.
    changeQuietly(2);
    effect->deinitialize();
    EXPECT_FALSE(effect->hasGrid());
    effect->initialize();
    effect->computeField(0);
    EXPECT_EQ(effect->gridPoint(2, 1).y, 0.5f);
    // A negative size at initialize must still release the grid of 2, build nothing, and leave the
    // following deinitialize with nothing to do.
    changeQuietly(-7);
    effect->initialize();
    EXPECT_FALSE(effect->hasGrid());
    effect->deinitialize();
}

TEST_F(Diffusion, ResolutionIsCappedAndEveryFieldStaysFiniteAtTheEdges) {
    resolution().setValue(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(effect->getResolution(), DiffusionEffect::kMaxResolution);
    ASSERT_TRUE(effect->hasGrid());
    resolution().setValue(256);
    EXPECT_EQ(effect->getResolution(), 256) << "real content is not cut";
    // Sizes 1 and 2 are the smallest grids, where half the resolution rounds down to 0 and 1, and
    // the cap gives the largest distances from the centre.
    for (int32_t n : {1, 2, DiffusionEffect::kMaxResolution}) {
        resolution().setValue(n);
        for (const char* type : {"circle center", "wobbly sinus", "trumpet center", "spiral center"}) {
            setType(type);
            effect->computeField(0);
            EXPECT_TRUE(allFinite()) << type << " at resolution " << n;
        }
    }
    // Resolution 1: h = 0, so the circle turns by pi/32 alone.
    resolution().setValue(1);
    setType("circle center");
    effect->computeField(0);
    // Here c is 0.5, so the corner is shifted by 0.003 (0 - 0.5) = -0.0015 before it is turned
    // about the centre.
    const float x = -0.5f - 0.0015f, y = -0.5f - 0.0015f;
    EXPECT_NEAR(effect->gridPoint(0, 0).x, 0.5f + std::cos(kPi / 32) * x - std::sin(kPi / 32) * y, 1e-6f);
    // At the cap, 2 n^2 = 2^21 in the wobble: its angle at the corner stays small.
    resolution().setValue(DiffusionEffect::kMaxResolution);
    setType("wobbly sinus");
    // Zero scale removes the wobble term and leaves only the rotation to compare.
    setScale(0, 0);
    effect->computeField(0);
    // The corner lies sqrt(2) 512, about 724, cells from the centre, giving an angle near 0.00108.
    // That moves x by about -0.00054, well above the tolerance, so a missing rotation would be
    // noticed.
    const float gamma = std::sqrt(2.0f * 512 * 512) * kPi / float(2 * 1024 * 1024);
    EXPECT_NEAR(effect->gridPoint(0, 0).x, 0.5f + (std::cos(gamma) * -0.5f + std::sin(gamma) * -0.5f), 1e-5f);
}

} // namespace
