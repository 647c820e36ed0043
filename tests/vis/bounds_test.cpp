/*
 * Checks spheres, boxes and a frustum against positions worked out by hand, often just on either
 * side of a boundary. The classes treat that boundary differently: a point on a sphere's surface
 * or on a frustum plane counts as inside, a point on a box's face does not, and spheres that only
 * touch do not intersect. The frustum tests for points, spheres and boxes share one cube, so each
 * expected distance can be read straight from a coordinate. Visibility is also asked through the
 * common base class, which has to agree with the frustum's own answer.
 */
#include <gtest/gtest.h>

#include "math/Plane.h"
#include "vis/Bounds.h"
#include "vis/Frustum.h"

namespace {

using Math::Plane;
using Math::Vector3;
using Vis::BoundingBox;
using Vis::BoundingSphere;
using Vis::Frustum;

// The cube |x|, |y|, |z| <= 1 with inward planes in the order left, right,
// top, bottom, near, far.
Frustum unitCube() {
    Frustum f;
    // A point is inside a plane when ax + by + cz + d is not negative: x + 1 is 0 at x = -1 and
    // grows towards the middle.
    f.setPlane(Frustum::Left, Plane(1, 0, 0, 1));
    f.setPlane(Frustum::Right, Plane(-1, 0, 0, 1));
    f.setPlane(Frustum::Top, Plane(0, -1, 0, 1));
    f.setPlane(Frustum::Bottom, Plane(0, 1, 0, 1));
    // The view looks down -z, so near is z = 1 and far is z = -1.
    f.setPlane(Frustum::Near, Plane(0, 0, -1, 1));
    f.setPlane(Frustum::Far, Plane(0, 0, 1, 1));
    return f;
}

TEST(BoundingSphere, ContainmentAndIntersection) {
    const BoundingSphere unit;
    EXPECT_EQ(unit.center(), Vector3());
    EXPECT_EQ(unit.radius(), 1.0f);
    EXPECT_TRUE(unit.contains(Vector3(1, 0, 0))); // the surface is inside
    EXPECT_FALSE(unit.contains(Vector3(1.01f, 0, 0)));
    // Both points have to be inside; in the next line the one at 1.5 fails the pair.
    EXPECT_TRUE(unit.contains(Vector3(0, -1, 0), Vector3(0, 0, 0.5f)));
    EXPECT_FALSE(unit.contains(Vector3(0, -1, 0), Vector3(0, 0, 1.5f)));

    // The distance 2 equals the sum of the radii, and only a smaller distance counts.
    EXPECT_FALSE(unit.intersects(BoundingSphere(Vector3(2, 0, 0), 1))); // touching
    EXPECT_TRUE(unit.intersects(BoundingSphere(Vector3(1.99f, 0, 0), 1)));

    // Against a box the largest half extent counts as its radius.
    BoundingBox box;
    box.setCenter(Vector3(0, 3.5f, 0));
    box.setHalfExtent(Vector3(0.1f, 0.2f, 3));
    // The reach is 1 + 3 = 4, more than the distance 3.5, so this is a hit although the box itself
    // begins at y = 3.3. Below, 1 + 2.4 = 3.4 falls short.
    EXPECT_TRUE(unit.intersects(box));
    box.setHalfExtent(Vector3(0.1f, 2.4f, 0.3f));
    EXPECT_FALSE(unit.intersects(box));

    BoundingSphere s;
    s.set(Vector3(1, 2, 3), 4);
    s.setRadius(5);
    // center() gives access to the stored vector, so one coordinate can change while the others
    // and the radius stay.
    s.center().x = 7;
    EXPECT_EQ(s.center(), Vector3(7, 2, 3));
    EXPECT_EQ(s.radius(), 5.0f);
}

TEST(BoundingBox, ContainmentIsStrict) {
    // A vector and a number mean centre and half size, here -1 to 1 on each axis; two vectors mean
    // the lowest and highest corners.
    BoundingBox box(Vector3(0, 0, 0), 1.0f);
    EXPECT_FALSE(box.contains(Vector3(1, 0, 0)));
    EXPECT_TRUE(box.contains(Vector3(0.99f, 0, 0)));
    EXPECT_TRUE(box.contains(Vector3(-0.99f, 0.5f, -0.5f)));
    EXPECT_FALSE(box.contains(Vector3(0, 0, -1.5f)));
    EXPECT_FALSE(BoundingBox().contains(Vector3())); // empty: contains nothing

    EXPECT_TRUE(box.contains(BoundingBox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.9f, 0.5f))));
    // One shared face, y = 1, is enough to fail.
    EXPECT_FALSE(box.contains(BoundingBox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 1.0f, 0.5f))));
    // The sphere reaches x = 0.2 + 0.7 = 0.9, short of the face; with radius 0.8 it touches it.
    EXPECT_TRUE(box.contains(BoundingSphere(Vector3(0.2f, 0, 0), 0.7f)));
    EXPECT_FALSE(box.contains(BoundingSphere(Vector3(0.2f, 0, 0), 0.8f)));
}

