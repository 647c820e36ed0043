#pragma once

#include <cstdint>

#include "core/Budget.h"

namespace Core {

// A frame budget of one kind of all-or-nothing work, and the turns that the
// objects of the kind take at it. Static, one per kind.
class TurnedBudget {
public:
    TurnedBudget(const char* what, const char* turn, int64_t perFrame)
        : m_budget(what, perFrame), m_turns(m_budget, turn) {}
    TurnedBudget(const TurnedBudget&) = delete;
    TurnedBudget& operator=(const TurnedBudget&) = delete;
    FrameBudget& budget() { return m_budget; }
    FrameTurns& turns() { return m_turns; }

private:
    FrameBudget m_budget;
    FrameTurns m_turns;
};

// One object's all-or-nothing work (a rebuild, a new choice of detail) paid
// from a frame budget that every object of its kind shares. The objects take
// turns, so none waits for ever behind those drawn first; one held back keeps
// what it built last. A member of the object: its address is its place in the
// turns.
class TurnedWork {
public:
    explicit TurnedWork(TurnedBudget& kind) : m_turns(kind.turns()), m_budget(kind.budget()) {}
    TurnedWork(const TurnedWork&) = delete;
    TurnedWork& operator=(const TurnedWork&) = delete;
    ~TurnedWork() { m_turns.forget(this); }

    // Whether work costing units may be done at time t; when it may, they are
    // taken. A cost past a whole frame is taken as one, so that its turn comes.
    bool take(int64_t units, double t);
    // Whether the last ask was refused.
    bool waiting() const { return m_waited > 0; }

private:
    FrameTurns& m_turns;
    FrameBudget& m_budget;
    int64_t m_waited = 0;
};

} // namespace Core
