// The loading bar, drawn into a framebuffer object bound before each report.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "player/ReadProgress.h"
#include "render/ApplicationAdapter.h"
#include "tests/support/GLTest.h"

namespace {

constexpr uint32_t kBlack = 0x000000ff;
constexpr uint32_t kWhite = 0xffffffff;

// Counts the presented frames; no window of its own.
class Presenter : public Rend::ApplicationAdapter {
public:
    int swaps = 0;
    void update(float) override {}
    void swapBuffers() override { ++swaps; }
};

class ReadProgressTest : public TestSupport::GLTest {
protected:
    void bindTarget(int width, int height) {
        glGenFramebuffers(1, &m_fbo);
        glGenRenderbuffers(2, m_buffers);
        glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_buffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_buffers[1]);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width, height);
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteRenderbuffers(2, m_buffers);
        glViewport(0, 0, kWidth, kHeight);
        GLTest::TearDown();
    }
    // Either of two neighbouring pixels: a line on a pixel border lights one of them.
    static bool whiteAtEither(int x0, int y0, int x1, int y1) {
        return pixelRGBA(x0, y0) == kWhite || pixelRGBA(x1, y1) == kWhite;
    }

    GLuint m_fbo = 0;
    GLuint m_buffers[2] = {};
};

TEST_F(ReadProgressTest, BarInItsFrameOnBlackPresentedAtOnce) {
    bindTarget(640, 480);
    Presenter presenter;
    ReadProgress progress;

    struct Case {
        float fraction;
        int barEnd; // first column after the bar
    };
    for (const Case c : {Case{0.0f, 32}, Case{0.5f, 320}}) {
        SCOPED_TRACE(c.fraction);
        progress.progress(c.fraction);
        // The background covers the red clear everywhere.
        for (const auto& [x, y] : {std::pair{0, 0}, {639, 479}, {320, 100}, {320, 400}, {620, 240}})
            EXPECT_EQ(pixelRGBA(x, y), kBlack) << x << ", " << y;
        // The bar: columns 32 up to its end, rows 232 to 247.
        if (c.barEnd > 32) {
            for (const auto& [x, y] :
                 {std::pair{32, 232}, {32, 247}, {c.barEnd - 1, 232}, {c.barEnd - 1, 247}})
                EXPECT_EQ(pixelRGBA(x, y), kWhite) << x << ", " << y;
        }
        for (const auto& [x, y] : {std::pair{c.barEnd, 240}, {100, 231}, {100, 248}, {31, 240}})
            EXPECT_EQ(pixelRGBA(x, y), kBlack) << x << ", " << y;
        // The frame two units outside the full bar, whatever the bar's length.
        EXPECT_TRUE(whiteAtEither(29, 240, 30, 240));
        EXPECT_TRUE(whiteAtEither(609, 240, 610, 240));
        EXPECT_TRUE(whiteAtEither(300, 229, 300, 230));
        EXPECT_TRUE(whiteAtEither(300, 249, 300, 250));
    }
    EXPECT_EQ(presenter.swaps, 2);
}

TEST_F(ReadProgressTest, SpaceIsStretchedOverTheViewport) {
    bindTarget(320, 240);
    ReadProgress().progress(0.5f);
    EXPECT_EQ(pixelRGBA(17, 120), kWhite);
    EXPECT_EQ(pixelRGBA(159, 120), kWhite);
    EXPECT_EQ(pixelRGBA(161, 120), kBlack);
    EXPECT_EQ(pixelRGBA(5, 5), kBlack);
}

TEST_F(ReadProgressTest, LeavesTheStateItFound) {
    bindTarget(640, 480);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2, 2, 2);
    glMatrixMode(GL_TEXTURE); // the bar leaves the modelview matrix current, as the frame loop expects
    ReadProgress().progress(0.25f);

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_TRUE(depthMask);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_EQ(projection[0], 2.0f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace
