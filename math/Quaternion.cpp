/*
 * Converts rotations between quaternions, axis and angle, vector pairs and matrices, and
 * interpolates between them. The vector and frame setters reduce to setFromAxisAngle, and the
 * interpolators choose between slerpArc and a plain lerp by the dot product of their ends. Most
 * formulas assume unit quaternions and do not normalise their input.
 */
#include "math/Quaternion.h"

#include <cmath>

namespace Math {

namespace {

constexpr float kPi = 3.1415927f;
// Cosine beyond which the ends are interpolated linearly: about 18 degrees between the
// quaternions.
constexpr float kSlerpLimit = 0.95f;

// acos of a cosine that rounding may have pushed just past +-1.
float clampedAcos(float c) {
    return std::acos(clamp(c, -1.0f, 1.0f));
}

// A unit vector perpendicular to the unit vector p: p crossed with the axis
// along which p is shortest.
Vector3 perpendicularTo(const Vector3& p) {
    // Taking the smallest component keeps the cross product well away from zero: for a unit p its
    // length is at least sqrt(2/3).
    const float ax = Math::abs(p.x), ay = Math::abs(p.y), az = Math::abs(p.z);
    const Vector3 axis =
        ax <= ay && ax <= az ? Vector3(1, 0, 0) : (ay <= az ? Vector3(0, 1, 0) : Vector3(0, 0, 1));
    Vector3 n = p.cross(axis);
    return n.normalize();
}

// Needs d strictly inside +-1, or s is 0 and the weights divide by it; both callers keep |d| below
// kSlerpLimit. For d = 0 and t = 0.5 both weights are about 0.707.
Quaternion slerpArc(const Quaternion& a, const Quaternion& b, float d, float t) {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    return a * (std::sin((1 - t) * theta) / s) + b * (std::sin(t * theta) / s);
}

} // namespace

void Quaternion::setFromAxisAngle(float angle, const Vector3& axis) {
    const float l = axis.length();
    if (l == 0) {
        *this = Quaternion();
        return;
    }
    const Vector3 n = axis * (1 / l);
    // The half angle is used because rotating a vector applies the quaternion twice. An angle of
    // pi about (0,0,2) gives (0,0,1,0).
    const float s = std::sin(angle / 2);
    set(s * n.x, s * n.y, s * n.z, std::cos(angle / 2));
}

void Quaternion::setFromVectors(const Vector3& a, const Vector3& b) {
    Vector3 p = a, q = b;
    p.normalize();
    q.normalize();
    const float d = p.dot(q);
    Vector3 axis = p.cross(q);
    // Exactly (anti)parallel directions have no cross product to turn about;
    // rounding can also leave d a hair inside +-1 for them.
    if (d == 1 || (axis.length() == 0 && d > 0)) {
        *this = Quaternion();
        return;
    }
    // A half turn about any perpendicular axis reverses p. A zero input also lands here: its
    // perpendicular is zero too, so setFromAxisAngle yields the identity.
    if (d == -1 || axis.length() == 0) {
        setFromAxisAngle(kPi, perpendicularTo(p));
        return;
    }
    setFromAxisAngle(clampedAcos(d), axis.normalize());
}

void Quaternion::setFromFrames(const Vector3& a1, const Vector3& b1, const Vector3& a2, const Vector3& b2) {
    const Quaternion q1(a1, a2);
    // q2 is measured from where q1 leaves b1, so the product must apply q1 first.
    const Quaternion q2(q1 * b1, b2);
    *this = q2 * q1;
}

void Quaternion::toAxisAngle(float& angle, Vector3& axis) const {
    angle = 2 * clampedAcos(w);
    if (angle != 0) {
        axis.set(x, y, z);
        axis.normalize();
    } else {
        axis.set(0, 0, 1);
    }
}

void Quaternion::toMatrix(Matrix3& m) const {
    const float n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length gives a non-unit quaternion the same matrix as its unit form;
    // a zero quaternion gives the identity matrix.
    const float s = n == 0 ? 0 : 2 / n;
    m.set(1 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y), //
          s * (x * y + w * z), 1 - s * (x * x + z * z), s * (y * z - w * x), //
          s * (x * z - w * y), s * (y * z + w * x), 1 - s * (x * x + y * y));
}

void Quaternion::toMatrix(Matrix4& m) const {
    Matrix3 r;
    toMatrix(r);
    m.set(r.m[0], r.m[3], r.m[6], 0, r.m[1], r.m[4], r.m[7], 0, r.m[2], r.m[5], r.m[8], 0, 0, 0, 0, 1);
}

