// The ledger of drawn work: what each frame draws, copies thinned to an even
// spread first, points next, distinct things taking turns last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/DrawWork.h"

namespace {

using Core::kFrameDrawUnits;
namespace DrawWork = Core::DrawWork;

class DrawWorkTest : public ::testing::Test {
protected:
    void SetUp() override { Core::FrameBudget::resetAll(); }
    void TearDown() override {
        Core::setBudgetsLifted(false);
        Core::FrameBudget::resetAll();
    }
    // Draws count copies of key one by one in a new frame: the copies drawn.
    static std::vector<int64_t> drawCopies(const void* key, int64_t count, int64_t units) {
        std::vector<int64_t> drawn;
        for (int64_t i = 0; i < count; ++i)
            if (DrawWork::copy(key, units, 0.0))
                drawn.push_back(i);
        return drawn;
    }
    // Whether the copies drawn lie evenly over count: gaps differ by one at most.
    static bool even(const std::vector<int64_t>& drawn, int64_t count) {
        if (drawn.size() < 2)
            return true;
        int64_t low = count, high = 0;
        for (size_t i = 1; i < drawn.size(); ++i) {
            low = std::min(low, drawn[i] - drawn[i - 1]);
            high = std::max(high, drawn[i] - drawn[i - 1]);
        }
        return high - low <= 1 && drawn.back() >= count - high;
    }
};

// Copies of one heavy thing beside things drawn once: within the budget all
// of them; past it, the first frame refuses repeated copies past the budget,
// and from the next frame the copies are an even spread that fits, the things
// drawn once always whole.
TEST_F(DrawWorkTest, CopiesPastTheBudgetAreThinnedToAnEvenSpread) {
    const int64_t each = kFrameDrawUnits / 64;
    const struct {
        const char* what;
        int64_t copies;
        int64_t lone;
        bool thinned;
    } cases[] = {
        {"within the budget", 32, 16, false},
        {"at the budget", 63, 1, false},
        {"four times the budget", 256, 16, true},
        {"a thousand times", 64000, 16, true},
    };
    int heavy = 0;
    std::vector<int> lone(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int frame = 0; frame < 3; ++frame) {
            Core::beginFrame();
            const std::vector<int64_t> drawn = drawCopies(&heavy, c.copies, each);
            for (int64_t i = 0; i < c.lone; ++i)
                EXPECT_TRUE(DrawWork::copy(&lone[size_t(i)], each / 4, 0.0)) << "frame " << frame << ", thing " << i;
            // The first frame draws every thing once, whatever the copies took.
            EXPECT_LE(DrawWork::drawnUnits(), kFrameDrawUnits + (frame == 0 ? c.lone * each / 4 : 0))
                << "frame " << frame;
            if (!c.thinned) {
                EXPECT_EQ(int64_t(drawn.size()), c.copies);
                continue;
            }
            EXPECT_GE(drawn.size(), 1u);
            if (frame > 0) {
                EXPECT_TRUE(even(drawn, c.copies)) << "frame " << frame << ": " << drawn.size() << " drawn";
                EXPECT_GE(DrawWork::drawnUnits(), kFrameDrawUnits - 2 * each) << "the budget is used";
            }
        }
    }
}

// A call that knows its count gets the same share as copies asked one by one,
// and several callers of one thing share its spread.
TEST_F(DrawWorkTest, CopiesAskedTogetherShareTheSpread) {
    const int64_t each = kFrameDrawUnits / 100;
    int mesh = 0;
    for (int frame = 0; frame < 3; ++frame) {
        Core::beginFrame();
        const int64_t first = DrawWork::copies(&mesh, 300, each, 0.0);
        const int64_t second = DrawWork::copies(&mesh, 100, each, 0.0);
        EXPECT_LE(DrawWork::drawnUnits(), kFrameDrawUnits);
        EXPECT_GE(first, 1);
        if (frame > 0) {
            // 100 of 400 fit: a quarter of each caller's copies.
            EXPECT_NEAR(double(first), 75.0, 1.0) << frame;
            EXPECT_NEAR(double(second), 25.0, 1.0) << frame;
        }
    }
}

// However many copies are asked (thousands of arrays of 65536 copies each),
// the frames after the first keep the spread that fits the budget, not one
// copy: the picture stays as full as the first frame's.
TEST_F(DrawWorkTest, MillionsOfCopiesKeepTheirShareOfTheBudget) {
    const int64_t each = kFrameDrawUnits / 64;
    for (const int64_t count : {int64_t(1) << 16, int64_t(1) << 24, int64_t(1) << 28, int64_t(1) << 31}) {
        SCOPED_TRACE(count);
        int mesh = 0;
        for (int frame = 0; frame < 3; ++frame) {
            Core::beginFrame();
            const int64_t drawn = DrawWork::copies(&mesh, count, each, 0.0);
            EXPECT_LE(DrawWork::drawnUnits(), kFrameDrawUnits) << "frame " << frame;
            EXPECT_GE(drawn, 63) << "frame " << frame;
        }
        DrawWork::reset();
    }
}

