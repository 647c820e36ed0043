#include "core/TurnedWork.h"

#include <algorithm>

namespace Core {

bool TurnedWork::take(int64_t units, double t) {
    // Work of nothing asks for nothing, and waits for no turn.
    if (units <= 0) {
        m_waited = 0;
        m_turns.forget(this);
        return true;
    }
    const int64_t need = std::min(units, m_budget.perFrame());
    if (!m_turns.admit(this, need, m_waited, t))
        return false;
    m_budget.take(need, t);
    return true;
}

} // namespace Core
