#include "render/SiteFill.h"

#include <algorithm>
#include <cmath>

#include "render/FillMeter.h"

namespace Rend {

namespace {

bool finite(const Math::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void LineFill::add(const Math::Vector3& a, const Math::Vector3& b) {
    ++m_count;
    if (!finite(a) || !finite(b)) {
        m_nonFinite = true;
        return;
    }
    if (!m_any)
        m_low = m_high = a;
    m_any = true;
    for (const Math::Vector3* p : {&a, &b}) {
        m_low = Math::Vector3(std::min(m_low.x, p->x), std::min(m_low.y, p->y), std::min(m_low.z, p->z));
        m_high = Math::Vector3(std::max(m_high.x, p->x), std::max(m_high.y, p->y), std::max(m_high.z, p->z));
    }
    for (int k = 0; k < 3; ++k)
        m_reach[k] += std::fabs(double(b[k]) - double(a[k]));
}

int64_t LineFill::units(float width) const {
    if (m_count == 0)
        return 0;
    double c[16], w = 0.0, h = 0.0;
    FillMeter::readView(c, w, h);
    // Every line across the whole viewport: the most lines can fill.
    const double most = double(m_count) * std::hypot(w, h);
    double length = most;
    if (!m_nonFinite) {
        double sx[8], sy[8];
        bool behind = false;
        unsigned outside = 63;
        for (int i = 0; i < 8; ++i) {
            const double v[3] = {i & 1 ? m_high.x : m_low.x, i & 2 ? m_high.y : m_low.y,
                                 i & 4 ? m_high.z : m_low.z};
            double q[4];
            for (int r = 0; r < 4; ++r)
                q[r] = c[r * 4] * v[0] + c[r * 4 + 1] * v[1] + c[r * 4 + 2] * v[2] + c[r * 4 + 3];
            if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2]) || !std::isfinite(q[3])) {
                behind = true;
                outside = 0;
                continue;
            }
            outside &= (q[0] < -q[3] ? 1u : 0u) | (q[0] > q[3] ? 2u : 0u) | (q[1] < -q[3] ? 4u : 0u) |
                        (q[1] > q[3] ? 8u : 0u) | (q[2] < -q[3] ? 16u : 0u) | (q[2] > q[3] ? 32u : 0u);
            if (q[3] <= 1e-6) {
                behind = true;
                continue;
            }
            sx[i] = (q[0] / q[3] + 1.0) * 0.5 * w;
            sy[i] = (q[1] / q[3] + 1.0) * 0.5 * h;
        }
        // Wholly beside the view, beyond its far plane or behind its near one.
        if (outside != 0)
            return 0;
        if (!behind) {
            // A line's extent along an axis is drawn at most about as long as
            // the longest of the box's four edges along it, per unit.
            length = 0.0;
            for (int a = 0; a < 3; ++a) {
                const double extent = double(m_high[a]) - double(m_low[a]);
                if (!(m_reach[a] > 0.0) || !(extent > 0.0))
                    continue;
                double longest = 0.0;
                for (int i = 0; i < 8; ++i)
                    if (!(i & (1 << a)))
                        longest = std::max(longest, std::hypot(sx[i | (1 << a)] - sx[i], sy[i | (1 << a)] - sy[i]));
                length += m_reach[a] * (longest / extent);
            }
            length = std::min(length, most);
        }
    }
    // A smoothed line's rim adds about a pixel across it and at its ends.
    const double across = (std::isfinite(width) ? std::max(double(width), 0.0) : 1.0) + 1.0;
    return FillMeter::unitsOf(across * (length + double(m_count) * across), w * h);
}

} // namespace Rend
