#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Budget.h"
#include "core/Log.h"
#include "tests/support/TestFiles.h"

namespace {

using TestSupport::countOf;
using TestSupport::readFile;

TEST(ContentBudget, ChargesShareOneTotalAndGiveItBack) {
    Core::Log::instance().open();
    const int64_t before = Core::contentBytesHeld();
    const int64_t half = Core::kContentBytes / 2;
    {
        Core::ContentCharge a, b, c;
        ASSERT_TRUE(a.take(half - before, "lattice"));
        ASSERT_TRUE(b.take(half, "grid"));
        EXPECT_EQ(Core::contentBytesHeld(), Core::kContentBytes);
        // Past the total: nothing held, one log line however often it is tried.
        EXPECT_FALSE(c.take(1, "patches"));
        EXPECT_FALSE(c.take(1, "patches"));
        EXPECT_EQ(c.bytes(), 0);
        EXPECT_EQ(countOf(readFile("log.txt"), "content budget: patches"), 1u);
        // Taking again replaces what a charge held.
        ASSERT_TRUE(b.take(half / 2, "grid"));
        EXPECT_TRUE(c.take(half / 2, "patches"));
        b.release();
        EXPECT_EQ(b.bytes(), 0);
    }
    EXPECT_EQ(Core::contentBytesHeld(), before);
}

TEST(FrameBudget, IsSharedWithinAFrameAndWholeInTheNext) {
    Core::Log::instance().open();
    static Core::FrameBudget budget("test work", 100);
    Core::beginFrame();
    EXPECT_TRUE(budget.take(60, 1.0));
    EXPECT_FALSE(budget.take(60, 1.0)); // the second object finds 40 left
    EXPECT_EQ(budget.takeUpTo(60, 1.0), 40);
    EXPECT_EQ(budget.left(1.0), 0);
    EXPECT_EQ(budget.takeUpTo(-5, 1.0), 0);
    // A new frame, by the renderer or by a new content time.
    const uint64_t frame = Core::frameNumber();
    Core::beginFrame();
    EXPECT_EQ(Core::frameNumber(), frame + 1);
    EXPECT_EQ(budget.left(1.0), 100);
    EXPECT_TRUE(budget.take(100, 1.0));
    EXPECT_EQ(budget.left(2.0), 100);
    // A NaN time is one frame, not a new one at every call.
    EXPECT_TRUE(budget.take(100, std::nan("")));
    EXPECT_FALSE(budget.take(1, std::nan("")));
    EXPECT_EQ(countOf(readFile("log.txt"), "frame budget: test work"), 1u);
    Core::FrameBudget::resetAll();
    EXPECT_EQ(budget.left(std::nan("")), 100);
}

TEST(FrameBudget, LiftedBudgetsRefuseNothingAndChargesStillCount) {
    Core::Log::instance().open();
    static Core::FrameBudget budget("lifted work", 10);
    const int64_t before = Core::contentBytesHeld();
    Core::setBudgetsLifted(true);
    Core::beginFrame();
    EXPECT_TRUE(budget.take(1000, 1.0));
    EXPECT_EQ(budget.takeUpTo(1000, 1.0), 1000);
    EXPECT_GE(budget.left(1.0), int64_t(1) << 40);
    {
        Core::ContentCharge big;
        EXPECT_TRUE(big.take(Core::kContentBytes + 1, "lattice"));
        EXPECT_EQ(Core::contentBytesHeld(), before + Core::kContentBytes + 1);
    }
    Core::setBudgetsLifted(false);
    EXPECT_EQ(Core::contentBytesHeld(), before);
    EXPECT_FALSE(budget.take(11, 1.0));
    EXPECT_TRUE(budget.take(10, 1.0));
}

} // namespace