// Past one copy of every thing, the points of point systems are thinned and
// things drawn once stay whole; past their least, distinct things take turns,
// every one drawn within a few frames.
TEST_F(DrawWorkTest, PointsGiveWayNextAndThingsTakeTurnsLast) {
    std::vector<int> things(8), systems(4);
    // Eight things of an eighth each with four systems of a budget each.
    const int64_t thing = kFrameDrawUnits / 8 - 4096, points = kFrameDrawUnits;
    for (int frame = 0; frame < 3; ++frame) {
        Core::beginFrame();
        for (int& t : things)
            EXPECT_TRUE(DrawWork::copy(&t, thing, 0.0));
        int64_t shown = 0;
        for (int& s : systems) {
            const int64_t got = DrawWork::points(&s, points, 0.0);
            EXPECT_GT(got, 0) << "a system never vanishes";
            shown += got;
        }
        if (frame > 0) {
            EXPECT_LE(DrawWork::drawnUnits(), kFrameDrawUnits);
        }
        EXPECT_LT(shown, 4 * points);
    }

    // Twenty things of a third of the budget each: turns, and in the first
    // frame, before any plan, the things past about the budget wait (the one
    // that crosses it is drawn, and one more within an eighth past it).
    std::vector<int> heavy(20);
    std::vector<int> drawnIn(heavy.size(), 0);
    for (int frame = 0; frame < 14; ++frame) {
        Core::beginFrame();
        for (size_t i = 0; i < heavy.size(); ++i)
            drawnIn[i] += DrawWork::copy(&heavy[i], kFrameDrawUnits / 3, 0.0);
        EXPECT_LE(DrawWork::drawnUnits(), kFrameDrawUnits + (frame == 0 ? kFrameDrawUnits / 3 : 0)) << frame;
    }
    for (size_t i = 0; i < heavy.size(); ++i)
        EXPECT_GE(drawnIn[i], 2) << "thing " << i << " had its turns";
}

// Things the plan keeps whole that grow past what it counted on (strips built
// anew, facing the eye where they lay edge on) are drawn as new things are:
// the frame stays within a little past the budget, and each has its turns.
TEST_F(DrawWorkTest, ThingsGrownPastTheirPlanWaitLikeNewOnes) {
    std::vector<int> things(40);
    std::vector<int> drawnIn(things.size(), 0);
    for (int frame = 0; frame < 12; ++frame) {
        Core::beginFrame();
        const int64_t each = frame == 0 ? 1000 : kFrameDrawUnits / 4;
        for (size_t i = 0; i < things.size(); ++i)
            drawnIn[i] += DrawWork::copy(&things[i], each, 0.0);
        EXPECT_LE(DrawWork::drawnUnits(), kFrameDrawUnits + kFrameDrawUnits / 8 + each) << frame;
    }
    for (size_t i = 0; i < things.size(); ++i)
        EXPECT_GE(drawnIn[i], 2) << "thing " << i << " had its turns";
}

// Lifted budgets draw everything; a thing not drawn for a frame loses its plan.
TEST_F(DrawWorkTest, LiftedBudgetsDrawEverything) {
    int heavy = 0;
    Core::setBudgetsLifted(true);
    for (int frame = 0; frame < 2; ++frame) {
        Core::beginFrame();
        EXPECT_EQ(drawCopies(&heavy, 100, kFrameDrawUnits / 8).size(), 100u);
        EXPECT_EQ(DrawWork::copies(&heavy, 50, kFrameDrawUnits, 0.0), 50);
        EXPECT_EQ(DrawWork::points(&heavy, 4 * kFrameDrawUnits, 0.0), 4 * kFrameDrawUnits);
    }
    Core::setBudgetsLifted(false);
    Core::beginFrame();
    Core::beginFrame();
    EXPECT_EQ(drawCopies(&heavy, 8, kFrameDrawUnits / 8).size(), 8u);
}

// GL points pay kPointUnits each: eight systems of as many points as the budget
// holds units, drawn as copies of distinct things, draw about the budget's
// worth of units between them, and one that fits whole is drawn whole.
TEST_F(DrawWorkTest, PointsPayTheirWeight) {
    const int64_t each = kFrameDrawUnits / 4;
    std::vector<int> systems(8);
    int64_t drawn = 0;
    for (int frame = 0; frame < 3; ++frame) {
        Core::beginFrame();
        drawn = 0;
        for (const int& s : systems)
            drawn += DrawWork::pointsDrawn(&s, each, 0.0);
    }
    // Two units a point: about half the budget in points.
    EXPECT_LE(drawn, kFrameDrawUnits / 2);
    EXPECT_GE(drawn, kFrameDrawUnits * 3 / 8);
    Core::FrameBudget::resetAll();
    Core::beginFrame();
    int lone = 0;
    EXPECT_EQ(DrawWork::pointsDrawn(&lone, each, 0.0), each);
    EXPECT_EQ(DrawWork::pointsDrawn(&lone, -5, 0.0), 0);
}

