// Camera-facing geometry built from a modelview matrix: the billboard's rectangle
// and the particle squares, as the renderer writes them, without OpenGL.
#include <gtest/gtest.h>

#include <vector>

#include "math/Matrix4.h"
#include "render/Sprites.h"

namespace {

using Math::Vector3;
using Math::Vector4;
using Rend::ParticleVertex;

// A modelview in OpenGL's column order from a row-order matrix.
std::vector<float> columns(const Math::Matrix4& rows) {
    // Matrix4 stores its elements row by row, so the transposed copy read in order gives the
    // columns. The result is a vector because the copy ends with this function.
    const Math::Matrix4 t = rows.transposed();
    return std::vector<float>(t.data(), t.data() + 16);
}

// Rows (1, 2, 3), (4, 5, 6), (7, 8, 9): every element tells where it was read.
const Math::Matrix4 kNumbered(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1);

// In column order a row is spread out: the right axis comes from elements 0, 4 and 8, which hold
// 1, 2 and 3. Reading consecutive elements would give (1, 4, 7) instead.
TEST(Sprites, ViewAxesAreTheModelViewsRowsUnchanged) {
    const auto m = columns(kNumbered);
    const Rend::ViewAxes axes = Rend::ViewAxes::fromModelView(m.data());
    EXPECT_EQ(axes.right, Vector3(1, 2, 3));
    EXPECT_EQ(axes.up, Vector3(4, 5, 6));
    EXPECT_EQ(axes.normal, Vector3(7, 8, 9));
}

TEST(Sprites, BillboardCornersByAlignment) {
    const auto m = columns(kNumbered);
    const Math::Vector2 size(1, 2);
    // These are the half extents: right x 1 = (1, 2, 3) and up x 2 = (8, 10, 12). Alignments 3 to
    // 5 replace the view's up with the y axis, giving (0, 2, 0), but keep the view's right and
    // normal.
    const Vector3 r(1, 2, 3), u(8, 10, 12), upright(0, 2, 0);
    const struct {
        int alignment;
        Vector3 up, normal;
    } cases[] = {
        {0, u, {7, 8, 9}},          {1, u, {7, 8, 9}},         {2, u, {7, 8, 9}},
        {3, upright, {7, 8, 9}},    {4, upright, {7, 8, 9}},   {5, upright, {7, 8, 9}},
        {-1, Vector3(), Vector3()}, {6, Vector3(), Vector3()}, {7, Vector3(), Vector3()},
    };
    for (const auto& c : cases) {
        // The normal starts as (9, 9, 9) to show that alignments outside 0 to 5 overwrite it with
        // zero instead of leaving it alone.
        Vector3 corners[4], normal(9, 9, 9);
        Rend::billboardQuad(m.data(), c.alignment, size, corners, normal);
        // A zero normal marks the cases outside the range, whose right extent is zero too.
        const Vector3 rw = c.normal == Vector3() ? Vector3() : r;
        // Corners run upper right, upper left, lower left, lower right. For alignment 3 the first
        // is (1, 2, 3) + (0, 2, 0) = (1, 4, 3).
        EXPECT_EQ(corners[0], rw + c.up) << c.alignment;
        EXPECT_EQ(corners[1], c.up - rw) << c.alignment;
        EXPECT_EQ(corners[2], -rw - c.up) << c.alignment;
        EXPECT_EQ(corners[3], rw - c.up) << c.alignment;
        EXPECT_EQ(normal, c.normal) << c.alignment;
    }
}

TEST(Sprites, BillboardSpansTwiceItsSizeAndFollowsAScaledView) {
    Math::Matrix4 view;
    Math::Matrix4::makeIdentity(view);
    Vector3 corners[4], normal;
    Rend::billboardQuad(columns(view).data(), 2, {1, 2}, corners, normal);
    EXPECT_EQ(corners[1], Vector3(-1, 2, 0));
    EXPECT_EQ(corners[3], Vector3(1, -2, 0));
    EXPECT_EQ(normal, Vector3(0, 0, 1));

    // A scaled view is neither normalised nor made orthogonal.
    Math::Matrix4::makeScale(view, 3, 0.5f, 2, 1);
    Rend::billboardQuad(columns(view).data(), 2, {1, 2}, corners, normal);
    // The axis lengths carry through: 3 x 1 across and 0.5 x 2 up, while the normal keeps its
    // length of 2.
    EXPECT_EQ(corners[0], Vector3(3, 1, 0));
    EXPECT_EQ(normal, Vector3(0, 0, 2));
}

TEST(Sprites, SquareCornersTexCoordsAndFields) {
    const auto m = columns(kNumbered);
    const Rend::ViewAxes axes = Rend::ViewAxes::fromModelView(m.data());
    // The fifth, zeroed vertex is a guard that shows a write past the four corners.
    ParticleVertex out[5] = {};
    const Vector3 p(10, 20, 30);
    const float h = 0.5f + 0.1f;
    ParticleVertex* end =
        Rend::writeSquare(out, p, axes, h, Vector4(p, 0.5f), Vector4(0.25f, 0.5f, 0.75f, 1));
    // The returned pointer is where the next square would start, so calls can be chained through
    // one buffer.
    EXPECT_EQ(end, out + 4);
    const Vector3 r = axes.right, u = axes.up;
    // Positions are compared exactly, so the offsets are summed before being scaled by h;
    // multiplying out could round differently. The first corner is p + (5, 7, 9) x 0.6, about (13,
    // 24.2, 35.4).
    const Vector3 want[4] = {p + (r + u) * h, p + (u - r) * h, p + (r + u) * -h, p + (r - u) * h};
    const float tex[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k].position, want[k]) << k;
        EXPECT_EQ(out[k].normal, Vector3(7, 8, 9)) << k;
        EXPECT_EQ(out[k].texCoord, Math::Vector2(tex[k][0], tex[k][1])) << k;
        EXPECT_EQ(out[k].texCoord1, Vector4(10, 20, 30, 0.5f)) << k;
        EXPECT_EQ(out[k].color, Vector4(0.25f, 0.5f, 0.75f, 1)) << k;
    }
    EXPECT_EQ(out[4].position, Vector3()) << "nothing past the square";
}

} // namespace
