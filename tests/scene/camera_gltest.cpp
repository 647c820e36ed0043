/*
 * Checks that a perspective camera's frustum takes its width from the viewport set on a live
 * renderer: 48 by 32 gives 1.5, which multiplies the angle and not its tangent, so 60 degrees
 * become 90 across.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/Camera.h"
#include "tests/scene/CameraSupport.h"
#include "tests/support/GLTest.h"

namespace {

using CameraGLTest = TestSupport::GLTest;

TEST_F(CameraGLTest, PerspectiveFrustumTakesTheViewportsAspect) {
    CameraSupport::IdleRenderer renderer;
    renderer.setViewport(0, 0, 48, 32);
    SG::PerspectiveCamera camera;
    camera.setRange(2, 10);
    camera.setFieldOfView(60);
    camera.setPosition({0, 0, -1});
    camera.updateTransform();
    // Vertically tan(30 degrees); horizontally tan(60 x 1.5 / 2 degrees) = 1.
    CameraSupport::expectFrustum(camera,
                                 CameraSupport::boxPlanes({0, 0, -1}, 1, std::tan(0.5235988f), 2, 10));
}

} // namespace
