#pragma once

#include <cstdint>

namespace EFX {

// Most cells a grid of "Rows" x "Cols" may have (1024 x 1024, far beyond real
// content); a larger grid is not built, so no evaluated count can allocate
// without bound.
inline constexpr int64_t kMaxGridCells = int64_t(1) << 20;

// Whether rows x cols cells make a grid: at least one of each, at most the cap.
inline bool isBuildableGrid(int32_t rows, int32_t cols, int64_t maxCells = kMaxGridCells) {
    return rows >= 1 && cols >= 1 && int64_t(rows) * cols <= maxCells;
}

} // namespace EFX
