/*
 * Fills a caller's 3x3 matrix with rotations, scales, 2D translations or bases built from
 * direction vectors. The combined rotation multiplies three per-axis matrices, while the basis
 * builders share completeBasis, which rewrites one of the caller's vectors before the columns are
 * laid out. makeLookAt hands over local vectors, so its own inputs stay unchanged.
 */
#include "math/Matrix3.h"

#include <cmath>

namespace Math {

namespace {

// Makes (u, v) orthogonal: w = normalize(u x v), then u = normalize(v x w); v is
// left as it is (not normalised). Returns w.
Vector3 completeBasis(Vector3& u, const Vector3& v) {
    // w must come first, since u is then rebuilt from it. With u = (1, 0, 1) and v = (0, 0, 2), w
    // is (0, -1, 0) and u becomes (1, 0, 0).
    Vector3 w = u.cross(v);
    w.normalize();
    u = v.cross(w);
    u.normalize();
    return w;
}

} // namespace

void Matrix3::makeTranslation(Matrix3& m, float a, float b, float c) {
    m.set(1, 0, a, 0, 1, b, 0, 0, c);
}

void Matrix3::makeScale(Matrix3& m, float a, float b, float c) {
    m.set(a, 0, 0, 0, b, 0, 0, 0, c);
}

void Matrix3::makeRotationX(Matrix3& m, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m.set(1, 0, 0, 0, c, s, 0, -s, c);
}

void Matrix3::makeRotationY(Matrix3& m, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m.set(c, 0, -s, 0, 1, 0, s, 0, c);
}

void Matrix3::makeRotationZ(Matrix3& m, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m.set(c, s, 0, -s, c, 0, 0, 0, 1);
}

void Matrix3::makeRotationHPB(Matrix3& m, float heading, float pitch, float bank) {
    Matrix3 y, x, z;
    makeRotationY(y, heading);
    makeRotationX(x, pitch);
    makeRotationZ(z, bank);
    m = y * x * z;
}

void Matrix3::makeFromColumns(Matrix3& m, const Vector3& u, const Vector3& v, const Vector3& w) {
    m.set(u.x, v.x, w.x, u.y, v.y, w.y, u.z, v.z, w.z);
}

void Matrix3::makeBasisZ(Matrix3& m, Vector3& p, Vector3& q) {
    const Vector3 w = completeBasis(p, q);
    makeFromColumns(m, p, w, q);
}

void Matrix3::makeBasisY(Matrix3& m, Vector3& p, Vector3& q) {
    const Vector3 w = completeBasis(q, p);
    makeFromColumns(m, w, p, q);
}

void Matrix3::makeBasisX(Matrix3& m, Vector3& p, Vector3& q) {
    const Vector3 w = completeBasis(q, p);
    makeFromColumns(m, p, q, w);
}

void Matrix3::makeLookAt(Matrix3& m, const Vector3& a, const Vector3& b, const Vector3& c) {
    Vector3 p = a - c, q = b - a;
    p.normalize();
    // makeBasisZ keeps the length of q, which becomes column 2, so q has to be made a unit vector
    // here.
    q.normalize();
    makeBasisZ(m, p, q);
}

} // namespace Math
