// The distort effect without a context: its grid, when it jumps and what a
// jump draws from the generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Variable.h"
#include "effects/geometric/DistortEffect.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/GridLimits.h"
#include "math/Random.h"
#include "render/InternalTexture.h"
#include "render/TextureLibrary.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using EFX::DistortEffect;
using TimelineSupport::set;

class Distort : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
        texture->setName("tex");
        Rend::TextureLibrary::instance().add(texture);
        effect = Ref<DistortEffect>(new DistortEffect);
        set<Core::StringVariable>(*effect, "Texture", std::string("tex"));
    }
    void TearDown() override { Rend::TextureLibrary::destroy(); }

    bool undisplaced() const { return effect->getTextureCoordinates() == effect->getPositions(); }

    Ref<DistortEffect> effect;
};

TEST_F(Distort, TheGridHoldsEveryPointRowByRowAtItsPlace) {
    EXPECT_EQ(effect->getPositions().size(), size_t(33 * 25)) << "defaults 32 rows, 24 columns";
    set<Core::IntegerVariable>(*effect, "Rows", 2);
    set<Core::IntegerVariable>(*effect, "Cols", 4);
    const std::vector<Math::Vector2>& p = effect->getPositions();
    ASSERT_EQ(p.size(), size_t(15));
    EXPECT_EQ(p[1], Math::Vector2(0.25f, 0));
    EXPECT_EQ(p[5], Math::Vector2(0, 0.5f)) << "row 1 starts at index cols + 1";
    EXPECT_EQ(p[14], Math::Vector2(1, 1));
    EXPECT_TRUE(undisplaced());
}

