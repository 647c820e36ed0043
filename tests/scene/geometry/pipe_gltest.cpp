// A pipe builds its tube into its GPU buffers and draws from them.
#include <gtest/gtest.h>

#include <vector>

#include "render/ApplicationAdapter.h"
#include "render/BufferObject.h"
#include "render/Shader.h"
#include "scene/geometry/Pipe.h"
#include "scene/geometry/TransformSampler.h"
#include "tests/scene/geometry/PathSupport.h"
#include "tests/support/GLTest.h"

namespace {

using Math::Vector3;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

class PipeDraw : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        SceneSupport::registerAll();
        for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_ALPHA_TEST, GL_LIGHTING})
            glDisable(cap);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(0, 0, 1, 1);
        // A tube of radius 0.5 along z through the middle of the view, seen
        // end-on, from z = -0.5 to z = 0.5 over beats 0 to 1.
        pipe = Core::Ref<SG::Pipe>(new SG::Pipe);
        pipe->setTimeRange(0, 1);
        pipe->setShape(1, 1, 4, 2, 2, 2, 0.5f);
        PathSupport::followLine(*pipe, -1, {0.01f, 0, -1.5f}, 2, {0.01f, 0, 1.5f});
    }
    void TearDown() override {
        pipe = Core::Ref<SG::Pipe>();
        app.releaseResources();
        glColor4f(1, 1, 1, 1);
        GLTest::TearDown();
    }

    uint32_t drawCentre() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        app.resetStatistics();
        pipe->onDraw(&app);
        return pixelRGBA(kWidth / 2, kHeight / 2);
    }

    App app;
    Core::Ref<SG::Pipe> pipe;
};

TEST_F(PipeDraw, BuffersHoldTheGeneratedTubeAndAreDrawn) {
    pipe->update(0.5f);
    ASSERT_EQ(pipe->getVertexCount(), 2 * 8 + 18);
    ASSERT_EQ(pipe->getIndexCount(), 6 * 8 * 2);
    EXPECT_EQ(pipe->getVertexCapacity(), 4 * 8 + 18);
    EXPECT_EQ(pipe->getIndexCapacity(), 6 * 4 * 8 + 27);
    EXPECT_EQ(pipe->getPosition(), Vector3()) << "built in the parent's space";

    // What the buffer holds is what the generation gives in plain arrays.
    const SG::Pipe::Layout layout = pipe->layoutAt(0.5f);
    std::vector<SG::Mesh::Vertex> want(size_t(layout.vertexCapacity));
    std::vector<uint32_t> wantIndices(size_t(layout.indexCapacity));
    SG::TransformSampler path;
    ASSERT_TRUE(path.bind(*pipe, SG::TransformSampler::kPosition));
    Vis::BoundingSphere bounds;
    ASSERT_TRUE(pipe->generate(layout, 0.5f, path, want, wantIndices, bounds));
    std::vector<SG::Mesh::Vertex> got(size_t(pipe->getVertexCount()));
    std::vector<uint32_t> gotIndices(size_t(pipe->getIndexCount()));
    Rend::BufferObject* vertices = pipe->getVertexBuffer();
    Rend::BufferObject* indices = pipe->getIndexBuffer();
    ASSERT_TRUE(vertices->bind());
    ASSERT_TRUE(vertices->getSubData(0, int(got.size() * sizeof(SG::Mesh::Vertex)), got.data()));
    vertices->unbind();
    ASSERT_TRUE(indices->bind());
    ASSERT_TRUE(indices->getSubData(0, int(gotIndices.size() * 4), gotIndices.data()));
    indices->unbind();
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].position, want[i].position) << i;
        EXPECT_EQ(got[i].normal, want[i].normal) << i;
    }
    EXPECT_EQ(gotIndices,
              std::vector<uint32_t>(wantIndices.begin(), wantIndices.begin() + gotIndices.size()));

    EXPECT_EQ(drawCentre(), 0u) << "no material";
    pipe->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("tube")));
    EXPECT_EQ(drawCentre(), 0x0000ffffu) << "the end cap covers the middle";
    EXPECT_EQ(app.getTriangleCount(), 32);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PipeDraw, AFailedMappingLeavesNothingToDraw) {
    pipe->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("tube")));
    pipe->update(0.5f);
    ASSERT_GT(pipe->getIndexCount(), 0);

    // The index buffer is held mapped elsewhere, so the next build cannot map it.
    Rend::BufferObject* indices = pipe->getIndexBuffer();
    ASSERT_TRUE(indices->bind());
    ASSERT_TRUE(indices->map(Rend::BufferObject::kReadOnly));
    pipe->update(0.75f);
    EXPECT_EQ(pipe->getVertexCount(), 0);
    EXPECT_EQ(pipe->getIndexCount(), 0);
    EXPECT_EQ(drawCentre(), 0u);
    EXPECT_EQ(app.getTriangleCount(), 0);
    // The build swapped to the other buffer before it tried: back to the mapped one.
    indices->swap();
    ASSERT_TRUE(indices->bind());
    EXPECT_TRUE(indices->unmap());
    indices->unbind();

    pipe->update(0.75f);
    EXPECT_EQ(pipe->getIndexCount(), 6 * 8 * 3);

    // After the end time the tube stays as it was last built.
    pipe->update(1);
    const int32_t complete = pipe->getIndexCount();
    pipe->update(2);
    EXPECT_EQ(pipe->getIndexCount(), complete);
    EXPECT_EQ(pipe->getPosition(), Vector3());

    // Before the begin time nothing is drawn.
    pipe->update(-1);
    EXPECT_EQ(pipe->getIndexCount(), 0);
}

} // namespace
