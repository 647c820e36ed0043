#include "render/FillShape.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The same directions a component at a time, in doubles, padded with zero
// directions (which never face a triangle) to a whole number of pairs.
struct Lanes {
    alignas(16) double x[FillShape::Builder::kLanes] = {};
    alignas(16) double y[FillShape::Builder::kLanes] = {};
    alignas(16) double z[FillShape::Builder::kLanes] = {};
};

const Lanes& lanes() {
    static const Lanes lanes = [] {
        Lanes made;
        for (int k = 0; k < FillShape::kDirections; ++k) {
            made.x[k] = kept()[size_t(k)].x;
            made.y[k] = kept()[size_t(k)].y;
            made.z[k] = kept()[size_t(k)].z;
        }
        return made;
    }();
    return lanes;
}

// The area a box of extents e shows seen along the unit direction d.
double silhouette(const Math::Vector3& e, const Math::Vector3& d) {
    return double(e.y) * e.z * std::abs(d.x) + double(e.x) * e.z * std::abs(d.y) +
           double(e.x) * e.y * std::abs(d.z);
}

// The rim of that silhouette: a box seen along d is the sum of its three
// edges seen along d, whose rim is twice their lengths so seen.
double silhouetteRim(const Math::Vector3& e, const Math::Vector3& d) {
    auto seen = [](double length, double c) { return length * std::sqrt(std::max(1.0 - c * c, 0.0)); };
    return 2.0 * (seen(e.x, d.x) + seen(e.y, d.y) + seen(e.z, d.z));
}

// Values kept along the directions, read along (x, y, z): those of the
// directions nearest to it, weighted by nearness; otherwise when there is no
// direction or no value.
double along(const double (&values)[FillShape::kDirections], double x, double y, double z, double otherwise) {
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length))
        return otherwise;
    // Weights growing as the inverse fourth power of the angle to each
    // direction: the nearest leads, and a view along one of them reads its
    // own figure.
    const auto& directions = kept();
    double sum = 0.0, weights = 0.0;
    for (int k = 0; k < FillShape::kDirections; ++k) {
        if (!(values[k] > 0.0))
            continue;
        const Math::Vector3& d = directions[size_t(k)];
        const double c = std::abs(x * d.x + y * d.y + z * d.z) / length;
        const double apart = std::max(1.0 - c, 0.0) + 1e-9;
        const double w = 1.0 / (apart * apart);
        sum += w * values[k];
        weights += w;
    }
    return weights > 0.0 ? sum / weights : otherwise;
}

} // namespace

const Math::Vector3& FillShape::direction(int k) {
    return kept()[size_t(k)];
}

double FillShape::coverAlong(double x, double y, double z) const {
    return along(cover, x, y, z, overlap);
}

double FillShape::edgesAlong(double x, double y, double z) const {
    return along(edges, x, y, z, coverAlong(x, y, z));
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
    const double w[3] = {double(c.x) - b.x, double(c.y) - b.y, double(c.z) - b.z};
    const double twice = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A light shaft's quads have no area until they are placed: a triangle
    // without one covers nothing and is seen edge on from every side.
    if (twice == 0.0)
        return;
    const double* edges[3] = {u, v, w};
    double lengths[3];
    for (int i = 0; i < 3; ++i)
        lengths[i] = edges[i][0] * edges[i][0] + edges[i][1] * edges[i][1] + edges[i][2] * edges[i][2];
    // Every mesh rewritten in place, pipe and cube grid makes its figure again
    // each update, a triangle at a time: the directions go two at a time.
    const Lanes& d = lanes();
#if defined(__SSE2__)
    const __m128d half = _mm_set1_pd(0.5), least = _mm_set1_pd(twice * 1e-6), zero = _mm_setzero_pd();
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d nx = _mm_set1_pd(n[0]), ny = _mm_set1_pd(n[1]), nz = _mm_set1_pd(n[2]);
    for (int k = 0; k < kLanes; k += 2) {
        const __m128d dx = _mm_load_pd(&d.x[k]), dy = _mm_load_pd(&d.y[k]), dz = _mm_load_pd(&d.z[k]);
        const __m128d facing = _mm_andnot_pd(
            sign, _mm_add_pd(_mm_add_pd(_mm_mul_pd(nx, dx), _mm_mul_pd(ny, dy)), _mm_mul_pd(nz, dz)));
        _mm_storeu_pd(&m_projected[k], _mm_add_pd(_mm_loadu_pd(&m_projected[k]), _mm_mul_pd(half, facing)));
        // Seen edge on, a triangle covers nothing and is dropped unwalked.
        const __m128d seen = _mm_cmpgt_pd(facing, least);
        __m128d sum = _mm_loadu_pd(&m_edges[k]);
        for (int i = 0; i < 3; ++i) {
            const double* e = edges[i];
            const __m128d along = _mm_add_pd(
                _mm_add_pd(_mm_mul_pd(_mm_set1_pd(e[0]), dx), _mm_mul_pd(_mm_set1_pd(e[1]), dy)),
                _mm_mul_pd(_mm_set1_pd(e[2]), dz));
            const __m128d off =
                _mm_sqrt_pd(_mm_max_pd(_mm_sub_pd(_mm_set1_pd(lengths[i]), _mm_mul_pd(along, along)), zero));
            sum = _mm_add_pd(sum, _mm_and_pd(seen, off));
        }
        _mm_storeu_pd(&m_edges[k], sum);
    }
#else
    for (int k = 0; k < kLanes; ++k) {
        const double facing = std::abs(n[0] * d.x[k] + n[1] * d.y[k] + n[2] * d.z[k]);
        m_projected[k] += 0.5 * facing;
        // Seen edge on, a triangle covers nothing and is dropped unwalked.
        if (!(facing > twice * 1e-6))
            continue;
        for (int i = 0; i < 3; ++i) {
            const double* e = edges[i];
            const double along = e[0] * d.x[k] + e[1] * d.y[k] + e[2] * d.z[k];
            m_edges[k] += std::sqrt(std::max(lengths[i] - along * along, 0.0));
        }
    }
#endif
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
        const double rim = silhouetteRim(e, kept()[size_t(k)]);
        if (seen > face * 1e-6 && rim > 0.0 && std::isfinite(rim) && std::isfinite(m_edges[k]))
            shape.edges[k] = m_edges[k] / rim;
    }
    return shape;
}

} // namespace Rend