// Frames at the given times; a jump is seen as a new last jump time.
TEST_F(Distort, JumpsComeOnceMoreThanAPeriodHasPassedEitherWay) {
    struct Case {
        float frequency;
        std::vector<float> times;
        std::vector<float> jumps;
    };
    const Case cases[] = {
        {4, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, {0.3f, 0.6f, 0.9f}},
        {-1, {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}}, // a negative period: every frame
        {0, {1, 500, 9998}, {}},                      // 9999 beats
        {0, {10000}, {10000}},
        {1, {0.5f, 2, 0.5f, 0.2f, 1.5f}, {2, 0.5f}}, // back by more than a period, too
        {1, {-1.5f}, {-1.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        Ref<DistortEffect> e(new DistortEffect);
        set<Core::StringVariable>(*e, "Texture", std::string("tex"));
        set<Core::FloatVariable>(*e, "Frequency", c.frequency);
        set<Core::FloatVariable>(*e, "Distort", 0.5f);
        std::vector<float> jumps;
        for (float t : c.times) {
            const float before = e->getLastJumpTime();
            const std::vector<Math::Vector2> coordinates = e->getTextureCoordinates();
            e->onUpdate(t);
            if (e->getLastJumpTime() != before || e->getTextureCoordinates() != coordinates)
                jumps.push_back(e->getLastJumpTime());
        }
        EXPECT_EQ(jumps, c.jumps);
    }
}

// One draw for the jump's size, then two per point (u before v); "Distort" 0
// keeps every point undisplaced but spends the draws all the same.
TEST_F(Distort, AJumpDrawsOncePlusTwicePerPointAndStaysInItsRange) {
    set<Core::IntegerVariable>(*effect, "Rows", 3);
    set<Core::IntegerVariable>(*effect, "Cols", 2);
    const int points = 4 * 3;
    for (float distort : {0.0f, 0.2f, -0.2f}) {
        SCOPED_TRACE(distort);
        effect->onUpdate(0); // the last jump at 0 (a jump itself when it was not)
        set<Core::FloatVariable>(*effect, "Distort", distort);
        Math::seedRandom(11);
        effect->onUpdate(1);
        const float next = Math::randomFloat();
        Math::seedRandom(11);
        const float h = Math::randomFloat() * distort * 0.5f;
        for (int k = 0; k < 2 * points; ++k)
            Math::randomFloat();
        EXPECT_EQ(next, Math::randomFloat());
        if (distort == 0) {
            EXPECT_TRUE(undisplaced());
            continue;
        }
        // lerp(-h, h, r) for r in [-1, 1): within [-3h, h) (or (h, -3h] for h < 0).
        const float lo = std::min(-3 * h, h), hi = std::max(-3 * h, h);
        bool moved = false;
        const std::vector<Math::Vector2> rest = effect->getPositions();
        for (size_t k = 0; k < rest.size(); ++k) {
            const Math::Vector2 d = effect->getTextureCoordinates()[k] - rest[k];
            for (float offset : {d.x, d.y}) {
                EXPECT_GE(offset, lo - 1e-6f);
                EXPECT_LE(offset, hi + 1e-6f);
                moved = moved || offset != 0;
            }
        }
        EXPECT_TRUE(moved);
        // Setting "Distort" rebuilds: back at rest, the last jump time kept.
        set<Core::FloatVariable>(*effect, "Distort", distort);
        EXPECT_TRUE(undisplaced());
        EXPECT_EQ(effect->getLastJumpTime(), 1.0f);
    }
}

// Rows or columns below 1 would give NaN coordinates (0) or huge allocations
// (negative); more cells than the cap are refused the same way.
TEST_F(Distort, GridsWithoutCellsOrPastTheCapAreNotBuilt) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t rows, cols;
        bool built;
    } cases[] = {{0, 4, false},      {4, 0, false},      {-1, 4, false},
                 {4, -3, false},     {big, big, false},  {1025, 1024, false},
                 {1024, 1024, true}, {1, 1 << 20, true}, {1, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
        set<Core::IntegerVariable>(*effect, "Rows", c.rows);
        set<Core::IntegerVariable>(*effect, "Cols", c.cols);
        EXPECT_EQ(!effect->getPositions().empty(), c.built);
        EXPECT_EQ(effect->getTextureCoordinates().size(), effect->getPositions().size());
        effect->onUpdate(100); // nothing to jump without points
        effect->drawGrid();    // returns before any OpenGL call without points
    }
}

// The grids of every grid effect share one total of built cells: a grid past
// it is not built, with one log line, and a grid gives its share back when it
// is built again or its effect goes.
TEST_F(Distort, GridsShareOneTotalOfBuiltCells) {
    Core::Log::instance().open();
    const int64_t first = int64_t(33) * 25; // the default grid's points
    ASSERT_EQ(EFX::builtCells().held(), first);
    {
        Core::ContentCharge others;
        ASSERT_TRUE(others.take(EFX::kMaxBuiltCells - first - 100, "others", EFX::builtCells()));
        const Ref<DistortEffect> second(new DistortEffect);
        set<Core::StringVariable>(*second, "Texture", std::string("tex"));
        set<Core::IntegerVariable>(*second, "Rows", 9);
        set<Core::IntegerVariable>(*second, "Cols", 9); // 100 points: fits
        EXPECT_EQ(second->getPositions().size(), size_t(100));
        set<Core::IntegerVariable>(*second, "Cols", 10); // 110: past the total
        EXPECT_TRUE(second->getPositions().empty());
        set<Core::IntegerVariable>(*effect, "Rows", 1); // gives back 33 x 25 - 2 x 25
        set<Core::IntegerVariable>(*second, "Cols", 10);
        EXPECT_EQ(second->getPositions().size(), size_t(110));
        const std::string log = TestSupport::readFile("log.txt");
        EXPECT_NE(log.find("content budget: distort grid"), std::string::npos);
        EXPECT_EQ(log.find("content budget: distort grid"), log.rfind("content budget: distort grid"));
    }
    EXPECT_EQ(EFX::builtCells().held(), 2 * 25);
    effect = nullptr;
    EXPECT_EQ(EFX::builtCells().held(), 0);
}

} // namespace
