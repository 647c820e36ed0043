#include "core/WorkPool.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "core/Budget.h"

namespace Core {

namespace {

constexpr int64_t kMost = std::numeric_limits<int64_t>::max() / 4;

struct FramePool {
    // The renderer's frame the parts below count in.
    uint64_t frame = 0;
    int64_t used = 0;
    // The seat whose turn it is: from the frame after claimFrame on, the other
    // seats leave it reserve parts.
    PoolSeat* holder = nullptr;
    uint64_t claimFrame = 0;
    int64_t reserve = 0;
    // The seat that waited longest of those refused in this frame besides the
    // holder, and what it asked: the turn passes to it when the holder's ends,
    // so that the kinds first in a frame do not take every turn that is free.
    PoolSeat* next = nullptr;
    int64_t nextNeed = 0;
};
FramePool g_pool;

std::atomic<int64_t> g_buildHeld{0};

// Parts that units of whole (worth share) are worth, rounded up, so that parts
// of a whole's pieces never sum below the whole's.
int64_t partsOf(int64_t units, int64_t whole, int64_t share) {
    if (units <= 0 || share <= 0)
        return 0;
    if (whole <= 0)
        return kMost;
    const __int128 product = __int128(units) * share;
    return int64_t(std::min<__int128>((product + whole - 1) / whole, kMost));
}

// The most units of whole (worth share) that parts pay for.
int64_t unitsFor(int64_t parts, int64_t whole, int64_t share) {
    if (parts >= share)
        return kMost;
    return parts <= 0 ? 0 : int64_t(__int128(parts) * whole / share);
}

} // namespace

void PoolSeat::enterFrame() {
    const uint64_t now = frameNumber();
    if (g_pool.frame == now)
        return;
    const uint64_t last = g_pool.frame;
    g_pool.frame = now;
    g_pool.used = 0;
    // A turn ends once its holder went through a frame of the turn unrefused.
    if (g_pool.holder && last > g_pool.claimFrame && g_pool.holder->m_refusedFrame != last) {
        g_pool.holder = g_pool.next;
        g_pool.claimFrame = last;
        g_pool.reserve = g_pool.nextNeed;
    }
    g_pool.next = nullptr;
    g_pool.nextNeed = 0;
}

void PoolSeat::hold(int64_t perFrame, int64_t used) {
    if (m_frame != g_pool.frame) {
        m_frame = g_pool.frame;
        m_parts = 0;
    }
    const int64_t parts = partsOf(used, perFrame, m_share);
    g_pool.used += parts - m_parts;
    m_parts = parts;
}

int64_t PoolSeat::room(int64_t perFrame, int64_t used) {
    enterFrame();
    // What the budget holds may have been made whole since the last call.
    hold(perFrame, used);
    if (m_share <= 0)
        return kMost;
    int64_t kept = 0;
    if (const PoolSeat* h = g_pool.holder; h && h != this && g_pool.frame > g_pool.claimFrame)
        kept = std::max<int64_t>(g_pool.reserve - (h->m_frame == g_pool.frame ? h->m_parts : 0), 0);
    const int64_t most = kFramePoolParts - (g_pool.used - m_parts) - kept;
    return std::max<int64_t>(unitsFor(most, perFrame, m_share) - used, 0);
}

void PoolSeat::refused(int64_t perFrame, int64_t need) {
    const uint64_t frame = g_pool.frame;
    if (m_refusedFrame != frame) {
        m_waited = m_refusedFrame + 1 == frame ? m_waited + 1 : 1;
        m_refusedFrame = frame;
    }
    const int64_t parts = std::min(partsOf(need, perFrame, m_share), kFramePoolParts);
    PoolSeat*& holder = g_pool.holder;
    if (holder && holder != this && m_waited <= holder->m_waited) {
        if (g_pool.next != this && (!g_pool.next || m_waited > g_pool.next->m_waited)) {
            g_pool.next = this;
            g_pool.nextNeed = 0;
        }
        if (g_pool.next == this)
            g_pool.nextNeed = std::max(g_pool.nextNeed, parts);
        return;
    }
    if (holder != this) {
        if (g_pool.next == this)
            g_pool.next = nullptr;
        holder = this;
        g_pool.claimFrame = frame;
        g_pool.reserve = 0;
    }
    g_pool.reserve = std::max(g_pool.reserve, parts);
}

bool PoolSeat::take(int64_t perFrame, int64_t used, int64_t units) {
    if (units > room(perFrame, used)) {
        refused(perFrame, used + units);
        return false;
    }
    hold(perFrame, used + units);
    return true;
}

int64_t PoolSeat::takeUpTo(int64_t perFrame, int64_t used, int64_t units) {
    const int64_t taken = std::clamp<int64_t>(units, 0, room(perFrame, used));
    hold(perFrame, used + taken);
    if (taken < units)
        refused(perFrame, used + units);
    return taken;
}

int64_t PoolSeat::left(int64_t perFrame, int64_t used) {
    return room(perFrame, used);
}

void PoolSeat::reset() {
    m_frame = 0;
    m_parts = 0;
    m_refusedFrame = 0;
    m_waited = 0;
}

void resetFramePool() {
    g_pool = FramePool();
}

int64_t buildParts(int64_t amount, int64_t limit) {
    return partsOf(amount, limit, kGoalParts);
}

bool takeBuildParts(int64_t parts, bool lifted) {
    int64_t held = g_buildHeld.load(std::memory_order_relaxed);
    do {
        if (!lifted && parts > kBuildPoolParts - held)
            return false;
    } while (!g_buildHeld.compare_exchange_weak(held, held + parts, std::memory_order_relaxed));
    return true;
}

void giveBuildParts(int64_t parts) {
    g_buildHeld.fetch_sub(parts, std::memory_order_relaxed);
}

int64_t buildPartsHeld() {
    return g_buildHeld.load(std::memory_order_relaxed);
}

} // namespace Core