// A copy that can be drawn in part (its share of triangles) is granted all it
// asks while that fits; past the budget, what is left of it in the first
// frame, and from the next a share that leaves the things drawn once whole.
// The ledger counts what it grants.
TEST_F(DrawWorkTest, ACopyDrawnInPartIsGrantedTheShareThatFits) {
    const int64_t lone = kFrameDrawUnits / 64;
    const struct {
        const char* what;
        int64_t asked;
    } cases[] = {
        {"within the budget", kFrameDrawUnits / 2},
        {"four budgets", 4 * kFrameDrawUnits},
        {"a million budgets", kFrameDrawUnits << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Core::FrameBudget::resetAll();
        int heavy = 0;
        std::vector<int> things(8);
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            Core::beginFrame();
            const int64_t granted = DrawWork::share(&heavy, c.asked, 0.0);
            for (const int& t : things)
                EXPECT_TRUE(DrawWork::copy(&t, lone, 0.0)) << "a thing drawn once is never held back";
            EXPECT_EQ(DrawWork::drawnUnits(), granted + 8 * lone);
            if (c.asked + 8 * lone <= kFrameDrawUnits) {
                EXPECT_EQ(granted, c.asked);
            } else if (frame == 0) {
                EXPECT_EQ(granted, kFrameDrawUnits) << "what is left of the budget";
            } else {
                EXPECT_LE(granted, kFrameDrawUnits - 8 * lone);
                EXPECT_GE(granted, (kFrameDrawUnits - 8 * lone) * 9 / 10);
            }
        }
    }
}

} // namespace

namespace {

// Copies that turn out to fill more than the sample they were planned from
// pay the surplus as they are drawn: refused once the budget cannot pay it,
// and the next frame's plan thins them by what the drawn ones showed.
TEST_F(DrawWorkTest, CopiesPayTheSurplusTheyFill) {
    const int64_t planned = 64, shown = 60000;
    const int64_t count = 1024;
    int mesh = 0;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        Core::beginFrame();
        const int64_t granted = DrawWork::copies(&mesh, count, planned, 0.0);
        // Each copy drawn shows the surplus of all of them at its rate: the
        // first counts it in the tally.
        int64_t drawn = 0;
        for (int64_t j = 0; j < granted; ++j, ++drawn)
            if (!DrawWork::surplus(&mesh, shown - planned, j == 0 ? (shown - planned) * count : 0, 0.0))
                break;
        EXPECT_LE(DrawWork::drawnUnits(), kFrameDrawUnits);
        if (frame == 0) {
            // Planned from the sample, every copy granted, and refused once
            // the surplus passes the budget.
            EXPECT_EQ(granted, count);
            EXPECT_EQ(drawn, (kFrameDrawUnits - count * planned) / (shown - planned));
        } else {
            // Planned from what the copies drawn filled: all granted are drawn.
            EXPECT_NEAR(double(granted), double(kFrameDrawUnits / shown), 1.0);
            EXPECT_EQ(drawn, granted);
        }
    }
}

// A scattered spread takes one copy of each even stratum, in increasing
// order, the same in every frame, and no stride lines up with it: of copies
// alternating in what they cost, about as many of either kind are taken.
TEST_F(DrawWorkTest, AScatteredSpreadTakesOneCopyOfEachStratum) {
    const int64_t count = 1 << 16;
    for (const int64_t drawn : {int64_t(64), int64_t(4096), count / 2, count - 1, count}) {
        SCOPED_TRACE(drawn);
        int64_t last = -1, odd = 0;
        for (int64_t j = 0; j < drawn; ++j) {
            const int64_t k = Core::scatteredCopy(j, drawn, count);
            ASSERT_GE(k, j * count / drawn);
            ASSERT_LT(k, (j + 1) * count / drawn + (drawn == count));
            ASSERT_GT(k, last);
            ASSERT_EQ(k, Core::scatteredCopy(j, drawn, count));
            last = k;
            odd += k % 2;
        }
        if (drawn < count / 2) {
            EXPECT_NEAR(double(odd) / double(drawn), 0.5, 0.15) << "odd copies taken";
        }
    }
}

} // namespace

