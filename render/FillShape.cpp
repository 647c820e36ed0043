#include "render/FillShape.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Rend {

namespace {

bool finite(const Math::Vector3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::array<Math::Vector3, FillShape::kDirections> makeDirections() {
    const float f = float(1.0 / std::sqrt(2.0)), b = float(1.0 / std::sqrt(3.0));
    return {{{1, 0, 0},
             {0, 1, 0},
             {0, 0, 1},
             {f, f, 0},
             {f, -f, 0},
             {f, 0, f},
             {f, 0, -f},
             {0, f, f},
             {0, f, -f},
             {b, b, b},
             {b, b, -b},
             {b, -b, b},
             {-b, b, b}}};
}

const std::array<Math::Vector3, FillShape::kDirections>& kept() {
    static const std::array<Math::Vector3, FillShape::kDirections> directions = makeDirections();
    return directions;
}

// The area a box of extents e shows seen along the unit direction d.
double silhouette(const Math::Vector3& e, const Math::Vector3& d) {
    return double(e.y) * e.z * std::abs(d.x) + double(e.x) * e.z * std::abs(d.y) +
           double(e.x) * e.y * std::abs(d.z);
}

} // namespace

const Math::Vector3& FillShape::direction(int k) {
    return kept()[size_t(k)];
}

double FillShape::coverAlong(double x, double y, double z) const {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length))
        return overlap;
    // Weights growing as the inverse fourth power of the angle to each
    // direction: the nearest leads, and a view along one of them reads its
    // own figure.
    const auto& directions = kept();
    double sum = 0.0, weights = 0.0;
    for (int k = 0; k < kDirections; ++k) {
        if (!(cover[k] > 0.0))
            continue;
        const Math::Vector3& d = directions[size_t(k)];
        const double c = std::abs(x * d.x + y * d.y + z * d.z) / length;
        const double apart = std::max(1.0 - c, 0.0) + 1e-9;
        const double w = 1.0 / (apart * apart);
        sum += w * cover[k];
        weights += w;
    }
    return weights > 0.0 ? sum / weights : overlap;
}

void FillShape::Builder::add(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c) {
    m_shape.any = true;
    bool whole = true;
    for (const Math::Vector3* p : {&a, &b, &c}) {
        if (!finite(*p)) {
            m_shape.nonFinite = true;
            whole = false;
            continue;
        }
        if (!m_bounded) {
            m_shape.low = m_shape.high = *p;
            m_bounded = true;
        }
        m_shape.low = Math::Vector3(std::min(m_shape.low.x, p->x), std::min(m_shape.low.y, p->y),
                                    std::min(m_shape.low.z, p->z));
        m_shape.high = Math::Vector3(std::max(m_shape.high.x, p->x), std::max(m_shape.high.y, p->y),
                                     std::max(m_shape.high.z, p->z));
    }
    if (!whole)
        return;
    // Twice the area along the triangle's normal, in doubles: float corners
    // far apart lose nothing to the products.
    const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double v[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const auto& directions = kept();
    for (int k = 0; k < kDirections; ++k) {
        const Math::Vector3& d = directions[size_t(k)];
        m_projected[k] += 0.5 * std::abs(n[0] * d.x + n[1] * d.y + n[2] * d.z);
    }
}

FillShape FillShape::Builder::shape() const {
    FillShape shape = m_shape;
    const Math::Vector3 e = shape.high - shape.low;
    // A silhouette far below the bounds' largest face is an edge-on view of a
    // flat shape, where rounding alone would make the cover up.
    const double face = std::max({double(e.x) * e.y, double(e.y) * e.z, double(e.x) * e.z});
    for (int k = 0; k < kDirections; ++k) {
        const double seen = silhouette(e, kept()[size_t(k)]);
        if (seen > face * 1e-6 && std::isfinite(seen) && std::isfinite(m_projected[k])) {
            shape.cover[k] = m_projected[k] / seen;
            shape.overlap = std::max(shape.overlap, shape.cover[k]);
        }
    }
    return shape;
}

} // namespace Rend
