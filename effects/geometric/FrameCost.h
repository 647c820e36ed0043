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

// Filling one screen costs about a hundredth of a grid effect's frame at its
// cell cap.
inline constexpr int64_t kCellsPerScreen = kMaxGridCells / 100;

// Two grid effects at their cap, drawn whole, far beyond real content.
inline constexpr int64_t kFrameCells = 2 * kMaxGridCells;

// The budget itself, in cells, whole again at every frame.
Core::FrameBudget& frameCells();

} // namespace EFX
