// The tunnel on the canvas: seen from inside down its axis, and the depth
// state each draw mode leaves.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Variable.h"
#include "effects/geometric/FrameCost.h"
#include "effects/geometric/TunnelEffect.h"
#include "tests/effects/LayerCanvas.h"
#include "tests/render/GLQueries.h"
#include "tests/support/SamplesPassed.h"

namespace {

using Core::Ref;
using LayerCanvas::set;
using TestSupport::getInt;

class TunnelGL : public LayerCanvas::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        LayerCanvas::addPicture("orange", 2, 2, std::vector<uint32_t>(4, LayerCanvas::rgba(255, 128, 0)));
        tunnel = Ref<EFX::TunnelEffect>(new EFX::TunnelEffect);
        set<Core::StringVariable>(*tunnel, "Texture", std::string("orange"));
        set<Core::IntegerVariable>(*tunnel, "Rows", 24);
        set<Core::IntegerVariable>(*tunnel, "Cols", 16);
        tunnel->initializeTree();
    }
    void TearDown() override {
        glDepthFunc(GL_LESS);
        glDisable(GL_LIGHTING);
        Fixture::TearDown();
    }

    static float depthAt(int x, int y) {
        float depth = 0;
        glReadPixels(x, LayerCanvas::kCanvasHeight - 1 - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }

    Ref<EFX::TunnelEffect> tunnel;
};

// The near walls fill the edges in the texture's colour; down the axis the
// tube fades out towards the black far end.
// A buffer left bound by earlier drawing must not take the place of the
// tube's arrays (OpenGL would read the pointers as offsets into it); it is
// bound again afterwards.
TEST_F(TunnelGL, ShowsTheTubeFromInside) {
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    const float few[4] = {};
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(few), few, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(few), few, GL_STATIC_DRAW);
    tunnel->update(0.5f);
    tunnel->draw(&app, 0.5f);
    EXPECT_EQ(getInt(GL_ARRAY_BUFFER_BINDING), GLint(buffers[0]));
    EXPECT_EQ(getInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), GLint(buffers[1]));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    const uint32_t corner = at(2, 2), centre = at(320, 240);
    EXPECT_GT(corner >> 24, 150u) << std::hex << corner;
    EXPECT_LT(corner >> 8 & 255, 120u) << std::hex << corner;
    EXPECT_LT(centre >> 24, corner >> 24) << std::hex << centre;
    int lit = 0;
    for (uint32_t p : picture())
        lit += (p >> 8) != 0;
    EXPECT_GT(lit, LayerCanvas::kCanvasWidth * LayerCanvas::kCanvasHeight / 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Every mode but "additive" tests and writes depth and leaves writes on; all
// leave the function less-or-equal and get the depth test and lighting back.
TEST_F(TunnelGL, LeavesTheDepthStateOfItsDrawMode) {
    tunnel->update(0);
    for (int32_t mode : {1, 9}) {
        SCOPED_TRACE(mode);
        clear(0, 0, 0, 0);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LESS);
        glEnable(GL_LIGHTING);
        tunnel->setDrawMode(mode);
        tunnel->draw(&app, 0);
        EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), mode == 9 ? GL_FALSE : GL_TRUE);
        EXPECT_EQ(getInt(GL_DEPTH_FUNC), GL_LEQUAL);
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_EQ(getInt(GL_MATRIX_MODE), GL_MODELVIEW);
        if (mode == 9)
            EXPECT_EQ(depthAt(2, 2), 1.0f) << "nothing written";
        else
            EXPECT_LT(depthAt(2, 2), 1.0f);
        EXPECT_NE(at(2, 2) >> 8, 0u);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The screens the tunnel's draw is charged for agree with the samples it
// draws: the tube from inside, its walls folded across the view by large
// waves, seen from off its axis, from behind its near end, and turned aside.
TEST_F(TunnelGL, TheScreensItIsChargedForAreTheSamplesItDraws) {
    const struct {
        float amplitude, rotation;
        Math::Vector2 position;
        float z;
    } cases[] = {
        {0.5f, 0, {0, 0}, 0},   {5, 0, {0, 0}, 0},       {20, 0, {0, 0}, 0},   {0.5f, 0, {6, -3}, 0},
        {0.5f, 0, {0, 0}, -40}, {0.5f, 60, {0, 0}, 20}, {20, 90, {0, 0}, 50},
    };
    set<Core::EnumVariable>(*tunnel, "DrawMode", std::string("additive"));
    set<Core::IntegerVariable>(*tunnel, "Rows", 64);
    set<Core::IntegerVariable>(*tunnel, "Cols", 64);
    tunnel->initializeTree();
    const double screen = double(LayerCanvas::kCanvasWidth) * LayerCanvas::kCanvasHeight;
    // The tunnel draws with the culling it finds (an earlier effect may leave
    // it on, which only draws less than its charge): both faces count here.
    glDisable(GL_CULL_FACE);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amplitude << " " << c.rotation << " " << c.z);
        set<Core::FloatVariable>(*tunnel, "Linear Amplitude", c.amplitude);
        set<Core::FloatVariable>(*tunnel, "Circular Amplitude", c.amplitude);
        set<Core::FloatVariable>(*tunnel, "Rotation", c.rotation);
        set<Core::Vector2Variable>(*tunnel, "Position", c.position);
        set<Core::FloatVariable>(*tunnel, "Z Position", c.z);
        tunnel->update(0.5f);
        const double covered = tunnel->coveredScreens(0.5f);
        const double drawn = double(TestSupport::samplesPassed([&] { tunnel->draw(&app, 0.5f); })) / screen;
        EXPECT_NEAR(covered, drawn, 0.01 + 0.01 * drawn);
    }
}

// A tunnel whose folded walls cover more screens than the frame has left for
// them is not drawn, though its update fitted; in the next frame it is.
TEST_F(TunnelGL, FoldedWallsPastWhatIsLeftAreNotDrawn) {
    set<Core::FloatVariable>(*tunnel, "Linear Amplitude", 20.0f);
    set<Core::FloatVariable>(*tunnel, "Circular Amplitude", 20.0f);
    Core::beginFrame();
    tunnel->update(0.5f);
    const int64_t further = EFX::TunnelEffect::furtherFillCost(tunnel->coveredScreens(0.5f), &app);
    ASSERT_GT(further, 0);
    ASSERT_TRUE(EFX::frameCells().take(EFX::frameCells().left(0.5f) - further + 1, 0.5f));
    tunnel->draw(&app, 0.5f);
    for (uint32_t p : picture())
        ASSERT_EQ(p, 0u);
    Core::beginFrame();
    tunnel->update(0.5f);
    tunnel->draw(&app, 0.5f);
    int lit = 0;
    for (uint32_t p : picture())
        lit += p != 0;
    EXPECT_GT(lit, 0);
}

} // namespace
