// Where the models of a flock lie, seen from 30 over the origin with a field
// of 60 degrees (the caps bench's view): shared by the tests and the bench
// rows that draw flocks of small models.
#pragma once

#include <cstdint>

#include "math/Vector.h"

namespace ModelPlacing {

// The k-th of count models at depth z: piled within a few pixels of one spot
// inside one 64-pixel tile of a 1024 x 768 or 1920 x 1080 view, or spread
// evenly over the view at that depth.
inline Math::Vector3 placed(int64_t k, int64_t count, bool piled, float z) {
    const float scale = (30.0f - z) / 30.0f;
    if (piled) {
        uint64_t h = uint64_t(k) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        const float dx = float(h & 0xFFFF) / 65535.0f - 0.5f, dy = float((h >> 16) & 0xFFFF) / 65535.0f - 0.5f;
        return {scale * (1.2f + 0.9f * dx), scale * (-1.9f + 0.9f * dy), z};
    }
    // The view from 30 away is some 46 by 35 units at 1024 x 768.
    int64_t columns = 1;
    while (columns * columns * 3 < count * 4)
        ++columns;
    const int64_t rows = (count + columns - 1) / columns;
    const float x = (float(k % columns) + 0.5f) / float(columns) - 0.5f;
    const float y = (float(k / columns) + 0.5f) / float(rows) - 0.5f;
    return {scale * 44.0f * x, scale * 33.0f * y, z};
}

} // namespace ModelPlacing
