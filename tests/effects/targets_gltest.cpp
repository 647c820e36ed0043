// The render-target layer (selection, which lasts across effects and frames,
// and the clears of what is then current) and the texture copy (the rectangle
// grabbed from the read buffer).
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/CopTextureEffect.h"
#include "effects/ImageEffect.h"
#include "effects/RenderTargetEffect.h"
#include "effects/Track.h"
#include "render/InternalTexture.h"
#include "tests/effects/LayerCanvas.h"

namespace {

using namespace LayerCanvas;
using TestSupport::getInt;

// Reads one pixel of the framebuffer currently selected, in window coordinates with y up. The
// start value of -1 is no possible depth, so a read that GL refuses can't pass for a cleared
// buffer.
float depthAt(int x, int y) {
    float depth = -1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// Also reads the current framebuffer, which must have a stencil buffer. Without one GL reports an
// error and the 0 set here is returned.
int stencilAt(int x, int y) {
    GLubyte stencil = 0;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    return stencil;
}

class RenderTargetLayer : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        other = app.createRenderTarget("other", 32, 16, false);
    }

    // Selects the back buffer and fills it: colour, depth and stencil.
    void fillBackBuffer(float grey, float depth, int stencil) {
        // Selected first because glClear works on whatever is current. The back buffer is still
        // current on return, so tests that start elsewhere select their target afterwards.
        app.setRenderTarget("screen");
        glClearColor(grey, grey, grey, 1);
        glClearDepth(depth);
        glClearStencil(stencil);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // A null current target means the back buffer. It is reported under the name that
    // setRenderTarget takes for it, so expectations can use one kind of string.
    std::string current() const {
        const auto target = app.getCurrentRenderTarget();
        return target ? target->getName() : "screen";
    }

    Core::Ref<Rend::PBuffer> other;
    Core::Ref<EFX::RenderTargetEffect> layer{new EFX::RenderTargetEffect};
};

// No variable of the layer is set here. It starts from the canvas, so ending on the screen shows
// that the layer switched, and depth going from 0.25 to 1 while grey and stencil 3 remain shows
// that depth alone was cleared.
TEST_F(RenderTargetLayer, ByDefaultSelectsTheBackBufferAndClearsItsDepthTo1) {
    fillBackBuffer(0.5f, 0.25f, 3);
    app.setRenderTarget("canvas");
    drawOnce(*layer, &app);
    EXPECT_EQ(current(), "screen");
    EXPECT_FLOAT_EQ(depthAt(1, 1), 1.0f);
    EXPECT_TRUE(sameColour(pixelRGBA(1, 1), rgba(128, 128, 128))); // colour kept
    EXPECT_EQ(stencilAt(1, 1), 3);
}

TEST_F(RenderTargetLayer, ClearsWhatTheMaskSelectsInTheTargetNowCurrent) {
    struct Case {
        const char* mask;
        std::string target;
        bool colour, depth, stencil;
    };
    // The canvas has no stencil buffer: the stencil cases clear the back buffer.
    const Case cases[] = {
        {"(none)", "other", false, false, false},
        {"color", "other", true, false, false},
        {"depth", "other", false, true, false},
        {"color, depth", "other", true, true, false},
        {"stencil", "screen", false, false, true},
        {"color, stencil", "screen", true, false, true},
        {"depth, stencil", "screen", false, true, true},
        {"color, depth, stencil", "screen", true, true, true},
        // A name that no target has: the back buffer.
        {"color, depth, stencil", "missing", true, true, true},
    };
    // Both the back buffer and "other" get the same grey and depth 0.25 before each case, so the
    // checks below hold whichever of the two the layer ends on.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " in " + c.target);
        fillBackBuffer(0.5f, 0.25f, 3);
        app.setRenderTarget("other");
        clear(0.5f, 0.5f, 0.5f, 1);
        glClearDepth(0.25);
        glClear(GL_DEPTH_BUFFER_BIT);
        app.setRenderTarget("canvas");
        // The renderer's clear values all differ from the ones given to the layer below: blue
        // against green, depth 0.125 against 0.75, stencil 9 against 5, accumulation alpha 1
        // against 0.4. Reading them afterwards therefore tells whether the layer replaced them.
        app.setClearColor(0, 0, 1, 1);
        app.setClearDepthValue(0.125f);
        app.setClearStencilValue(9);
        app.setClearAccumulationColor(0, 0, 0, 1);

        set<Core::StringVariable>(*layer, "RenderTarget", c.target);
        set<Core::EnumVariable>(*layer, "ClearMask", std::string(c.mask));
        set<Core::Vector4Variable>(*layer, "Color", Math::Vector4(0, 1, 0, 1));
        set<Core::Vector4Variable>(*layer, "Accum", Math::Vector4(0.1f, 0.2f, 0.3f, 0.4f));
        set<Core::FloatVariable>(*layer, "Depth", 0.75f);
        set<Core::IntegerVariable>(*layer, "Stencil", 5);
        drawOnce(*layer, &app);

        // "missing" counts as the screen here, since an unknown name selects the back buffer.
        EXPECT_EQ(current(), c.target == "other" ? "other" : "screen");
        EXPECT_TRUE(sameColour(pixelRGBA(1, 1), c.colour ? rgba(0, 255, 0) : rgba(128, 128, 128)));
        EXPECT_FLOAT_EQ(depthAt(1, 1), c.depth ? 0.75f : 0.25f);
        // Only the back buffer was given a known stencil value, 3, so only there can a kept
        // stencil be told from a cleared one.
        if (current() == "screen") {
            EXPECT_EQ(stencilAt(1, 1), c.stencil ? 5 : 3);
        }
        // The clear values are set, and stay, whenever something is cleared.
        const bool any = c.colour || c.depth || c.stencil;
        // Blue tells the two clear colours apart: 1 in the renderer's own, 0 in the layer's green.
        EXPECT_EQ(app.getClearColor()[2], any ? 0.0f : 1.0f);
        EXPECT_EQ(app.getClearDepthValue(), any ? 0.75f : 0.125f);
        EXPECT_EQ(app.getClearStencilValue(), any ? 5 : 9);
        EXPECT_EQ(app.getClearAccumulationColor()[3], any ? 0.4f : 1.0f);
        // The canvas was left alone.
        app.setRenderTarget("canvas");
        EXPECT_EQ(at(1, 1), rgba(0, 0, 0, 0));
    }
}

