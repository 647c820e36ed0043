// The renderer's camera set-up on the shared test context: the matrices each
// camera kind loads, the view axes read back, the frustum, and when the camera
// is applied again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "core/Ref.h"
#include "math/Matrix4.h"
#include "render/ApplicationAdapter.h"
#include "scene/Camera.h"
#include "tests/support/GLTest.h"

namespace {

using Math::Matrix4;
using Math::Vector3;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// A camera kind the renderer does not know.
struct OtherCamera : SG::Camera {
    // Left empty, so a frustum passed in keeps its planes.
    void computeFrustum(Vis::Frustum&) const override {}
};

// GL's matrix in row order, as the Math builders make them.
Matrix4 glMatrix(GLenum which) {
    // glGetFloatv fills m by columns. After the transpose the translation is in column 3, so
    // get(2, 3) is the z offset.
    Matrix4 m;
    glGetFloatv(which, m.m);
    return m.transposed();
}

void expectNear(const Matrix4& got, const Matrix4& want, const char* what) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << what << " element " << i / 4 << ", " << i % 4;
}

void expectNear(const Vector3& got, const Vector3& want, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

// A tolerance of 0 demands exactly equal planes, for cases where the frustum must not have been
// computed again.
void expectSameFrustum(const Vis::Frustum& got, const Vis::Frustum& want, float tolerance = 1e-5f) {
    for (int i = 0; i < Vis::Frustum::PlaneCount; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(got.plane(i)[k], want.plane(i)[k], tolerance)
                << "plane " << i << " coefficient " << k;
}

// The rows of a view matrix's rotation part are the camera's axes in world space: 0 is right, 1 is
// up and 2 is back.
Vector3 row(const Matrix4& m, int r) {
    return {m.get(r, 0), m.get(r, 1), m.get(r, 2)};
}

// makeIdentity writes to its argument; returning the matrix lets the case table use it in an
// initialiser.
Matrix4 identity() {
    Matrix4 m;
    Matrix4::makeIdentity(m);
    return m;
}

class RendererCamera : public TestSupport::GLTest {
protected:
    // Matrices and the scissor test are context state, so whatever a test leaves behind would
    // change the starting point of the next one.
    void TearDown() override {
        // The context is shared with the other tests of the program.
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        glDisable(GL_SCISSOR_TEST);
        GLTest::TearDown();
    }

    // A camera of that kind placed at p and turned by r, its transform current.
    template <class C> static Core::Ref<C> placed(const Vector3& p, const Vector3& r) {
        // The returned Ref is the camera's one counted owner here. Renderers get the plain pointer
        // and don't keep the camera alive, which the tests about vanishing cameras depend on.
        Core::Ref<C> camera(new C);
        camera->setPosition(p);
        camera->setRotation(r);
        camera->updateTransform();
        return camera;
    }

    App app;
};

TEST_F(RendererCamera, EachKindLoadsItsMatricesAndTheViewAxesAreReadBack) {
    app.setViewport(0, 0, 640, 480);
    const Vector3 p(1, 2, 3), r(0.3f, 0.2f, 0.1f);
    Matrix4 t, rot;
    Matrix4::makeTranslation(t, Vector3(-1, -2, -3));
    Matrix4::makeRotationHPB(rot, -0.3f, -0.2f, -0.1f);
    // v1 turns a point first and then moves it, so its last column is the plain (-1, -2, -3). v2
    // moves first and then turns, so its last column is that offset rotated. The cabinet and
    // orthographic cameras use v1, the perspective camera v2.
    const Matrix4 v1 = t * rot, v2 = rot * t;
    ASSERT_NE(v1, v2) << "the placement must tell the two orders apart";

    const auto cabinet = placed<SG::CabinetCamera>(p, r);
    cabinet->setAngle(0.5f);
    cabinet->setWidth(40);
    cabinet->setHeight(30);
    const auto ortho = placed<SG::OrthographicCamera>(p, r);
    ortho->setHalfWidth(10);
    ortho->setHalfHeight(20);
    ortho->setHalfDepth(30);
    const auto perspective = placed<SG::PerspectiveCamera>(p, r);
    const auto polar = placed<SG::PolarCamera>(p, r);
    polar->setTheta(0.4f);
    polar->setPhi(0.2f);

    Matrix4 cabinetProjection, orthoProjection, perspectiveProjection, infinite;
    Matrix4::makeCabinet(cabinetProjection, 0.5f, 40, 30, 0);
    Matrix4::makeOrthographic(orthoProjection, -10, 10, -20, 20, -30, 30);
    // 640 / 480, the viewport set at the top of the test.
    const float aspect = 1.3333334f;
    Matrix4::makePerspective(perspectiveProjection, 45, aspect, 1, 256);
    // The argument order differs from makePerspective: here the aspect comes before the angle. The
    // angle of 45 and the distances 1 and 256 are the cameras' defaults, since the test sets none
    // of them.
    Matrix4::makeInfinitePerspective(infinite, aspect, 45, 1);

    polar->updateViewMatrix();
    const Matrix4 polarView = polar->getViewMatrix();
    polar->setRadius(7); // setCamera must rebuild the view matrix itself
    // A second camera with the same settings, updated by hand, supplies the expected view. The
    // assertion below shows that radius 7 changes the matrix, so a stale view in the first camera
    // can't pass.
    Core::Ref<SG::PolarCamera> polarCheck = placed<SG::PolarCamera>(p, r);
    polarCheck->setTheta(0.4f);
    polarCheck->setPhi(0.2f);
    polarCheck->setRadius(7);
    polarCheck->updateViewMatrix();
    ASSERT_NE(polarCheck->getViewMatrix(), polarView);

    // With no camera both matrices become identity. The polar camera shares the perspective
    // projection but brings its own view matrix.
    const struct {
        const char* name;
        SG::Camera* camera;
        Matrix4 projection, view;
    } cases[] = {
        {"none", nullptr, identity(), identity()},
        {"cabinet", cabinet.get(), cabinetProjection, v1},
        {"orthographic", ortho.get(), orthoProjection, v1},
        {"perspective", perspective.get(), perspectiveProjection, v2},
        {"polar", polar.get(), perspectiveProjection, polarCheck->getViewMatrix()},
    };
    for (const auto& c : cases) {
        glMatrixMode(GL_TEXTURE); // the set-up must leave modelview mode
        app.setCamera(c.camera);
        EXPECT_EQ(app.getCamera(), c.camera);
        expectNear(glMatrix(GL_PROJECTION_MATRIX), c.projection, c.name);
        expectNear(glMatrix(GL_MODELVIEW_MATRIX), c.view, c.name);
        expectNear(app.getCameraRight(), row(c.view, 0), c.name);
        expectNear(app.getCameraUp(), row(c.view, 1), c.name);
        expectNear(app.getCameraBack(), row(c.view, 2), c.name);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << c.name;
        // The frustum stored by setCamera must match the one derived from the matrices just
        // loaded, whichever kind of camera produced them.
        Vis::Frustum fromMatrices;
        app.createFrustumFromMVP(fromMatrices);
        SCOPED_TRACE(c.name);
        expectSameFrustum(app.getFrustum(), fromMatrices);
    }
    // The perspective camera stores both its matrices in GL's order; the polar
    // camera replaces only the projection.
    app.setCamera(perspective.get());
    EXPECT_EQ(app.getProjectionMatrix(), perspectiveProjection.transposed());
    EXPECT_EQ(app.getInfinitePerspectiveMatrix(), infinite.transposed());
    app.setViewport(0, 0, 100, 100); // applies the perspective camera again, square
    const Matrix4 squareInfinite = app.getInfinitePerspectiveMatrix();
    ASSERT_NE(squareInfinite, infinite.transposed());
    app.setCamera(polar.get());
    Matrix4 square;
    Matrix4::makePerspective(square, 45, 1, 1, 256);
    EXPECT_EQ(app.getProjectionMatrix(), square.transposed());
    EXPECT_EQ(app.getInfinitePerspectiveMatrix(), squareInfinite);
}

TEST_F(RendererCamera, FrustaOfIdentityAndOfAPlainPerspective) {
    // With both matrices identity the frustum is the cube from -1 to 1 on each axis, and the
    // camera's axes are the world's.
    app.setCamera(nullptr);
    const float identityPlanes[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1},
                                        {0, 1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(app.getFrustum().plane(i)[k], identityPlanes[i][k], 1e-6f) << i << " " << k;
    EXPECT_EQ(app.getCameraRight(), Vector3(1, 0, 0));
    EXPECT_EQ(app.getCameraUp(), Vector3(0, 1, 0));
    EXPECT_EQ(app.getCameraBack(), Vector3(0, 0, 1));

    app.setViewport(0, 0, 640, 480);
    const auto camera = placed<SG::PerspectiveCamera>({}, {});
    app.setCamera(camera.get());
    const Math::Plane& near = app.getFrustum().plane(Vis::Frustum::Near);
    const Math::Plane& far = app.getFrustum().plane(Vis::Frustum::Far);
    // The near plane means -z - 1 >= 0, so z <= -1, and the far plane z + 256 >= 0, so z >= -256,
    // seen from a camera at the origin looking down negative z.
    EXPECT_NEAR(near[2], -1, 1e-5f);
    EXPECT_NEAR(near[3], -1, 1e-4f);
    EXPECT_NEAR(far[2], 1, 1e-5f);
    EXPECT_NEAR(far[3], 256, 1e-2f);
}

TEST_F(RendererCamera, AViewportWithoutAreaGivesAspectOne) {
    const auto camera = placed<SG::PerspectiveCamera>({}, {});
    Matrix4 square;
    Matrix4::makePerspective(square, 45, 1, 1, 256);
    // Plain division would give NaN for 0 / 0, an aspect of 0 or infinity when one side is 0, and
    // a mirrored picture for a negative side. All five must give the square projection.
    const int viewports[][2] = {{0, 0}, {0, 10}, {10, 0}, {-5, 10}, {10, -3}};
    for (const auto& v : viewports) {
        app.setViewport(0, 0, v[0], v[1]);
        app.setCamera(camera.get());
        expectNear(glMatrix(GL_PROJECTION_MATRIX), square, "projection");
        for (float x : app.getInfinitePerspectiveMatrix().m)
            EXPECT_TRUE(std::isfinite(x)) << v[0] << " x " << v[1];
        for (int i = 0; i < Vis::Frustum::PlaneCount; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(std::isfinite(app.getFrustum().plane(i)[k])) << v[0] << " x " << v[1];
    }
}

TEST_F(RendererCamera, ViewportAndWindowChangesApplyTheCameraAgain) {
    const auto camera = placed<SG::PerspectiveCamera>({}, {});
    // The cotangent of half the 45-degree angle, about 2.414. Element (0, 0) of the projection is
    // this divided by the aspect, so it tells which viewport was used: 640 x 480 gives about
    // 1.811.
    const float cot = 1 / std::tan(Math::toRadians(22.5f));
    app.setViewport(0, 0, 640, 480);
    app.setCamera(camera.get());
    EXPECT_NEAR(glMatrix(GL_PROJECTION_MATRIX).get(0, 0), cot / 1.3333334f, 1e-5f);

    // A resize applies the camera again (its new place shows) but keeps the
    // stored viewport, and with it the aspect.
    camera->setPosition({0, 0, 5});
    camera->updateTransform();
    // The window's own aspect of 4 would give about 0.604 in element (0, 0), so an unchanged 1.811
    // shows that the stored viewport still counts. The -5 in the modelview shows the camera's move
    // to z = 5.
    app.resizeWindow(200, 50);
    EXPECT_NEAR(glMatrix(GL_MODELVIEW_MATRIX).get(2, 3), -5, 1e-6f);
    EXPECT_NEAR(glMatrix(GL_PROJECTION_MATRIX).get(0, 0), cot / 1.3333334f, 1e-5f);

    app.resetViewport();
    // Now the viewport is the whole window, 200 / 50 = 4.
    EXPECT_NEAR(glMatrix(GL_PROJECTION_MATRIX).get(0, 0), cot / 4, 1e-5f);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    app.setViewport(0, 0, 30, 60);
    // 30 / 60 = 0.5, and dividing by one half doubles the cotangent.
    EXPECT_NEAR(glMatrix(GL_PROJECTION_MATRIX).get(0, 0), cot * 2, 1e-5f);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    app.resetViewport();
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(RendererCamera, AnUnknownKindLeavesMatricesAndFrustumAlone) {
    app.setViewport(0, 0, 640, 480);
    const auto perspective = placed<SG::PerspectiveCamera>({0, 0, 4}, {});
    app.setCamera(perspective.get());
    const Matrix4 projection = glMatrix(GL_PROJECTION_MATRIX);
    // A copy, so it keeps the old planes for the comparison after the next setCamera.
    const Vis::Frustum frustum = app.getFrustum();
    // A modelview of the scene's own: its axes are what is read back.
    Matrix4 turn;
    Matrix4::makeRotationHPB(turn, 0.5f, 0, 0);
    // Goes to the modelview stack because setCamera left that mode current.
    glLoadMatrixf(turn.transposed().data());

    OtherCamera other;
    app.setCamera(&other);
    EXPECT_EQ(app.getCamera(), &other);
    // Compared exactly: nothing may have loaded the projection again, not even with nearly equal
    // values.
    EXPECT_EQ(glMatrix(GL_PROJECTION_MATRIX), projection);
    expectNear(glMatrix(GL_MODELVIEW_MATRIX), turn, "modelview");
    expectSameFrustum(app.getFrustum(), frustum, 0);
    expectNear(app.getCameraRight(), row(turn, 0), "right");
    expectNear(app.getCameraBack(), row(turn, 2), "back");
}

TEST_F(RendererCamera, AnAllZeroProjectionCullsNothing) {
    const auto cabinet = placed<SG::CabinetCamera>({}, {});
    // A width of 0 makes the whole cabinet projection zero. No usable planes come from such a
    // matrix, and the frustum must then accept everything, even spheres a million units away,
    // rather than hide the scene.
    cabinet->setWidth(0);
    app.setCamera(cabinet.get());
    EXPECT_EQ(glMatrix(GL_PROJECTION_MATRIX), Matrix4());
    for (const Vector3& c : {Vector3(1e6f, 0, 0), Vector3(0, 0, -1e6f), Vector3()})
        EXPECT_TRUE(app.getFrustum().containsSphere(c, 1));
}

TEST_F(RendererCamera, ACameraThatGoesIsNoLongerCurrent) {
    app.setViewport(0, 0, 64, 64);
    {
        const auto camera = placed<SG::PerspectiveCamera>({0, 0, 3}, {});
        app.setCamera(camera.get());
        EXPECT_EQ(app.getCamera(), camera.get());
    }
    EXPECT_EQ(app.getCamera(), nullptr);
    // If the renderer still held the camera, resetViewport would load its view again; an unchanged
    // matrix shows that it did not.
    const Matrix4 modelView = glMatrix(GL_MODELVIEW_MATRIX);
    app.resetViewport(); // nothing left to apply again
    EXPECT_EQ(glMatrix(GL_MODELVIEW_MATRIX), modelView);

    // Another camera going leaves the current one alone; releasing the
    // renderer's resources clears it.
    const auto kept = placed<SG::OrthographicCamera>({}, {});
    app.setCamera(kept.get());
    // This temporary is destroyed at the end of the statement without ever having been current.
    placed<SG::OrthographicCamera>({}, {});
    EXPECT_EQ(app.getCamera(), kept.get());
    // The camera itself is still alive through kept; the renderer just drops its pointer.
    app.releaseResources();
    EXPECT_EQ(app.getCamera(), nullptr);
}

// Not only the instance forgets: here the fixture's renderer is the oldest of
// three, and the one between them goes first.
TEST_F(RendererCamera, EveryRendererForgetsACameraThatGoes) {
    // Construction order is app, between, newest, so newest is the instance while app also holds a
    // camera.
    auto between = std::make_unique<App>();
    App newest;
    ASSERT_EQ(Rend::Renderer::instance(), &newest);
    app.setViewport(0, 0, 64, 64);
    {
        const auto camera = placed<SG::PerspectiveCamera>({0, 0, 3}, {});
        app.setCamera(camera.get());
        newest.setCamera(camera.get());
        // Removing the middle renderer while the camera lives tests that the remaining two can
        // still both be reached when the camera goes at the end of this scope.
        between.reset();
    }
    ASSERT_EQ(app.getCamera(), nullptr);
    EXPECT_EQ(newest.getCamera(), nullptr);
    app.resetViewport(); // with the camera left behind, this read freed memory
}

TEST_F(RendererCamera, FrustumFromTheCamera) {
    app.setViewport(0, 0, 640, 480);
    Vis::Frustum fromCamera, fromMatrices;

    // No perspective camera: the matrices' frustum.
    const auto ortho = placed<SG::OrthographicCamera>({1, 2, 3}, {0.2f, 0, 0});
    app.setCamera(ortho.get());
    // For an orthographic camera this falls back to the matrices, so both results must agree to
    // the tighter default tolerance.
    app.createFrustumFromCamera(fromCamera);
    app.createFrustumFromMVP(fromMatrices);
    expectSameFrustum(fromCamera, fromMatrices);

    const auto level = placed<SG::PerspectiveCamera>({1, 2, 3}, {});
    app.setCamera(level.get());
    app.createFrustumFromCamera(fromCamera);
    app.createFrustumFromMVP(fromMatrices);
    expectSameFrustum(fromCamera, fromMatrices, 1e-4f);

    // A single turn (heading alone, or pitch alone) agrees with the matrices;
    // a bank, or heading and pitch together, does not: the camera's frustum is
    // built level from the world's y axis.
    const struct {
        // Heading, pitch and bank in x, y and z.
        Vector3 rotation;
        bool agrees;
    } turns[] = {{{0.3f, 0, 0}, true},
                 {{-1.2f, 0, 0}, true},
                 {{0, 0.3f, 0}, true},
                 {{0, 0, 0.3f}, false},
                 {{0.3f, 0.3f, 0}, false}};
    for (const auto& turn : turns) {
        const auto turned = placed<SG::PerspectiveCamera>({1, 2, 3}, turn.rotation);
        app.setCamera(turned.get());
        app.createFrustumFromCamera(fromCamera);
        app.createFrustumFromMVP(fromMatrices);
        float largest = 0;
        for (int i = 0; i < Vis::Frustum::PlaneCount; ++i)
            for (int k = 0; k < 4; ++k) {
                const float want = fromMatrices.plane(i)[k];
                // The error is relative for large coefficients and absolute for those below 1.
                // Being off by 0.00256 on a far distance of 256 counts as 0.00001, while the same
                // error on a normal's component counts in full.
                largest = std::max(largest, std::fabs(fromCamera.plane(i)[k] - want) /
                                                std::max(1.0f, std::fabs(want)));
            }
        // Disagreement needs just one coefficient to be clearly off while others may still match,
        // so the largest error is judged once instead of testing each coefficient.
        if (turn.agrees)
            EXPECT_LT(largest, 1e-5f) << turn.rotation.x << " " << turn.rotation.y << " " << turn.rotation.z;
        else
            EXPECT_GT(largest, 0.01f) << turn.rotation.x << " " << turn.rotation.y << " " << turn.rotation.z;
    }
}

} // namespace
