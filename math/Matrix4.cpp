/*
 * Builds 4x4 node transforms, rotations, projections and view matrices, inverts them, and reads
 * Euler angles back from rotations. The per-axis rotations feed the Euler products through helpers
 * that negate the angle, and the perspective builders reduce their arguments to frustum bounds.
 * Basis, look-at and view matrices are computed as a Matrix3 first and then widened. Projections
 * and inverses end with a finiteness check that replaces an overflowed result by zeros, so a
 * caller can detect failure by comparing with the zero matrix. No state is kept between calls.
 */
#include "math/Matrix4.h"

#include <cmath>
#include <utility>

#include "math/Matrix3.h"

namespace Math {

namespace {

// Pi/2 rounded to float. The strict comparisons in the toEuler functions send an asin of exactly
// +-1 to the else branch, because there both arguments of each atan2 would be close to 0.
constexpr float kHalfPi = 1.5707964f;

bool allFinite(const Matrix4& m) {
    for (float e : m.m)
        if (!std::isfinite(e))
            return false;
    return true;
}

// Projections and inverses are unusable when an element overflowed; the zero
// matrix draws nothing instead of spreading infinities through the pipeline.
void zeroUnlessFinite(Matrix4& m) {
    if (!allFinite(m))
        Matrix4::makeZero(m);
}

// asin of a matrix element that rounding may have pushed just past +-1.
float clampedAsin(float x) {
    // Without the clamp an element such as 1.0000001 would give NaN as the angle.
    return std::asin(clamp(x, -1.0f, 1.0f));
}

void setBlock(Matrix4& m, const Matrix3& r) {
    m.set(r.m[0], r.m[1], r.m[2], 0, r.m[3], r.m[4], r.m[5], 0, r.m[6], r.m[7], r.m[8], 0, 0, 0, 0, 1);
}

// Textbook rotations by +t.
Matrix4 textbookX(float t) {
    // makeRotationX turns by -t, so negating the angle restores the textbook direction: for t =
    // pi/2 the y axis goes to +z. The Y and Z helpers rely on the same sign rule.
    Matrix4 m;
    Matrix4::makeRotationX(m, -t);
    return m;
}
Matrix4 textbookY(float t) {
    Matrix4 m;
    Matrix4::makeRotationY(m, -t);
    return m;
}
Matrix4 textbookZ(float t) {
    Matrix4 m;
    Matrix4::makeRotationZ(m, -t);
    return m;
}

// The rotation block of makeRotationHPB, each column scaled by its scale factor.
void setScaledRotation(Matrix4& m, const Vector3& rotation, const Vector3& scale) {
    // The result is R * S: the scale acts along the object's own axes before the rotation. A scale
    // of (2, 1, 1) doubles column 0 only; scaling rows instead would stretch along the parent's
    // axes.
    Matrix4::makeRotationHPB(m, rotation.x, rotation.y, rotation.z);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.at(i, j) *= scale[j];
}

} // namespace

Matrix4 Matrix4::inverse() const {
    // The left half starts as this matrix and the right half as the identity. Row operations that
    // turn the left half into the identity turn the right half into the inverse.
    float rows[4][8];
    // index[r] names the stored row standing at position r, so a row exchange swaps two numbers
    // instead of eight floats.
    int index[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            rows[i][j] = j < 4 ? m[4 * i + j] : (j - 4 == i ? 1.0f : 0.0f);

    Matrix4 result;
    for (int c = 0; c < 4; ++c) {
        // The threshold is absolute, not relative to the matrix: a uniform scale of 1e-7 counts as
        // singular although it has an inverse. A NaN fails the comparison and is never picked as
        // pivot.
        float best = 1e-6f;
        int pick = -1;
        for (int r = c; r < 4; ++r) {
            const float v = std::fabs(rows[index[r]][c]);
            if (v > best) {
                best = v;
                pick = r;
            }
        }
        // result is still all zeros here, since a default Matrix4 is not the identity.
        if (pick < 0)
            return result;
        std::swap(index[c], index[pick]);
        float* p = rows[index[c]];
        // Taken before the loop, which overwrites p[c] itself on the way; the factor f below is
        // saved for the same reason.
        const float k = 1.0f / p[c];
        for (int j = 0; j < 8; ++j)
            p[j] *= k;
        // Written exactly, because p[c] * (1 / p[c]) can round to something other than 1.
        p[c] = 1.0f;
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed afterwards.
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            float* q = rows[index[r]];
            const float f = -q[c];
            for (int j = 0; j < 8; ++j)
                q[j] += f * p[j];
            q[c] = 0.0f;
        }
    }
    // Reading through index undoes the exchanges. If the first pivot came from stored row 1,
    // index[0] is 1 and that row supplies row 0 of the inverse.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result.m[4 * i + j] = rows[index[i]][4 + j];
    zeroUnlessFinite(result);
    return result;
}

Matrix4 Matrix4::transposed() const {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[4 * j + i] = m[4 * i + j];
    return r;
}

void Matrix4::makeZero(Matrix4& m) {
    m = Matrix4();
}

void Matrix4::makeIdentity(Matrix4& m) {
    makeScale(m, 1, 1, 1, 1);
}

void Matrix4::makeTranslation(Matrix4& m, float x, float y, float z, float w) {
    // w reaches only Vector4 products; the Vector3 product ignores row 3 and does not divide.
    m.set(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, w);
}

void Matrix4::makeTranslation(Matrix4& m, const Vector3& v) {
    makeTranslation(m, v.x, v.y, v.z, 1);
}

void Matrix4::makeTranslation(Matrix4& m, const Vector4& v) {
    makeTranslation(m, v.x, v.y, v.z, v.w);
}

void Matrix4::makeScale(Matrix4& m, float x, float y, float z, float w) {
    m.set(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, w);
}

void Matrix4::makeScale(Matrix4& m, const Vector3& v) {
    makeScale(m, v.x, v.y, v.z, 1);
}

void Matrix4::makeScale(Matrix4& m, const Vector4& v) {
    makeScale(m, v.x, v.y, v.z, v.w);
}

void Matrix4::makeInverseScale(Matrix4& m, float x, float y, float z, float w) {
    makeScale(m, 1 / x, 1 / y, 1 / z, 1 / w);
    // A factor so small that its reciprocal overflows, such as 1e-39, ends like a factor of 0: the
    // whole matrix is cleared, not just that axis.
    zeroUnlessFinite(m);
}

void Matrix4::makeInverseScale(Matrix4& m, const Vector3& v) {
    makeInverseScale(m, v.x, v.y, v.z, 1);
}

void Matrix4::makeRotationX(Matrix4& m, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m.set(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

void Matrix4::makeRotationY(Matrix4& m, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m.set(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

void Matrix4::makeRotationZ(Matrix4& m, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    m.set(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

void Matrix4::makeRotationXYZ(Matrix4& m, float a, float b, float c) {
    Matrix4 x, y, z;
    makeRotationX(x, a);
    makeRotationY(y, b);
    makeRotationZ(z, c);
    m = x * y * z;
}

void Matrix4::makeRotationHPB(Matrix4& m, float heading, float pitch, float bank) {
    const float ch = std::cos(heading), sh = std::sin(heading);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cb = std::cos(bank), sb = std::sin(bank);
    // The product Ry * Rz * Rx multiplied out, so a vector is pitched first, then banked, then
    // turned by the heading. The signs must stay in step with the per-axis builders above.
    m.set(ch * cb, sh * sp + ch * cp * sb, ch * sp * sb - sh * cp, 0, //
          -sb, cb * cp, cb * sp, 0,                                   //
          sh * cb, sh * cp * sb - ch * sp, ch * cp + sh * sp * sb, 0, //
          0, 0, 0, 1);
}

void Matrix4::makeEulerXYZ(Matrix4& m, float a, float b, float c) {
    // a is the Z angle and c the X angle, as in makeEulerZYX; only the order of the factors is
    // reversed.
    m = textbookX(c) * textbookY(b) * textbookZ(a);
}

void Matrix4::makeEulerYXZ(Matrix4& m, float a, float b, float c) {
    m = textbookY(a) * textbookX(b) * textbookZ(c);
}

void Matrix4::makeEulerYZX(Matrix4& m, float a, float b, float c) {
    // a turns about Z and b about Y, so the arguments do not follow the order of the factors.
    m = textbookY(b) * textbookZ(a) * textbookX(c);
}

void Matrix4::makeEulerZYX(Matrix4& m, float a, float b, float c) {
    m = textbookZ(a) * textbookY(b) * textbookX(c);
}

void Matrix4::toEulerZYX(const Matrix4& m, float& first, float& second, float& third) {
    second = clampedAsin(-m.get(2, 0));
    // Inside this range cos(second) is positive and scales both arguments of each atan2 alike, so
    // it cancels: m(1,0) = sin(first) * cos(second) and m(0,0) = cos(first) * cos(second).
    if (-kHalfPi < second && second < kHalfPi) {
        first = std::atan2(m.get(1, 0), m.get(0, 0));
        third = std::atan2(m.get(2, 1), m.get(2, 2));
    } else {
        third = 0;
        first = std::atan2(-m.get(0, 1), m.get(0, 2));
        if (second <= -kHalfPi)
            first = -first;
    }
}

void Matrix4::toEulerYXZ(const Matrix4& m, float& first, float& second, float& third) {
    second = clampedAsin(-m.get(1, 2));
    if (-kHalfPi < second && second < kHalfPi) {
        first = std::atan2(m.get(0, 2), m.get(2, 2));
        third = std::atan2(m.get(1, 0), m.get(1, 1));
    } else {
        third = 0;
        first = std::atan2(-m.get(0, 1), m.get(0, 0));
        if (second <= -kHalfPi)
            first = -first;
    }
}

void Matrix4::makeRotationAxis(Matrix4& m, const Vector3& axis, float angle) {
    const float x = axis.x, y = axis.y, z = axis.z;
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    // The sum of cos * I, (1 - cos) * axis * axis^T and sin times the cross-product matrix of the
    // axis. It is a rotation only for a unit axis: (0, 0, 2) with angle pi/2 puts 4 at element (2,
    // 2), where (0, 0, 1) gives 1.
    m.set(c + k * x * x, k * x * y - s * z, k * x * z + s * y, 0, //
          k * x * y + s * z, c + k * y * y, k * y * z - s * x, 0, //
          k * x * z - s * y, k * y * z + s * x, c + k * z * z, 0, //
          0, 0, 0, 1);
}

void Matrix4::makeTransform(Matrix4& m, const Vector3& position, const Vector3& pivot, const Vector3& scale,
                            const Vector3& rotation) {
    setScaledRotation(m, rotation, scale);
    // Column 3 becomes position + pivot - RS * pivot, which sends the pivot point to position +
    // pivot whatever the rotation and scale. With no rotation, position 0, pivot (1, 0, 0) and
    // scale 2, the x translation is 0 + 1 - 2 = -1, and the point x = 1 stays at 2 - 1 = 1.
    for (int i = 0; i < 3; ++i)
        m.at(i, 3) =
            position[i] + pivot[i] - (m.get(i, 0) * pivot.x + m.get(i, 1) * pivot.y + m.get(i, 2) * pivot.z);
}

void Matrix4::makeTransform(Matrix4& m, const Vector3& position, const Vector3& scale,
                            const Vector3& rotation) {
    setScaledRotation(m, rotation, scale);
    for (int i = 0; i < 3; ++i)
        m.at(i, 3) = position[i];
}

// The second vector is the rotation here but the scale in the overload above, and the compiler
// cannot tell a mix-up because both are Vector3.
void Matrix4::makeTransform(Matrix4& m, const Vector3& position, const Vector3& rotation) {
    makeTransform(m, position, Vector3(1, 1, 1), rotation);
}

void Matrix4::makeFrame(Matrix4& m, const Vector3& origin, const Vector3& x, const Vector3& y,
                        const Vector3& z) {
    m.set(x.x, y.x, z.x, origin.x, x.y, y.y, z.y, origin.y, x.z, y.z, z.z, origin.z, 0, 0, 0, 1);
}

void Matrix4::makeFrustum(Matrix4& m, float l, float r, float b, float t, float n, float f) {
    if (l == r || b == t || n == f)
        return makeZero(m);
    // Points in front of the eye have negative z, and row 3 makes w = -z. With n = 1 and f = 3,
    // row 2 is (0, 0, -2, -3): z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
    m.set(2 * n / (r - l), 0, (r + l) / (r - l), 0,       //
          0, 2 * n / (t - b), (t + b) / (t - b), 0,       //
          0, 0, -(f + n) / (f - n), -2 * f * n / (f - n), //
          0, 0, -1, 0);
    zeroUnlessFinite(m);
}

void Matrix4::makePerspective(Matrix4& m, float fovy, float aspect, float n, float f) {
    // Half the height of the view at the near plane: a fovy of 90 with n = 1 gives h = 1. A zero
    // fovy or aspect makes the bounds -0 and 0, which compare equal in makeFrustum and give the
    // zero matrix.
    const float h = std::tan(toRadians(fovy / 2)) * n;
    const float w = h * aspect;
    makeFrustum(m, -w, w, -h, h, n, f);
}

// aspect comes before fovy here, the reverse of makePerspective.
void Matrix4::makeInfinitePerspective(Matrix4& m, float aspect, float fovy, float n) {
    const float h = n * std::tan(toRadians(fovy / 2));
    const float w = h * aspect;
    if (w == 0 || h == 0)
        return makeZero(m);
    // The frustum matrix in the limit of an endless f: -(f + n) / (f - n) tends to -1 and -2fn /
    // (f - n) to -2n.
    m.set(n / w, 0, 0, 0, 0, n / h, 0, 0, 0, 0, -1, -2 * n, 0, 0, -1, 0);
    zeroUnlessFinite(m);
}

void Matrix4::makeOrthographic(Matrix4& m, float l, float r, float b, float t, float n, float f) {
    if (l == r || b == t || n == f)
        return makeZero(m);
    // Maps each range onto -1..1, with z = -n going to -1 and z = -f to 1. For l = 0 and r = 640,
    // x = 640 gives 2 - 1 = 1.
    m.set(2 / (r - l), 0, 0, -(r + l) / (r - l),  //
          0, 2 / (t - b), 0, -(t + b) / (t - b),  //
          0, 0, -2 / (f - n), -(f + n) / (f - n), //
          0, 0, 0, 1);
    zeroUnlessFinite(m);
}

void Matrix4::makeInverseFrustum(Matrix4& m, float l, float r, float b, float t, float n, float f) {
    // The frustum itself is degenerate for these, so it has no inverse.
    if (l == r || b == t || n == f || n == 0 || f == 0)
        return makeZero(m);
    // The result needs a division by w, so use the Vector4 product. With n = 1 and f = 3, depth 1
    // at w = 1 gives z = -1 and w = -1/3 + 2/3 = 1/3, which is z = -3, the far plane.
    m.set((r - l) / (2 * n), 0, 0, (r + l) / (2 * n), //
          0, (t - b) / (2 * n), 0, (t + b) / (2 * n), //
          0, 0, 0, -1,                                //
          0, 0, -(f - n) / (2 * f * n), (f + n) / (2 * f * n));
    zeroUnlessFinite(m);
}

void Matrix4::makeInversePerspective(Matrix4& m, float fovy, float aspect, float n, float f) {
    // h and w must be computed exactly as in makePerspective, or the two matrices stop being
    // inverses.
    const float h = std::tan(toRadians(fovy / 2)) * n;
    const float w = h * aspect;
    makeInverseFrustum(m, -w, w, -h, h, n, f);
}

void Matrix4::makeCabinet(Matrix4& m, float angle, float w, float h, float) {
    if (w == 0 || h == 0)
        return makeZero(m);
    // Depth shifts x and y by half its length along the angle, added after the 2 / w and 2 / h
    // scaling and so independent of the view size.
    m.set(2 / w, 0, std::cos(angle) / 2, 0, 0, 2 / h, std::sin(angle) / 2, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    zeroUnlessFinite(m);
}

void Matrix4::makeOblique(Matrix4& m, float angle, float w, float h) {
    if (w == 0 || h == 0)
        return makeZero(m);
    m.set(2 / w, std::cos(angle), 0, 0, 0, std::sin(angle) * 2 / h, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    zeroUnlessFinite(m);
}

void Matrix4::makeShear(Matrix4& m, float a, float b) {
    // Row 2 is zero, so z is lost once it has shifted x and y, and inverse() of this matrix gives
    // zeros.
    m.set(1, 0, a, 0, 0, 1, b, 0, 0, 0, 0, 0, 0, 0, 0, 1);
}

void Matrix4::makeFromColumns(Matrix4& m, const Vector3& a, const Vector3& b, const Vector3& c) {
    makeFrame(m, Vector3(), a, b, c);
}

void Matrix4::makeFromRows(Matrix4& m, const Vector3& a, const Vector3& b, const Vector3& c) {
    m.set(a.x, a.y, a.z, 0, b.x, b.y, b.z, 0, c.x, c.y, c.z, 0, 0, 0, 0, 1);
}

void Matrix4::makeViewFromColumns(Matrix4& m, const Vector3& a, const Vector3& b, const Vector3& c,
                                  const Vector3& p) {
    // This call overwrites the whole matrix, so it has to precede the writes to row 3. Taken as
    // its transpose, the result maps v to (a.(v - p), b.(v - p), c.(v - p)), which puts p at the
    // origin.
    makeFromColumns(m, a, b, c);
    m.at(3, 0) = -a.dot(p);
    m.at(3, 1) = -b.dot(p);
    m.at(3, 2) = -c.dot(p);
}

void Matrix4::makeBasisZ(Matrix4& m, Vector3& p, Vector3& q) {
    Matrix3 r;
    Matrix3::makeBasisZ(r, p, q);
    setBlock(m, r);
}

void Matrix4::makeBasisY(Matrix4& m, Vector3& p, Vector3& q) {
    Matrix3 r;
    Matrix3::makeBasisY(r, p, q);
    setBlock(m, r);
}

void Matrix4::makeBasisX(Matrix4& m, Vector3& p, Vector3& q) {
    Matrix3 r;
    Matrix3::makeBasisX(r, p, q);
    setBlock(m, r);
}

void Matrix4::makeLookAt(Matrix4& m, const Vector3& a, const Vector3& b, const Vector3& c) {
    Matrix3 r;
    // Only differences of the three points enter, so the matrix holds orientation and no eye
    // position.
    Matrix3::makeLookAt(r, a, b, c);
    setBlock(m, r);
}

namespace {

void makeView(Matrix4& m, const Matrix3& r, const Vector3& position) {
    // r is stored by rows, so a step of 3 through the array picks out its columns.
    const Vector3 a(r.m[0], r.m[3], r.m[6]), b(r.m[1], r.m[4], r.m[7]), c(r.m[2], r.m[5], r.m[8]);
    Matrix4::makeViewFromColumns(m, a, b, c, position);
}

} // namespace

void Matrix4::makeViewZ(Matrix4& m, Vector3& p, Vector3& q, const Vector3& position) {
    Matrix3 r;
    // p comes back changed to the caller, and q keeps its length, which scales the third view
    // coordinate unless q is a unit vector.
    Matrix3::makeBasisZ(r, p, q);
    makeView(m, r, position);
}

void Matrix4::makeViewY(Matrix4& m, Vector3& p, Vector3& q, const Vector3& position) {
    Matrix3 r;
    Matrix3::makeBasisY(r, p, q);
    makeView(m, r, position);
}

void Matrix4::makeViewX(Matrix4& m, Vector3& p, Vector3& q, const Vector3& position) {
    Matrix3 r;
    Matrix3::makeBasisX(r, p, q);
    makeView(m, r, position);
}

// The outputs are written last, so they may alias the inputs.
void frameFromPoints(const Vector3& p0, const Vector3& p1, Vector3& x, Vector3& y, Vector3& z) {
    Vector3 ax = p1 - p0;
    // This equals 2 * (p1 x p0), the normal of the plane through the origin and both points; it
    // vanishes when they lie on one line with the origin. For p0 = (1, 0, 0) and p1 = (0, 1, 0) it
    // is (0, 0, -2), and y comes out along (1, 1, 0), away from the origin.
    const Vector3 az = ax.cross(p1 + p0);
    Vector3 ay = az.cross(ax);
    x = ax.normalize();
    y = ay.normalize();
    z = az;
    z.normalize();
}

void frameFromDirection(const Vector3& p0, const Vector3& p1, const Vector3& up, Vector3& x, Vector3& y,
                        Vector3& z) {
    Vector3 ax = p1 - p0;
    ax.normalize();
    // up steers z, not y: with x = (1, 0, 0) and up = (0, 0, 1), y is (0, 1, 0) and z is (0, 0,
    // 1). An up parallel to x makes this cross product zero and leaves no direction for y.
    Vector3 ay = up.cross(ax);
    ay.normalize();
    Vector3 az = ax.cross(ay);
    x = ax;
    y = ay;
    z = az.normalize();
}

} // namespace Math
