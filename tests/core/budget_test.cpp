#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
    // A new frame by the renderer: another content time within it is the
    // same frame.
    const uint64_t frame = Core::frameNumber();
    Core::beginFrame();
    EXPECT_EQ(Core::frameNumber(), frame + 1);
    EXPECT_EQ(budget.left(1.0), 100);
    EXPECT_TRUE(budget.take(100, 1.0));
    EXPECT_EQ(budget.left(2.0), 0);
    EXPECT_FALSE(budget.take(1, std::nan("")));
    EXPECT_EQ(countOf(readFile("log.txt"), "frame budget: test work"), 1u);
    Core::FrameBudget::resetAll();
    EXPECT_EQ(budget.left(std::nan("")), 100);
}

TEST(FrameBudget, TheContentTimeTellsFramesApartOnlyUntilTheRendererNumbersThem) {
    static Core::FrameBudget budget("timed work", 100);
    static Core::FrameShare share(budget);
    // Nothing numbers frames yet (a tool, a test): each time is a frame of
    // its own, and a NaN time is one frame rather than a new one at every call.
    EXPECT_FALSE(Core::framesNumbered());
    EXPECT_TRUE(budget.take(100, 1.0));
    EXPECT_EQ(budget.left(2.0), 100);
    EXPECT_TRUE(budget.take(100, std::nan("")));
    EXPECT_EQ(budget.left(std::nan("")), 0);
    // A renderer's frame: work redone at other times pays into one budget,
    // and a share asked again at another time keeps its first answer.
    Core::beginFrame();
    EXPECT_TRUE(Core::framesNumbered());
    EXPECT_TRUE(share.granted(70, 1.0));
    EXPECT_TRUE(share.granted(70, 1.5));
    EXPECT_EQ(share.grantedUpTo(70, 2.0), 70);
    EXPECT_EQ(budget.takeUpTo(100, 2.5), 30);
    EXPECT_EQ(budget.left(1.0), 0);
    Core::beginFrame();
    EXPECT_EQ(budget.left(1.0), 100);
    // Tests start over where nothing numbers frames.
    Core::FrameBudget::resetAll();
    EXPECT_FALSE(Core::framesNumbered());
    EXPECT_TRUE(budget.take(100, 1.0));
    EXPECT_EQ(budget.left(2.0), 100);
}

// Holders asked several times in a frame (instanced, shown at several times)
// wait in frames, not in asks: each is admitted again within a few frames of
// the last, whatever the others' asks.
TEST(FrameTurns, AWaitCountsOncePerFrame) {
    static Core::FrameBudget budget("turned work", 100);
    static Core::FrameTurns turns(budget, "test turn");
    struct Holder {
        int64_t need;
        int asks;
        int64_t waited = 0;
        int last = -1;
        int longestGap = 0;
    };
    const std::vector<std::vector<Holder>> cases = {
        {{97, 3}, {77, 3}, {86, 3}, {63, 1}},
        {{55, 1}, {59, 3}, {70, 3}, {72, 2}},
        {{60, 2}, {60, 2}},
        {{100, 1}, {10, 3}, {10, 3}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        std::vector<Holder> holders = cases[c];
        for (int frame = 0; frame < 40; ++frame) {
            Core::beginFrame();
            for (int ask = 0; ask < 3; ++ask)
                for (Holder& h : holders)
                    if (ask < h.asks && turns.admit(&h, h.need, h.waited, 0.5 * ask)) {
                        EXPECT_EQ(h.waited, 0);
                        budget.take(h.need, 0.5 * ask);
                        h.last = frame;
                    }
            for (Holder& h : holders)
                h.longestGap = std::max(h.longestGap, frame - h.last);
        }
        for (size_t i = 0; i < holders.size(); ++i) {
            EXPECT_LE(holders[i].longestGap, int(holders.size()) + 1) << "case " << c << " holder " << i;
            turns.forget(&holders[i]);
        }
    }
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
