// The blocks effect without a context: the layout of the blocks, their random
// distances and turns, and where a closure puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Variable.h"
#include "effects/geometric/BlocksEffect.h"
#include "effects/geometric/FrameCost.h"
#include "math/Random.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using EFX::BlocksEffect;
using TimelineSupport::set;

class Blocks : public ::testing::Test {
protected:
    void SetUp() override {
        TimelineSupport::registerAll();
        effect = Ref<BlocksEffect>(new BlocksEffect);
    }

    Ref<BlocksEffect> effect;
};

TEST_F(Blocks, BlocksTileTheSquareRowByRow) {
    set<Core::IntegerVariable>(*effect, "Rows", 2);
    set<Core::IntegerVariable>(*effect, "Cols", 4);
    ASSERT_EQ(effect->getBlocks().size(), size_t(8));
    EXPECT_EQ(effect->getHalfWidth(), 0.125f);
    EXPECT_EQ(effect->getHalfHeight(), 0.25f);
    const BlocksEffect::Block& b = effect->getBlocks()[5]; // row 1, column 1
    EXPECT_EQ(b.centre, Math::Vector2(0.375f, 0.75f));
    EXPECT_EQ(b.corners[0], Math::Vector2(0.5f, 0.5f)) << "top right";
    EXPECT_EQ(b.corners[1], Math::Vector2(0.25f, 0.5f)) << "top left";
    EXPECT_EQ(b.corners[2], Math::Vector2(0.25f, 1)) << "bottom left";
    EXPECT_EQ(b.corners[3], Math::Vector2(0.5f, 1)) << "bottom right";

    set<Core::IntegerVariable>(*effect, "Rows", 1);
    set<Core::IntegerVariable>(*effect, "Cols", 1);
    ASSERT_EQ(effect->getBlocks().size(), size_t(1));
    EXPECT_EQ(effect->getBlocks()[0].centre, Math::Vector2(0.5f, 0.5f));
    EXPECT_EQ(effect->getBlocks()[0].corners[3], Math::Vector2(1, 1));
}

// Distance (r1 N + 1) D and angle r2 A (1 - N), two draws per block in that
// order; every build draws anew.
TEST_F(Blocks, DistancesAndTurnsFollowTheRandomnessAndTheSeed) {
    set<Core::IntegerVariable>(*effect, "Rows", 3);
    set<Core::IntegerVariable>(*effect, "Cols", 5);
    set<Core::FloatVariable>(*effect, "Distance", 0.5f);
    set<Core::FloatVariable>(*effect, "Angle", 90.0f);
    const struct {
        float randomness, distanceLo, distanceHi, angleLo, angleHi;
    } cases[] = {{0, 0.5f, 0.5f, -90, 90}, {1, 0, 1, 0, 0}, {0.5f, 0.25f, 0.75f, -45, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.randomness);
        set<Core::FloatVariable>(*effect, "Randomness", c.randomness);
        for (const BlocksEffect::Block& b : effect->getBlocks()) {
            EXPECT_GE(b.distance, c.distanceLo);
            EXPECT_LE(b.distance, c.distanceHi);
            EXPECT_GE(b.angle, c.angleLo);
            EXPECT_LE(b.angle, c.angleHi);
        }
    }
    set<Core::FloatVariable>(*effect, "Randomness", 0.25f);
    Math::seedRandom(5);
    effect->initialize();
    const BlocksEffect::Block first = effect->getBlocks()[1];
    Math::seedRandom(5);
    Math::randomFloat();
    Math::randomFloat();
    EXPECT_EQ(first.distance, (Math::randomFloat() * 0.25f + 1) * 0.5f) << "the second block's first draw";
    EXPECT_EQ(first.angle, Math::randomFloat() * 90 * 0.75f);
    effect->initialize();
    EXPECT_NE(effect->getBlocks()[1].distance, first.distance) << "a rebuild draws fresh values";
}

