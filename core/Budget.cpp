/*
 * Keeps content within memory totals and each frame's work within per-kind limits. A ContentCharge
 * adds to a shared atomic total and gives its amount back on release, while a FrameBudget's count
 * returns to zero when its stamp meets another frame. FrameShare and FrameTurns sit on top of a
 * FrameBudget. The frame number, the numbering flag and the lifted flag are process-wide.
 */
#include "core/Budget.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <string>

#include "core/DrawWork.h"
#include "core/Log.h"

namespace Core {

namespace {

// Starts at 1 so that a budget never entered (frame 0) counts as stale.
uint64_t g_frame = 1;
// Whether beginFrame numbers the frames.
bool g_numbered = false;
constinit FrameBudget* g_budgets = nullptr;
bool g_lifted = false;
// What a lifted budget has left: more than any work asks, far from overflow.
constexpr int64_t kLiftedLeft = INT64_MAX / 4;

void logLine(const std::string& text) {
    // Budgets may be spent while the log is being shut down: never revive it.
    if (Log* log = Log::existingInstance())
        log->write(text);
}

} // namespace

ContentTotal& contentTotal() {
    static ContentTotal total("bytes", kContentBytes);
    return total;
}

int64_t contentBytesHeld() {
    return contentTotal().held();
}

bool ContentCharge::take(int64_t amount, const char* what, ContentTotal& total) {
    // What was held goes back first, so replacing 60 by 80 under a limit of 100 is weighed as 80,
    // not 140; in return, a refusal leaves the charge empty.
    release();
    amount = std::max<int64_t>(amount, 0);
    // The kinds' tighter totals also draw on the build pool they share.
    const int64_t parts = &total == &contentTotal() ? 0 : buildParts(amount, total.m_limit);
    const bool pooled = parts == 0 || takeBuildParts(parts, g_lifted);
    if (!claim(total, amount, amount, what, pooled)) {
        if (pooled)
            giveBuildParts(parts);
        return false;
    }
    m_total = &total;
    m_bytes = amount;
    return true;
}

bool ContentCharge::claim(ContentTotal& total, int64_t amount, int64_t shownBytes, const char* what, bool pooled) {
    int64_t held = total.m_held.load(std::memory_order_relaxed);
    do {
        // Compared by subtraction so that a huge amount cannot overflow a sum. A failed exchange
        // below reloads held, and the limit is then checked again against the fresh value.
        if (!g_lifted && (amount > total.m_limit - held || !pooled)) {
            if (!m_logged) {
                m_logged = true;
                logLine(std::string("content budget: ") + what + " of " + std::to_string(shownBytes) + " " +
                        total.m_unit + " not built (" +
                        (pooled ? std::to_string(held) + " of " + std::to_string(total.m_limit) + " held)"
                                : std::string("the build pool of all kinds is spent)")));
            }
            return false;
        }
    } while (!total.m_held.compare_exchange_weak(held, held + amount, std::memory_order_relaxed));
    int64_t peak = total.m_peak.load(std::memory_order_relaxed);
    while (held + amount > peak &&
           !total.m_peak.compare_exchange_weak(peak, held + amount, std::memory_order_relaxed)) {
    }
    return true;
}

bool ContentCharge::add(int64_t amount, const char* what) {
    // A charge on a kind's own total keeps that total's build pool in step.
    if (m_bytes && m_total != &contentTotal())
        return take(m_bytes + amount, what, *m_total);
    ContentTotal& total = contentTotal();
    if (amount <= 0) {
        // Gives back no more than this charge holds: with 100 held, add(-150) becomes -100 and
        // leaves 0.
        amount = std::max(amount, -m_bytes);
        total.m_held.fetch_add(amount, std::memory_order_relaxed);
        m_bytes += amount;
        return true;
    }
    if (!claim(total, amount, m_bytes + amount, what, true))
        return false;
    m_total = &total;
    m_bytes += amount;
    return true;
}

void ContentCharge::release() {
    // A nonzero m_bytes implies that m_total is set. The pool parts are not stored but worked out
    // again from m_bytes, which must therefore equal the amount taken.
    if (m_bytes) {
        m_total->m_held.fetch_sub(m_bytes, std::memory_order_relaxed);
        if (m_total != &contentTotal())
            giveBuildParts(buildParts(m_bytes, m_total->m_limit));
    }
    m_bytes = 0;
}

void setBudgetsLifted(bool lifted) {
    g_lifted = lifted;
}

bool budgetsLifted() {
    return g_lifted;
}

void beginFrame() {
    ++g_frame;
    g_numbered = true;
}

bool framesNumbered() {
    return g_numbered;
}

uint64_t frameNumber() {
    return g_frame;
}

// The share of the goal is clamped to 0 to 1, and NaN counts as 0. Nothing takes a budget off the
// list again, so it must outlive every call of resetAll.
FrameBudget::FrameBudget(const char* what, int64_t perFrame, double ofGoal)
    : m_what(what), m_perFrame(std::max<int64_t>(perFrame, 0)),
      m_seat(int64_t((ofGoal > 0 ? std::min(ofGoal, 1.0) : 0.0) * double(kGoalParts))), m_next(g_budgets) {
    g_budgets = this;
}

bool FrameStamp::enter(double t) {
    const uint64_t bits = std::bit_cast<uint64_t>(t);
    // Under numbering, times 1.0 and 1.5 within frame 7 are one frame; without it the second time
    // starts another.
    const bool another = m_frame != g_frame || (!g_numbered && m_timeBits != bits);
    m_frame = g_frame;
    m_timeBits = bits;
    return another;
}

void FrameBudget::enter(double t) {
    if (m_stamp.enter(t))
        m_used = 0;
}

void FrameBudget::refused() {
    if (m_logged)
        return;
    m_logged = true;
    logLine(std::string("frame budget: ") + m_what + " past " + std::to_string(m_perFrame) +
            " a frame; the rest waits for later frames");
}

bool FrameBudget::take(int64_t units, double t) {
    enter(t);
    if (g_lifted)
        return true;
    units = std::max<int64_t>(units, 0);
    if (units > m_perFrame - m_used || !m_seat.take(m_perFrame, m_used, units)) {
        refused();
        return false;
    }
    m_used += units;
    return true;
}

int64_t FrameBudget::takeUpTo(int64_t units, double t) {
    enter(t);
    if (g_lifted)
        return std::max<int64_t>(units, 0);
    // m_used must stay within m_perFrame for the clamp bounds to hold. With 100 a frame and 70
    // used, 50 asked becomes 30 before the seat is asked.
    const int64_t taken = m_seat.takeUpTo(m_perFrame, m_used, std::clamp<int64_t>(units, 0, m_perFrame - m_used));
    if (taken < units)
        refused();
    m_used += taken;
    return taken;
}

int64_t FrameBudget::left(double t) {
    enter(t);
    if (g_lifted)
        return kLiftedLeft;
    return std::min(m_perFrame - m_used, m_seat.left(m_perFrame, m_used));
}

void FrameBudget::resetAll() {
    // Every stamp, shares' and turns' included, sees a new frame.
    ++g_frame;
    g_numbered = false;
    for (FrameBudget* b = g_budgets; b; b = b->m_next) {
        b->m_used = 0;
        b->m_stamp.reset();
        b->m_logged = false;
        b->m_seat.reset();
    }
    resetFramePool();
    DrawWork::reset();
}

bool FrameShare::granted(int64_t units, double t) {
    if (m_stamp.enter(t)) {
        m_whole = m_budget->take(units, t);
        m_taken = m_whole ? units : 0;
    }
    return m_whole;
}

int64_t FrameShare::grantedUpTo(int64_t units, double t) {
    if (m_stamp.enter(t)) {
        m_taken = m_budget->takeUpTo(units, t);
        m_whole = m_taken >= units;
    }
    return m_taken;
}

bool FrameTurns::admit(const void* holder, int64_t need, int64_t& waited, double t) {
    if (m_stamp.enter(t))
        ++m_frames;
    // Kept from the frame after the claim on.
    const bool keeping = m_holder && m_holder != holder && m_claimed.left(t) > 0;
    // Say A needs 80 of 100 and claimed in frame 5. In frame 6, B asking for 30 sees 100 - 80 = 20
    // and is refused, while A sees the whole 100 and is admitted.
    const int64_t kept = keeping ? m_reserved : 0;
    if (m_budget.left(t) - kept < need) {
        // Refused, for its one log line.
        m_budget.take(need + kept, t);
        if (waited <= 0)
            waited = m_frames;
        // The turn passes only to a strictly longer wait, so on a tie the first claimant keeps it;
        // a holder refused again refreshes its need here.
        if (!m_holder || m_holder == holder || waited < m_since) {
            m_holder = holder;
            m_reserved = need;
            m_since = waited;
            // Spending the mark stops the reservation for the rest of this frame, in which the
            // holder has already been turned away. left is asked first because taking from a spent
            // mark would count as a refusal and log one.
            if (m_claimed.left(t) > 0)
                m_claimed.take(1, t);
        }
        return false;
    }
    waited = 0;
    forget(holder);
    return true;
}

// Holders are known only by address, so one must be forgotten before its memory is reused, or a
// new object there would inherit the turn.
void FrameTurns::forget(const void* holder) {
    if (m_holder == holder) {
        m_holder = nullptr;
        m_reserved = 0;
        m_since = 0;
    }
}

} // namespace Core
