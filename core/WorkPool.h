#pragma once

#include <cstdint>

namespace Core {

// Each costly kind's frame budget and tighter content total is sized so that
// the kind alone, at its limit, costs about one frame goal. Pools hold the kinds
// together to about that goal too: what every frame budget spends in a frame
// draws on one frame pool, and what the tighter totals hold on one build pool,
// each a little above one goal, so that one kind alone never meets its pool and
// a production mixing every kind costs about what one kind may.

// One goal, in the pools' parts.
inline constexpr int64_t kGoalParts = int64_t(1) << 40;
// The frame pool and the build pool.
inline constexpr int64_t kFramePoolParts = kGoalParts + kGoalParts / 4;
inline constexpr int64_t kBuildPoolParts = kGoalParts + kGoalParts / 4;

// Where one frame budget stands in the frame pool. Budgets that the frame pool
// refuses take turns: the one refused in most frames in a row claims the next
// turn, and from the frame after its claim every other budget leaves it the
// parts it asked for, until a frame passes in which it was not refused. Turns
// need the renderer's frame numbers; without them (tools, tests) the pool still
// holds the budgets to its size.
class PoolSeat {
public:
    // share: parts of a goal that the budget's whole perFrame is worth (0: the
    // budget stays out of the pool).
    explicit PoolSeat(int64_t share) : m_share(share) {}

    // Each call is told what the budget holds in its frame now (used of
    // perFrame) and what it asks: whether all of units fit the pool; how many
    // of units fit; how many units are left. A refusal counts towards a turn.
    bool take(int64_t perFrame, int64_t used, int64_t units);
    int64_t takeUpTo(int64_t perFrame, int64_t used, int64_t units);
    int64_t left(int64_t perFrame, int64_t used);
    // Out of the frame pool's books (tests start with this).
    void reset();

private:
    static void enterFrame();
    int64_t room(int64_t perFrame, int64_t used);
    void hold(int64_t perFrame, int64_t used);
    void refused(int64_t perFrame, int64_t need);

    int64_t m_share;
    uint64_t m_frame = 0;
    int64_t m_parts = 0;
    uint64_t m_refusedFrame = 0;
    int64_t m_waited = 0;
};

// The frame pool whole, with no turn claimed.
void resetFramePool();

// The build pool: parts that amount of a tighter total of limit is worth,
// taken (false, taking nothing, when the pool has not that many left, unless
// lifted) and given back.
int64_t buildParts(int64_t amount, int64_t limit);
bool takeBuildParts(int64_t parts, bool lifted);
void giveBuildParts(int64_t parts);
int64_t buildPartsHeld();

} // namespace Core
