#include <gtest/gtest.h>

#include <cmath>

#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"

namespace {

using Math::Matrix3;
using Math::Matrix4;
using Math::Quaternion;
using Math::Vector3;

constexpr float kPi = 3.14159265f;
const float kHalf = std::sqrt(0.5f);

void expectNear(const Quaternion& q, float x, float y, float z, float w, float eps = 1e-5f) {
    EXPECT_NEAR(q.x, x, eps);
    EXPECT_NEAR(q.y, y, eps);
    EXPECT_NEAR(q.z, z, eps);
    EXPECT_NEAR(q.w, w, eps);
}

void expectNear(const Quaternion& q, const Quaternion& r, float eps = 1e-5f) {
    expectNear(q, r.x, r.y, r.z, r.w, eps);
}

void expectNear(const Vector3& v, const Vector3& u, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, u.x, eps);
    EXPECT_NEAR(v.y, u.y, eps);
    EXPECT_NEAR(v.z, u.z, eps);
}

// The same rotation: q and -q are both allowed.
void expectSameRotation(const Quaternion& q, const Quaternion& r, float eps = 1e-5f) {
    EXPECT_NEAR(std::fabs(q.dot(r)), 1.0f, eps) << q.x << " " << q.y << " " << q.z << " " << q.w;
}

TEST(Quaternion, ConstructionAndAlgebra) {
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
    expectNear(Quaternion(kPi / 2, Vector3(0, 0, 2)), 0, 0, kHalf, kHalf);
    EXPECT_EQ(Quaternion(1.0f, Vector3()), Quaternion());

    // Hamilton product, the worked example.
    const Quaternion a(0.1f, 0.2f, 0.3f, 0.927f), b(-0.3f, 0.4f, 0.1f, 0.86f);
    expectNear(a * b, -0.2921f, 0.4428f, 0.4507f, 0.7172f, 1e-4f);
    Quaternion c = a;
    c *= b;
    EXPECT_EQ(c, a * b);
    // The product composes rotations: b applies first.
    const Vector3 v(1, -2, 0.5f);
    Quaternion ua = a, ub = b;
    ua.normalize();
    ub.normalize();
    expectNear((ua * ub) * v, ua * (ub * v));
    EXPECT_EQ(v * ua, ua * v);

    EXPECT_EQ(a + b, Quaternion(0.1f + -0.3f, 0.2f + 0.4f, 0.3f + 0.1f, 0.927f + 0.86f));
    EXPECT_EQ(a - b, Quaternion(0.1f - -0.3f, 0.2f - 0.4f, 0.3f - 0.1f, 0.927f - 0.86f));
    EXPECT_EQ(a * 2.0f, Quaternion(0.2f, 0.4f, 0.6f, 1.854f));
    EXPECT_FLOAT_EQ(Quaternion(1, 2, 2, 4).length(), 5.0f);
    Quaternion zero(0, 0, 0, 0);
    EXPECT_EQ(zero.normalize(), Quaternion(0, 0, 0, 0));
    EXPECT_EQ(a.conjugated(), Quaternion(-0.1f, -0.2f, -0.3f, 0.927f));
    c = a;
    EXPECT_EQ(c.conjugate(), a.conjugated());
}

TEST(Quaternion, FromVectorsAndFrames) {
    expectNear(Quaternion(Vector3(1, 0, 0), Vector3(0, 1, 0)), 0, 0, kHalf, kHalf);
    expectNear(Quaternion(Vector3(1, 0, 0), Vector3(0, 3, 0)), 0, 0, kHalf, kHalf); // lengths ignored
    EXPECT_EQ(Quaternion(Vector3(0, 2, 5), Vector3(0, 2, 5)), Quaternion());

    struct Opposite {
        const char* name;
        Vector3 p;
    };
    const Vector3 diagonal = Vector3(1, 1, 1).normalize();
    const Opposite opposite[] = {{"x", {1, 0, 0}},
                                 {"z", {0, 0, -3}},
                                 // d rounds to -0.99999994, yet the cross product is exactly 0
                                 {"diagonal", diagonal}};
    for (const Opposite& o : opposite) {
        SCOPED_TRACE(o.name);
        const Quaternion q(o.p, -o.p);
        EXPECT_NEAR(q.w, 0.0f, 1e-6f);
        Vector3 unit = o.p;
        unit.normalize();
        expectNear(q * unit, -unit);
    }

    // The pair (x, y) onto (z, x).
    const Quaternion f(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
    expectNear(f * Vector3(1, 0, 0), Vector3(0, 0, 1));
    expectNear(f * Vector3(0, 1, 0), Vector3(1, 0, 0));
}

TEST(Quaternion, NearlyParallelVectorsClampTheirCosine) {
    Vector3 p(1, 7 * 1e-4f, 0.3f), q(1, 8 * 1e-4f, 0.3f);
    p.normalize();
    q.normalize();
    ASSERT_GT(p.dot(q), 1.0f); // rounding pushes the cosine past 1
    const Quaternion r(p, q);
    expectNear(r, Quaternion());

    float angle = -1;
    Vector3 axis;
    Quaternion(0, 0, 0, 1.0000001f).toAxisAngle(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(0, 0, 1));
    // log of a unit quaternion that rounding left a hair long.
    expectNear(Quaternion(0, 0, 0, 1.0000001f).log(), 0, 0, 0, 0);
}

TEST(Quaternion, AxisAngleRoundTrip) {
    float angle = -1;
    Vector3 axis;
    Quaternion().toAxisAngle(angle, axis);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis, Vector3(0, 0, 1));
    Quaternion(2.5f, Vector3(0, -3, 4)).toAxisAngle(angle, axis);
    EXPECT_NEAR(angle, 2.5f, 1e-5f);
    expectNear(axis, Vector3(0, -0.6f, 0.8f));
}

