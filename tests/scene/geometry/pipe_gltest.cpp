// A pipe builds its tube into its GPU buffers and draws from them.
#include <gtest/gtest.h>

#include <vector>

#include "core/Budget.h"
#include "render/BufferObject.h"
#include "render/Shader.h"
#include "scene/geometry/Pipe.h"
#include "scene/geometry/TransformSampler.h"
#include "tests/scene/geometry/PathDrawTest.h"
#include "tests/scene/geometry/PathSupport.h"

namespace {

using Math::Vector3;

class PipeDraw : public PathSupport::PathDrawTest {
protected:
    void SetUp() override {
        PathDrawTest::SetUp();
        // A tube of radius 0.5 along z through the middle of the view, seen
        // end-on, from z = -0.5 to z = 0.5 over beats 0 to 1.
        pipe = Core::Ref<SG::Pipe>(new SG::Pipe);
        pipe->setTimeRange(0, 1);
        pipe->setShape(1, 1, 4, 2, 2, 2, 0.5f);
        PathSupport::followLine(*pipe, -1, {0.01f, 0, -1.5f}, 2, {0.01f, 0, 1.5f});
    }
    void TearDown() override {
        pipe = Core::Ref<SG::Pipe>();
        PathDrawTest::TearDown();
    }

    uint32_t drawCentre() { return drawNode(*pipe)[0]; }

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
    EXPECT_EQ(drawCentre(), 0x00ff00ffu) << "the end cap covers the middle";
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

// Pipes build from one budget of bytes written a frame, two pipes at the cap:
// an update past it keeps the last tube, drawn as it was, and builds in the
// next frame. Both buffers of each pair are charged to the content total and
// given back when the pipe goes.
TEST_F(PipeDraw, PipesShareAFrameBudgetOfBytesWrittenAndChargeTheirBuffers) {
    const int64_t before = Core::contentBytesHeld();
    pipe->setMaterial(Core::Ref<Rend::Shader>(new Rend::Shader("tube")));
    pipe->setSides(256);
    pipe->setSamplesPerUnit(1024);
    const auto written = [&](float t) {
        const SG::Pipe::Layout l = pipe->layoutAt(t);
        return l.vertexCount * 32 + l.indexCount * 4;
    };
    // Built again and again in one frame, at one time.
    const float t = 0.99f;
    Core::beginFrame();
    int granted = 0;
    for (int64_t spent = written(t); spent <= SG::Pipe::kFrameBytes; spent += written(t), ++granted) {
        pipe->update(t);
        ASSERT_FALSE(pipe->isWaiting()) << granted;
        ASSERT_EQ(pipe->getVertexCount(), pipe->layoutAt(t).vertexCount) << granted;
    }
    EXPECT_GE(granted, 8);
    const SG::Pipe::Layout layout = pipe->layoutAt(t);
    const int64_t charged = 2 * (layout.vertexCapacity * 32 + layout.indexCapacity * 4);
    EXPECT_EQ(pipe->getChargedBytes(), charged);
    EXPECT_EQ(Core::contentBytesHeld(), before + charged);

    const int32_t last = pipe->getVertexCount();
    pipe->update(t);
    EXPECT_TRUE(pipe->isWaiting());
    EXPECT_EQ(pipe->getVertexCount(), last);
    EXPECT_EQ(pipe->getPosition(), Vector3()) << "the last tube stays in the parent's space";
    EXPECT_EQ(drawCentre(), 0x00ff00ffu) << "drawn as it was";

    Core::beginFrame();
    pipe->update(0.5f);
    EXPECT_FALSE(pipe->isWaiting());
    EXPECT_EQ(pipe->getVertexCount(), pipe->layoutAt(0.5f).vertexCount);
    pipe = Core::Ref<SG::Pipe>();
    EXPECT_EQ(Core::contentBytesHeld(), before);
}

} // namespace
