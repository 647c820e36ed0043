#pragma once

#include <cstdint>

#include "core/Budget.h"
#include "effects/geometric/GridLimits.h"

namespace EFX {

// What the geometric effects draw in one frame is held by one budget that every
// effect of every kind shares, so that effects overlapping in time cannot add
// up past it. Its unit is one cell of the full-screen grid effects; what the
// other effects draw (filled area, lines, particles, joints) is counted in the
// cells that cost a frame as much.

// Filling one screen with the dearest shapes (textured, blended creation
// squares some tens of pixels a side) costs about a 48th of a grid effect's
// frame at its cell cap: measured with Mesa's software renderer on two cores,
// 128 screens of them took 550 to 600 ms at 1024 x 768, the diffusion effect's
// frame at its cap 200 to 215 ms (brush strokes, about a 70th).
inline constexpr int64_t kCellsPerScreen = kMaxGridCells / 48;

// Two grid effects at their cap, drawn whole, far beyond real content.
inline constexpr int64_t kFrameCells = 2 * kMaxGridCells;

// The budget itself, in cells, whole again at every frame.
Core::FrameBudget& frameCells();

// Building a grid takes more time than its bytes tell, so the cells that the
// grid effects build (and the particles of the bitmap explosion) share a total
// of two grids at the cap (with their last row and column of vertices) besides
// the content total.
inline constexpr int64_t kMaxBuiltCells = 2 * (1024 + 1) * (1024 + 1);
static_assert(int64_t(1024) * 1024 == kMaxGridCells);
Core::ContentTotal& builtCells();

// What the driver keeps of vertices drawn from client memory (between glBegin
// and glEnd, or from client arrays): a copy of each, of vertexBytes, held until
// the frame's rasteriser has filled them. A grid's build charges it beside the
// grid's own bytes, so that what drawing the grid holds counts towards the
// content total.
inline constexpr int64_t drawnCopyBytes(int64_t vertices, int64_t vertexBytes) {
    return vertices * vertexBytes;
}

// Takes count of builtCells() into cells and size bytes of the content total
// into bytes; false, holding neither, when either is refused.
bool takeBuild(Core::ContentCharge& cells, int64_t count, Core::ContentCharge& bytes, int64_t size,
               const char* what);

// A cost worked out in floating point as whole cells: rounded up, saturated,
// and a cost that is not a number never fits.
int64_t cellsOf(double cells);

// An effect asks for its part of frameCells() at its update and again at its
// draw through a Core::FrameShare of it, which charges once per frame.

} // namespace EFX