void Quaternion::fromMatrix(const Matrix3& mat) {
    const auto m = [&mat](int r, int c) { return mat.get(r, c); };
    const float tr = m(0, 0) + m(1, 1) + m(2, 2);
    // The trace of a rotation is 4w^2 - 1, so r is 2|w| and is above 1 here, keeping the division
    // well conditioned. The identity has trace 3, hence r = 2, k = 0.25 and w = 1.
    if (tr > 0) {
        const float r = std::sqrt(tr + 1);
        const float k = 0.5f / r;
        set((m(1, 2) - m(2, 1)) * k, (m(2, 0) - m(0, 2)) * k, (m(0, 1) - m(1, 0)) * k, r / 2);
        return;
    }
    int i = 0;
    if (m(0, 0) < m(1, 1))
        i = 1;
    if (m(i, i) < m(2, 2))
        i = 2;
    // j and kk follow i cyclically, which keeps the sign of the w difference right for each i. For
    // the diagonal (1,-1,-1), i is 0 and r is 2, giving (1,0,0,0), a half turn about x.
    const int j = (i + 1) % 3, kk = (j + 1) % 3;
    // m(i, i) is the largest diagonal element and the trace is not positive,
    // so the root's argument is at least 1.
    const float r = std::sqrt(m(i, i) - (m(j, j) + m(kk, kk)) + 1);
    const float k = 0.5f / r;
    float v[3];
    v[i] = r / 2;
    v[j] = (m(i, j) + m(j, i)) * k;
    v[kk] = (m(i, kk) + m(kk, i)) * k;
    set(v[0], v[1], v[2], (m(j, kk) - m(kk, j)) * k);
}

float Quaternion::length() const {
    return std::sqrt(x * x + y * y + z * z + w * w);
}

Quaternion& Quaternion::normalize() {
    const float l = length();
    if (l != 0)
        *this *= 1 / l;
    return *this;
}

Quaternion Quaternion::log() const {
    // Rounding leaves products of unit quaternions with |w| a hair above 1.
    const float theta = clampedAcos(w);
    const float s = std::sin(theta);
    // The result is the axis times half the rotation angle. At w = 1 the sine is 0, and the zero
    // result avoids dividing by it.
    if (s > 0) {
        const float k = theta / s;
        return {x * k, y * k, z * k, 0};
    }
    return {0, 0, 0, 0};
}

// Undoes log and ignores w. A zero vector part gives the identity, since cos(0) is 1.
Quaternion Quaternion::exp() const {
    const float theta = std::sqrt(x * x + y * y + z * z);
    if (theta > 0) {
        const float k = std::sin(theta) / theta;
        return {x * k, y * k, z * k, std::cos(theta)};
    }
    return {0, 0, 0, std::cos(theta)};
}

Quaternion slerp(const Quaternion& a, const Quaternion& b, float t) {
    float d = a.dot(b);
    Quaternion to = b;
    // q and -q are the same rotation, so flipping one end shortens the arc. At t = 1 the result is
    // then -b, not b.
    if (d < 0) {
        d = -d;
        to *= -1;
    }
    if (d < kSlerpLimit)
        return slerpArc(a, to, d, t);
    return lerp(a, to, t);
}

Quaternion slerpNoInvert(const Quaternion& a, const Quaternion& b, float t) {
    const float d = a.dot(b);
    // Near either limit the sine in slerpArc approaches 0, so both cases use lerp and the result
    // may be shorter than unit length.
    if (d <= -kSlerpLimit || d >= kSlerpLimit)
        return lerp(a, b, t);
    return slerpArc(a, b, d, t);
}

Quaternion squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& a, const Quaternion& b,
                 float t) {
    return slerpNoInvert(slerpNoInvert(q1, q2, t), slerpNoInvert(a, b, t), t);
}

// With a at both inner ends, the inner curve stays at a for a unit a.
Quaternion squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& a, float t) {
    return squad(q1, q2, a, a, t);
}

// c is the inverse of cur only for a unit cur. The logs measure the turns from cur to each
// neighbour; equal and opposite turns cancel and give cur itself. log differs for q and -q, so the
// signs of the inputs affect the result.
Quaternion squadControlPoint(const Quaternion& prev, const Quaternion& cur, const Quaternion& next) {
    const Quaternion c = cur.conjugated();
    return cur * ((log(c * next) + log(c * prev)) * -0.25f).exp();
}

// Expands q v q* without building quaternions; a non-unit q also scales v by its squared length.
// For q = (0,0,1,0), the vector (1,0,0) becomes (-1,0,0).
Vector3 operator*(const Quaternion& q, const Vector3& v) {
    const Vector3 u(q.x, q.y, q.z);
    return u * (2 * u.dot(v)) + v * (q.w * q.w - u.dot(u)) + u.cross(v) * (2 * q.w);
}

} // namespace Math
