#pragma once

#include "math/Plane.h"
#include "math/Vector.h"

namespace Vis {

// Six inward-facing planes: a point is inside a plane when its signed distance
// is 0 or more. A new frustum has six zero planes.
class Frustum {
public:
    enum PlaneIndex { Left = 0, Right, Top, Bottom, Near, Far, PlaneCount };

    void setPlane(int index, const Math::Plane& plane) { m_planes[index] = plane; }
    Math::Plane& plane(int index) { return m_planes[index]; }
    const Math::Plane& plane(int index) const { return m_planes[index]; }
    void normalize();

    bool containsPoint(const Math::Vector3& p) const;
    bool containsSegment(const Math::Vector3& a, const Math::Vector3& b) const;
    // True unless the sphere lies wholly outside one plane: a sphere straddling
    // a plane counts as visible.
    bool containsSphere(const Math::Vector3& center, float radius) const;
    // True unless all eight corners lie more than a small tolerance outside the
    // same plane: a conservative test that never rejects a visible box.
    bool containsBox(const Math::Vector3& center, const Math::Vector3& halfExtent) const;

private:
    Math::Plane m_planes[PlaneCount];
};

} // namespace Vis
