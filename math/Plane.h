#pragma once

#include "math/Vector.h"

namespace Math {

struct Line {
    Vector3 point;
    Vector3 dir; // unit length once set; a zero direction stays zero

    Line() = default;
    Line(const Vector3& p, const Vector3& d) { set(p, d); }
    void set(const Vector3& p, const Vector3& d) {
        point = p;
        dir = d;
        dir.normalize();
    }
    void setFromPoints(const Vector3& a, const Vector3& b) { set(a, b - a); }
    const Vector3& direction() const { return dir; }
};

// The plane a*x + b*y + c*z + d = 0 with normal (a, b, c).
struct Plane {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;

    Plane() = default;
    Plane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) { normalize(); }
    Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2) { setFromPoints(p0, p1, p2); }

    float get(int i) const { return (&a)[i]; }
    float& operator[](int i) { return (&a)[i]; }
    const float& operator[](int i) const { return (&a)[i]; }

    void setFromPoints(const Vector3& p0, const Vector3& p1, const Vector3& p2);
    void normalize();
    Vector3 normal() const { return {a, b, c}; }

    // Signed distance, positive on the side the normal points to (a true distance
    // only for a normalised plane).
    static float distance(const Plane& p, const Vector3& v) {
        return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
    }

    bool intersectRay(const Vector3& origin, const Vector3& direction, Vector3& out) const;
    bool intersectSegment(const Vector3& p0, const Vector3& p1, Vector3& out) const;
    bool intersectLine(const Line& line, Vector3& out) const;
    bool reflectLine(const Line& line, Line& out) const;
};

inline float distance(const Plane& p, const Vector3& v) {
    return Plane::distance(p, v);
}

// (a x b) x b; always true.
bool perpendicular(const Vector3& a, const Vector3& b, Vector3& out);
// (v x n) x n for the plane's normal n: the projection onto the plane, negated,
// for a unit normal; always true.
bool projectOnPlane(const Vector3& v, const Plane& plane, Vector3& out);

} // namespace Math
