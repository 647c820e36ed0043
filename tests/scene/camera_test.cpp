/*
 * Tests the cameras' setters, stored records, view matrices, frustums and the two controllers that
 * drive them. The setters clamp, while reading a record keeps its values as stored, so the two
 * paths are checked apart. A polar view is rebuilt by updateViewMatrix, not by a node update, and
 * the frustum tests call updateTransform first. Several tests carry state from one step to the
 * next, such as the last radius of a loop, so their order matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "scene/Camera.h"
#include "scene/Group.h"
#include "tests/scene/CameraSupport.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/Bytes.h"

namespace {

using Core::Ref;
using Math::Matrix4;
using Math::Vector3;
using SceneSupport::variableOf;
using TestSupport::Bytes;

using CameraTest = SceneSupport::SceneTest;

// Every ordered comparison with NaN is false, so a clamp has to be written with that in mind: the
// setters must turn it into their lower bound and not store it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A quarter turn in radians, since acos(-1) is pi.
const float kQuarter = std::acos(-1.0f) / 2;

// Runs the same checks on any camera class with near, far and a field of view. The steps build on
// each other: the near of 10 decides what the next setFar gives, and the far of 11 is what the
// larger near must leave alone.
template <class Camera> void checkLensSetters() {
    Camera camera;
    EXPECT_EQ(camera.getNear(), 1.0f);
    EXPECT_EQ(camera.getFar(), 256.0f);
    EXPECT_EQ(camera.getFieldOfView(), 45.0f);
    EXPECT_FALSE(camera.isDrawable());

    // Zero, negative and NaN distances all end at the smallest near allowed.
    for (float x : {0.0f, -5.0f, kNaN}) {
        camera.setNear(x);
        EXPECT_EQ(camera.getNear(), 0.000001f) << x;
    }
    // A far closer than near is moved to near + 1: 3 becomes 10 + 1 = 11.
    camera.setNear(10);
    camera.setFar(3);
    EXPECT_EQ(camera.getFar(), 11.0f);
    camera.setNear(50); // far stays
    EXPECT_EQ(camera.getFar(), 11.0f);
    // Reversed bounds are swapped, and equal ones put far at near + 1. In the last row near is
    // raised from -1 to 0.000001 and far still ends one unit beyond it, although the 0.5 asked for
    // lay past near.
    const struct {
        float a, b, wantNear, wantFar;
    } ranges[] = {{10, 2, 2, 10}, {5, 5, 5, 6}, {-1, 0.5f, 0.000001f, 1.000001f}};
    for (const auto& r : ranges) {
        camera.setRange(r.a, r.b);
        EXPECT_EQ(camera.getNear(), r.wantNear);
        EXPECT_EQ(camera.getFar(), r.wantFar);
    }
    // Degrees are held to 1 through 179, both ends included; NaN ends at 1.
    const struct {
        float set, want;
    } fovs[] = {{0, 1}, {200, 179}, {90, 90}, {1, 1}, {179, 179}, {-3, 1}, {kNaN, 1}};
    for (const auto& f : fovs) {
        camera.setFieldOfView(f.set);
        EXPECT_EQ(camera.getFieldOfView(), f.want) << f.set;
    }
}

TEST_F(CameraTest, LensSettersClamp) {
    checkLensSetters<SG::PerspectiveCamera>();
    checkLensSetters<SG::PolarCamera>();
}

// The orthographic half extents have a floor of 1, so 0.5 and -7 both become 1 while 12 is kept.
// The cabinet camera stores zero and negative values unchanged. The polar view equals a default
// matrix until updateViewMatrix has run.
TEST_F(CameraTest, ParallelCameraSetters) {
    SG::OrthographicCamera ortho;
    EXPECT_EQ(ortho.getHalfWidth(), 256.0f);
    EXPECT_EQ(ortho.getHalfHeight(), 256.0f);
    EXPECT_EQ(ortho.getHalfDepth(), 256.0f);
    ortho.setHalfWidth(0.5f);
    ortho.setHalfHeight(-7);
    ortho.setHalfDepth(12);
    EXPECT_EQ(ortho.getHalfWidth(), 1.0f);
    EXPECT_EQ(ortho.getHalfHeight(), 1.0f);
    EXPECT_EQ(ortho.getHalfDepth(), 12.0f);

    SG::CabinetCamera cabinet;
    EXPECT_EQ(cabinet.getAngle(), 0.0f);
    EXPECT_EQ(cabinet.getWidth(), 100.0f);
    EXPECT_EQ(cabinet.getHeight(), 100.0f);
    cabinet.setAngle(-0.5f);
    cabinet.setWidth(-2);
    cabinet.setHeight(0);
    EXPECT_EQ(cabinet.getAngle(), -0.5f);
    EXPECT_EQ(cabinet.getWidth(), -2.0f);
    EXPECT_EQ(cabinet.getHeight(), 0.0f);

    SG::PolarCamera polar;
    EXPECT_EQ(polar.getRadius(), 5.0f);
    EXPECT_EQ(polar.getTheta(), 0.0f);
    EXPECT_EQ(polar.getPhi(), 0.0f);
    EXPECT_EQ(polar.getViewMatrix(), Matrix4());
}

// An empty node record named "cam", then the camera's own floats.
std::string cameraRecord(const char* className, std::initializer_list<float> fields) {
    // The second of the two bytes is the cast-shadow flag, the same byte that
    // SceneSupport::setCastShadow flips by counting back from the end of a record. The twelve
    // floats are four vectors.
    Bytes b;
    b.text(className).text("cam").u32(0).u8(1).u8(0);
    for (float f : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f})
        b.f32(f);
    // No controllers. What follows belongs to the camera class, so the length of fields must match
    // the class named.
    b.u32(0);
    for (float f : fields)
        b.f32(f);
    return b;
}

// Reading must not go through the clamping setters, or writing the object again would give other
// bytes than those read.
TEST_F(CameraTest, RecordsAreReadAsStoredAndRoundTrip) {
    // Values no setter would keep: far below near, a field of view of 200,
    // negative and tiny extents.
    const std::string perspective = cameraRecord("PerspectiveCamera", {10, 2, 200});
    // Near, far, field of view, radius, theta, phi: six floats of four bytes. The loop at the end
    // relies on those 24 bytes, cutting the record at each length from none of them to all but the
    // last byte.
    const std::string polar = cameraRecord("PolarCamera", {0, -1, 0.5f, -3, 0.25f, 0.75f});
    // Angle, width, height.
    const std::string cabinet = cameraRecord("CabinetCamera", {-0.5f, -2, 0});
    // Half width, half height, half depth.
    const std::string ortho = cameraRecord("OrthographicCamera", {0.5f, 0, -1});

    // Read as the base class, so the class name in the record picks the concrete type and the cast
    // then proves it. readBytes also fails the test if bytes are left over.
    auto p = Core::refCast<SG::PerspectiveCamera>(SceneSupport::readBytes<SG::Camera>(perspective));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getName(), "cam");
    EXPECT_EQ(p->getNear(), 10.0f);
    EXPECT_EQ(p->getFar(), 2.0f);
    EXPECT_EQ(p->getFieldOfView(), 200.0f);

    auto q = Core::refCast<SG::PolarCamera>(SceneSupport::readBytes<SG::Camera>(polar));
    ASSERT_TRUE(q);
    EXPECT_EQ(q->getNear(), 0.0f);
    EXPECT_EQ(q->getFar(), -1.0f);
    EXPECT_EQ(q->getFieldOfView(), 0.5f);
    EXPECT_EQ(q->getRadius(), -3.0f);
    EXPECT_EQ(q->getTheta(), 0.25f);
    EXPECT_EQ(q->getPhi(), 0.75f);

    auto c = Core::refCast<SG::CabinetCamera>(SceneSupport::readBytes<SG::Camera>(cabinet));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->getAngle(), -0.5f);
    EXPECT_EQ(c->getWidth(), -2.0f);
    EXPECT_EQ(c->getHeight(), 0.0f);

    auto o = Core::refCast<SG::OrthographicCamera>(SceneSupport::readBytes<SG::Camera>(ortho));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->getHalfWidth(), 0.5f);
    EXPECT_EQ(o->getHalfHeight(), 0.0f);
    EXPECT_EQ(o->getHalfDepth(), -1.0f);

    // Written through a reference to the base node: the record must still start with the name of
    // the derived class and include its own fields.
    EXPECT_EQ(SceneSupport::bytesOf(Ref<SG::Node>(p)), perspective);
    EXPECT_EQ(SceneSupport::bytesOf(Ref<SG::Node>(q)), polar);
    EXPECT_EQ(SceneSupport::bytesOf(Ref<SG::Node>(c)), cabinet);
    EXPECT_EQ(SceneSupport::bytesOf(Ref<SG::Node>(o)), ortho);

    // Cut short anywhere in the camera's own fields: an error.
    for (size_t n = polar.size() - 24; n < polar.size(); ++n)
        EXPECT_THROW(SceneSupport::readBytes<SG::Camera>(polar.substr(0, n)), std::runtime_error) << n;
}

// The tolerance is absolute. It is needed because the cosine of a quarter turn in float is not
// quite zero, so elements that should be 0 or 1 come out slightly off.
void expectNear(const Matrix4& got, const Matrix4& want) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << "element " << i / 4 << ", " << i % 4;
}

// The same comparison for points, by component.
void expectNear(const Vector3& got, const Vector3& want) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << "component " << i;
}

TEST_F(CameraTest, PolarViewLooksAtTheNodesPosition) {
    SG::PolarCamera camera;
    camera.setPosition({1, 2, 3});
    camera.setRadius(4);
    // Rotation, scale and pivot play no part.
    camera.setRotation({1, 2, 3});
    camera.setScale({5, 5, 5});
    camera.setPivot({7, 7, 7});
    // The eye stands at (1, 2, 3 + 4), so the last column must hold -1, -2, -7. The sine and
    // cosine of 0 are exact, which allows an exact comparison here; the turned cases below need
    // expectNear.
    camera.updateViewMatrix();
    // theta 0: the eye is at the target + (0, 0, 4), looking along -z.
    EXPECT_EQ(camera.getViewMatrix(), Matrix4(1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -7, 0, 0, 0, 1));

    // The offsets follow radius * (sin theta cos phi, sin theta sin phi, cos theta). With radius
    // 2, theta a quarter turn and phi a half turn that is 2 * (-1, 0, 0) = (-2, 0, 0).
    const struct {
        float radius, theta, phi;
        Vector3 eyeOffset;
    } cases[] = {
        {4, 0, 0, {0, 0, 4}},
        {-4, 0, 0, {0, 0, -4}},
        {2, kQuarter, 0, {2, 0, 0}},
        {2, kQuarter, 2 * kQuarter, {-2, 0, 0}},
        {3, 2 * kQuarter, 0, {0, 0, -3}},
    };
    for (const auto& c : cases) {
        camera.setRadius(c.radius);
        camera.setTheta(c.theta);
        camera.setPhi(c.phi);
        camera.updateViewMatrix();
        const Matrix4& view = camera.getViewMatrix();
        // The eye goes to the origin and the target straight ahead (-z).
        expectNear(view * (Vector3(1, 2, 3) + c.eyeOffset), Vector3());
        // A negative radius puts the eye on the opposite side but still facing the target, so the
        // distance ahead is the absolute value.
        expectNear(view * Vector3(1, 2, 3), Vector3(0, 0, -std::abs(c.radius)));
        // Up stays up where the view is not vertical.
        EXPECT_NEAR(view.get(1, 1), 1.0f, 1e-5f) << c.theta << " " << c.phi;
    }

    // Straight above the target (theta and phi a quarter turn): the view is
    // degenerate but finite.
    camera.setTheta(kQuarter);
    // The radius is still 3 from the last case, so the eye is at (1, 2 + 3, 3).
    camera.setPhi(kQuarter);
    camera.updateViewMatrix();
    expectNear(camera.getViewMatrix() * Vector3(1, 5, 3), Vector3());
    // At the target itself: the axes are zero vectors, never NaN.
    camera.setRadius(0);
    // With radius 0 the eye and the target coincide and the viewing direction has no length, so
    // normalizing it must not divide by zero.
    camera.updateViewMatrix();
    for (float e : camera.getViewMatrix().m)
        EXPECT_TRUE(std::isfinite(e));
    EXPECT_EQ(camera.getViewMatrix().get(0, 0), 0.0f);
    EXPECT_EQ(camera.getViewMatrix().get(2, 2), 0.0f);
}

TEST_F(CameraTest, PolarViewFollowsTheParentsWorldMatrix) {
    Ref<SG::Group> parent(new SG::Group);
    Ref<SG::PolarCamera> camera(new SG::PolarCamera);
    parent->addChild(camera);
    parent->setPosition({10, 0, 0});
    parent->setRotation({0.5f, 0, 0});
    // Brings the parent's world matrix up to date before the child's view is built from it.
    parent->update(0);
    camera->setRadius(2);
    camera->updateViewMatrix();
    // A camera with the same lens and radius but no parent supplies the local part of the expected
    // product.
    SG::PolarCamera alone;
    alone.setRadius(2);
    alone.updateViewMatrix();
    expectNear(camera->getViewMatrix(), parent->getWorldMatrix() * alone.getViewMatrix());
}

TEST_F(CameraTest, OnlyThePerspectiveCameraComputesAFrustum) {
    // An arbitrary plane put in every slot beforehand: if its distance of 9 is still there after
    // the call, computeFrustum left the frustum alone.
    const Math::Plane marker(0.5f, 0.25f, 0.125f, 9);
    Ref<SG::Camera> others[] = {new SG::PolarCamera, new SG::CabinetCamera, new SG::OrthographicCamera};
    for (const Ref<SG::Camera>& camera : others) {
        Vis::Frustum frustum;
        for (int i = 0; i < Vis::Frustum::PlaneCount; ++i)
            frustum.setPlane(i, marker);
        camera->computeFrustum(frustum);
        for (int i = 0; i < Vis::Frustum::PlaneCount; ++i)
            EXPECT_EQ(frustum.plane(i).d, marker.d);
    }
}

TEST_F(CameraTest, PerspectiveFrustumWithoutAViewportUsesAspectOne) {
    // near 1, far 3, 90 degrees, at (1, 2, 3) with the world axes: the planes
    // through the box's corners, facing outwards.
    SG::PerspectiveCamera camera;
    camera.setRange(1, 3);
    camera.setFieldOfView(90);
    camera.setPosition({1, 2, 3});
    camera.updateTransform();
    // The arguments are the eye, the half width and half height at unit depth, then near and far.
    // 90 degrees give tan(45 degrees) = 1, and aspect 1 makes both directions equal.
    const CameraSupport::Planes want = CameraSupport::boxPlanes({1, 2, 3}, 1, 1, 1, 3);

    // No renderer at all, then a renderer whose viewport was never set.
    CameraSupport::expectFrustum(camera, want);
    // The camera is never handed this renderer, so merely creating it changes the situation. Its
    // viewport width of 0 must count as aspect 1 and not enter a division.
    auto renderer = std::make_unique<CameraSupport::IdleRenderer>();
    ASSERT_EQ(renderer->getViewportWidth(), 0);
    CameraSupport::expectFrustum(camera, want);
}

TEST_F(CameraTest, PerspectiveFrustumUsesTheWorldAxesAsTheyAre) {
    // Scaled by 2 along x: the side planes spread twice as far.
    SG::PerspectiveCamera camera;
    camera.setRange(1, 3);
    camera.setFieldOfView(90);
    // The scale stays in the world axes, so the half width at unit depth becomes 2 * tan(45
    // degrees) = 2, while height, near and far keep their values.
    camera.setScale({2, 1, 1});
    camera.updateTransform();
    CameraSupport::expectFrustum(camera, CameraSupport::boxPlanes({0, 0, 0}, 2, 1, 1, 3));
}

TEST_F(CameraTest, PolarControllerDrivesThePolarCameraOnly) {
    Ref<SG::PolarCameraController> controller(new SG::PolarCameraController);
    EXPECT_EQ(controller->getName(), "Polar");
    // Name and description of each variable, in the order in which getVariables must list them.
    const char* keys[][2] = {{"Radius", "radius"}, {"FOV", "fov"}, {"Theta", "angle"}, {"Phi", "angle"}};
    const auto variables = controller->getVariables();
    ASSERT_EQ(variables.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(variables[i]->getName(), keys[i][0]);
        EXPECT_EQ(variables[i]->getDescription(), keys[i][1]);
    }

    Ref<SG::PolarCamera> camera(new SG::PolarCamera);
    camera->addController(controller);
    // With its variables untouched, the controller must leave the camera at its defaults.
    camera->update(0);
    EXPECT_EQ(camera->getRadius(), 5.0f);
    EXPECT_EQ(camera->getFieldOfView(), 45.0f);
    // The values reach the camera under the setters' rules: the radius may be negative, but a
    // field of view of 200 arrives as 179.
    variableOf<Core::FloatVariable>(*controller, "Radius")->setValue(-2);
    variableOf<Core::FloatVariable>(*controller, "FOV")->setValue(200);
    variableOf<Core::FloatVariable>(*controller, "Theta")->setValue(0.5f);
    variableOf<Core::FloatVariable>(*controller, "Phi")->setValue(1.5f);
    camera->update(1);
    EXPECT_EQ(camera->getRadius(), -2.0f);
    EXPECT_EQ(camera->getFieldOfView(), 179.0f);
    EXPECT_EQ(camera->getTheta(), 0.5f);
    EXPECT_EQ(camera->getPhi(), 1.5f);
    EXPECT_EQ(camera->getViewMatrix(), Matrix4()); // not rebuilt here

    // On a perspective camera it does nothing.
    Ref<SG::PerspectiveCamera> other(new SG::PerspectiveCamera);
    // The variable still holds 200, so a perspective camera that obeyed the controller would show
    // 179 and not its default 45.
    camera->removeController(controller);
    other->addController(controller);
    other->update(1);
    EXPECT_EQ(other->getFieldOfView(), 45.0f);
    SceneSupport::roundTrip(Ref<SG::Controller>(controller));
}

TEST_F(CameraTest, FieldOfViewControllerDrivesThePerspectiveCameraOnly) {
    Ref<SG::FieldOfViewController> controller(new SG::FieldOfViewController);
    EXPECT_EQ(controller->getName(), "FOV");
    // This refers to the controller's own variable, so the values set in the loop below take
    // effect at the camera's next update.
    auto fov = variableOf<Core::FloatVariable>(*controller, "Field Of View");
    ASSERT_TRUE(fov);
    EXPECT_EQ(fov->getValue(), 45.0f);
    EXPECT_EQ(fov->getDescription(), "field of view");

    Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->addController(controller);
    const struct { float value, want; } cases[] = {{0, 1}, {100, 100}, {500, 179}, {-20, 1}};
    for (const auto& c : cases) {
        fov->setValue(c.value);
        camera->update(0);
        EXPECT_EQ(camera->getFieldOfView(), c.want) << c.value;
    }

    // The last value set was -20, which would show as 1 if the polar camera obeyed the controller.
    Ref<SG::PolarCamera> polar(new SG::PolarCamera);
    camera->removeController(controller);
    polar->addController(controller);
    polar->update(0);
    EXPECT_EQ(polar->getFieldOfView(), 45.0f);
    SceneSupport::roundTrip(Ref<SG::Controller>(controller));
}

} // namespace
