/*
 * Small float vectors of two, three and four components, plus the scalar and angle helpers used
 * beside them. They are plain values without shared state: operators return new vectors, while the
 * compound forms and normalize change the vector in place and return it for chaining. Indexing
 * counts on from x, and Vector.cpp normalises through the address of x too, so the components must
 * stay adjacent floats in this order.
 */
#pragma once

#include <cmath>

namespace Math {

struct Vector2 {
    float x = 0.0f, y = 0.0f;

    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}
    void set(float x_, float y_) { x = x_, y = y_; }

    // Takes 0 for x and 1 for y. The index is not checked, so the caller must keep it in range.
    float get(int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    Vector2 operator-() const { return {-x, -y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    Vector2& operator+=(const Vector2& o) { return x += o.x, y += o.y, *this; }
    Vector2& operator-=(const Vector2& o) { return x -= o.x, y -= o.y, *this; }
    Vector2& operator*=(float s) { return x *= s, y *= s, *this; }
    // Compares components exactly, without a tolerance: 0 equals -0, and a vector holding a NaN
    // does not equal even itself.
    bool operator==(const Vector2&) const = default;

    float dot(const Vector2& o) const { return x * o.x + y * o.y; }
    // The squares can overflow or vanish for extreme components; normalize rescales in that case,
    // this does not.
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(const Vector2& o) const { return (o - *this).length(); }
    Vector2& normalize();
};

struct Vector3 {
    // Also Euler angles in radians: x heading, y pitch, z bank.
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    void set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }

    float get(int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3& operator+=(const Vector3& o) { return x += o.x, y += o.y, z += o.z, *this; }
    Vector3& operator-=(const Vector3& o) { return x -= o.x, y -= o.y, z -= o.z, *this; }
    Vector3& operator*=(float s) { return x *= s, y *= s, z *= s, *this; }
    bool operator==(const Vector3&) const = default;

    Vector3 mul(const Vector3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // The order of operands matters: (1, 0, 0) cross (0, 1, 0) gives (0, 0, 1), and swapping them
    // flips the sign.
    Vector3 cross(const Vector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float length() const {
        const float s = x * x + y * y + z * z;
        return s == 0.0f ? 0.0f : std::sqrt(s);
    }
    float distance(const Vector3& o) const { return (o - *this).length(); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    // Unit length for every finite non-zero vector; zero stays zero.
    Vector3& normalize();
    // Mirrors v about the normal line through this vector; always true.
    bool reflect(const Vector3& v, Vector3& out) const;
};

struct Vector4 {
    // Also RGBA colours; the default w of 1 makes a default colour opaque black.
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    Vector4() = default;
    Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    Vector4(const Vector3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}
    void set(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }

    float get(int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    // w is summed like the rest, so adding two default vectors gives a w of 2.
    Vector4 operator+(const Vector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    // Works component by component, as Vector3's mul does; it is not a dot product.
    Vector4 operator*(const Vector4& o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
    bool operator==(const Vector4&) const = default;
};

// t is not limited to [0, 1]: from 2 to 6, a t of 0.25 gives 3 and a t of 1.5 runs on to 8.
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline Vector2 lerp(const Vector2& a, const Vector2& b, float t) {
    return a + (b - a) * t;
}
inline Vector3 lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
}

// The lower bound is tested first, so it wins for a v below both bounds when they are crossed. A
// NaN fails both tests and comes back unchanged.
inline float clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline int clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float abs(float x) {
    return x < 0.0f ? -x : x;
}
inline int min(int a, int b) {
    return a < b ? a : b;
}
inline float toRadians(float degrees) {
    return degrees * 0.017453292f;
}
inline float sqr(float x) {
    return x * x;
}

// Two-dimensional helpers of the screen effects, where y points down and
// angles grow counter-clockwise on the screen.
inline Vector2 directionFromAngle(float radians) {
    // The sine is negated because y points down: a quarter turn gives about (0, -1), which is up
    // on the screen.
    return {std::cos(radians), -std::sin(radians)};
}
// v turned a quarter.
inline Vector2 perpendicular(const Vector2& v) {
    // (1, 0) becomes (0, 1), which is clockwise on a screen with y down, so the result matches
    // directionFromAngle at an angle smaller by a quarter turn.
    return {-v.y, v.x};
}
inline float toDegrees(float radians) {
    return radians * 57.29578f;
}

} // namespace Math
