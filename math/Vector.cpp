#include "math/Vector.h"

#include <algorithm>
#include <cfloat>

namespace Math {

namespace {

// Scales the components by 1/sqrt(s). Where the squared length left the
// normal float range (components near the float minimum or maximum), the
// vector is first brought to a largest component near 1 by a power of two,
// which is exact, so that a finite non-zero vector still comes out of unit
// length rather than tiny, zero or infinite. Every other vector takes the
// plain path and keeps its exact single-precision result.
template <size_t N> void normalizeComponents(float* v) {
    float s = 0.0f;
    for (size_t i = 0; i < N; ++i)
        s += v[i] * v[i];
    if (s == 0.0f || !(s >= FLT_MIN && s <= FLT_MAX)) {
        float largest = 0.0f;
        for (size_t i = 0; i < N; ++i)
            largest = std::max(largest, std::fabs(v[i]));
        // Zero stays zero; a vector with a non-finite component is left as it is.
        if (largest == 0.0f || !std::isfinite(largest))
            return;
        const int e = std::ilogb(largest);
        s = 0.0f;
        for (size_t i = 0; i < N; ++i) {
            v[i] = std::scalbn(v[i], -e);
            s += v[i] * v[i];
        }
    }
    const float k = 1.0f / std::sqrt(s);
    for (size_t i = 0; i < N; ++i)
        v[i] *= k;
}

} // namespace

Vector2& Vector2::normalize() {
    normalizeComponents<2>(&x);
    return *this;
}

Vector3& Vector3::normalize() {
    normalizeComponents<3>(&x);
    return *this;
}

bool Vector3::reflect(const Vector3& v, Vector3& out) const {
    Vector3 m = *this;
    m.normalize();
    out = m * (2.0f * m.dot(v)) - v;
    out.normalize();
    return true;
}

} // namespace Math
