#include "math/Vector.h"

namespace Math {

Vector2& Vector2::normalize() {
    const float s = x * x + y * y;
    if (s != 0.0f) {
        const float k = 1.0f / std::sqrt(s);
        x *= k;
        y *= k;
    }
    return *this;
}

Vector3& Vector3::normalize() {
    const float s = x * x + y * y + z * z;
    if (s != 0.0f) {
        const float k = 1.0f / std::sqrt(s);
        x *= k;
        y *= k;
        z *= k;
    }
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
