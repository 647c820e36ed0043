// The shared set-up of the scene tests on the OpenGL context: a renderer that
// only draws, and the fixed pipeline left plain (identity matrices, no
// lighting, texturing, depth test or culling, white) over a black frame. The
// tear-down checks that every push was popped and no error is left.
#pragma once

#include <GL/glew.h>

#include "render/ApplicationAdapter.h"
#include "tests/support/GLTest.h"

namespace TestSupport {

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

class PlainGL : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glColor4f(1, 1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(depth, 1) << "every push popped";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        GLTest::TearDown();
    }

    App app;
};

} // namespace TestSupport