namespace {

// Sets of copies that the plan keeps none of, or that find the frame's budget
// spent, are passed over unmeasured and counted all the same: a frame draws
// the same copies as when every set is measured and asked, and only sets that
// draw a copy are measured (one more where the budget runs out: the one that
// finds less left than a copy). So too when the copies grew many times over
// since the frame the plan was made from (particles spawned, a flock spread
// over the window): the plan keeps copies of every set, but past the budget
// none is measured. Lifted or within the budget, nothing is passed over.
TEST_F(DrawWorkTest, SetsThePlanKeepsNoneOfArePassedOverAndStillCounted) {
    const int64_t sets = 4096, count = 64, each = kFrameDrawUnits / 200;
    struct Frame {
        std::vector<int64_t> drawn;
        int64_t measured = 0;
    };
    // Three frames of the sets, costing each[f] a copy in frame f, passed
    // over where the ledger says so or not.
    const auto run = [&](bool passing, int64_t setsAsked, const std::vector<int64_t>& eachOf) {
        DrawWork::reset();
        int mesh = 0;
        std::vector<Frame> frames(3);
        for (size_t f = 0; f < frames.size(); ++f) {
            Frame& frame = frames[f];
            Core::beginFrame();
            for (int64_t s = 0; s < setsAsked; ++s) {
                if (passing && DrawWork::passOver(&mesh, count, 0.0)) {
                    frame.drawn.push_back(0);
                    continue;
                }
                ++frame.measured;
                frame.drawn.push_back(DrawWork::copies(&mesh, count, eachOf[f], 0.0));
            }
        }
        return frames;
    };
    const struct {
        const char* what;
        std::vector<int64_t> each;
        int64_t leastDrawing[3];
    } cases[] = {
        {"same copies", {each, each, each}, {3, 150, 150}},
        {"copies grown 64 times", {each / 64, each, each}, {200, 50, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Frame> measuredAll = run(false, sets, c.each), passed = run(true, sets, c.each);
        for (size_t f = 0; f < 3; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            EXPECT_EQ(passed[f].drawn, measuredAll[f].drawn);
            int64_t drawingSets = 0;
            for (const int64_t d : passed[f].drawn)
                drawingSets += d > 0;
            EXPECT_GE(drawingSets, c.leastDrawing[f]);
            EXPECT_GE(passed[f].measured, drawingSets);
            EXPECT_LE(passed[f].measured, drawingSets + 1);
        }
    }
    // Within the budget (three sets of 64) every set is measured.
    for (const Frame& frame : run(true, 3, {each, each, each}))
        EXPECT_EQ(frame.measured, 3);
    Core::setBudgetsLifted(true);
    for (const Frame& frame : run(true, sets, {each, each, each}))
        EXPECT_EQ(frame.measured, sets);
}

} // namespace

namespace {

// Copies of a point system that the plan thins away, or that find the
// frame's budget spent, are passed over and counted all the same: the copies
// drawn are those drawn when every copy is asked, and the plan stays as it
// was; copies grown far past the plan are asked only until one finds too
// little left.
TEST_F(DrawWorkTest, CopiesOfAPointSystemThePlanThinsAwayArePassedOver) {
    const int64_t copies = 400, units = kFrameDrawUnits / 100;
    struct Frame {
        std::vector<int64_t> granted;
        int64_t asked = 0;
    };
    const auto run = [&](bool passing, const std::vector<int64_t>& unitsOf) {
        DrawWork::reset();
        int system = 0;
        std::vector<Frame> frames(3);
        for (size_t f = 0; f < frames.size(); ++f) {
            Core::beginFrame();
            for (int64_t c = 0; c < copies; ++c) {
                if (passing && DrawWork::passOverPoints(&system, 0.0)) {
                    frames[f].granted.push_back(0);
                    continue;
                }
                ++frames[f].asked;
                frames[f].granted.push_back(DrawWork::points(&system, unitsOf[f], 0.0));
            }
        }
        return frames;
    };
    for (const std::vector<int64_t>& unitsOf :
         {std::vector<int64_t>{units, units, units}, std::vector<int64_t>{units / 64, units, units}}) {
        SCOPED_TRACE("first frame's copies of " + std::to_string(unitsOf[0]));
        const auto asked = run(false, unitsOf), passed = run(true, unitsOf);
        for (size_t f = 0; f < 3; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            EXPECT_EQ(passed[f].granted, asked[f].granted);
            const int64_t drawn = copies - std::count(passed[f].granted.begin(), passed[f].granted.end(), 0);
            EXPECT_GT(drawn, 0);
            if (unitsOf[f] > 2 * unitsOf[0]) {
                EXPECT_LE(passed[f].asked, drawn + 1);
            }
        }
        const int64_t drawn = copies - std::count(passed[2].granted.begin(), passed[2].granted.end(), 0);
        EXPECT_LT(drawn, copies) << "thinned";
    }
    Core::setBudgetsLifted(true);
    for (const Frame& frame : run(true, {units, units, units}))
        EXPECT_EQ(std::count(frame.granted.begin(), frame.granted.end(), units), copies);
}

} // namespace
