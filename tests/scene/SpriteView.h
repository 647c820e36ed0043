// Fixture of the sprite and particle drawing tests: a renderer on the shared
// context looking through an orthographic camera at eight pixels per unit, (0, 0)
// in the middle of the window, with a black frame and no depth test, blending,
// culling, texturing or lighting.
#pragma once

#include <GL/glew.h>

#include "render/ApplicationAdapter.h"
#include "render/GLExtensions.h"
#include "scene/Camera.h"
#include "tests/support/GLTest.h"

namespace SpriteView {

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class SpriteViewGL : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        app.setExtensions(Rend::GLExtensions::fromCurrentContext());
        app.resetStates();
        for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_LIGHTING, GL_ALPHA_TEST})
            glDisable(cap);
        glColor4f(1, 1, 1, 1);
        camera->setHalfWidth(4);
        camera->setHalfHeight(4);
        camera->setPosition({0, 0, 10}); // stretched particle quads turn towards it
        camera->updateTransform();
        app.setCamera(camera.get());
        clear();
    }
    void TearDown() override {
        app.setCamera(nullptr);
        app.releaseResources();
        GLTest::TearDown();
    }
    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        app.resetStatistics();
    }
    // The pixel at a point of the plane z = 0.
    static uint32_t at(float x, float y) { return pixelRGBA(int(32 + 8 * x), int(32 + 8 * y)); }

    App app;
    Core::Ref<SG::OrthographicCamera> camera{new SG::OrthographicCamera};
};

} // namespace SpriteView
