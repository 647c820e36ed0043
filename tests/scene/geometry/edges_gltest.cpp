// Spline outlines and light shafts drawn by the renderer on the shared test
// context under a loaded modelview matrix, read back as pixels.
#include <gtest/gtest.h>

#include "render/Renderer.h"
#include "render/Shader.h"
#include "scene/Mesh.h"
#include "scene/geometry/LightShaft.h"
#include "scene/geometry/SplineOutline.h"
#include "tests/scene/MeshFixtures.h"
#include "tests/support/PlainGL.h"

namespace {

using MeshFixtures::vertex;

constexpr uint32_t kBlack = 0x000000FFu;

class EdgesGL : public TestSupport::PlainGL {
protected:
    void SetUp() override {
        PlainGL::SetUp();
        // Everything is drawn a quarter of the view to the right.
        Math::Matrix4 shift;
        Math::Matrix4::makeTranslation(shift, {0.25f, 0, 0});
        app.pushMatrix(shift);
    }
    void TearDown() override {
        app.popMatrix();
        GLfloat width = 0;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 1.0f);
        EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
        PlainGL::TearDown();
    }
    // One open edge from (-0.5, y, 0) to (0.5, y, 0).
    static Core::Ref<SG::Mesh> edgeAt(float y) {
        Core::Ref<SG::Mesh> mesh(new SG::Mesh);
        mesh->addVertex(vertex(-0.5f, y, 0));
        mesh->addVertex(vertex(0.5f, y, 0));
        mesh->getEdges().push_back({0, 1, -1, -1});
        return mesh;
    }
    static int column(float x) { return static_cast<int>((x + 1) / 2 * kWidth); }
    static int row(float y) { return static_cast<int>((y + 1) / 2 * kHeight); }

    Core::Ref<Rend::Shader> material{new Rend::Shader("plain")};
};

TEST_F(EdgesGL, OutlineDrawsItsShownLines) {
    Core::Ref<SG::SplineOutline> outline(new SG::SplineOutline);
    outline->setMesh(edgeAt(0));
    outline->setMaterial(material);
    outline->setMorphFactor(2);
    outline->update(0);
    glEnable(GL_LINE_SMOOTH);
    outline->onDraw(&app);
    EXPECT_NE(pixelRGBA(column(0.5f), row(0)) & 0xFFFFFF00u, 0u) << "on the shifted line";
    EXPECT_EQ(pixelRGBA(column(-0.5f), row(0)), kBlack) << "left of the shifted line";
    EXPECT_EQ(pixelRGBA(column(0.5f), row(0.5f)), kBlack);
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 2);

    // None shown: no line, but the outline still counts.
    glClear(GL_COLOR_BUFFER_BIT);
    app.resetStatistics();
    outline->setMorphFactor(0);
    outline->update(0);
    outline->onDraw(&app);
    EXPECT_EQ(pixelRGBA(column(0.5f), row(0)), kBlack);
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 2);

    // Without a material nothing is drawn or counted.
    app.resetStatistics();
    outline->setMorphFactor(2);
    outline->setMaterial(nullptr);
    outline->update(0);
    outline->onDraw(&app);
    EXPECT_EQ(pixelRGBA(column(0.5f), row(0)), kBlack);
    EXPECT_EQ(app.getObjectCount(), 0);
}

TEST_F(EdgesGL, ShaftDrawsItsQuads) {
    Core::Ref<SG::LightShaft> shaft(new SG::LightShaft);
    shaft->setMesh(edgeAt(-0.5f));
    shaft->setMaterial(material);
    shaft->setOrigin({0, -1000, 0}); // far below: the shafts rise almost straight
    shaft->setLength(1);
    shaft->update(0);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(3);
    shaft->onDraw(&app);
    EXPECT_EQ(pixelRGBA(column(0.25f), row(0)), 0xFFFFFFFFu) << "inside the shifted quad";
    EXPECT_EQ(pixelRGBA(column(-0.5f), row(0)), kBlack) << "left of it";
    EXPECT_EQ(pixelRGBA(column(0.25f), row(0.75f)), kBlack) << "above its far end";
    EXPECT_EQ(app.getObjectCount(), 0);
    EXPECT_EQ(app.getVertexCount(), 4);
    EXPECT_EQ(app.getTriangleCount(), 2);

    // Length 0: no area.
    glClear(GL_COLOR_BUFFER_BIT);
    shaft->setLength(0);
    shaft->update(0);
    shaft->onDraw(&app);
    EXPECT_EQ(pixelRGBA(column(0.25f), row(0)), kBlack);
}

} // namespace
