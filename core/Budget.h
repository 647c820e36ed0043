#pragma once

#include <cstdint>

namespace Core {

// What content builds at its read or at its first use (lattices, height grids,
// patch and index lists, settled simulations) is held to one total across all
// records, so that no number of small records can ask for more.
inline constexpr int64_t kContentBytes = int64_t(256) << 20;

// Bytes of the total held now.
int64_t contentBytesHeld();

// One object's share of the content total, given back when it is released or
// when its holder goes.
class ContentCharge {
public:
    ContentCharge() = default;
    ContentCharge(const ContentCharge&) = delete;
    ContentCharge& operator=(const ContentCharge&) = delete;
    ~ContentCharge() { release(); }

    // Holds bytes in place of what it held. When that would take the total
    // past kContentBytes it holds nothing and returns false; the first refusal
    // this charge meets writes one log line naming what was refused.
    bool take(int64_t bytes, const char* what);
    void release();
    int64_t bytes() const { return m_bytes; }

private:
    int64_t m_bytes = 0;
    bool m_logged = false;
};

// Starts a frame: every frame budget is whole again. The renderer's loop calls
// it before each update.
void beginFrame();
// The frame beginFrame last started, so that work drawn or updated more than
// once in a frame (several passes over one scene, an effect's update and draw)
// takes its share of a budget once.
uint64_t frameNumber();

// Work of one kind that every object of that kind shares within one frame
// (solver rounds, field samples, simulation steps, filled screen area), so that
// no number of records or overlapping effects makes a frame hang. A frame is
// told apart by beginFrame and also by the content time the work is done at,
// so that updates made without a renderer (tools, tests) each get a whole
// budget. Budgets are static objects, one per kind.
class FrameBudget {
public:
    FrameBudget(const char* what, int64_t perFrame);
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

    // Every budget whole again, and its log line unwritten (tests start with
    // this).
    static void resetAll();

private:
    void enter(double t);
    void refused();

    const char* m_what;
    int64_t m_perFrame;
    int64_t m_used = 0;
    uint64_t m_frame = 0;
    uint64_t m_timeBits = 0;
    bool m_logged = false;
    FrameBudget* m_next = nullptr;
};

} // namespace Core
