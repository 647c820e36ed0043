/*
 * Pins down the arithmetic of the vector, plane and line types, including the results for
 * degenerate input such as zero vectors, collinear points and parallel lines. Operations that can
 * fail return a bool and write their result through an output argument. Exact comparison is used
 * where small integers and halves make the float results exact, and a tolerance where a square
 * root or division rounds.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/Plane.h"
#include "math/Vector.h"

namespace {

using Math::Plane;
using Math::Vector2;
using Math::Vector3;
using Math::Vector4;

void expectNear(const Vector3& v, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

void expectPlane(const Plane& p, float a, float b, float c, float d) {
    EXPECT_FLOAT_EQ(p.a, a);
    EXPECT_FLOAT_EQ(p.b, b);
    EXPECT_FLOAT_EQ(p.c, c);
    EXPECT_FLOAT_EQ(p.d, d);
}

TEST(Vector, Defaults) {
    EXPECT_EQ(Vector2(), Vector2(0, 0));
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
    // Unlike the other components, w starts at 1.
    EXPECT_EQ(Vector4(), Vector4(0, 0, 0, 1));
    expectPlane(Plane(), 0, 0, 0, 0);
    EXPECT_EQ(Vector4(Vector3(1, 2, 3), 4), Vector4(1, 2, 3, 4));
}

TEST(Vector, Operators) {
    const Vector3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, Vector3(5, -3, 9));
    EXPECT_EQ(a - b, Vector3(-3, 7, -3));
    EXPECT_EQ(-a, Vector3(-1, -2, -3));
    EXPECT_EQ(a * 2.0f, Vector3(2, 4, 6));
    EXPECT_EQ(a.mul(b), Vector3(4, -10, 18));
    EXPECT_FLOAT_EQ(a.dot(b), 12.0f);
    // By components: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6 and 1*(-5) - 2*4 = -13.
    EXPECT_EQ(a.cross(b), Vector3(27, 6, -13));
    Vector3 c = a;
    c += b;
    c -= a;
    c *= 0.5f;
    // Adding b and taking a away leaves b, (4, -5, 6), which is then halved.
    EXPECT_EQ(c, Vector3(2, -2.5f, 3));
    EXPECT_FLOAT_EQ(Vector3(3, 4, 0).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vector3(1, 1, 1).distance(Vector3(4, 5, 1)), 5.0f);
    EXPECT_FLOAT_EQ(a[2], 3.0f);
    EXPECT_FLOAT_EQ(a.get(1), 2.0f);

    const Vector2 p(3, 4), q(1, -1);
    EXPECT_EQ(p + q, Vector2(4, 3));
    EXPECT_EQ(p - q, Vector2(2, 5));
    EXPECT_FLOAT_EQ(p.dot(q), -1.0f);
    EXPECT_FLOAT_EQ(p.length(), 5.0f);

    EXPECT_EQ(Vector4(1, 2, 3, 4) * Vector4(2, 2, 0.5f, 0), Vector4(2, 4, 1.5f, 0));
    EXPECT_EQ(Vector4(1, 2, 3, 4) + Vector4(1, 1, 1, 1), Vector4(2, 3, 4, 5));
}

TEST(Vector, NormalizingGivesUnitLengthAcrossTheFloatRangeAndZeroStaysZero) {
    Vector3 z;
    EXPECT_EQ(z.length(), 0.0f);
    EXPECT_EQ(z.normalize(), Vector3());
    Vector2 z2;
    EXPECT_EQ(z2.normalize(), Vector2());

    // An ordinary vector gets exactly its components times 1/sqrt(x² + y² + z²).
    const float k = 1.0f / std::sqrt(14.0f);
    // Exact equality ties the result to multiplying by the reciprocal; dividing by the length
    // instead may round differently in the last bit.
    EXPECT_EQ(Vector3(1, 2, 3).normalize(), Vector3(1 * k, 2 * k, 3 * k));

    // A plain sum of squares fails for most of these: 1e20 squared is 1e40, beyond the largest
    // float of about 3.4e38, and 1e-40 squared becomes 0. In the last case even the length, about
    // 4.2e38, does not fit in a float. The ldexp values are exact denormals, so their 3:4 ratio
    // survives.
    const struct {
        const char* what;
        Vector3 in, out;
    } cases[] = {
        {"ordinary", {0, 3, 4}, {0, 0.6f, 0.8f}},
        {"denormal", {1e-40f, 0, 0}, {1, 0, 0}},
        {"denormal, negative", {0, std::ldexp(-3.0f, -140), std::ldexp(4.0f, -140)}, {0, -0.6f, 0.8f}},
        {"squares below the normal range", {3e-23f, 0, 0}, {1, 0, 0}},
        {"squares partly denormal", {1e-20f, 1e-20f, 0}, {0.70710677f, 0.70710677f, 0}},
        {"squares beyond the largest float", {1e20f, 0, 0}, {1, 0, 0}},
        {"near the largest float", {3e38f, -3e38f, 0}, {0.70710677f, -0.70710677f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 v = c.in;
        expectNear(v.normalize(), c.out.x, c.out.y, c.out.z, 1e-6f);
        // The same in two components, from y and z.
        Vector2 w(c.in.y, c.in.z);
        // With y and z both zero there is no direction left, and the expected value below would be
        // 0 / 0.
        if (w == Vector2())
            continue;
        w.normalize();
        // Dropping x leaves the expected y and z shorter than unit length, so they are scaled up
        // again: (0.7071, 0) becomes (1, 0).
        EXPECT_NEAR(w.x, c.out.y / std::hypot(c.out.y, c.out.z), 1e-6f);
        EXPECT_NEAR(w.y, c.out.z / std::hypot(c.out.y, c.out.z), 1e-6f);
    }
}

TEST(Scalar, Helpers) {
    EXPECT_EQ(Math::clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(Math::clamp(-1.0f, 0.0f, 3.0f), 0.0f);
    EXPECT_EQ(Math::clamp(-1, 0, 3), 0);
    EXPECT_EQ(Math::clamp(2.0f, 5.0f, 1.0f), 5.0f); // lo tested first
    // With the bounds reversed, 7 passes the test against 5 and is then cut to 1, while 2 above is
    // raised to 5 and returned at once.
    EXPECT_EQ(Math::clamp(7, 5, 1), 1);
    EXPECT_FLOAT_EQ(Math::lerp(2.0f, 4.0f, 1.5f), 5.0f); // not clamped
    EXPECT_EQ(Math::lerp(Vector3(0, 0, 0), Vector3(2, 4, 6), 0.5f), Vector3(1, 2, 3));
    EXPECT_EQ(Math::abs(-2.5f), 2.5f);
    EXPECT_EQ(Math::min(3, -4), -4);
    EXPECT_EQ(Math::toRadians(180.0f), 180.0f * 0.017453292f);
    EXPECT_EQ(Math::sqr(-3.0f), 9.0f);
}

TEST(Plane, ConstructionNormalizes) {
    // Without a normal there is nothing to divide by, and d is cleared along with the rest.
    expectPlane(Plane(0, 0, 0, 5), 0, 0, 0, 0);
    expectPlane(Plane(0, 0, 2, 4), 0, 0, 1, 2);
    expectPlane(Plane(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)), 0, 0, 1, 0);
    // The normal follows (second - first) x (third - first), so swapping the last two points flips
    // it.
    expectPlane(Plane(Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0)), 0, 0, -1, 0);
    expectPlane(Plane(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)), 0, 0, 0, 0); // collinear
    EXPECT_FLOAT_EQ(Plane(1, 2, 3, 4)[3], 4.0f / std::sqrt(14.0f));
}

TEST(Plane, DistanceAndIntersections) {
    // This is the plane z = 2 facing up: z - 2 = 0.
    const Plane p(0, 0, 1, -2);
    EXPECT_FLOAT_EQ(Math::distance(p, Vector3(1, 1, 5)), 3.0f);

    Vector3 out(9, 9, 9);
    EXPECT_TRUE(p.intersectRay(Vector3(1, 1, 5), Vector3(0, 0, -1), out));
    expectNear(out, 1, 1, 2);
    out = Vector3(9, 9, 9);
    EXPECT_FALSE(p.intersectRay(Vector3(1, 1, 5), Vector3(0, 0, 1), out));
    // The plane lies ahead of this ray, yet it is refused because it runs along the normal. Only
    // rays running against the normal are accepted here, wherever they start.
    EXPECT_FALSE(p.intersectRay(Vector3(1, 1, -5), Vector3(0, 0, 1), out));
    EXPECT_EQ(out, Vector3(9, 9, 9)); // untouched when false
    // Behind its origin still counts.
    EXPECT_TRUE(p.intersectRay(Vector3(0, 0, 1), Vector3(0, 0, -1), out));
    expectNear(out, 0, 0, 2);

    // Both ends are 1 above the plane; a parallel segment reports its first point, whereas a
    // parallel line below returns false.
    EXPECT_TRUE(p.intersectSegment(Vector3(1, 2, 3), Vector3(5, 2, 3), out)); // parallel
    EXPECT_EQ(out, Vector3(1, 2, 3));
    EXPECT_TRUE(p.intersectSegment(Vector3(0, 0, 0), Vector3(0, 0, 10), out));
    expectNear(out, 0, 0, 2);

    EXPECT_FALSE(p.intersectLine(Math::Line(Vector3(0, 0, 0), Vector3(1, 0, 0)), out));
    EXPECT_TRUE(p.intersectLine(Math::Line(Vector3(3, 0, 0), Vector3(0, 0, 7)), out));
    expectNear(out, 3, 0, 2);
}

TEST(Plane, Reflections) {
    Vector3 out;
    // The receiver is the axis. With unit n = (0, 0, 1) and d = (1, 0, -1), 2(n.d)n - d gives (-1,
    // 0, -1), which is then scaled to unit length.
    EXPECT_TRUE(Vector3(0, 0, 2).reflect(Vector3(1, 0, -1), out));
    expectNear(out, -0.70710677f, 0, -0.70710677f);

    const Plane p(0, 0, 1, 0);
    Math::Line reflected;
    EXPECT_TRUE(p.reflectLine(Math::Line(Vector3(0, 0, 1), Vector3(1, 0, -1)), reflected));
    // The reflected line starts where the incoming one meets the plane: from z = 1 it moves one
    // unit along x while falling to 0.
    expectNear(reflected.point, 1, 0, 0);
    expectNear(reflected.direction(), -0.70710677f, 0, -0.70710677f);
    Math::Line untouched(Vector3(5, 5, 5), Vector3(0, 1, 0));
    EXPECT_FALSE(p.reflectLine(Math::Line(Vector3(0, 0, 1), Vector3(1, 0, 0)), untouched));
    EXPECT_EQ(untouched.point, Vector3(5, 5, 5));

    Math::Line l;
    l.setFromPoints(Vector3(1, 1, 1), Vector3(1, 1, 1)); // zero direction stays zero
    EXPECT_EQ(l.direction(), Vector3());
}

TEST(Plane, PerpendicularAndProjection) {
    Vector3 out;
    EXPECT_TRUE(Math::perpendicular(Vector3(1, 0, 0), Vector3(0, 1, 0), out));
    expectNear(out, -1, 0, 0);
    EXPECT_TRUE(Math::projectOnPlane(Vector3(1, 2, 3), Plane(0, 0, 1, 0), out));
    // The sign follows (v.n)n - v: (0, 0, 3) - (1, 2, 3) = (-1, -2, 0). The perpendicular above is
    // negated in the same way.
    expectNear(out, -1, -2, 0);
}

} // namespace
