#pragma once

#include "math/Vector.h"

namespace Math {

// A 3x3 matrix stored row by row (element (r, c) is m[3r + c]) and applied to
// column vectors: a 3D rotation, or the 2D affine transform of Vector2 points
// (linear part in columns 0 and 1 of rows 0 and 1, translation in column 2).
// Unlike Matrix4 the default is the identity. The per-axis rotations have the
// same sign pattern as Matrix4's, and makeRotationHPB multiplies in the order
// Y, X, Z where Matrix4's multiplies Y, Z, X: both are kept as authored.
struct Matrix3 {
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    Matrix3() = default;
    Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}
    void set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
             float m22) {
        *this = Matrix3(m00, m01, m02, m10, m11, m12, m20, m21, m22);
    }

    float& at(int row, int column) { return m[3 * row + column]; }
    float get(int row, int column) const { return m[3 * row + column]; }

    bool operator==(const Matrix3&) const = default;

    Matrix3& operator+=(const Matrix3& o) {
        for (int i = 0; i < 9; ++i)
            m[i] += o.m[i];
        return *this;
    }
    Matrix3& operator-=(const Matrix3& o) {
        for (int i = 0; i < 9; ++i)
            m[i] -= o.m[i];
        return *this;
    }
    Matrix3& operator*=(float s) {
        for (float& e : m)
            e *= s;
        return *this;
    }
    Matrix3& operator*=(const Matrix3& o) { return *this = *this * o; }

    Matrix3 operator+(const Matrix3& o) const { return Matrix3(*this) += o; }
    Matrix3 operator-(const Matrix3& o) const { return Matrix3(*this) -= o; }
    Matrix3 operator*(float s) const { return Matrix3(*this) *= s; }
    // this * o: o applies first.
    Matrix3 operator*(const Matrix3& o) const {
        Matrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                float sum = 0.0f;
                for (int k = 0; k < 3; ++k)
                    sum += m[3 * i + k] * o.m[3 * k + j];
                r.m[3 * i + j] = sum;
            }
        return r;
    }

    Matrix3 transposed() const { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

    static void makeIdentity(Matrix3& m) { m = Matrix3(); }
    // Rows (1, 0, a), (0, 1, b), (0, 0, c): a 2D translation by (a, b).
    static void makeTranslation(Matrix3& m, float a, float b, float c);
    static void makeScale(Matrix3& m, float a, float b, float c);
    static void makeRotationX(Matrix3& m, float angle);
    static void makeRotationY(Matrix3& m, float angle);
    // Turns a 2D point clockwise in a y-up plane (counter-clockwise on a y-down screen).
    static void makeRotationZ(Matrix3& m, float angle);
    // RotY(heading) * RotX(pitch) * RotZ(bank)
    static void makeRotationHPB(Matrix3& m, float heading, float pitch, float bank);
    static void makeFromColumns(Matrix3& m, const Vector3& u, const Vector3& v, const Vector3& w);
    // As the Matrix4 builders of the same names, without row and column 3; they
    // rewrite one of the caller's vectors.
    static void makeBasisZ(Matrix3& m, Vector3& p, Vector3& q);
    static void makeBasisY(Matrix3& m, Vector3& p, Vector3& q);
    static void makeBasisX(Matrix3& m, Vector3& p, Vector3& q);
    // makeBasisZ(normalize(a - c), normalize(b - a)).
    static void makeLookAt(Matrix3& m, const Vector3& a, const Vector3& b, const Vector3& c);
};

// The 2D affine point transform; both operand orders mean the same.
inline Vector2 operator*(const Matrix3& a, const Vector2& v) {
    const float* m = a.m;
    return {m[0] * v.x + m[1] * v.y + m[2], m[3] * v.x + m[4] * v.y + m[5]};
}
inline Vector2 operator*(const Vector2& v, const Matrix3& a) {
    return a * v;
}

// M * v; both operand orders mean the same.
inline Vector3 operator*(const Matrix3& a, const Vector3& v) {
    const float* m = a.m;
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
}
inline Vector3 operator*(const Vector3& v, const Matrix3& a) {
    return a * v;
}

} // namespace Math
