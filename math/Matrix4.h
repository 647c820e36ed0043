#pragma once

#include "math/Vector.h"

namespace Math {

// A 4x4 transform stored row by row (element (r, c) is m[4r + c]) and applied to
// column vectors, so the translation sits in column 3. OpenGL wants the
// transposed array. The default is all zeros, not the identity.
//
// The per-axis rotations are the transposes of the textbook ones (they turn by
// -t); productions are authored against that, so every builder that names
// Rx, Ry or Rz uses them. The Euler builders and makeRotationAxis use the
// textbook forms.
//
// The builders are static, take the target first and overwrite all of it.
// Projections given degenerate arguments (an empty range, a zero field of view,
// aspect or size) build the all-zero matrix, as the singular inverse does.
struct Matrix4 {
    float m[16] = {};

    Matrix4() = default;
    Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
            float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33} {}
    void set(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
             float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33) {
        *this = Matrix4(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
    }

    float& at(int row, int column) { return m[4 * row + column]; }
    float get(int row, int column) const { return m[4 * row + column]; }
    const float* data() const { return m; }

    bool operator==(const Matrix4&) const = default;

    Matrix4& operator+=(const Matrix4& o) {
        for (int i = 0; i < 16; ++i)
            m[i] += o.m[i];
        return *this;
    }
    Matrix4& operator-=(const Matrix4& o) {
        for (int i = 0; i < 16; ++i)
            m[i] -= o.m[i];
        return *this;
    }
    Matrix4& operator*=(float s) {
        for (float& e : m)
            e *= s;
        return *this;
    }
    Matrix4& operator*=(const Matrix4& o) { return *this = *this * o; }

    Matrix4 operator+(const Matrix4& o) const { return Matrix4(*this) += o; }
    Matrix4 operator-(const Matrix4& o) const { return Matrix4(*this) -= o; }
    Matrix4 operator-() const { return Matrix4(*this) *= -1.0f; }
    Matrix4 operator*(float s) const { return Matrix4(*this) *= s; }
    // this * o: o applies first.
    Matrix4 operator*(const Matrix4& o) const {
        Matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += m[4 * i + k] * o.m[4 * k + j];
                r.m[4 * i + j] = sum;
            }
        return r;
    }

    // Gauss-Jordan elimination with partial pivoting; the all-zero matrix when a
    // column has no pivot above 1e-6 (or the result would not be finite).
    Matrix4 inverse() const;
    Matrix4 transposed() const;

    static void makeZero(Matrix4& m);
    static void makeIdentity(Matrix4& m);
    static void makeTranslation(Matrix4& m, float x, float y, float z, float w);
    static void makeTranslation(Matrix4& m, const Vector3& v);
    static void makeTranslation(Matrix4& m, const Vector4& v);
    static void makeScale(Matrix4& m, float x, float y, float z, float w);
    static void makeScale(Matrix4& m, const Vector3& v);
    static void makeScale(Matrix4& m, const Vector4& v);
    // diag(1/x, 1/y, 1/z, 1/w); all zeros when a factor is 0.
    static void makeInverseScale(Matrix4& m, float x, float y, float z, float w);
    static void makeInverseScale(Matrix4& m, const Vector3& v);

    static void makeRotationX(Matrix4& m, float angle);
    static void makeRotationY(Matrix4& m, float angle);
    static void makeRotationZ(Matrix4& m, float angle);
    // Rx(a) * Ry(b) * Rz(c)
    static void makeRotationXYZ(Matrix4& m, float a, float b, float c);
    // Ry(heading) * Rz(bank) * Rx(pitch): the node and camera rotation.
    static void makeRotationHPB(Matrix4& m, float heading, float pitch, float bank);

    // Products of textbook rotations: XYZ = Tx(c) Ty(b) Tz(a), YXZ = Ty(a) Tx(b) Tz(c),
    // YZX = Ty(b) Tz(a) Tx(c), ZYX = Tz(a) Ty(b) Tx(c).
    static void makeEulerXYZ(Matrix4& m, float a, float b, float c);
    static void makeEulerYXZ(Matrix4& m, float a, float b, float c);
    static void makeEulerYZX(Matrix4& m, float a, float b, float c);
    static void makeEulerZYX(Matrix4& m, float a, float b, float c);
    // The angles (a, b, c) of makeEulerZYX and makeEulerYXZ back from a rotation.
    static void toEulerZYX(const Matrix4& m, float& first, float& second, float& third);
    static void toEulerYXZ(const Matrix4& m, float& first, float& second, float& third);

