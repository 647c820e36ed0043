#pragma once

#include <cstdint>

namespace SG::MarchingCubes {

// Corner pairs joined by the twelve edges of a cell.
inline constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                            {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Per configuration (bit k set when corner k lies below the iso level): the
// mask of the edges the surface crosses, and up to five triangles as edge
// indices, ended by -1.
extern const uint16_t kEdgeTable[256];
extern const int8_t kTriangleTable[256][16];

} // namespace SG::MarchingCubes
