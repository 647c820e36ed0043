#include "effects/geometric/FrameCost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "render/Renderer.h"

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

namespace {
Asked g_asked;

int64_t added(int64_t sum, int64_t cells) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    return cells > kMost - sum ? kMost : sum + std::max<int64_t>(cells, 0);
}
} // namespace

void noteAsked(double screens, int64_t cells) {
    g_asked.screens += screens;
    g_asked.cells = added(g_asked.cells, cells);
}

void noteAskedOf(const Core::FrameBudget& budget, int64_t cells) {
    g_asked.own = &budget;
    g_asked.ownCells = added(g_asked.ownCells, cells);
}

Asked takeAsked() {
    const Asked asked = g_asked;
    g_asked = {};
    return asked;
}

bool grantedToDraw(Core::FrameShare& share, int64_t cells, double t) {
    noteAsked(0, cells);
    return share.granted(cells, t);
}

int64_t cellsPerScreen(double cellsPerPixel, double width, double height) {
    return std::max<int64_t>(cellsOf(cellsPerPixel * std::max(width, 0.0) * std::max(height, 0.0)), 1);
}

int64_t cellsPerScreen(double cellsPerPixel, const Rend::Renderer* renderer) {
    return renderer ? cellsPerScreen(cellsPerPixel, renderer->getViewportWidth(), renderer->getViewportHeight()) : 1;
}

int64_t cellsOf(double cells) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    if (std::isnan(cells) || cells >= double(kMost))
        return kMost;
    return cells <= 0 ? 0 : int64_t(std::ceil(cells));
}

} // namespace EFX
