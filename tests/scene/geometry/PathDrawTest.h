// Fixture of the path nodes' draw tests on the shared context: a renderer,
// unlit untextured drawing in green under identity matrices, and a read-back.
#pragma once

#include <array>
#include <cstdint>

#include "render/ApplicationAdapter.h"
#include "scene/Node.h"
#include "tests/scene/SceneSupport.h"
#include "tests/support/GLTest.h"

namespace PathSupport {

class PathDrawTest : public TestSupport::GLTest {
protected:
    struct App : Rend::ApplicationAdapter {
        void update(float) override {}
    };

    void SetUp() override {
        GLTest::SetUp();
        SceneSupport::registerAll();
        for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_ALPHA_TEST, GL_LIGHTING})
            glDisable(cap);
        loadIdentities();
        glColor4f(0, 1, 0, 1);
    }
    void TearDown() override {
        app.releaseResources();
        loadIdentities();
        glColor4f(1, 1, 1, 1);
        GLTest::TearDown();
    }

    // Draws the node over a black frame with fresh statistics; the colour at
    // the centre and at a corner of the viewport.
    std::array<uint32_t, 2> drawNode(SG::Node& node) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        app.resetStatistics();
        node.onDraw(&app);
        return {pixelRGBA(kWidth / 2, kHeight / 2), pixelRGBA(1, 1)};
    }

    App app;

private:
    static void loadIdentities() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

} // namespace PathSupport