TEST_F(Blocks, ClosureMovesAlongTheLineFromThePositionAndTurns) {
    BlocksEffect::Block b;
    b.centre = Math::Vector2(0.75f, 0.5f);
    b.distance = 0.4f;
    b.angle = 30;
    const Math::Vector2 from(0.25f, 0.5f);
    const struct {
        float closure;
        Math::Vector2 position;
        float angle;
    } cases[] = {
        {0, {0.75f, 0.5f}, 0}, {1, {1.15f, 0.5f}, 30}, {0.5f, {0.95f, 0.5f}, 15}, {-1, {0.35f, 0.5f}, -30}};
    for (const auto& c : cases) {
        const BlocksEffect::Placement p = BlocksEffect::place(b, c.closure, from);
        EXPECT_NEAR(p.position.x, c.position.x, 1e-6f) << c.closure;
        EXPECT_NEAR(p.position.y, c.position.y, 1e-6f) << c.closure;
        EXPECT_EQ(p.angle, c.angle) << c.closure;
    }
    // Diagonal: the direction is normalised.
    const BlocksEffect::Placement diagonal = BlocksEffect::place(b, 1, Math::Vector2(0.45f, 0.1f));
    EXPECT_NEAR(diagonal.position.x, 0.75f + 0.4f * 0.6f, 1e-6f);
    EXPECT_NEAR(diagonal.position.y, 0.5f + 0.4f * 0.8f, 1e-6f);
    // A block at the position stays but still turns.
    const BlocksEffect::Placement still = BlocksEffect::place(b, 1, b.centre);
    EXPECT_EQ(still.position, b.centre);
    EXPECT_EQ(still.angle, 30.0f);
}

// Rows or columns below 1 would give infinite sizes and NaN corners, negative
// ones huge reservations; past the cap (2^17 blocks, below the other grids'
// as an outlined block costs more to draw) nothing is built either.
TEST_F(Blocks, GridsWithoutCellsOrPastTheCapBuildNoBlocks) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    const struct {
        int32_t rows, cols;
        bool built;
    } cases[] = {{0, 4, false},       {4, 0, false},
                 {-2, 4, false},      {4, std::numeric_limits<int32_t>::min(), false},
                 {big, 2, false},     {1025, 1024, false},
                 {1024, 1024, false}, {513, 256, false},
                 {512, 256, true},    {2, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
        set<Core::IntegerVariable>(*effect, "Rows", c.rows);
        set<Core::IntegerVariable>(*effect, "Cols", c.cols);
        EXPECT_EQ(effect->getBlocks().size(), c.built ? size_t(c.rows) * size_t(c.cols) : size_t(0));
        EXPECT_TRUE(std::isfinite(effect->getHalfWidth()) && std::isfinite(effect->getHalfHeight()));
    }
}

// Every blocks effect's grid shares one total of blocks: a grid past it is
// not built and draws no random value, with one log line; a grid gives its
// share back when it is built again or its effect goes.
TEST_F(Blocks, GridsShareOneTotalOfBlocks) {
    Core::Log::instance().open();
    set<Core::IntegerVariable>(*effect, "Rows", 10);
    set<Core::IntegerVariable>(*effect, "Cols", 10);
    ASSERT_EQ(effect->getBlocks().size(), size_t(100));
    {
        Core::ContentCharge others;
        ASSERT_TRUE(others.take(BlocksEffect::kMaxBuiltBlocks - 150, "others", BlocksEffect::builtBlocks()));
        const Ref<BlocksEffect> second(new BlocksEffect);
        set<Core::IntegerVariable>(*second, "Rows", 8);
        Math::seedRandom(3);
        const float next = Math::randomFloat();
        Math::seedRandom(3);
        set<Core::IntegerVariable>(*second, "Cols", 8); // 64 of the 50 left
        EXPECT_TRUE(second->getBlocks().empty());
        EXPECT_EQ(Math::randomFloat(), next);
        set<Core::IntegerVariable>(*effect, "Rows", 1); // gives back 90
        set<Core::IntegerVariable>(*second, "Cols", 9);
        EXPECT_EQ(second->getBlocks().size(), size_t(72));
        const std::string log = TestSupport::readFile("log.txt");
        EXPECT_NE(log.find("content budget: blocks grid"), std::string::npos);
        EXPECT_EQ(log.find("content budget: blocks grid"), log.rfind("content budget: blocks grid"));
    }
    EXPECT_EQ(BlocksEffect::builtBlocks().held(), 10);
    effect = nullptr;
    EXPECT_EQ(BlocksEffect::builtBlocks().held(), 0);
}

