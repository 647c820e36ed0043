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

// Kinds of a test frame, each worth one goal at its whole perFrame of 1000, or
// half a goal for a kind that splits the goal between two budgets.
Core::FrameBudget& kindA() {
    static Core::FrameBudget budget("kind a", 1000);
    return budget;
}
Core::FrameBudget& kindB() {
    static Core::FrameBudget budget("kind b", 1000);
    return budget;
}
Core::FrameBudget& kindC() {
    static Core::FrameBudget budget("kind c", 1000);
    return budget;
}
Core::FrameBudget& halfOne() {
    static Core::FrameBudget budget("half one", 1000, 0.5);
    return budget;
}
Core::FrameBudget& halfTwo() {
    static Core::FrameBudget budget("half two", 1000, 0.5);
    return budget;
}

// One take: whole (all or nothing) or in part, and what it gets.
struct Take {
    Core::FrameBudget& (*kind)();
    int64_t units;
    bool whole;
    int64_t got;
};

// What is left of the pool once the first kind took a whole goal, in units of
// a kind worth one goal.
constexpr int64_t kRest = 1000 * (Core::kFramePoolParts - Core::kGoalParts) / Core::kGoalParts;
static_assert(kRest > 0 && kRest < 500, "the pool is a little above one goal");

TEST(FramePool, KindsOfAFrameAddUpToAboutOneGoal) {
    // Cases that refuse run one frame: a refusal starts a turn (see below).
    struct Case {
        const char* name;
        bool lifted;
        int frames;
        std::vector<Take> takes;
    };
    const Case cases[] = {
        {"one kind alone, every frame whole", false, 3, {{kindA, 600, true, 600}, {kindA, 400, true, 400}}},
        {"one kind of two halves, both whole", false, 3,
         {{halfOne, 1000, true, 1000}, {halfTwo, 1000, true, 1000}}},
        {"a second kind finds the rest", false, 1,
         {{kindA, 1000, true, 1000}, {kindB, 1000, true, 0}, {kindB, kRest, true, kRest}, {kindC, 1, true, 0}}},
        {"a spread kind takes the rest", false, 1, {{kindA, 1000, true, 1000}, {kindB, 1000, false, kRest}}},
        {"a half kind after a whole one", false, 1,
         {{kindA, 1000, true, 1000}, {halfOne, 1000, false, 2 * kRest}}},
        {"lifted", true, 3, {{kindA, 1000, true, 1000}, {kindB, 1000, true, 1000}, {kindC, 1000, false, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core::FrameBudget::resetAll();
        Core::setBudgetsLifted(c.lifted);
        for (int frame = 0; frame < c.frames; ++frame) {
            Core::beginFrame();
            for (const Take& take : c.takes) {
                Core::FrameBudget& budget = take.kind();
                if (take.whole)
                    EXPECT_EQ(budget.take(take.units, 1.0), take.got != 0);
                else
                    EXPECT_EQ(budget.takeUpTo(take.units, 1.0), take.got);
            }
        }
        Core::setBudgetsLifted(false);
    }
}

TEST(FramePool, EveryKindGetsItsTurnWithinAFewFrames) {
    // Kinds that ask in this order every frame; the last asks all or nothing
    // while the first two spend whatever they get, or all of them ask whole.
    struct Case {
        const char* name;
        std::vector<Take> takes;
    };
    const Case cases[] = {
        {"three whole kinds", {{kindA, 1000, true, 0}, {kindB, 1000, true, 0}, {kindC, 1000, true, 0}}},
        {"spread kinds first, a whole one last",
         {{kindA, 1000, false, 0}, {kindB, 1000, false, 0}, {kindC, 700, true, 0}}},
        {"a kind asking twice a frame",
         {{kindA, 1000, true, 0}, {kindB, 300, true, 0}, {kindB, 300, true, 0}, {kindC, 1000, true, 0}}},
    };
    constexpr int kFrames = 24, kFewFrames = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core::FrameBudget::resetAll();
        std::vector<int> lastServed(c.takes.size(), -1);
        for (int frame = 0; frame < kFrames; ++frame) {
            Core::beginFrame();
            int64_t spent = 0;
            for (size_t k = 0; k < c.takes.size(); ++k) {
                const Take& take = c.takes[k];
                const int64_t got = take.whole ? (take.kind().take(take.units, 1.0) ? take.units : 0)
                                               : take.kind().takeUpTo(take.units, 1.0);
                spent += got;
                if (got == take.units)
                    lastServed[k] = frame;
            }
            // Every kind here is worth a goal at 1000.
            EXPECT_LE(spent, 1000 + kRest) << "frame " << frame;
            for (size_t k = 0; k < c.takes.size(); ++k)
                EXPECT_GT(lastServed[k], frame - kFewFrames) << "take " << k << ", frame " << frame;
        }
    }
}

TEST(BuildPool, TighterTotalsOfAllKindsShareOnePool) {
    Core::Log::instance().open();
    static Core::ContentTotal pieces("pieces", 100), points("points", 4000);
    {
        // One kind alone holds all of its total.
        Core::ContentCharge a, b;
        EXPECT_TRUE(a.take(60, "pieces", pieces));
        EXPECT_TRUE(b.take(40, "pieces", pieces));
    }
    {
        Core::ContentCharge a, b, bytes;
        ASSERT_TRUE(a.take(100, "pieces", pieces));
        EXPECT_FALSE(b.take(4000, "points", points));
        EXPECT_EQ(countOf(readFile("log.txt"), "points of 4000 points not built (the build pool"), 1u);
        EXPECT_TRUE(b.take(4 * kRest, "points", points));
        EXPECT_FALSE(b.take(4 * kRest + 4, "points", points));
        // The byte total is not in the pool.
        EXPECT_TRUE(bytes.take(1 << 20, "lattice"));
        // What a kind gives back, another may hold.
        a.release();
        EXPECT_TRUE(b.take(4000, "points", points));
        Core::setBudgetsLifted(true);
        EXPECT_TRUE(a.take(100, "pieces", pieces));
        Core::setBudgetsLifted(false);
    }
    EXPECT_EQ(Core::buildPartsHeld(), 0);
}

} // namespace
