#pragma once

#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Vector.h"

namespace Math {

// A rotation quaternion: vector part (x, y, z), scalar part w; the default is
// the identity. R(q) below is the textbook (counter-clockwise, column-vector)
// rotation of q; the Matrix4 conversion gives its transpose, the convention of
// the per-axis matrix builders, while the Matrix3 conversion gives R(q) itself.
struct Quaternion {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    Quaternion() = default;
    Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Quaternion(float angle, const Vector3& axis) { setFromAxisAngle(angle, axis); }
    Quaternion(const Vector3& a, const Vector3& b) { setFromVectors(a, b); }
    Quaternion(const Vector3& a1, const Vector3& b1, const Vector3& a2, const Vector3& b2) {
        setFromFrames(a1, b1, a2, b2);
    }

    void set(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }
    // Rotation by angle (radians) about the axis; the identity for a zero axis.
    void setFromAxisAngle(float angle, const Vector3& axis);
    // The shortest rotation taking the direction of a to the direction of b.
    void setFromVectors(const Vector3& a, const Vector3& b);
    // The rotation taking the pair (a1, b1) onto (a2, b2).
    void setFromFrames(const Vector3& a1, const Vector3& b1, const Vector3& a2, const Vector3& b2);
    // Angle in [0, 2 pi]; the axis (0, 0, 1) for the angle 0.
    void toAxisAngle(float& angle, Vector3& axis) const;

    void toMatrix(Matrix3& m) const; // R(q)
    void toMatrix(Matrix4& m) const; // R(q) transposed, with row and column 3 of the identity
    // Becomes the quaternion whose R(q) transposed is m, so a round trip through
    // toMatrix(Matrix3&) gives the conjugate.
    void fromMatrix(const Matrix3& m);

    bool operator==(const Quaternion&) const = default;

    Quaternion& operator+=(const Quaternion& o) { return x += o.x, y += o.y, z += o.z, w += o.w, *this; }
    Quaternion& operator-=(const Quaternion& o) { return x -= o.x, y -= o.y, z -= o.z, w -= o.w, *this; }
    Quaternion& operator*=(float s) { return x *= s, y *= s, z *= s, w *= s, *this; }
    Quaternion& operator*=(const Quaternion& o) { return *this = *this * o; }
    Quaternion operator+(const Quaternion& o) const { return Quaternion(*this) += o; }
    Quaternion operator-(const Quaternion& o) const { return Quaternion(*this) -= o; }
    Quaternion operator*(float s) const { return Quaternion(*this) *= s; }
    // Hamilton product: o rotates first.
    Quaternion operator*(const Quaternion& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
                w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
    }

    float dot(const Quaternion& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    float length() const;
    // In place; a zero quaternion stays zero.
    Quaternion& normalize();
    Quaternion& conjugate() { return x = -x, y = -y, z = -z, *this; }
    Quaternion conjugated() const { return {-x, -y, -z, w}; }

    // Logarithm of a unit quaternion (a pure quaternion) and exponential of a
    // pure one (a unit quaternion).
    Quaternion log() const;
    Quaternion exp() const;
};

inline Quaternion log(const Quaternion& q) {
    return q.log();
}
inline Quaternion exp(const Quaternion& q) {
    return q.exp();
}

// Component-wise a + (b - a) t, not normalised.
inline Quaternion lerp(const Quaternion& a, const Quaternion& b, float t) {
    return a + (b - a) * t;
}
// Along the shorter arc; nearly equal ends fall back to the unnormalised lerp.
Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
// Without choosing the shorter arc; nearly equal or opposite ends lerp.
Quaternion slerpNoInvert(const Quaternion& a, const Quaternion& b, float t);
// slerpNoInvert(slerpNoInvert(q1, q2, t), slerpNoInvert(a, b, t), t).
Quaternion squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& a, const Quaternion& b,
                 float t);
Quaternion squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& a, float t);
// The inner control point of cur between prev and next for squad.
Quaternion squadControlPoint(const Quaternion& prev, const Quaternion& cur, const Quaternion& next);

// v rotated by q (R(q) v for a unit q); both operand orders mean the same.
Vector3 operator*(const Quaternion& q, const Vector3& v);
inline Vector3 operator*(const Vector3& v, const Quaternion& q) {
    return q * v;
}

} // namespace Math
