#pragma once

#include <atomic>
#include <cstdint>

#include "core/WorkPool.h"

namespace Core {

// The most memory that content may make the process hold, all told.
inline constexpr int64_t kContentGoalBytes = int64_t(256) << 20;

// What drawing holds besides what the content builds, whatever the content:
// the driver's compiled shaders and the triangles its rasteriser has taken in
// but not yet filled. Mesa's software renderer, drawing millions of triangles
// a frame, holds 80 to 100 MiB of them beside the charged content.
inline constexpr int64_t kDrawingBytes = int64_t(96) << 20;

// What content builds at its read or at its first use (lattices, height grids,
// patch and index lists, settled simulations, buffers and the driver's copies
// of them) is held to one total across all records, so that no number of small
// records can ask for more; drawing keeps its part of the goal.
inline constexpr int64_t kContentBytes = kContentGoalBytes - kDrawingBytes;

// Bytes of the total held now.
int64_t contentBytesHeld();

// A total that charges share. One holds all that content builds, in bytes; a
// kind whose building takes far more time than its bytes tell keeps a tighter
// total of its own besides, in its own units; those tighter totals of all kinds
// also share one build pool (core/WorkPool.h).
class ContentTotal {
public:
    constexpr ContentTotal(const char* unit, int64_t limit) : m_unit(unit), m_limit(limit) {}
    ContentTotal(const ContentTotal&) = delete;
    ContentTotal& operator=(const ContentTotal&) = delete;
    int64_t held() const { return m_held.load(std::memory_order_relaxed); }
    int64_t limit() const { return m_limit; }
    // The most held at once since the last resetPeak, so that what a read held
    // at its height can be weighed against the heap it took then.
    int64_t peak() const { return m_peak.load(std::memory_order_relaxed); }
    void resetPeak() { m_peak.store(held(), std::memory_order_relaxed); }

private:
    friend class ContentCharge;
    const char* m_unit;
    int64_t m_limit;
    std::atomic<int64_t> m_held{0};
    std::atomic<int64_t> m_peak{0};
};

// The total of kContentBytes bytes.
ContentTotal& contentTotal();

// One object's share of a content total, given back when it is released or
// when its holder goes.
class ContentCharge {
public:
    ContentCharge() = default;
    ContentCharge(const ContentCharge&) = delete;
    ContentCharge& operator=(const ContentCharge&) = delete;
    ~ContentCharge() { release(); }

    // Holds amount of the total in place of what it held. When that would take
    // the total past its limit it holds nothing and returns false; the first
    // refusal this charge meets writes one log line naming what was refused.
    bool take(int64_t amount, const char* what, ContentTotal& total = contentTotal());
    // Holds amount more of the content total (less for a negative amount),
    // keeping what it held: false, holding only that, when the total cannot
    // take it (logged as take logs). One step, so that a read may charge each
    // element it makes.
    bool add(int64_t amount, const char* what);
    void release();
    int64_t bytes() const { return m_bytes; }

private:
    // Adds amount to what the total holds unless that passes its limit (or
    // the build pool was not had); a refusal is logged once a charge, naming
    // shownBytes.
    bool claim(ContentTotal& total, int64_t amount, int64_t shownBytes, const char* what, bool pooled);

    ContentTotal* m_total = nullptr;
    int64_t m_bytes = 0;
    bool m_logged = false;
};

// Lifts every frame budget and content total while set (for tests only: they
// compare pictures drawn within the budgets with pictures drawn without them).
// Charges still count what they hold.
void setBudgetsLifted(bool lifted);
bool budgetsLifted();

// Starts a frame: every frame budget is whole again. The renderer's loop calls
// it before each update. From its first call on (in the process, or since
// FrameBudget::resetAll), frames are the renderer's: work done in one frame at
// several content times (instances whose controllers offset the time, scene
// effects with a time offset, an update and a draw at two clock reads) pays
// into one budget. Before it, where nothing numbers frames (tools, tests), a
// new content time starts a frame.
void beginFrame();
// The frame beginFrame last started, so that work drawn or updated more than
// once in a frame (several passes over one scene, an effect's update and draw)
// takes its share of a budget once.
uint64_t frameNumber();
// Whether beginFrame numbers the frames (see beginFrame).
bool framesNumbered();

// Tells one frame from the next: by beginFrame's number and, only while
// nothing numbers frames, by the content time, compared by bits so that a NaN
// time is one frame rather than a new one at every call.
class FrameStamp {
public:
    // Whether t lies in another frame than the last call's t; remembers it.
    bool enter(double t);
    // The next call starts a frame.
    void reset() { m_frame = 0; }

private:
    uint64_t m_frame = 0;
    uint64_t m_timeBits = 0;
};

// Work of one kind that every object of that kind shares within one frame
// (solver rounds, field samples, simulation steps, filled screen area), so that
// no number of records or overlapping effects makes a frame hang. Frames are
// told apart as FrameStamp tells them, so that updates made without a
// renderer (tools, tests) each get a whole budget. Budgets are static
// objects, one per kind. What all of them spend in a frame also draws on the
// frame pool: a whole perFrame is worth ofGoal of one frame goal (a kind with
// two budgets splits the goal between them; 0 keeps a budget out of the pool).
class FrameBudget {
public:
    FrameBudget(const char* what, int64_t perFrame, double ofGoal = 1.0);
    FrameBudget(const FrameBudget&) = delete;
    FrameBudget& operator=(const FrameBudget&) = delete;

