#include "effects/geometric/FrameCost.h"

#include <bit>
#include <cmath>
#include <limits>

namespace EFX {

Core::ContentTotal& builtCells() {
    static Core::ContentTotal total("grid cells", kMaxBuiltCells);
    return total;
}

bool takeBuild(Core::ContentCharge& cells, int64_t count, Core::ContentCharge& bytes, int64_t size,
               const char* what) {
    bytes.release();
    if (cells.take(count, what, builtCells()) && bytes.take(size, what))
        return true;
    cells.release();
    return false;
}

Core::FrameBudget& frameCells() {
    static Core::FrameBudget budget("geometric effects' cells", kFrameCells);
    return budget;
}

int64_t cellsOf(double cells) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    if (std::isnan(cells) || cells >= double(kMost))
        return kMost;
    return cells <= 0 ? 0 : int64_t(std::ceil(cells));
}

bool FrameShare::sameFrame(double t) {
    // By bits, as the budget tells frames apart, so that a NaN time is one frame.
    const uint64_t bits = std::bit_cast<uint64_t>(t);
    const bool same = m_frame == Core::frameNumber() && m_timeBits == bits;
    m_frame = Core::frameNumber();
    m_timeBits = bits;
    return same;
}

bool FrameShare::granted(int64_t cells, double t) {
    if (!sameFrame(t)) {
        m_whole = frameCells().take(cells, t);
        m_taken = m_whole ? cells : 0;
    }
    return m_whole;
}

int64_t FrameShare::grantedUpTo(int64_t cells, double t) {
    if (!sameFrame(t)) {
        m_taken = frameCells().takeUpTo(cells, t);
        m_whole = m_taken >= cells;
    }
    return m_taken;
}

} // namespace EFX
