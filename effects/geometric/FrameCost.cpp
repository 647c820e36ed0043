/*
 * Prices the drawing of geometric effects in whole cells, the unit of one shared frame budget, and
 * keeps the total that limits grid building. A grid's price starts at gridCellCost, which rates
 * one cell by its size in pixels; gridFrameCost adds the viewport's fill and divides by a
 * reference cell, and cellsOf rounds the result. Draws then go through grantedToDraw, which adds
 * to a file-wide tally before asking the share, and takeAsked reads and clears that tally.
 */
#include "effects/geometric/FrameCost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "effects/geometric/FillBudget.h"
#include "render/Renderer.h"

namespace EFX {

Core::ContentTotal& builtCells() {
    static Core::ContentTotal total("grid cells", kMaxBuiltCells);
    return total;
}

bool takeBuild(Core::ContentCharge& cells, int64_t count, Core::ContentCharge& bytes, int64_t size,
               const char* what) {
    // Released first because a refusal of the cells skips bytes.take, and an earlier charge would
    // then stay held.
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
    // The sum starts at zero and negative asks add nothing, so kMost - sum cannot overflow and the
    // tally stops at the maximum instead of wrapping.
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

double gridCellCost(double width, double height) {
    // At 2.93 the cap's cells on 1920 x 1080; from 12 to 14 pixels across a
    // cell's cost triples, at either window size.
    static constexpr CostPoint kCellCost[] = {{1.75, 1.0}, {2.93, 1.2}, {3.5, 1.5},  {6, 2.2},
                                              {12, 3.2},   {14, 11.0},  {28, 14.0}, {128, 25.0}};
    // A pixel more of a long side, past the last point: tall slivers cost more
    // than wide ones, and those under a pixel across only as their share of
    // the pixels' centres.
    constexpr double kTallerPerPixel = 0.13, kWiderPerPixel = 0.05;
    const CostPoint& last = kCellCost[std::size(kCellCost) - 1];
    // A cell 1 x 1080 spans 1081, past 128, and costs 25 + 0.13 * 952 = 148.76; one 100 x 100
    // stays at 25, as neither side passes 128.
    if (width + height > last.at)
        return last.cost + kTallerPerPixel * std::max(height - last.at, 0.0) * std::min(width, 1.0) +
               kWiderPerPixel * std::max(width - last.at, 0.0) * std::min(height, 1.0);
    return costAt(kCellCost, width + height, true);
}

double gridFrameCost(int64_t rows, int64_t cols, double width, double height) {
    // Also keeps the divisions by cols and rows below from zero.
    if (rows < 1 || cols < 1)
        return 0;
    const double w = std::max(width, 0.0), h = std::max(height, 0.0);
    const double cells = double(rows) * double(cols);
    // What a cell of the cap (1024 a side) costs on this viewport: the unit.
    constexpr double kCapSide = 1024;
    static_assert(kCapSide * kCapSide == double(kMaxGridCells));
    // At 1024 x 768 a cap cell spans 1.75 pixels, so the unit is 1. With an empty viewport unit
    // and cell are equal and cancel.
    const double unit = gridCellCost(w / kCapSide, h / kCapSide);
    const double cell = gridCellCost(w / double(cols), h / double(rows));
    return (double(gridCells(kMaxGridCells)) / double(kMaxGridCells) * cells * cell +
            kGridFillCellsPerPixel * w * h) /
           unit;
}

int64_t gridFrameCells(int64_t rows, int64_t cols, int passes, const Rend::Renderer* renderer) {
    const double width = renderer ? renderer->getViewportWidth() : 0;
    const double height = renderer ? renderer->getViewportHeight() : 0;
    return cellsOf(double(passes) * gridFrameCost(rows, cols, width, height));
}

int64_t cellsOf(double cells) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    // double(kMost) rounds up to 2^63, one past what int64_t holds, so equality must saturate too.
    // NaN needs its own test, since it fails both comparisons and would reach the cast.
    if (std::isnan(cells) || cells >= double(kMost))
        return kMost;
    return cells <= 0 ? 0 : int64_t(std::ceil(cells));
}

} // namespace EFX
