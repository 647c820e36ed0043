#include "vis/Frustum.h"

#include "vis/Bounds.h"

namespace Vis {

namespace {

// Outcode bit of each plane, in plane order (left, right, top, bottom, near, far).
constexpr unsigned kPlaneBits[Frustum::PlaneCount] = {4, 8, 16, 32, 1, 2};
// How far a corner may lie outside a plane and still count as inside it.
constexpr float kBoxTolerance = 0.1f;

} // namespace

void Frustum::normalize() {
    for (Math::Plane& p : m_planes)
        p.normalize();
}

bool Frustum::containsPoint(const Math::Vector3& p) const {
    for (const Math::Plane& plane : m_planes)
        if (Math::distance(plane, p) < 0.0f)
            return false;
    return true;
}

bool Frustum::containsSegment(const Math::Vector3& a, const Math::Vector3& b) const {
    return containsPoint(a) && containsPoint(b);
}

bool Frustum::containsSphere(const Math::Vector3& center, float radius) const {
    for (const Math::Plane& plane : m_planes)
        if (Math::distance(plane, center) < -radius)
            return false;
    return true;
}

bool Frustum::containsBox(const Math::Vector3& center, const Math::Vector3& halfExtent) const {
    Math::Vector3 corners[8];
    boxCorners(center, halfExtent, corners);

    unsigned common = ~0u;
    for (const Math::Vector3& corner : corners) {
        unsigned code = 0;
        for (int i = 0; i < PlaneCount; ++i)
            if (Math::distance(m_planes[i], corner) < -kBoxTolerance)
                code |= kPlaneBits[i];
        common &= code;
    }
    // A bit left in every code: all corners lie outside that one plane.
    return common == 0;
}

} // namespace Vis
