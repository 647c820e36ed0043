// The noise and dissolve overlays on the 640 x 480 canvas: the noise tiled at
// one texel per viewport pixel and scrolled, the dissolve's threshold over a
// pattern of alphas, and the state each leaves.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/DissolveEffect.h"
#include "effects/NoiseEffect.h"
#include "tests/effects/LayerCanvas.h"

namespace {

using namespace LayerCanvas;
using TestSupport::getInt;

// Environment parameters belong to a texture unit, so the unit must be active while it is queried.
// Unit 0 is active on return, whatever was active before the call.
GLint texEnv(GLenum unit, GLenum name) {
    glActiveTexture(unit);
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
    glActiveTexture(GL_TEXTURE0);
    return value;
}

// Red encodes a texel's column (40, 90, 140, 190) and green its row (60, 160), so the colour of a
// wrong pixel tells which texel was sampled instead.
class NoiseLayer : public Fixture {
protected:
    // 4 x 2 texels, each its own colour.
    static uint32_t texel(int i, int j) { return rgba(uint8_t(40 + 50 * i), uint8_t(60 + 100 * j), 7); }

    void SetUp() override {
        Fixture::SetUp();
        std::vector<uint32_t> pixels;
        // Rows are the outer loop because the picture is filled row by row: texel (i, j) lands at
        // index 4 * j + i.
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 4; ++i)
                pixels.push_back(texel(i, j));
        noise = addPicture("noise", 4, 2, pixels);
        set<Core::StringVariable>(*layer, "Noise", std::string("noise"));
    }

    // The renderer's viewport, which sets the texel density; drawing still
    // covers the whole canvas.
    void useViewport(int width, int height) {
        // The renderer is told first; the two direct calls after it have the last word, so OpenGL
        // draws to the full canvas with no scissor even when the renderer's viewport is smaller or
        // larger.
        app.setViewport(0, 0, width, height);
        glViewport(0, 0, kCanvasWidth, kCanvasHeight);
        glDisable(GL_SCISSOR_TEST);
    }

    Core::Ref<Rend::TextureImage> noise;
    Core::Ref<EFX::NoiseEffect> layer{new EFX::NoiseEffect};
};

TEST_F(NoiseLayer, TilesOneTexelPerViewportPixelScrolledByTheOffset) {
    struct Case {
        int viewportWidth, viewportHeight;
        Math::Vector2 offset;
    };
    // The viewport's width over the canvas's width is the step in texels per pixel: 1 for 640, 0.5
    // for 320 and 1.5 for 960, where some texels are skipped. The fractional offset only shows at
    // a step below one.
    const Case cases[] = {
        {640, 480, {0, 0}},    {640, 480, {1, 1}}, // positive x moves the pattern left
        {640, 480, {-3, 0}},   {320, 240, {0, 0}}, // a smaller viewport: each texel twice as large
        {320, 240, {0.5f, 0}}, {960, 720, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.viewportWidth << " x " << c.viewportHeight << ", offset "
                                        << c.offset.x << ", " << c.offset.y);
        clear(0, 0, 0, 0);
        useViewport(c.viewportWidth, c.viewportHeight);
        set<Core::Vector2Variable>(*layer, "Offset", c.offset);
        drawOnce(*layer, &app);
        const std::vector<uint32_t> got = picture();
        int wrong = 0;
        for (int y = 0; y < kCanvasHeight; ++y)
            for (int x = 0; x < kCanvasWidth; ++x) {
                // The texel under the pixel's centre, counted in texels.
                const double s = c.offset.x + (x + 0.5) * c.viewportWidth / kCanvasWidth;
                // Example along x: viewport 320 and offset 0.5 put pixel 1 at 0.5 + 1.5 * 320 /
                // 640 = 1.25, which is texel 1.
                const double t = c.offset.y + (y + 0.5) * c.viewportHeight / kCanvasHeight;
                // Offsets can be negative, and % keeps the sign of its left operand, hence floor
                // and the second modulo. Offset -3 puts pixel 0 at -2.5: floor gives -3, -3 % 4 is
                // -3, and adding 4 gives column 1. A plain cast would round to -2 and pick column
                // 2.
                const int i = ((int(std::floor(s)) % 4) + 4) % 4, j = ((int(std::floor(t)) % 2) + 2) % 2;
                // The counter rises only on a mismatch, since && stops early; the first three are
                // printed and the rest only counted, so a broken pattern does not flood the log
                // with 307200 lines.
                if (got[size_t(y) * kCanvasWidth + x] != texel(i, j) && ++wrong <= 3)
                    ADD_FAILURE() << "at " << x << ", " << y << std::hex << ": "
                                  << got[size_t(y) * kCanvasWidth + x] << ", not " << texel(i, j);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(NoiseLayer, IsTintedAndBlendedThroughItsDrawMode) {
    useViewport(kCanvasWidth, kCanvasHeight);
    clear(0.25f, 0.25f, 0.25f, 0.25f);
    set<Core::EnumVariable>(*layer, "DrawMode", std::string("additive"));
    set<Core::Vector4Variable>(*layer, "Color", Math::Vector4(1, 0.5f, 1, 1));
    drawOnce(*layer, &app);
    // Texel (0, 0) is (40, 60, 7) and (1, 1) is (90, 160, 7); grey 64 is added.
    EXPECT_TRUE(sameColour(at(0, 0), rgba(104, 94, 71, 255)));
    // Pixel (5, 1) shows texel (1, 1) because 5 mod 4 is 1. Green is halved by the tint before the
    // grey is added: 160 * 0.5 + 64 = 144. Alpha, 255 + 64, clamps at 255.
    EXPECT_TRUE(sameColour(at(5, 1), rgba(154, 144, 71, 255)));
}

TEST_F(NoiseLayer, LeavesTheEnableFlagsItFoundTheModulationAndRepeatingWraps) {
    useViewport(kCanvasWidth, kCanvasHeight);
    // Each of these could change or hide the quad, so the exact colour checked after the draw
    // proves they were off while drawing, and the loop after it that they came back on.
    const GLenum flags[] = {GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE};
    for (GLenum flag : flags)
        glEnable(flag);
    glDepthMask(GL_FALSE);
    const GLint attributes = getInt(GL_ATTRIB_STACK_DEPTH);
    drawOnce(*layer, &app);
    EXPECT_EQ(at(0, 0), texel(0, 0)); // drawn despite them
    for (GLenum flag : flags)
        EXPECT_TRUE(glIsEnabled(flag)) << std::hex << flag;
    // The depth mask is the exception to the restoring: it was off before the draw and is on
    // afterwards.
    EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(getInt(GL_ATTRIB_STACK_DEPTH), attributes);
    EXPECT_EQ(texEnv(GL_TEXTURE0, GL_TEXTURE_ENV_MODE), GL_MODULATE);
    EXPECT_FALSE(app.getUnitTexture(0));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    // The renderer's unit is empty by now, so the texture is bound directly to read its parameters
    // and unbound again.
    glBindTexture(GL_TEXTURE_2D, noise->getId());
    GLint wrap[2] = {};
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap[0]);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap[1]);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrap[0], GL_REPEAT);
    EXPECT_EQ(wrap[1], GL_REPEAT);
    for (GLenum flag : flags)
        glDisable(flag);

    // Without its texture it draws nothing.
    clear(0, 0, 0, 0);
    // No picture of this name was added, so the cleared canvas must stay as it is.
    set<Core::StringVariable>(*layer, "Noise", std::string("missing"));
    drawOnce(*layer, &app);
    EXPECT_EQ(at(0, 0), rgba(0, 0, 0, 0));
}

