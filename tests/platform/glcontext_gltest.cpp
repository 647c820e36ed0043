/*
 * Checks that the OpenGL context behind the test fixture has the buffers and the old
 * fixed-function calls that drawing needs, and that pixels can be drawn and read back both in the
 * window and in a texture. Colours are compared as packed 0xRRGGBBAA values.
 */
#include <gtest/gtest.h>

#include "tests/support/GLTest.h"

namespace {

using TestSupport::GLTest;

TEST_F(GLTest, CompatibilityContextWithAlphaDepthAndStencil) {
    GLint alpha = 0, depth = 0, stencil = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    EXPECT_EQ(alpha, 8);
    EXPECT_GE(depth, 24);
    EXPECT_EQ(stencil, 8);
    // The fixed-function pipeline is there: immediate mode works without error.
    glBegin(GL_POINTS);
    glEnd();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLTest, DrawsIntoTheBackBuffer) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With both matrices at identity the vertices are clip coordinates, so x from -1 to 0 covers
    // the left half. The alpha of 0.5 scales to 127.5 of 255 and is expected as 0x80, which shows
    // that the back buffer stores alpha.
    glColor4f(1, 0, 0, 0.5f);
    glBegin(GL_QUADS); // the left half of the window
    glVertex2f(-1, -1);
    glVertex2f(0, -1);
    glVertex2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    glFinish();
    EXPECT_EQ(pixelRGBA(2, kHeight / 2), 0xff000080u);
    EXPECT_EQ(pixelRGBA(kWidth - 2, kHeight / 2), 0x0000ffffu);
}

TEST_F(GLTest, DrawsIntoAFramebufferObject) {
    ASSERT_TRUE(GLEW_EXT_framebuffer_object || GLEW_VERSION_3_0);
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // A null pointer allocates the storage without filling it; the attachment is not complete
    // without a sized level.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glViewport(0, 0, 16, 16);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(pixelRGBA(8, 8), 0x00ff00ffu);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
