/*
 * Derives a box's eight corners from its centre and half extent, and widens a box to a cube.
 */
#include "vis/Bounds.h"

namespace Vis {

void boxCorners(const Math::Vector3& center, const Math::Vector3& halfExtent, Math::Vector3 out[8]) {
    for (int i = 0; i < 8; ++i)
        out[i].set(i & 1 ? center.x + halfExtent.x : center.x - halfExtent.x,
                   i & 2 ? center.y + halfExtent.y : center.y - halfExtent.y,
                   i & 4 ? center.z + halfExtent.z : center.z - halfExtent.z);
}

void BoundingBox::makeCube() {
    // Half extents (1, 3, 2) become (3, 3, 3); the centre stays.
    const float m = largestComponent(m_halfExtent);
    m_halfExtent.set(m, m, m);
}

} // namespace Vis
