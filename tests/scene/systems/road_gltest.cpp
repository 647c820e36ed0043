// A road fills its GPU buffer at the first draw after a build and draws from it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/Budget.h"
#include "render/BufferObject.h"
#include "render/Shader.h"
#include "scene/systems/Road.h"
#include "tests/scene/geometry/PathDrawTest.h"

namespace {

class RoadDraw : public PathSupport::PathDrawTest {
protected:
    void SetUp() override {
        PathDrawTest::SetUp();
        // Seen from above: the road's x-z plane turned to face the viewer, and
        // a road from x = 0 moved back half a unit so it crosses the middle.
        glMatrixMode(GL_MODELVIEW);
        glRotatef(90, 1, 0, 0);
        glTranslatef(-0.5f, 0, 0);
        road = Core::Ref<SG::Road>(new SG::Road);
        road->setStep(0.5f);
        road->setHalfWidth(0.25f);
        road->setCommands("rr");
    }
    void TearDown() override {
        road = Core::Ref<SG::Road>();
        PathDrawTest::TearDown();
    }

    uint32_t drawCentre() { return drawNode(*road)[0]; }

    Core::Ref<SG::Road> road;
};

TEST_F(RoadDraw, TheFirstDrawFillsTheBufferWhichGrowsOnlyWhenNeeded) {
    EXPECT_EQ(drawCentre(), 0u) << "no material";
    EXPECT_EQ(road->getBuffer(), nullptr);

    road->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("asphalt")));
    const std::array<uint32_t, 2> seen = drawNode(*road);
    EXPECT_EQ(seen[0], 0x00ff00ffu);
    EXPECT_EQ(seen[1], 0u);
    EXPECT_EQ(app.getObjectCount(), 1);
    EXPECT_EQ(app.getVertexCount(), 6);
    EXPECT_EQ(app.getTriangleCount(), 3);
    Rend::BufferObject* buffer = road->getBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(road->getBufferCapacity(), 6);
    std::vector<SG::Mesh::Vertex> held(6);
    ASSERT_TRUE(buffer->bind());
    ASSERT_TRUE(buffer->getSubData(0, int(held.size() * sizeof(SG::Mesh::Vertex)), held.data()));
    buffer->unbind();
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(held[i].position, road->getVertices()[i].position) << i;
        EXPECT_EQ(held[i].uv, road->getVertices()[i].uv) << i;
    }

    // Fewer vertices: the same buffer; more: a larger one.
    road->setCommands("ll");
    drawCentre();
    EXPECT_EQ(road->getBuffer(), buffer);
    EXPECT_EQ(road->getDrawnVertexCount(), 6);
    road->setCommands("r");
    drawCentre();
    EXPECT_EQ(road->getBufferCapacity(), 6);
    EXPECT_EQ(road->getDrawnVertexCount(), 4);
    road->setCommands("rrrr");
    EXPECT_EQ(drawCentre(), 0x00ff00ffu);
    EXPECT_EQ(road->getBufferCapacity(), 10);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A buffer that cannot be mapped takes nothing and nothing is drawn; a later
// draw fills it.
TEST_F(RoadDraw, AFailedMappingDrawsNothingUntilTheBufferCanBeFilled) {
    road->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("asphalt")));
    ASSERT_EQ(drawCentre(), 0x00ff00ffu);
    road->setCommands("rr"); // built again, to be uploaded again
    Rend::BufferObject* buffer = road->getBuffer();
    ASSERT_TRUE(buffer->bind());
    ASSERT_TRUE(buffer->map(Rend::BufferObject::kReadOnly));
    EXPECT_EQ(drawCentre(), 0u);
    EXPECT_EQ(road->getDrawnVertexCount(), 0);
    EXPECT_EQ(app.getTriangleCount(), 0);
    ASSERT_TRUE(buffer->bind());
    ASSERT_TRUE(buffer->unmap());
    buffer->unbind();
    EXPECT_EQ(drawCentre(), 0x00ff00ffu);
    EXPECT_EQ(road->getDrawnVertexCount(), 6);
}

// The buffer keeps the larger room it has, and its charge with it; a build
// past the content total lets the buffer go and nothing is drawn.
TEST_F(RoadDraw, TheBufferIsChargedAndGoesPastTheContentTotal) {
    constexpr int64_t kVertex = int64_t(sizeof(SG::Mesh::Vertex));
    road->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("asphalt")));
    ASSERT_EQ(drawCentre(), 0x00ff00ffu);
    EXPECT_EQ(road->getChargedBytes(), (6 + 6) * kVertex);
    road->setCommands("r");
    drawCentre();
    EXPECT_EQ(road->getDrawnVertexCount(), 4);
    EXPECT_EQ(road->getBufferCapacity(), 6);
    EXPECT_EQ(road->getChargedBytes(), (4 + 6) * kVertex);

    Core::ContentCharge others;
    ASSERT_TRUE(others.take(Core::kContentBytes - Core::contentBytesHeld() + road->getChargedBytes() -
                                (10 + 10) * kVertex + 1,
                            "other content"));
    road->setCommands("rrrr");
    EXPECT_EQ(road->getBuffer(), nullptr);
    EXPECT_EQ(drawCentre(), 0u);
    EXPECT_EQ(app.getObjectCount(), 0);
    others.release();
    road->setCommands("rrrr");
    EXPECT_EQ(drawCentre(), 0x00ff00ffu);
    EXPECT_EQ(road->getChargedBytes(), (10 + 10) * kVertex);
}

} // namespace
