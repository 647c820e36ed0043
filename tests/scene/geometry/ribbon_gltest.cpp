// A ribbon drawn by the renderer on the shared test context and read back.
#include <gtest/gtest.h>

#include <array>

#include "render/Shader.h"
#include "scene/Camera.h"
#include "scene/geometry/Ribbon.h"
#include "tests/scene/geometry/PathDrawTest.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using Math::Vector3;

using RibbonDraw = PathSupport::PathDrawTest;

TEST_F(RibbonDraw, DrawsTheStripUnderItsMaterialAndCountsIt) {
    // Across the view at z = -0.5, from x = -0.9 at t = 0 to 0.9 at t = 1; with
    // the eye at the origin the strip spans y = -0.25 .. 0.25.
    Core::Ref<SG::Ribbon> ribbon(new SG::Ribbon);
    PathSupport::followLine(*ribbon, -1, {-2.7f, 0, -0.5f}, 3, {4.5f, 0, -0.5f});
    ribbon->setWidth(0.25f);
    ribbon->update(1);
    ASSERT_EQ(ribbon->getVertices().size(), 4u);

    EXPECT_EQ(drawNode(*ribbon), (std::array<uint32_t, 2>{0u, 0u})) << "no material";
    EXPECT_EQ(app.getObjectCount(), 0);

    ribbon->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("trail")));
    EXPECT_EQ(drawNode(*ribbon), (std::array<uint32_t, 2>{0x00ff00ffu, 0u}));
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 4);
    EXPECT_EQ(app.getIndexCount(), 6);
    EXPECT_EQ(app.getTriangleCount(), 2);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // An empty strip draws and counts nothing.
    ribbon->setLength(0.5f);
    ribbon->update(1);
    EXPECT_EQ(drawNode(*ribbon)[0], 0u);
    EXPECT_EQ(app.getObjectCount(), 0);
}

TEST_F(RibbonDraw, DrawRecordsTheCameraWorldPositionForTheNextUpdate) {
    Core::Ref<SG::Ribbon> ribbon(new SG::Ribbon);
    PathSupport::followLine(*ribbon, 0, {0, 0, 0}, 4, {4, 0, 0});
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setPosition({0, 5, 0});
    camera->updateTransform();
    app.setCamera(camera.get());
    ribbon->onDraw(&app);
    EXPECT_EQ(ribbon->getEyePosition(), Vector3(0, 5, 0));

    // Seen from above, the strip turns its flat side up: it widens along z.
    ribbon->update(1);
    const auto& v = ribbon->getVertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(std::abs(v[0].z - v[1].z), 2.0f);
    EXPECT_FLOAT_EQ(v[0].y, 0.0f);

    app.setCamera(nullptr);
    ribbon->onDraw(&app);
    EXPECT_EQ(ribbon->getEyePosition(), Vector3());
}

// A strip built before any draw knew no eye: its first draw builds it again
// facing the camera, as every later update would; later draws keep the strip
// until the next update.
TEST_F(RibbonDraw, AStripBuiltBeforeAnyDrawFacesTheEyeAtItsFirstDraw) {
    Core::Ref<SG::Ribbon> ribbon(new SG::Ribbon);
    PathSupport::followLine(*ribbon, 0, {0, 0, 0}, 4, {4, 0, 0});
    ribbon->update(1);
    ASSERT_EQ(ribbon->getVertices().size(), 4u);
    EXPECT_FLOAT_EQ(ribbon->getVertices()[0].z, ribbon->getVertices()[1].z) << "built with no eye";

    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    camera->setPosition({0, 5, 0});
    camera->updateTransform();
    app.setCamera(camera.get());
    ribbon->onDraw(&app);
    const auto& v = ribbon->getVertices();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(std::abs(v[0].z - v[1].z), 2.0f);
    EXPECT_FLOAT_EQ(v[0].y, 0.0f);

    camera->setPosition({0, 0, 5});
    camera->updateTransform();
    ribbon->onDraw(&app);
    EXPECT_FLOAT_EQ(std::abs(ribbon->getVertices()[0].z - ribbon->getVertices()[1].z), 2.0f);
    app.setCamera(nullptr);
}

} // namespace
