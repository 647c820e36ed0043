/*
 * Builds planes and solves for where rays, segments and lines meet them. The solvers divide the
 * signed distance of a start point by the direction's component along the normal, which turns it
 * into a distance along the direction.
 */
#include "math/Plane.h"

namespace Math {

// Collinear points give a zero cross product and so an all-zero plane. The points (0,0,2),
// (1,0,2), (0,1,2) give normal (0,0,1) and d = -2.
void Plane::setFromPoints(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    Vector3 n = (p1 - p0).cross(p2 - p0);
    n.normalize();
    a = n.x;
    b = n.y;
    c = n.z;
    d = -n.dot(p0);
}

void Plane::normalize() {
    const float s = a * a + b * b + c * c;
    // A zero normal makes the factor 0, so the whole plane becomes zero.
    const float k = s != 0.0f ? 1.0f / std::sqrt(s) : s;
    a *= k;
    b *= k;
    c *= k;
    d *= k;
}

bool Plane::intersectRay(const Vector3& origin, const Vector3& direction, Vector3& out) const {
    const Vector3 n = normal();
    const float k = n.dot(direction);
    // Directions parallel to the plane or along its normal are rejected, leaving out untouched.
    if (k >= 0.0f)
        return false;
    const float t = -(n.dot(origin) + d) / k;
    out = origin + direction * t;
    return true;
}

bool Plane::intersectSegment(const Vector3& p0, const Vector3& p1, Vector3& out) const {
    Vector3 v = p1 - p0;
    v.normalize();
    const float k = normal().dot(v);
    // k is 0 for a parallel segment or equal end points; the branch avoids dividing by it.
    if (k != 0.0f)
        out = p0 + v * (-distance(*this, p0) / k);
    else
        out = p0;
    return true;
}

bool Plane::intersectLine(const Line& line, Vector3& out) const {
    const float k = normal().dot(line.dir);
    if (k == 0.0f)
        return false;
    out = line.point + line.dir * (-distance(*this, line.point) / k);
    return true;
}

bool Plane::reflectLine(const Line& line, Line& out) const {
    Vector3 hit;
    if (!intersectLine(line, hit))
        return false;
    Vector3 dir;
    normal().reflect(line.dir, dir);
    // Written last, so out may be the same object as line.
    out = Line(hit, dir);
    return true;
}

bool perpendicular(const Vector3& a, const Vector3& b, Vector3& out) {
    out = a.cross(b).cross(b);
    return true;
}

bool projectOnPlane(const Vector3& v, const Plane& plane, Vector3& out) {
    const Vector3 n = plane.normal();
    // For v = (1,2,3) and n = (0,0,1) this gives (-1,-2,0).
    out = v.cross(n).cross(n);
    return true;
}

} // namespace Math