TEST_F(RenderTargetLayer, TheSelectionLastsAcrossEffectsAndFramesUntilTheNext) {
    Core::Ref<EFX::Track> track(new EFX::Track);
    Core::Ref<EFX::RenderTargetEffect> toOther(new EFX::RenderTargetEffect);
    set<Core::StringVariable>(*toOther, "RenderTarget", std::string("other"));
    set<Core::EnumVariable>(*toOther, "ClearMask", std::string("(none)"));
    toOther->setInterval(EFX::Interval(0, 1));
    Core::Ref<EFX::ImageEffect> fill(new EFX::ImageEffect);
    // Far larger than the 32 x 16 of "other", so the fill reaches both corners that are checked,
    // (0, 0) and (31, 15).
    set<Core::IntegerVariable>(*fill, "Width", 640);
    set<Core::IntegerVariable>(*fill, "Height", 480);
    set<Core::Vector4Variable>(*fill, "Color", Math::Vector4(1, 0, 0, 1));
    fill->setInterval(EFX::Interval(0, 3));
    Core::Ref<EFX::RenderTargetEffect> toScreen(new EFX::RenderTargetEffect);
    set<Core::EnumVariable>(*toScreen, "ClearMask", std::string("(none)"));
    toScreen->setInterval(EFX::Interval(2, 3));
    // The order of the children matters. At 2.5 the fill must draw before toScreen switches away,
    // so its red still lands in "other" and the back buffer stays black.
    track->addChild(toOther);
    track->addChild(fill);
    track->addChild(toScreen);
    track->initializeTree();

    auto frame = [&](float t) {
        track->update(t);
        track->draw(&app, t);
    };
    // Black with alpha 1, the value expected when the screen is read after the last frame. This
    // leaves the screen selected, hence the switch to the canvas before the first frame.
    fillBackBuffer(0, 0, 0);
    app.setRenderTarget("canvas");
    frame(0.5f); // into "other"
    EXPECT_EQ(current(), "other");
    EXPECT_EQ(pixelRGBA(31, 15), rgba(255, 0, 0));
    // Blue first, so that each frame's drawing shows.
    clear(0, 0, 1, 1);
    frame(1.5f); // still into "other": nothing selected anything else
    EXPECT_EQ(current(), "other");
    EXPECT_EQ(pixelRGBA(0, 0), rgba(255, 0, 0));
    clear(0, 0, 1, 1);
    frame(2.5f); // into "other", then back to the screen
    EXPECT_EQ(current(), "screen");
    EXPECT_EQ(pixelRGBA(1, 1), rgba(0, 0, 0, 255)) << "the back buffer was not drawn on";
    app.setRenderTarget("other");
    EXPECT_EQ(pixelRGBA(0, 0), rgba(255, 0, 0));
    app.setRenderTarget("canvas");
    EXPECT_EQ(at(320, 240), rgba(0, 0, 0, 0)) << "the canvas was not drawn on";
    // The track is drawn directly here, and these two flags are switched off so that they don't
    // carry over into later tests on the shared context.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

// Copying: the canvas holds a pattern that names each pixel's window position.
class TextureCopy : public Fixture {
protected:
    // Red and green hold the low eight bits of x and y, and blue holds the rest, x in its upper
    // four bits and y in its lower four. Pixel (300, 260) gives red 44, green 4, blue 17. On a 640
    // x 480 canvas no two pixels share a value.
    static uint32_t pattern(int x, int y) {
        return rgba(uint8_t(x), uint8_t(y), uint8_t((x >> 8) * 16 + (y >> 8)), 255);
    }

    void SetUp() override {
        Fixture::SetUp();
        // Rows go in from y = 0 up, as GL stores them, so the pattern's y is the window's y. The
        // shifts from 24 down to 0 turn 0xRRGGBBAA into the byte order R, G, B, A that the upload
        // expects.
        std::vector<uint8_t> bytes;
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int x = 0; x < kCanvasWidth; ++x)
                for (int shift = 24; shift >= 0; shift -= 8)
                    bytes.push_back(uint8_t(pattern(x, y) >> shift));
        // The pattern is written straight into the colour texture behind the canvas, so no drawing
        // state can alter it. Only a Framebuffer offers that texture, and a canvas of another kind
        // ends the set-up here.
        auto* framebuffer = dynamic_cast<Rend::Framebuffer*>(canvas.get());
        ASSERT_NE(framebuffer, nullptr);
        glBindTexture(GL_TEXTURE_2D, framebuffer->getColorTexture());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCanvasWidth, kCanvasHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                        bytes.data());
        // Unbound so that the canvas's own texture isn't left bound while the canvas is the
        // target.
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // The name is set before the texture joins the library, where the layer's "Destination" refers
    // to it by that name. Only size and format are given, no texels.
    static Core::Ref<Rend::InternalTexture> addGrab(int w, int h) {
        Core::Ref<Rend::InternalTexture> texture(new Rend::InternalTexture);
        texture->setName("grab");
        texture->setSize(w, h, Img::PF_RGBA);
        Rend::TextureLibrary::instance().add(texture);
        return texture;
    }

    // The texture's texels, bottom row first, 0xRRGGBBAA.
    static std::vector<uint32_t> texels(const Rend::InternalTexture& texture) {
        // Widened before multiplying, so the product is not computed in int.
        const size_t count = size_t(texture.getWidth()) * texture.getHeight();
        std::vector<uint8_t> bytes(count * 4);
        glBindTexture(GL_TEXTURE_2D, texture.getId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        std::vector<uint32_t> result(count);
        for (size_t i = 0; i < count; ++i)
            result[i] = rgba(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]);
        return result;
    }

    Core::Ref<EFX::CopyTextureEffect> layer{new EFX::CopyTextureEffect};
};