    // Textbook rotation about the axis, which is taken as given (not normalised).
    static void makeRotationAxis(Matrix4& m, const Vector3& axis, float angle);
    static void makeRotationAxis(Matrix4& m, float angle, const Vector3& axis) {
        makeRotationAxis(m, axis, angle);
    }
    static void makeRotation(Matrix4& m, const Vector3& axis, float angle) {
        makeRotationAxis(m, axis, angle);
    }
    static void makeRotation(Matrix4& m, float angle, const Vector3& axis) {
        makeRotationAxis(m, axis, angle);
    }

    // The node transform T(position) T(pivot) R S(scale) T(-pivot), R from the
    // heading, pitch and bank in rotation.x, .y, .z.
    static void makeTransform(Matrix4& m, const Vector3& position, const Vector3& pivot, const Vector3& scale,
                              const Vector3& rotation);
    static void makeTransform(Matrix4& m, const Vector3& position, const Vector3& scale,
                              const Vector3& rotation);
    static void makeTransform(Matrix4& m, const Vector3& position, const Vector3& rotation);
    // Axes in columns 0..2, origin in column 3.
    static void makeFrame(Matrix4& m, const Vector3& origin, const Vector3& x, const Vector3& y,
                          const Vector3& z);

    // Projections as OpenGL builds them; fovy in degrees.
    static void makeFrustum(Matrix4& m, float l, float r, float b, float t, float n, float f);
    static void makePerspective(Matrix4& m, float fovy, float aspect, float n, float f);
    static void makeInfinitePerspective(Matrix4& m, float aspect, float fovy, float n);
    static void makeOrthographic(Matrix4& m, float l, float r, float b, float t, float n, float f);
    static void makeInverseFrustum(Matrix4& m, float l, float r, float b, float t, float n, float f);
    static void makeInversePerspective(Matrix4& m, float fovy, float aspect, float n, float f);
    // Oblique parallel projection; depth collapses to 0. The last value is unused.
    static void makeCabinet(Matrix4& m, float angle, float w, float h, float unused);
    static void makeOblique(Matrix4& m, float angle, float w, float h);
    static void makeShear(Matrix4& m, float a, float b);

    // Rotation blocks from vectors; column 3 is zero and row 3 (0, 0, 0, 1).
    static void makeFromColumns(Matrix4& m, const Vector3& a, const Vector3& b, const Vector3& c);
    static void makeFromRows(Matrix4& m, const Vector3& a, const Vector3& b, const Vector3& c);
    // Columns a, b, c with the translation in row 3: (-a.p, -b.p, -c.p, 1).
    static void makeViewFromColumns(Matrix4& m, const Vector3& a, const Vector3& b, const Vector3& c,
                                    const Vector3& p);
    // The basis builders first make the pair orthogonal: W = normalize(U x V),
    // then U (the caller's own vector) becomes normalize(V x W). makeBasisZ runs
    // it on (p, q) and has columns p, W, q; makeBasisY and makeBasisX run it on
    // (q, p) and have columns W, p, q and p, q, W.
    static void makeBasisZ(Matrix4& m, Vector3& p, Vector3& q);
    static void makeBasisY(Matrix4& m, Vector3& p, Vector3& q);
    static void makeBasisX(Matrix4& m, Vector3& p, Vector3& q);
    // makeBasisZ(normalize(a - c), normalize(b - a)).
    static void makeLookAt(Matrix4& m, const Vector3& a, const Vector3& b, const Vector3& c);
    static void makeViewZ(Matrix4& m, Vector3& p, Vector3& q, const Vector3& position);
    static void makeViewY(Matrix4& m, Vector3& p, Vector3& q, const Vector3& position);
    static void makeViewX(Matrix4& m, Vector3& p, Vector3& q, const Vector3& position);
};

// M * (v, 1) without the division by w; both operand orders mean the same.
inline Vector3 operator*(const Matrix4& a, const Vector3& v) {
    const float* m = a.m;
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3], m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7],
            m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11]};
}
inline Vector3 operator*(const Vector3& v, const Matrix4& a) {
    return a * v;
}

inline Vector4 operator*(const Matrix4& a, const Vector4& v) {
    const float* m = a.m;
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
            m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
            m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w,
            m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w};
}
inline Vector4 operator*(const Vector4& v, const Matrix4& a) {
    return a * v;
}

// x = p1 - p0, y = p1 + p0, z = x cross y, y = z cross x, all three normalised.
void frameFromPoints(const Vector3& p0, const Vector3& p1, Vector3& x, Vector3& y, Vector3& z);
// x = normalize(p1 - p0), y = normalize(up cross x), z = normalize(x cross y).
void frameFromDirection(const Vector3& p0, const Vector3& p1, const Vector3& up, Vector3& x, Vector3& y,
                        Vector3& z);

} // namespace Math
