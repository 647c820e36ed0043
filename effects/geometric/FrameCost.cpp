#include "effects/geometric/FrameCost.h"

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

} // namespace EFX