TEST_F(TextureCopy, GrabsTheTexturesSizeAroundThePositionsWindowPixel) {
    struct Case {
        int viewport[4];
        int w, h;
        Math::Vector2 position;
        int x, y; // lower-left corner of the rectangle read, in window pixels
    };
    // Position counts y downwards, the window upwards. In the first case the centre is (320, 480 -
    // 240), and taking off half of 256 gives (192, 112). In the second the viewport halves the
    // offsets, giving (132, 42), while the rectangle stays 256 x 256. The third gives (173, 230).
    // Every rectangle lies inside the canvas, so each texel has a pattern value to be compared
    // with.
    const Case cases[] = {
        {{0, 0, 640, 480}, 256, 256, {320, 240}, 192, 112},
        // Half the size and offset: the centre follows the viewport, the size does not.
        {{100, 50, 320, 240}, 256, 256, {320, 240}, 100 + 160 - 128, 50 + 240 - 120 - 128},
        // Positions and halves are truncated: 300.9 -> 300, 255 / 2 -> 127.
        {{0, 0, 640, 480}, 255, 101, {300.9f, 200.7f}, 300 - 127, 480 - 200 - 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "viewport " << c.viewport[0] << ", " << c.viewport[1] << ", " << c.viewport[2]
                     << " x " << c.viewport[3] << ", texture " << c.w << " x " << c.h);
        // Empties the library so that "grab" can only mean this case's texture, with this case's
        // size.
        Rend::TextureLibrary::destroy();
        const auto grab = addGrab(c.w, c.h);
        set<Core::StringVariable>(*layer, "Destination", std::string("grab"));
        set<Core::Vector2Variable>(*layer, "Position", c.position);
        // Set just before drawing because the layer places its rectangle by the current viewport,
        // and put back right after so the next case starts from the full canvas.
        glViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
        drawOnce(*layer, &app);
        glViewport(0, 0, kCanvasWidth, kCanvasHeight);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        // Must hold before texels() binds the texture's id and reads it back.
        ASSERT_TRUE(grab->isUploaded());
        const std::vector<uint32_t> got = texels(*grab);
        // Every mismatch is counted, since the increment runs only when the texel differs, but
        // just the first three are reported. A grab shifted by one pixel would otherwise print
        // tens of thousands of failures.
        int wrong = 0;
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i)
                if (got[size_t(j) * c.w + i] != pattern(c.x + i, c.y + j) && ++wrong <= 3)
                    ADD_FAILURE() << "texel " << i << ", " << j << " holds " << std::hex
                                  << got[size_t(j) * c.w + i] << ", not " << pattern(c.x + i, c.y + j);
        EXPECT_EQ(wrong, 0);
    }
}

// The destination is found and held, yet it is a picture rather than an InternalTexture. Drawing
// must skip it: it is not even uploaded, and no GL error is raised.
TEST_F(TextureCopy, LeavesADestinationOfAnotherKindAlone) {
    const auto picture = addPicture("picture", 1, 1, {rgba(1, 2, 3)});
    set<Core::StringVariable>(*layer, "Destination", std::string("picture"));
    drawOnce(*layer, &app);
    EXPECT_EQ(layer->getDestination(), picture);
    EXPECT_FALSE(picture->isUploaded());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
