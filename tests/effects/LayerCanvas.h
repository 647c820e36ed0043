// The shared context set up for the layer effects: a renderer over it and a
// 640 x 480 render target selected as the canvas, so the layer screen maps one
// unit to one pixel; pictures and fonts for the libraries; reading pixels back
// in layer-screen coordinates (y down).
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/Factory.h"
#include "core/Ref.h"
#include "core/Variable.h"
#include "effects/Classes.h"
#include "effects/Effect.h"
#include "image/Image.h"
#include "math/Classes.h"
#include "render/ApplicationAdapter.h"
#include "render/FontLibrary.h"
#include "render/GLExtensions.h"
#include "render/PBuffer.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/render/GLQueries.h"
#include "tests/support/GLTest.h"

namespace LayerCanvas {

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

constexpr int kCanvasWidth = 640;
constexpr int kCanvasHeight = 480;

inline uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return Img::packRGBA(r, g, b, a);
}

// Colours that differ by at most one step per channel, as rounding may.
inline ::testing::AssertionResult sameColour(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int(got >> shift & 255), b = int(want >> shift & 255);
        if (a - b > 1 || b - a > 1)
            return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not 0x" << want;
    }
    return ::testing::AssertionSuccess();
}

// A picture of w x h pixels (rows from the top, 0xRRGGBBAA), shown by a texture
// with nearest filtering added to the texture library under the name.
inline Core::Ref<Rend::TextureImage> addPicture(const std::string& name, int w, int h,
                                                const std::vector<uint32_t>& pixels) {
    Core::Ref<Img::Image2D> image(new Img::Image2D);
    image->create(w, h, Img::PF_RGBA);
    image->setName(name);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->setPixel(x, y, pixels[size_t(y) * w + x]);
    Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
    texture->setFilter(0);
    texture->setImage(image);
    Rend::TextureLibrary::instance().add(texture);
    return texture;
}

// A 4 x 4 picture of 16 different opaque colours, rows from the top.
inline std::vector<uint32_t> checker() {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.push_back(rgba(uint8_t(40 + 60 * x), uint8_t(40 + 60 * y), uint8_t(255 - 50 * (x + y))));
    return pixels;
}

using TimelineSupport::set;

class Fixture : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        Core::registerClasses();
        Math::registerClasses();
        EFX::registerClasses();
        app.setExtensions(Rend::GLExtensions::fromCurrentContext());
        canvas = app.createRenderTarget("canvas", kCanvasWidth, kCanvasHeight, false);
        app.setRenderTarget("canvas");
        ASSERT_EQ(app.getCurrentRenderTarget(), canvas);
        clear(0, 0, 0, 0);
    }
    void TearDown() override {
        app.setRenderTarget("screen");
        app.resetTextureUnits();
        app.releaseResources();
        Rend::TextureLibrary::destroy();
        Rend::FontLibrary::destroy();
        // Texture environments and the alpha function outlive a layer (the
        // dissolve leaves its combiners): back to OpenGL's defaults.
        for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
            glActiveTexture(unit);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        }
        glAlphaFunc(GL_ALWAYS, 0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glColor4f(1, 1, 1, 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLTest::TearDown();
    }

    static void clear(float r, float g, float b, float a) {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The canvas pixel at layer-screen (x, y), 0xRRGGBBAA.
    static uint32_t at(int x, int y) { return pixelRGBA(x, kCanvasHeight - 1 - y); }

    // The whole canvas, rows from the top, 0xRRGGBBAA.
    static std::vector<uint32_t> picture() {
        const std::vector<uint8_t> bytes = readPixels(0, 0, kCanvasWidth, kCanvasHeight);
        std::vector<uint32_t> result(size_t(kCanvasWidth) * kCanvasHeight);
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int x = 0; x < kCanvasWidth; ++x) {
                const uint8_t* p = &bytes[(size_t(kCanvasHeight - 1 - y) * kCanvasWidth + x) * 4];
                result[size_t(y) * kCanvasWidth + x] = rgba(p[0], p[1], p[2], p[3]);
            }
        return result;
    }

    // Runs the initialize walk, then one frame of the effect alone.
    static void drawOnce(EFX::Effect& effect, Rend::Renderer* renderer, float t = 0) {
        effect.initializeTree();
        effect.draw(renderer, t);
    }

    App app;
    Core::Ref<Rend::PBuffer> canvas;
};

} // namespace LayerCanvas