    // Takes units when that many are left in the frame of time t; false,
    // taking nothing, otherwise.
    bool take(int64_t units, double t);
    // Takes as many of units as are left (none for a negative count) and
    // returns how many it took.
    int64_t takeUpTo(int64_t units, double t);
    // What is left in the frame of time t.
    int64_t left(double t);
    int64_t perFrame() const { return m_perFrame; }
    const char* what() const { return m_what; }

    // Every budget whole again, its log line unwritten, and frames told apart
    // by the content time until the next beginFrame (tests start with this).
    static void resetAll();

private:
    void enter(double t);
    void refused();

    const char* m_what;
    int64_t m_perFrame;
    int64_t m_used = 0;
    FrameStamp m_stamp;
    bool m_logged = false;
    PoolSeat m_seat;
    FrameBudget* m_next = nullptr;
};

// One object's part of a frame budget. Asked more than once in a frame (at an
// update and a draw, by several passes over one scene), it takes its part at
// the first ask and keeps the answer, so that the asks of one frame agree and
// pay once.
class FrameShare {
public:
    explicit FrameShare(FrameBudget& budget) : m_budget(&budget) {}
    FrameShare(const FrameShare&) = delete;
    FrameShare& operator=(const FrameShare&) = delete;

    // Whether the object's work at time t, costing units, fits what is left of
    // the frame: the first ask in a frame takes all of them or none.
    bool granted(int64_t units, double t);
    // How many of units the object may spend at time t: all of them while they
    // fit, otherwise what is left, for an object that then does an even spread
    // of its work.
    int64_t grantedUpTo(int64_t units, double t);

private:
    FrameBudget* m_budget;
    FrameStamp m_stamp;
    int64_t m_taken = 0;
    bool m_whole = false;
};

// Objects of one kind that share a frame budget and must do all their work or
// none take turns, so that none waits for ever behind those that come first:
// the one that has waited longest claims the next turn, and from the frame
// after its claim every other object leaves it the share it needs. A wait is
// counted in frames, so an object asked several times in a frame (instanced,
// or shown at several times) waits no longer for it.
class FrameTurns {
public:
    FrameTurns(FrameBudget& budget, const char* what) : m_budget(budget), m_claimed(what, 1, 0.0) {}
    FrameTurns(const FrameTurns&) = delete;
    FrameTurns& operator=(const FrameTurns&) = delete;

    // Whether need fits the budget for holder in the frame of time t, beside
    // the share kept for the holder of the turn. It takes nothing: the caller
    // takes or spends what it uses. When it does not fit, holder waits once
    // more and may claim the turn. waited is 0 once admitted; while holder
    // waits it is the (positive) frame of the turns its wait began in, so the
    // smaller it is the longer holder has waited.
    bool admit(const void* holder, int64_t need, int64_t& waited, double t);
    // A holder that goes gives its turn up.
    void forget(const void* holder);

private:
    FrameBudget& m_budget;
    // Whole in a frame where nobody claimed the turn yet: a mark, not work,
    // so it stays out of the frame pool.
    FrameBudget m_claimed;
    // Counts the frames admit was called in: the clock of the waits.
    FrameStamp m_stamp;
    int64_t m_frames = 0;
    const void* m_holder = nullptr;
    int64_t m_reserved = 0;
    // The frame the holder's wait began in.
    int64_t m_since = 0;
};

} // namespace Core
