#include "render/FillShape.h"

#include <algorithm>
#include <cmath>

namespace Rend {

void FillShape::Builder::add(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c) {
    m_area += 0.5 * double((b - a).cross(c - a).length());
    for (const Math::Vector3* p : {&a, &b, &c}) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z))
            m_shape.nonFinite = true;
        if (!m_shape.any) {
            m_shape.low = m_shape.high = *p;
            m_shape.any = true;
        }
        m_shape.low = Math::Vector3(std::min(m_shape.low.x, p->x), std::min(m_shape.low.y, p->y),
                                    std::min(m_shape.low.z, p->z));
        m_shape.high = Math::Vector3(std::max(m_shape.high.x, p->x), std::max(m_shape.high.y, p->y),
                                     std::max(m_shape.high.z, p->z));
    }
}

FillShape FillShape::Builder::shape() const {
    FillShape shape = m_shape;
    // The largest section of a box is a diagonal one: an edge by the diagonal
    // of the face across from it.
    const Math::Vector3 e = shape.high - shape.low;
    const double x = e.x, y = e.y, z = e.z;
    const double section = std::max({x * std::hypot(y, z), y * std::hypot(x, z), z * std::hypot(x, y)});
    if (section > 0.0 && std::isfinite(section) && std::isfinite(m_area))
        shape.overlap = m_area / section;
    return shape;
}

} // namespace Rend
