/*
 * Checks the 3x3 and 4x4 matrices against hand-worked numbers, against products of simpler
 * matrices and against an independent axis-angle builder. The builders write into a matrix passed
 * by reference, so small helpers wrap some of them to give a value that fits inside an expression.
 * Results are compared exactly where the arithmetic allows it and through expectNear where angles
 * or divisions round. The tests also pin down conventions that callers depend on: column vectors,
 * row-by-row storage, the turning sense and the order of combined rotations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "math/Matrix3.h"
#include "math/Matrix4.h"

namespace {

using Math::Matrix3;
using Math::Matrix4;
using Math::Vector2;
using Math::Vector3;
using Math::Vector4;

constexpr float kPi = 3.14159265f;

void expectNear(const Vector3& v, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

void expectNear(const Matrix4& a, const Matrix4& b, float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element (" << i / 4 << ", " << i % 4 << ")";
}

void expectNear(const Matrix3& a, const Matrix3& b, float eps = 1e-5f) {
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element (" << i / 3 << ", " << i % 3 << ")";
}

// The rotation block of a Matrix4.
Matrix3 block(const Matrix4& m) {
    return {m.get(0, 0), m.get(0, 1), m.get(0, 2), m.get(1, 0), m.get(1, 1),
            m.get(1, 2), m.get(2, 0), m.get(2, 1), m.get(2, 2)};
}

Matrix4 identity() {
    Matrix4 m;
    Matrix4::makeIdentity(m);
    return m;
}

Matrix4 translation(const Vector3& v) {
    Matrix4 m;
    Matrix4::makeTranslation(m, v);
    return m;
}

Matrix4 scale(const Vector3& v) {
    Matrix4 m;
    Matrix4::makeScale(m, v);
    return m;
}

// Textbook counter-clockwise rotation through the axis-angle builder, which is
// computed independently of the per-axis builders.
Matrix4 textbook(const Vector3& axis, float angle) {
    Matrix4 m;
    Matrix4::makeRotationAxis(m, axis, angle);
    return m;
}

Matrix4 hpb(float h, float p, float b) {
    Matrix4 m;
    Matrix4::makeRotationHPB(m, h, p, b);
    return m;
}

// Projects through a matrix and divides by w.
Vector3 project(const Matrix4& m, const Vector3& p) {
    // The point gets w = 1, so translations act on it. The division needs a w other than 0; under
    // a perspective matrix w is -z, so the points used with one lie at negative z.
    const Vector4 c = m * Vector4(p, 1);
    return {c.x / c.w, c.y / c.w, c.z / c.w};
}

TEST(Matrix4, LayoutAndProducts) {
    // A default Matrix4 is all zeros, not the identity, and later tests use Matrix4() as the mark
    // of a failed inverse or projection. Matrix3 starts as the identity instead.
    const Matrix4 zero;
    for (float e : zero.m)
        EXPECT_EQ(e, 0.0f);
    EXPECT_EQ(zero * Vector3(1, 2, 3), Vector3());

    Matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(m.get(1, 2), 7.0f);
    m.at(3, 0) = -1;
    EXPECT_EQ(m.m[12], -1.0f);
    EXPECT_EQ(m.transposed().get(0, 3), -1.0f);
    EXPECT_EQ(m.transposed().transposed(), m);

    // Column vectors: translation in column 3, no division by w; both operand
    // orders mean the same product.
    Matrix4 t = translation(Vector3(1, 2, 3));
    // If the Vector3 product divided by w, the 5 would turn 11, 22, 33 into 2.2, 4.4, 6.6. The
    // Vector4 product keeps w: with w = 2, x is 1 + 1 x 2 = 3 and w is 5 x 2 = 10.
    t.at(3, 3) = 5;
    EXPECT_EQ(t * Vector3(10, 20, 30), Vector3(11, 22, 33));
    EXPECT_EQ(Vector3(10, 20, 30) * t, Vector3(11, 22, 33));
    EXPECT_EQ(t * Vector4(1, 1, 1, 2), Vector4(3, 5, 7, 10));
    EXPECT_EQ(Vector4(1, 1, 1, 2) * t, Vector4(3, 5, 7, 10));

    // A * B applies B first.
    const Matrix4 ts = translation(Vector3(1, 0, 0)) * scale(Vector3(2, 2, 2));
    EXPECT_EQ(ts * Vector3(1, 1, 1), Vector3(3, 2, 2));
    Matrix4 acc = translation(Vector3(1, 0, 0));
    acc *= scale(Vector3(2, 2, 2));
    EXPECT_EQ(acc, ts);

    Matrix4 sum = m + identity();
    EXPECT_EQ(sum.get(0, 0), 2.0f);
    EXPECT_EQ(sum - identity(), m);
    EXPECT_EQ((-m).get(1, 1), -6.0f);
    EXPECT_EQ((m * 0.5f).get(0, 1), 1.0f);
    sum -= m;
    EXPECT_EQ(sum, identity());
}

TEST(Matrix4, PerAxisRotationsTurnAgainstTheTextbook) {
    struct Case {
        const char* name;
        void (*build)(Matrix4&, float);
        Vector3 axis, in, out;
    };
    // A textbook quarter turn about x takes +y to +z; this builder takes it to -z, and the y and z
    // builders are reversed in the same way. The 0.7 check below then ties each builder to the
    // textbook one at the negated angle.
    const Case cases[] = {
        {"x", Matrix4::makeRotationX, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"y", Matrix4::makeRotationY, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}},
        {"z", Matrix4::makeRotationZ, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix4 r;
        c.build(r, kPi / 2);
        expectNear(r * c.in, c.out.x, c.out.y, c.out.z);
        c.build(r, 0.7f);
        expectNear(r, textbook(c.axis, -0.7f));
    }
    // The axis-angle builder is the textbook one, and takes its axis as given.
    expectNear(textbook(Vector3(0, 0, 1), kPi / 2) * Vector3(1, 0, 0), 0, 1, 0);
    Matrix4 a, b, c;
    Matrix4::makeRotationAxis(a, 0.4f, Vector3(0, 1, 0));
    Matrix4::makeRotation(b, Vector3(0, 1, 0), 0.4f);
    Matrix4::makeRotation(c, 0.4f, Vector3(0, 1, 0));
    EXPECT_EQ(a, textbook(Vector3(0, 1, 0), 0.4f));
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, a);
    // The axis (1, 2, 3) is not scaled to length 1, so the matrix is no rotation and its transpose
    // is not its inverse. Callers have to pass a unit axis.
    const Matrix4 skew = textbook(Vector3(1, 2, 3), 0.5f);
    const Matrix4 shouldBeIdentity = skew * skew.transposed();
    EXPECT_GT(std::fabs(shouldBeIdentity.get(0, 0) - 1.0f), 0.1f);
}

TEST(Matrix4, HeadingPitchBank) {
    // The worked example, to the rounding of its printed digits.
    const Matrix4 r = hpb(0.3f, -0.7f, 1.1f);
    const float row0[] = {0.43334f, 0.46081f, -0.77452f}, row1[] = {-0.89121f, 0.34694f, -0.29222f};
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(r.get(0, j), row0[j], 2e-5f);
        EXPECT_NEAR(r.get(1, j), row1[j], 2e-5f);
    }
    EXPECT_EQ(r.get(3, 3), 1.0f);
    EXPECT_EQ(r.get(0, 3), 0.0f);

    // The closed form is Ry(h) Rz(b) Rx(p) of the per-axis builders.
    Matrix4 x, y, z;
    // Read from the right, the product turns by pitch about x first, then by bank about z, then by
    // heading about y.
    Matrix4::makeRotationX(x, -0.7f);
    Matrix4::makeRotationY(y, 0.3f);
    Matrix4::makeRotationZ(z, 1.1f);
    expectNear(r, y * z * x);

    Matrix4 xyz;
    Matrix4::makeRotationXYZ(xyz, 0.3f, -0.7f, 1.1f);
    Matrix4::makeRotationX(x, 0.3f);
    Matrix4::makeRotationY(y, -0.7f);
    expectNear(xyz, x * y * z);
}

TEST(Matrix4, EulerBuildersAndExtraction) {
    const float a = 0.3f, b = -0.7f, c = 1.1f;
    const Vector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    struct Case {
        const char* name;
        void (*build)(Matrix4&, float, float, float);
        Matrix4 expected;
    };
    // The angle order does not follow the letters in the names. XYZ, YZX and ZYX all put a on Z, b
    // on Y and c on X, while YXZ puts a on Y, b on X and c on Z. Changing the builder at a call
    // can therefore mean reordering its arguments.
    const Case cases[] = {
        {"XYZ", Matrix4::makeEulerXYZ, textbook(X, c) * textbook(Y, b) * textbook(Z, a)},
        {"YXZ", Matrix4::makeEulerYXZ, textbook(Y, a) * textbook(X, b) * textbook(Z, c)},
        {"YZX", Matrix4::makeEulerYZX, textbook(Y, b) * textbook(Z, a) * textbook(X, c)},
        {"ZYX", Matrix4::makeEulerZYX, textbook(Z, a) * textbook(Y, b) * textbook(X, c)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Matrix4 m;
        k.build(m, a, b, c);
        expectNear(m, k.expected);
    }

    struct RoundTrip {
        const char* name;
        void (*build)(Matrix4&, float, float, float);
        void (*extract)(const Matrix4&, float&, float&, float&);
        float a, b, c;
    };
    // The second angle comes from an arcsine, so it can return as given only within a quarter turn
    // either way, as -0.7 does. At kPi / 2 the first and third turns act about the same line and
    // only their combination is known; passing 0 as the third makes the split unique.
    const RoundTrip trips[] = {
        {"ZYX", Matrix4::makeEulerZYX, Matrix4::toEulerZYX, a, b, c},
        {"YXZ", Matrix4::makeEulerYXZ, Matrix4::toEulerYXZ, a, b, c},
        // Gimbal lock: the third angle is reported as 0.
        {"ZYX up", Matrix4::makeEulerZYX, Matrix4::toEulerZYX, 0.4f, kPi / 2, 0},
    };
    for (const RoundTrip& k : trips) {
        SCOPED_TRACE(k.name);
        Matrix4 m;
        k.build(m, k.a, k.b, k.c);
        // 9 is not among the expected angles, so an output the extraction leaves unwritten is
        // noticed.
        float first = 9, second = 9, third = 9;
        k.extract(m, first, second, third);
        EXPECT_NEAR(first, k.a, 1e-4f);
        EXPECT_NEAR(second, k.b, 1e-4f);
        EXPECT_NEAR(third, k.c, 1e-4f);
    }
}

TEST(Matrix4, EulerExtractionClampsItsSine) {
    // Rounding can push the sine element just past 1; asin must not see it.
    Matrix4 m = identity();
    // toEulerZYX takes its sine from element (2, 0) with the sign reversed, toEulerYXZ from (1, 2)
    // likewise. So -1.0000001 gives +kPi / 2 and 1.0000001 gives -kPi / 2; unclamped, asin would
    // return NaN.
    m.at(2, 0) = -1.0000001f;
    m.at(1, 2) = 1.0000001f;
    float first, second, third;
    Matrix4::toEulerZYX(m, first, second, third);
    EXPECT_FLOAT_EQ(second, kPi / 2);
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_EQ(third, 0.0f);
    Matrix4::toEulerYXZ(m, first, second, third);
    EXPECT_FLOAT_EQ(second, -kPi / 2);
    EXPECT_TRUE(std::isfinite(first));
    EXPECT_EQ(third, 0.0f);
}

TEST(Matrix4, NodeTransforms) {
    const Vector3 position(1.5f, -2, 3.25f), pivot(0.5f, 0.25f, -0.75f), s(2, 3, 0.5f),
        angles(0.3f, -0.7f, 1.1f);
    const Matrix4 r = hpb(angles.x, angles.y, angles.z);

    Matrix4 m;
    Matrix4::makeTransform(m, position, pivot, s, angles);
    // The pivot shifts the translation column too: it is position + pivot - R S pivot, and comes
    // back to position when the pivot is zero, as in the next check.
    expectNear(Vector3(m.get(0, 3), m.get(1, 3), m.get(2, 3)), 0.93061f, -1.22857f, 1.96367f, 2e-5f);
    expectNear(m, translation(position) * translation(pivot) * r * scale(s) * translation(-pivot));

    Matrix4::makeTransform(m, position, Vector3(), s, angles);
    expectNear(Vector3(m.get(0, 3), m.get(1, 3), m.get(2, 3)), position.x, position.y, position.z);
    Matrix4::makeTransform(m, position, s, angles);
    expectNear(m, translation(position) * r * scale(s));
    Matrix4::makeTransform(m, position, angles);
    expectNear(m, translation(position) * r);
}

TEST(Matrix4, Inverse) {
    Matrix4 m;
    Matrix4::makeTransform(m, Vector3(1.5f, -2, 3.25f), Vector3(0.5f, 0.25f, -0.75f), Vector3(2, 3, 0.5f),
                           Vector3(0.3f, -0.7f, 1.1f));
    expectNear(m * m.inverse(), identity());
    expectNear(m.inverse() * m, identity());

    // A zero in the leading position forces a row exchange.
    const Matrix4 swap(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 4, 0);
    // The matrix falls into two swapped pairs. The first is its own inverse; in the second, 2 and
    // 4 trade places and become 1/4 and 1/2.
    expectNear(swap.inverse(), Matrix4(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0.5f, 0));

    struct Singular {
        const char* name;
        Matrix4 m;
    };
    // The inverse reports failure by an all-zero matrix. A pivot of 1e-6 still counts as zero,
    // while the 2e-6 further down is inverted to 1 / 2e-6 = 500000. NaN needs its own row because
    // a test such as pivot <= threshold is false for it.
    const Singular singular[] = {
        {"last row is the sum of the first two", {1, 2, 3, 4, 0, 1, 5, 6, 7, 0, 1, 2, 1, 3, 8, 10}},
        {"pivot at the threshold", {1e-6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"zero", {}},
        {"not a number", {NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Singular& s : singular) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.m.inverse(), Matrix4());
    }
    const Matrix4 small(2e-6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_NEAR(small.inverse().get(0, 0), 5e5f, 1.0f);
}

TEST(Matrix4, Projections) {
    Matrix4 p;
    // The field of view is in degrees: cot 30 = 1.7321 scales y, and divided by the aspect 1.5 it
    // gives 1.1547 for x. Depth uses 100.1 / -99.9 = -1.002002 and 2 x 100 x 0.1 / -99.9 =
    // -0.2002002.
    Matrix4::makePerspective(p, 60, 1.5f, 0.1f, 100);
    EXPECT_NEAR(p.get(0, 0), 1.1547f, 1e-4f);
    EXPECT_NEAR(p.get(1, 1), 1.7321f, 1e-4f);
    EXPECT_NEAR(p.get(2, 2), -1.002002f, 1e-6f);
    EXPECT_NEAR(p.get(2, 3), -0.2002002f, 1e-6f);
    EXPECT_EQ(p.get(3, 2), -1.0f);
    EXPECT_EQ(p.get(3, 3), 0.0f);

    // The corners of the view volume land on the corners of the unit cube.
    const float l = -1, r = 3, b = -2, t = 1, n = 2, f = 10, k = f / n;
    Matrix4 frustum, ortho;
    Matrix4::makeFrustum(frustum, l, r, b, t, n, f);
    expectNear(project(frustum, Vector3(l, b, -n)), -1, -1, -1);
    // Sight lines spread with distance, so the far corner is the near one times f / n = 5, at (15,
    // 5, -10). The orthographic box below keeps its size and needs no such factor.
    expectNear(project(frustum, Vector3(r * k, t * k, -f)), 1, 1, 1);
    Matrix4::makeOrthographic(ortho, l, r, b, t, n, f);
    expectNear(project(ortho, Vector3(l, b, -n)), -1, -1, -1);
    expectNear(project(ortho, Vector3(r, t, -f)), 1, 1, 1);

    Matrix4 inverse;
    Matrix4::makeInverseFrustum(inverse, l, r, b, t, n, f);
    expectNear(frustum * inverse, identity());
    Matrix4::makeInversePerspective(inverse, 60, 1.5f, 0.1f, 100);
    expectNear(p * inverse, identity(), 1e-4f);

    // Aspect first, then the field of view; the far plane lies at infinity.
    Matrix4 inf;
    // cot 45 = 1 scales y, and the aspect 2 halves it for x. Depth comes out as 1 - 2 x near /
    // distance: -1 at distance 1 and 0.999998 at a million, approaching 1 without reaching it.
    Matrix4::makeInfinitePerspective(inf, 2, 90, 1);
    EXPECT_NEAR(inf.get(0, 0), 0.5f, 1e-6f);
    EXPECT_NEAR(inf.get(1, 1), 1.0f, 1e-6f);
    EXPECT_NEAR(project(inf, Vector3(0, 0, -1)).z, -1.0f, 1e-6f);
    EXPECT_NEAR(project(inf, Vector3(0, 0, -1e6f)).z, 1.0f, 1e-5f);

    Matrix4 cabinet;
    // Width 4 and height 8 give 2 / 4 = 0.5 and 2 / 8 = 0.25. The third row is zero, so depth is
    // lost, and the 123 leaves no trace in the result.
    Matrix4::makeCabinet(cabinet, 0, 4, 8, 123);
    EXPECT_EQ(cabinet, Matrix4(0.5f, 0, 0.5f, 0, 0, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
}

// Each builder given a degenerate argument; all must give the all-zero matrix.
TEST(Matrix4, DegenerateProjectionsGiveZero) {
    using Build = std::function<void(Matrix4&)>;
    struct Case {
        std::string name;
        Build build;
    };
    const std::vector<Case> cases = {
        {"frustum left = right", [](Matrix4& m) { Matrix4::makeFrustum(m, 1, 1, -1, 1, 1, 10); }},
        {"frustum top = bottom", [](Matrix4& m) { Matrix4::makeFrustum(m, -1, 1, 0, 0, 1, 10); }},
        {"frustum near = far", [](Matrix4& m) { Matrix4::makeFrustum(m, -1, 1, -1, 1, 5, 5); }},
        {"perspective zero fov", [](Matrix4& m) { Matrix4::makePerspective(m, 0, 1.5f, 0.1f, 100); }},
        {"perspective zero aspect", [](Matrix4& m) { Matrix4::makePerspective(m, 60, 0, 0.1f, 100); }},
        {"perspective near = far", [](Matrix4& m) { Matrix4::makePerspective(m, 60, 1, 2, 2); }},
        {"infinite zero fov", [](Matrix4& m) { Matrix4::makeInfinitePerspective(m, 1.5f, 0, 0.1f); }},
        {"infinite zero aspect", [](Matrix4& m) { Matrix4::makeInfinitePerspective(m, 0, 60, 0.1f); }},
        {"infinite zero near", [](Matrix4& m) { Matrix4::makeInfinitePerspective(m, 1.5f, 60, 0); }},
        {"ortho left = right", [](Matrix4& m) { Matrix4::makeOrthographic(m, 2, 2, -1, 1, 1, 10); }},
        {"ortho top = bottom", [](Matrix4& m) { Matrix4::makeOrthographic(m, -1, 1, 3, 3, 1, 10); }},
        {"ortho near = far", [](Matrix4& m) { Matrix4::makeOrthographic(m, -1, 1, -1, 1, 0, 0); }},
        {"inverse frustum zero near",
         [](Matrix4& m) { Matrix4::makeInverseFrustum(m, -1, 1, -1, 1, 0, 10); }},
        {"inverse frustum left = right",
         [](Matrix4& m) { Matrix4::makeInverseFrustum(m, 1, 1, -1, 1, 1, 10); }},
        {"inverse frustum near = far",
         [](Matrix4& m) { Matrix4::makeInverseFrustum(m, -1, 1, -1, 1, 3, 3); }},
        {"inverse perspective zero near",
         [](Matrix4& m) { Matrix4::makeInversePerspective(m, 60, 1.5f, 0, 100); }},
        {"inverse perspective zero fov",
         [](Matrix4& m) { Matrix4::makeInversePerspective(m, 0, 1.5f, 0.1f, 100); }},
        {"cabinet zero width", [](Matrix4& m) { Matrix4::makeCabinet(m, 0.5f, 0, 2, 0); }},
        {"cabinet zero height", [](Matrix4& m) { Matrix4::makeCabinet(m, 0.5f, 2, 0, 0); }},
        {"oblique zero height", [](Matrix4& m) { Matrix4::makeOblique(m, 0.5f, 2, 0); }},
        {"inverse scale zero", [](Matrix4& m) { Matrix4::makeInverseScale(m, 2, 0, 1, 1); }},
        {"frustum overflowing", [](Matrix4& m) { Matrix4::makeFrustum(m, 0, 1e-38f, -1, 1, 1e30f, 2e30f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the identity shows that the builder really writes zeros and does not just
        // return early. The overflowing frustum has no equal planes; 2 x 1e30 / 1e-38 is simply
        // beyond the float range.
        Matrix4 m = identity();
        c.build(m);
        EXPECT_EQ(m, Matrix4());
    }
    Matrix4 s;
    Matrix4::makeInverseScale(s, 2, 4, 0.5f, 1);
    EXPECT_EQ(s, Matrix4(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1));
}

TEST(Matrix4, FramesAndBases) {
    Matrix4 m;
    // The origin comes first, then the three axes, which become columns: (1, 0, 0) goes to origin
    // + x axis = (1, 2, 3) + (0, 1, 0).
    Matrix4::makeFrame(m, Vector3(1, 2, 3), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1));
    EXPECT_EQ(m * Vector3(1, 0, 0), Vector3(1, 3, 3));

    Vector3 x, y, z;
    // x is the unit direction from the first point to the second, (0, 0, 3) / 3. The vector (1, 0,
    // 0) is already at right angles to it and comes back as z.
    Math::frameFromDirection(Vector3(1, 1, 1), Vector3(1, 1, 4), Vector3(1, 0, 0), x, y, z);
    expectNear(x, 0, 0, 1);
    expectNear(y, 0, -1, 0);
    expectNear(z, 1, 0, 0);
    Math::frameFromPoints(Vector3(0, 0, 0), Vector3(2, 0, 0), x, y, z);
    expectNear(x, 1, 0, 0);
    EXPECT_EQ(z, Vector3()); // p1 + p0 is parallel to x: no frame
    // p1 - p0 = (0, 2, 0) gives x. The sum (2, 2, 0) serves as the second direction: x cross sum
    // is (0, 0, -2), made unit for z, and z cross x gives y.
    Math::frameFromPoints(Vector3(1, 0, 0), Vector3(1, 2, 0), x, y, z);
    expectNear(x, 0, 1, 0);
    expectNear(z, 0, 0, -1);
    expectNear(y, 1, 0, 0);

    // The completion step rewrites the first vector to be orthogonal and unit.
    Vector3 p(1, 1, 0), q(0, 0, 2);
    // p is already at right angles to q, so it is just made unit length. q keeps its length, which
    // is why element (2, 2) is 2, while the new middle column has length 1.
    Matrix4::makeBasisZ(m, p, q);
    const float h = std::sqrt(0.5f);
    expectNear(p, h, h, 0);
    EXPECT_EQ(q, Vector3(0, 0, 2));
    expectNear(Vector3(m.get(0, 1), m.get(1, 1), m.get(2, 1)), h, -h, 0);
    EXPECT_EQ(m.get(2, 2), 2.0f);
    EXPECT_EQ(m.get(3, 3), 1.0f);

    p = Vector3(0, 1, 0), q = Vector3(1, 1, 0);
    Matrix4::makeBasisX(m, p, q); // runs on (q, p): q becomes (1, 0, 0)
    expectNear(q, 1, 0, 0);
    expectNear(m * Vector3(1, 0, 0), 0, 1, 0);
    expectNear(m * Vector3(0, 0, 1), 0, 0, 1);

    // The negated position goes into row 3, the transpose of where makeTranslation puts its
    // offset.
    Matrix4::makeViewFromColumns(m, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 2, 3));
    EXPECT_EQ(m, Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1));
    Matrix4::makeFromRows(m, Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
    EXPECT_EQ(m.get(1, 0), 4.0f);
    EXPECT_EQ(m.get(0, 1), 2.0f);
}

TEST(Matrix3, ConventionsAndBuilders) {
    EXPECT_EQ(Matrix3(), Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));

    Matrix3 t;
    // The third argument goes into the corner element and is no third offset. The 4 there does not
    // divide the result: (1 + 2, 1 + 3) = (3, 4).
    Matrix3::makeTranslation(t, 2, 3, 4);
    EXPECT_EQ(t, Matrix3(1, 0, 2, 0, 1, 3, 0, 0, 4));
    EXPECT_EQ(t * Vector2(1, 1), Vector2(3, 4));
    EXPECT_EQ(Vector2(1, 1) * t, Vector2(3, 4));

    // The 2D effects: a rotation with its translation column set by hand.
    Matrix3 r;
    // The rotation takes (1, 0) to (0, -1), in the same sense as Matrix4's, and the column set by
    // hand adds (5, 7).
    Matrix3::makeRotationZ(r, kPi / 2);
    r.at(0, 2) = 5;
    r.at(1, 2) = 7;
    const Vector2 p = r * Vector2(1, 0);
    EXPECT_NEAR(p.x, 5, 1e-6f);
    EXPECT_NEAR(p.y, 6, 1e-6f);

    // The per-axis rotations follow Matrix4's.
    struct Axis {
        const char* name;
        void (*build3)(Matrix3&, float);
        void (*build4)(Matrix4&, float);
    };
    const Axis axes[] = {{"x", Matrix3::makeRotationX, Matrix4::makeRotationX},
                         {"y", Matrix3::makeRotationY, Matrix4::makeRotationY},
                         {"z", Matrix3::makeRotationZ, Matrix4::makeRotationZ}};
    for (const Axis& a : axes) {
        SCOPED_TRACE(a.name);
        Matrix3 m3;
        Matrix4 m4;
        a.build3(m3, 0.7f);
        a.build4(m4, 0.7f);
        EXPECT_EQ(m3, block(m4));
        const Vector3 v(1, 2, 3);
        EXPECT_EQ(m3 * v, m4 * v);
        EXPECT_EQ(v * m3, m3 * v);
    }

    Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    EXPECT_EQ(a * Matrix3(), a);
    EXPECT_EQ((a * t).get(0, 2), 2 + 6 + 12.0f);
    EXPECT_EQ(a.transposed().get(0, 2), 7.0f);
    Matrix3 b = a;
    b *= t;
    EXPECT_EQ(b, a * t);
    b = a + a - a * 2.0f;
    EXPECT_EQ(b, Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(Matrix3, HeadingPitchBankMultipliesYXZ) {
    Matrix3 m;
    Matrix3::makeRotationHPB(m, 0.3f, -0.7f, 1.1f);
    Matrix3 y, x, z;
    Matrix3::makeRotationY(y, 0.3f);
    Matrix3::makeRotationX(x, -0.7f);
    Matrix3::makeRotationZ(z, 1.1f);
    // Bank acts first here, then pitch, then heading; Matrix4 applies pitch before bank.
    expectNear(m, y * x * z);
    // Differs from Matrix4's order Y, Z, X when pitch and bank are both set ...
    EXPECT_GT(std::fabs(m.get(0, 1) - hpb(0.3f, -0.7f, 1.1f).get(0, 1)), 0.1f);
    // ... and agrees otherwise.
    Matrix3::makeRotationHPB(m, 0.3f, -0.7f, 0);
    // With a bank of 0 the Z factor is the identity, so both orders shrink to Y times X.
    expectNear(m, block(hpb(0.3f, -0.7f, 0)));
    Matrix3::makeRotationHPB(m, 0.5f, 0, 0);
    Matrix3::makeRotationY(y, 0.5f);
    expectNear(m, y);
}

} // namespace