TEST(BoundingBox, ShapeAndCorners) {
    BoundingBox box(Vector3(0, 0, 0), Vector3(2, 4, 6));
    EXPECT_EQ(box.center(), Vector3(1, 2, 3));
    EXPECT_EQ(box.halfExtent(), Vector3(1, 2, 3));
    EXPECT_EQ(box.min(), Vector3(0, 0, 0));
    EXPECT_EQ(box.max(), Vector3(2, 4, 6));

    Vector3 corners[8];
    box.getCorners(corners);
    EXPECT_EQ(corners[0], Vector3(0, 0, 0));
    EXPECT_EQ(corners[1], Vector3(2, 0, 0)); // bit 0: x
    EXPECT_EQ(corners[2], Vector3(0, 4, 0)); // bit 1: y
    EXPECT_EQ(corners[4], Vector3(0, 0, 6)); // bit 2: z
    EXPECT_EQ(corners[7], Vector3(2, 4, 6));

    // The largest half extent, 3, is taken for all axes and the centre is kept, so the box grows
    // about its middle.
    box.makeCube();
    EXPECT_EQ(box.halfExtent(), Vector3(3, 3, 3));
    EXPECT_EQ(box.center(), Vector3(1, 2, 3));
}

TEST(Frustum, PointsAndSpheres) {
    Frustum f;
    for (int i = 0; i < Frustum::PlaneCount; ++i)
        EXPECT_EQ(f.plane(i).normal(), Vector3());
    f = unitCube();
    EXPECT_EQ(f.plane(2).b, -1.0f); // top is plane 2

    struct Point {
        Vector3 p;
        bool inside;
    };
    const Point points[] = {
        {{0, 0, 0}, true},      {{1, 0, 0}, true},       {{-1, 1, -1}, true}, // on planes: inside
        {{1.01f, 0, 0}, false}, {{0, -1.01f, 0}, false}, {{0, 0, 1.01f}, false}, {{0, 0, -1.01f}, false},
    };
    for (const Point& pt : points)
        EXPECT_EQ(f.containsPoint(pt.p), pt.inside) << pt.p.x << " " << pt.p.y << " " << pt.p.z;
    EXPECT_TRUE(f.containsSegment(Vector3(-1, 0, 0), Vector3(1, 0, 0)));
    // Part of the segment lies in the cube, but an end at x = 2 is enough to fail.
    EXPECT_FALSE(f.containsSegment(Vector3(-1, 0, 0), Vector3(2, 0, 0)));

    // A sphere straddling a plane is visible; one wholly outside is not.
    EXPECT_TRUE(f.containsSphere(Vector3(1.5f, 0, 0), 1));
    // The centre is 0.5 beyond the right plane: more than the radius 0.4, but less than the radius
    // 1 above.
    EXPECT_FALSE(f.containsSphere(Vector3(1.5f, 0, 0), 0.4f));
    EXPECT_FALSE(f.containsSphere(Vector3(0, 0, -1.5f), 0.4f));
    // Binding the temporary to a const reference keeps it alive until the end of the test.
    const Vis::Bounds& near = BoundingSphere(Vector3(0, 0, 0.5f), 0.1f);
    EXPECT_TRUE(near.isVisible(f));
    const Vis::Bounds& far = BoundingSphere(Vector3(0, 5, 0), 0.1f);
    EXPECT_FALSE(far.isVisible(f));
}

TEST(Frustum, NormalizeScalesEveryPlane) {
    Frustum f;
    f.setPlane(Frustum::Left, Plane(1, 0, 0, 1));
    f.plane(Frustum::Left).a = 2; // planes are set raw, not normalised
    f.plane(Frustum::Left).d = 4;
    f.plane(Frustum::Far).c = 3;
    // Left has a normal of length 2, so d is divided along with it: 4 / 2 = 2. Scaling the normal
    // alone would move the plane.
    f.normalize();
    EXPECT_EQ(f.plane(Frustum::Left).a, 1.0f);
    EXPECT_EQ(f.plane(Frustum::Left).d, 2.0f);
    EXPECT_EQ(f.plane(Frustum::Far).c, 1.0f);
}

TEST(Frustum, BoxesAreRejectedOnlyWhollyOutsideOnePlane) {
    const Frustum f = unitCube();
    struct Case {
        const char* name;
        Vector3 center, half;
        bool visible;
    };
    // What decides is how far the box's nearest side lies beyond a plane. At x = 2 that side is at
    // 1.5, well past 1; in the tolerance case it is at 1.05, and such a small excess still counts
    // as visible.
    const Case cases[] = {
        {"inside", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, true},
        {"enclosing the frustum", {0, 0, 0}, {10, 10, 10}, true},
        {"straddling the right plane", {1.2f, 0, 0}, {0.5f, 0.5f, 0.5f}, true},
        {"beyond the right plane", {2, 0, 0}, {0.5f, 0.5f, 0.5f}, false},
        {"beyond the top plane", {0, 3, 0}, {5, 0.5f, 5}, false},
        {"beyond the far plane", {0, 0, -3}, {0.5f, 0.5f, 0.5f}, false},
        {"within the tolerance", {1.55f, 0, 0}, {0.5f, 0.5f, 0.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.containsBox(c.center, c.half), c.visible);
        BoundingBox box;
        box.setCenter(c.center);
        box.setHalfExtent(c.half);
        EXPECT_EQ(static_cast<const Vis::Bounds&>(box).isVisible(f), c.visible);
    }
}

} // namespace