TEST(Quaternion, MatrixConversions) {
    struct Case {
        const char* name;
        float angle;
        Vector3 axis;
    };
    // Small angles take the positive-trace branch; half turns about each axis
    // the three largest-diagonal branches.
    const Case cases[] = {
        {"small", 0.4f, {1, 2, 3}},
        {"half turn x", 3.1f, {1, 0.1f, -0.2f}},
        {"half turn y", 3.0f, {0.1f, 1, 0.3f}},
        {"half turn z", 3.1f, {-0.2f, 0.1f, 1}},
        {"identity", 0, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion q(c.angle, c.axis);
        Vector3 unit = c.axis;
        unit.normalize();
        Matrix4 textbook;
        Matrix4::makeRotationAxis(textbook, unit, c.angle);

        Matrix3 m3;
        q.toMatrix(m3);
        Matrix4 m4;
        q.toMatrix(m4);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(m3.get(i, j), textbook.get(i, j), 1e-5f); // R(q)
                EXPECT_NEAR(m4.get(j, i), textbook.get(i, j), 1e-5f); // its transpose
            }
        EXPECT_EQ(m4.get(3, 3), 1.0f);
        EXPECT_EQ(m4.get(0, 3), 0.0f);
        EXPECT_EQ(m4.get(3, 0), 0.0f);
        const Vector3 v(0.3f, -1, 2);
        expectNear(q * v, m3 * v);

        Quaternion back(9, 9, 9, 9);
        back.fromMatrix(m3);
        expectSameRotation(back, q.conjugated());
        back.fromMatrix(m3.transposed());
        expectSameRotation(back, q);
    }
    // The zero quaternion converts to the identity rather than dividing by 0.
    Matrix3 m;
    Quaternion(0, 0, 0, 0).toMatrix(m);
    EXPECT_EQ(m, Matrix3());
}

TEST(Quaternion, LogAndExp) {
    EXPECT_EQ(Quaternion().log(), Quaternion(0, 0, 0, 0));
    EXPECT_EQ(Math::exp(Quaternion(0, 0, 0, 0)), Quaternion());
    const Quaternion q(1.2f, Vector3(0, 0.6f, 0.8f));
    const Quaternion l = Math::log(q);
    expectNear(l, 0, 0.36f, 0.48f, 0); // half the angle along the axis
    expectNear(l.exp(), q);
}

TEST(Quaternion, SlerpRegimes) {
    const Quaternion a, quarter(kPi / 2, Vector3(0, 0, 1));
    // Far apart: along the arc, unit length.
    expectNear(Math::slerp(a, quarter, 0.5f), Quaternion(kPi / 4, Vector3(0, 0, 1)));
    expectNear(Math::slerp(a, quarter, 0.25f), Quaternion(kPi / 8, Vector3(0, 0, 1)));
    // Opposite hemispheres: the shorter arc.
    expectNear(Math::slerp(a, quarter * -1.0f, 0.5f), Quaternion(kPi / 4, Vector3(0, 0, 1)));
    // Close together: the plain lerp, not normalised.
    const Quaternion near(0.4f, Vector3(0, 0, 1));
    EXPECT_EQ(Math::slerp(a, near, 0.5f), Math::lerp(a, near, 0.5f));
    EXPECT_LT(Math::slerp(a, near, 0.5f).length(), 0.999f);
    for (float t : {0.0f, 0.3f, 1.0f})
        expectNear(Math::slerp(quarter, quarter * -1.0f, t), quarter);

    // Without the inversion the long way round is taken ...
    expectNear(Math::slerpNoInvert(a, quarter * -1.0f, 0.5f), Quaternion(-3 * kPi / 4, Vector3(0, 0, 1)));
    // ... and nearly opposite ends lerp through the origin.
    EXPECT_EQ(Math::slerpNoInvert(a, a * -1.0f, 0.5f), Quaternion(0, 0, 0, 0));
    EXPECT_EQ(Math::slerpNoInvert(a, near, 0.5f), Math::lerp(a, near, 0.5f));
}

TEST(Quaternion, Squad) {
    const Vector3 z(0, 0, 1);
    const Quaternion q1(0.2f, z), q2(1.4f, z), a(0.6f, Vector3(1, 0, 0)), b(1.0f, Vector3(0, 1, 0));
    expectNear(Math::squad(q1, q2, a, b, 0), q1);
    expectNear(Math::squad(q1, q2, a, b, 1), b); // the outer blend runs on t itself
    const Quaternion mid =
        Math::slerpNoInvert(Math::slerpNoInvert(q1, q2, 0.4f), Math::slerpNoInvert(a, b, 0.4f), 0.4f);
    expectNear(Math::squad(q1, q2, a, b, 0.4f), mid);
    EXPECT_EQ(Math::squad(q1, q2, a, 0.4f), Math::squad(q1, q2, a, a, 0.4f));

    // Evenly spaced keys about one axis need no bend: the control point is the key.
    expectNear(Math::squadControlPoint(Quaternion(0.2f, z), Quaternion(0.7f, z), Quaternion(1.2f, z)),
               Quaternion(0.7f, z));
    // Unevenly spaced keys push it back from the larger step: by a quarter of
    // the sum of the signed steps to the neighbours.
    const Quaternion s =
        Math::squadControlPoint(Quaternion(0.2f, z), Quaternion(0.7f, z), Quaternion(2.0f, z));
    float angle;
    Vector3 axis;
    s.toAxisAngle(angle, axis);
    EXPECT_NEAR(angle, 0.7f - 0.25f * ((2.0f - 0.7f) + (0.2f - 0.7f)), 1e-5f);
    expectNear(axis, z);
}

} // namespace