// Outlined grids small enough to be drawn a block at a time cost a frame
// more than their pixels: as measured, 64 x 64 blocks outlined thinly cost
// more than 128 x 128 drawn in shared draws at either window size (16 x 16
// outlined 2 wide cost about as much as those, on two cores); unoutlined,
// the larger grid costs more.
TEST_F(Blocks, GridsDrawnABlockAtATimeAreChargedForTheirDraws) {
    const auto charged = [](int32_t side, float lineWidth, double width, double height) {
        const Ref<BlocksEffect> blocks(new BlocksEffect);
        set<Core::IntegerVariable>(*blocks, "Rows", side);
        set<Core::IntegerVariable>(*blocks, "Cols", side);
        set<Core::FloatVariable>(*blocks, "Outline", lineWidth);
        Core::FrameBudget::resetAll();
        Core::beginFrame();
        const int64_t before = EFX::frameCells().left(0);
        EXPECT_TRUE(blocks->frameInBudget(0, width, height));
        return before - EFX::frameCells().left(0);
    };
    const struct {
        int32_t side;
        float lineWidth;
    } dearer[] = {{64, 2}, {64, 16}};
    for (const auto& [width, height] : {std::pair{1024.0, 768.0}, std::pair{1920.0, 1080.0}}) {
        for (const auto& c : dearer) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << ", " << c.side << " a side outlined "
                                            << c.lineWidth);
            EXPECT_GT(charged(c.side, c.lineWidth, width, height), charged(128, c.lineWidth, width, height));
        }
        EXPECT_LT(charged(16, 0, width, height), charged(128, 0, width, height));
    }
    // Small grids, charged between their frame's cost and two and a half of
    // it (the median of runs pinned to two idle cores, in grids at the cap):
    // a block's quad filling the window costs more than an outline's pixels,
    // a grid of 4 x 4 blocks' draws little more than its pixels, unoutlined
    // grids of 32 to 128 a side more than their pixels and setup, and an
    // outline 255 wide around blocks a quarter or a sixteenth of the window
    // across as much a pixel as a thin one.
    const struct {
        int32_t side;
        float lineWidth;
        double width, height, cost;
    } measured[] = {{4, 2, 1024, 768, 0.027},   {4, 2, 1920, 1080, 0.042},   {1, 0, 1024, 768, 0.015},
                    {1, 0, 1920, 1080, 0.033},  {32, 0, 1024, 768, 0.021},  {32, 0, 1920, 1080, 0.038},
                    {64, 0, 1024, 768, 0.034},  {64, 0, 1920, 1080, 0.053}, {128, 0, 1024, 768, 0.054},
                    {128, 0, 1920, 1080, 0.087}, {4, 255, 1024, 768, 0.068},  {4, 255, 1920, 1080, 0.108},
                    {16, 255, 1024, 768, 0.378}, {16, 255, 1920, 1080, 0.511}};
    for (const auto& m : measured) {
        SCOPED_TRACE(testing::Message() << m.width << " x " << m.height << ", " << m.side << " a side outlined "
                                        << m.lineWidth);
        const double grids = double(charged(m.side, m.lineWidth, m.width, m.height)) / double(EFX::kMaxGridCells);
        EXPECT_GE(grids, m.cost);
        EXPECT_LE(grids, 2.5 * m.cost);
    }
}

// A grid at the block cap outlined a few pixels wide took 1.3 to 1.8
// reference frames on two cores, drawn whole for a charge of 1.05 reference
// frames at 11 cells a block. Charged what it costs, it asks more than one
// effect's share, and is drawn as an even spread of about half its blocks.
TEST_F(Blocks, AThinlyOutlinedGridAtTheCapIsChargedWhatItCosts) {
    const auto side = int32_t(std::sqrt(double(BlocksEffect::kMaxBlocks)));
    const Ref<BlocksEffect> blocks(new BlocksEffect);
    set<Core::IntegerVariable>(*blocks, "Rows", side);
    set<Core::IntegerVariable>(*blocks, "Cols", side);
    set<Core::FloatVariable>(*blocks, "Outline", 2.0f);
    blocks->initializeTree();
    for (const auto& [width, height] : {std::pair{1024.0, 768.0}, std::pair{1920.0, 1080.0}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const size_t all = blocks->frameAt(0.1f, 2.0f, Math::Vector2(0.5f, 0.5f), width, height).blocks;
        ASSERT_GT(all, size_t(BlocksEffect::kMaxBlocks / 2));
        Core::FrameBudget::resetAll();
        Core::beginFrame();
        const std::optional<BlocksEffect::Frame> granted = blocks->frameInBudget(0, width, height);
        ASSERT_TRUE(granted);
        EXPECT_LT(granted->blocks, all * 2 / 3);
        EXPECT_GT(granted->blocks, all * 2 / 5);
    }
}

} // namespace