class DissolveLayer : public Fixture {
protected:
    // The alphas are multiples of 51, a fifth of 255, so the columns stand at 0, 0.2, 0.4, 0.6,
    // 0.8 and 1 when compared with a threshold.
    static constexpr uint8_t kAlphas[6] = {0, 51, 102, 153, 204, 255};
    const uint32_t kRed = rgba(255, 0, 0), kGreen = rgba(0, 255, 0), kBlue = rgba(0, 0, 255),
                   kWhite = rgba(255, 255, 255);

    void SetUp() override {
        Fixture::SetUp();
        addPicture("photo", 2, 2, {kRed, kGreen, kBlue, kWhite});
        std::vector<uint32_t> columns;
        for (uint8_t a : kAlphas)
            columns.push_back(rgba(9, 9, 9, a));
        addPicture("columns", 6, 1, columns);
        addPicture("flat", 1, 1, {rgba(9, 9, 9, 128)});
        set<Core::StringVariable>(*layer, "Texture", std::string("photo"));
        set<Core::StringVariable>(*layer, "Pattern", std::string("columns"));
    }

    // The photo's colour at a canvas pixel, t = 0 along the top.
    uint32_t photo(int x, int y) const {
        // The 2 x 2 photo is stretched over the canvas, so each of its texels fills one quadrant:
        // red and green above, blue and white below.
        return y < kCanvasHeight / 2 ? (x < kCanvasWidth / 2 ? kRed : kGreen)
                                     : (x < kCanvasWidth / 2 ? kBlue : kWhite);
    }

    Core::Ref<EFX::DissolveEffect> layer{new EFX::DissolveEffect};
};

TEST_F(DissolveLayer, ShowsTheTextureWhereThePatternsAlphaIsAtMostTheThreshold) {
    struct Case {
        float threshold;
        int columnsShown;
    };
    // The comparison includes equality: threshold 0 still shows the column of alpha 0, and 1 shows
    // all six. Threshold 0.5 passes 0, 0.2 and 0.4, hence three columns.
    const Case cases[] = {{0, 1}, {0.3f, 2}, {0.5f, 3}, {0.7f, 4}, {0.9f, 5}, {1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold);
        clear(0, 0, 0, 0);
        set<Core::FloatVariable>(*layer, "Dissolve", c.threshold);
        drawOnce(*layer, &app);
        for (int column = 0; column < 6; ++column)
            for (int y : {100, 380}) {
                // The middle of each column, 53 for the first and 586 for the last, keeps clear of
                // the borders between pattern texels. The two rows lie in the photo's upper and
                // lower halves.
                const int x = int((column + 0.5) * kCanvasWidth / 6);
                // The photo's colour with the pattern's alpha, or the canvas as it was.
                const uint32_t want = column < c.columnsShown ? (photo(x, y) & 0xffffff00u) | kAlphas[column]
                                                              : rgba(0, 0, 0, 0);
                // Column 1 at y = 100 should read ff000033: the photo's red with the pattern's 51.
                // Column 0 has alpha 0 when shown, yet its colour still tells it from the cleared
                // canvas.
                EXPECT_EQ(at(x, y), want) << std::hex << "column " << column << " at " << x << ", " << y;
            }
    }
}

TEST_F(DissolveLayer, AConstantPatternSwitchesTheWholeScreenAtOnce) {
    set<Core::StringVariable>(*layer, "Pattern", std::string("flat"));
    // Alpha 128 is 0.502; thresholds are compared in the alpha's own steps.
    for (const float threshold : {0.49f, 0.51f}) {
        clear(0, 0, 0, 0);
        set<Core::FloatVariable>(*layer, "Dissolve", threshold);
        drawOnce(*layer, &app);
        int shown = 0;
        for (uint32_t pixel : picture())
            shown += pixel != rgba(0, 0, 0, 0);
        // 128 / 255 is about 0.50196, so 0.49 shows no pixel and 0.51 shows all of them; nothing
        // in between is allowed.
        EXPECT_EQ(shown, threshold < 128 / 255.0f ? 0 : kCanvasWidth * kCanvasHeight) << threshold;
    }
}

TEST_F(DissolveLayer, LeavesItsCombinersAndAlphaFunctionBehind) {
    set<Core::FloatVariable>(*layer, "Dissolve", 0.75f);
    glEnable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    drawOnce(*layer, &app);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // Only the enable flag of the alpha test is switched off again. Its function and reference
    // value stay as the draw set them.
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_EQ(getInt(GL_ALPHA_TEST_FUNC), GL_LEQUAL);
    EXPECT_FLOAT_EQ(TestSupport::getFloat(GL_ALPHA_TEST_REF), 0.75f);
    struct Env {
        GLenum unit, name;
        GLint value;
    };
    // Unit 0 replaces the colour with the photo's. Unit 1 passes that colour through as
    // GL_PREVIOUS and takes its alpha from the pattern, which is the alpha the test then compares
    // with the threshold.
    const Env envs[] = {
        {GL_TEXTURE0, GL_TEXTURE_ENV_MODE, GL_COMBINE}, {GL_TEXTURE0, GL_COMBINE_RGB, GL_REPLACE},
        {GL_TEXTURE0, GL_SOURCE0_RGB, GL_TEXTURE},      {GL_TEXTURE0, GL_OPERAND0_RGB, GL_SRC_COLOR},
        {GL_TEXTURE1, GL_TEXTURE_ENV_MODE, GL_COMBINE}, {GL_TEXTURE1, GL_COMBINE_RGB, GL_REPLACE},
        {GL_TEXTURE1, GL_SOURCE0_RGB, GL_PREVIOUS},     {GL_TEXTURE1, GL_OPERAND0_RGB, GL_SRC_COLOR},
        {GL_TEXTURE1, GL_COMBINE_ALPHA, GL_REPLACE},    {GL_TEXTURE1, GL_SOURCE0_ALPHA, GL_TEXTURE},
        {GL_TEXTURE1, GL_OPERAND0_ALPHA, GL_SRC_ALPHA},
    };
    for (const Env& e : envs)
        EXPECT_EQ(texEnv(e.unit, e.name), e.value) << std::hex << e.unit << " " << e.name;
    EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_FALSE(app.getUnitTexture(0));
    EXPECT_FALSE(app.getUnitTexture(1));
    glDisable(GL_LIGHTING);

    // Either texture missing: nothing is drawn.
    for (const char* key : {"Texture", "Pattern"}) {
        clear(0, 0, 0, 0);
        set<Core::StringVariable>(*layer, key, std::string("missing"));
        // At threshold 1 both textures together would cover the whole canvas, so an untouched
        // pixel can only mean that the draw was skipped.
        set<Core::FloatVariable>(*layer, "Dissolve", 1.0f);
        drawOnce(*layer, &app);
        EXPECT_EQ(at(10, 10), rgba(0, 0, 0, 0)) << key;
        // The valid name goes back in, so that the second round lacks the pattern alone.
        set<Core::StringVariable>(*layer, key, std::string(key[0] == 'T' ? "photo" : "columns"));
    }
}

} // namespace
