// The draw modes on the shared context: each mode's result on known source and
// destination pixels (with destination alpha) against the mode's formula, the
// passes drawn and the blending left behind.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "render/ApplicationAdapter.h"
#include "render/GLExtensions.h"
#include "tests/effects/TimelineSupport.h"
#include "tests/render/GLQueries.h"
#include "tests/support/GLTest.h"

namespace {

using TestSupport::getInt;

// The smallest adapter the fixture can create. The tests use it for the set of extensions it
// holds, which one of them swaps to take blend subtraction away, and draw without any frame
// update.
class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// The blending in force: enabled, equation, source and destination factor.
struct Blending {
    bool enabled;
    GLint equation, src, dst;
    // Memberwise equality lets whole lists of passes be compared with one EXPECT_EQ.
    bool operator==(const Blending&) const = default;
};

// Used by gtest in failure messages. Hexadecimal matches the way GL headers write their constants:
// kReset prints as "off 0x8006 0x1 0x0". The stream goes back to decimal because std::hex stays in
// force.
std::ostream& operator<<(std::ostream& out, const Blending& b) {
    return out << (b.enabled ? "on " : "off ") << std::hex << "0x" << b.equation << " 0x" << b.src << " 0x"
               << b.dst << std::dec;
}

// Reads the RGB half of the state; separate alpha factors or equations would not show up here.
Blending currentBlending() {
    return {bool(glIsEnabled(GL_BLEND)), getInt(GL_BLEND_EQUATION_RGB), getInt(GL_BLEND_SRC_RGB),
            getInt(GL_BLEND_DST_RGB)};
}

// GL's initial blending state, in which the source simply replaces the destination.
const Blending kReset = {false, GL_FUNC_ADD, GL_ONE, GL_ZERO};

// An effect that draws what the test gives it, in its draw mode's frame, and
// notes the blending of every pass.
struct Layer : EFX::Effect {
    // Starts as a callable that does nothing, since calling an empty std::function throws.
    std::function<void()> geometry = [] {};
    std::vector<Blending> passes;
    void initialize() override { copyDrawMode(); }
    void deinitialize() override {}
    // The callback runs once per pass. It notes the blending before drawing, so each entry is what
    // that pass's pixels are blended with.
    void onDraw(Rend::Renderer*, float) override {
        drawWithDrawMode([&] {
            passes.push_back(currentBlending());
            geometry();
        });
    }
};

constexpr int kSide = 16;
constexpr int kPixels = kSide * kSide;
constexpr uint8_t kLevels[8] = {0, 16, 64, 100, 128, 160, 200, 255};

// Every pair of levels meets in every channel, alpha included.
std::vector<uint8_t> pixels(bool source) {
    std::vector<uint8_t> p(kPixels * 4);
    for (int i = 0; i < kPixels; ++i)
        for (int c = 0; c < 4; ++c) {
            // a changes with every pixel and b every eight, so 64 pixels cover all 8 x 8 pairs;
            // turn shifts the levels in each further 64. Pixel 77 has a = 5, b = 1, turn = 1: its
            // red is level 6 (200) in the source and level 2 (64) in the destination.
            const int a = i % 8, b = (i / 8) % 8, turn = i / 64;
            p[i * 4 + c] = source ? kLevels[(a + c + turn) % 8] : kLevels[(b + 3 * c + turn) % 8];
        }
    return p;
}

// Each pass stores its result in 8 bits, clamped.
float stored(float v) {
    // Rounds to the nearest 255th: 0.5 becomes 127.5, then 128, so 128/255.
    return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

// What each mode makes of one channel: s and d the source's and destination's
// value in it, sa and da their alphas (for the alpha channel the alphas
// themselves).
float expected(int mode, float s, float d, float sa, float da) {
    // The value returned may lie outside 0 to 1, and the caller clamps it. Where a mode takes two
    // passes, the first result goes through stored() here, because the second pass reads it back
    // clamped and rounded.
    switch (mode) {
    case 0:
        return s * sa + d * (1 - sa);
    case 1:
        return s + d * (1 - sa);
    case 2:
        return s * (1 - da) + d;
    case 3:
        return s * da;
    case 4:
        return d * sa;
    case 5:
        return s * d;
    case 6:
        return stored(d - s * d) + s; // screen, s + d - s d in two steps
    case 7:
        return std::min(s, d);
    case 8:
        return std::max(s, d);
    case 9:
        return s * sa + d;
    case 10:
        return d - s * sa;
    case 11:
        return s * (1 - d) + d * (1 - s);
    case 12:
        return d * sa - s;
    case 13:
        return s * sa;
    case 14:
        return d;
    case 15:
        return s * (1 - da);
    case 16:
        return d * (1 - sa);
    case 17:
        return s * da + d * (1 - sa);
    case 18:
        return s * (1 - da) + d * sa;
    case 19:
        return s * (1 - da) + d * (1 - sa);
    case 20: {
        // The second pass sees the first result as its destination, hence first on both sides of
        // the subtraction.
        const float first = stored(d + s * d);
        return first - s * (1 - first);
    }
    case 21: { // color dodge: d (1 + s)^2
        const float first = stored(d * (1 + s));
        return first * (1 + s);
    }
    case 22: // color burn: min(s, d - s (1 - s))
        return std::min(s, stored(d - s * (1 - s)));
    case 23: // hard light: s^2 + 2 s d (1 - s)
        // The clamp of the first pass matters: s = 0.8, d = 0.9 gives 1.44, stored as 1, and 0.64
        // + 0.2 = 0.84. Unclamped it would be 0.928.
        return s * s + stored(2 * s * d) * (1 - s);
    case 24: // soft light: s d + d^2
        return s * d + d * d;
    case 25:
        return s - d;
    case 26:
        // The inner part equals d - s, so its clamp at 0 makes the result the larger of s and d:
        // 0.6 over 0.2 gives 0 + 0.6. Without the clamp the result would be d throughout.
        return stored(d * (1 - s) - s * (1 - d)) + s;
    }
    // A mode added to the count needs a case above; -1 would be clamped to 0 and compared as
    // black.
    return -1;
}

class DrawModeTest : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        useExtensions(Rend::GLExtensions::fromCurrentContext());
        ASSERT_TRUE(app.hasExtension("GL_EXT_blend_minmax"));
        ASSERT_TRUE(app.hasExtension("GL_EXT_blend_subtract"));

        glGenTextures(2, textures);
        for (GLuint t : textures) {
            glBindTexture(GL_TEXTURE_2D, t);
            // There are no mipmaps, and the default minifying filter would leave the texture
            // incomplete. Nearest sampling also keeps texel values unmixed.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        }
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target(), 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        GLint alphaBits = 0;
        glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
        // Modes that use the destination's alpha need a target that stores it.
        ASSERT_EQ(alphaBits, 8);

        glViewport(0, 0, kSide, kSide);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per pixel, so texel centres fall on pixel centres.
        glOrtho(0, kSide, 0, kSide, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        // Dithering is on by default in GL and could shift the stored values.
        glDisable(GL_DITHER);
        // Texture colour and alpha reach blending untouched by the current colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        upload(source(), pixels(true));
        layer.geometry = [this] { drawSource(); };
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    void TearDown() override {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        glDeleteTextures(2, textures);
        glDisable(GL_TEXTURE_2D);
        // A test can end with blending still on, and the context is shared, so the state is put
        // back here.
        glDisable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ZERO);
        GLTest::TearDown();
    }

    GLuint source() const { return textures[0]; }
    GLuint target() const { return textures[1]; }

    void useExtensions(const Rend::GLExtensions& extensions) { app.setExtensions(extensions); }

    static void upload(GLuint texture, const std::vector<uint8_t>& rgba) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }

    // The source texture over the whole target, one texel per pixel.
    void drawSource() {
        glEnable(GL_TEXTURE_2D);
        // upload() leaves the target texture bound, and sampling the texture being drawn to is
        // undefined, so every pass binds the source.
        glBindTexture(GL_TEXTURE_2D, source());
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(kSide, 0);
        glTexCoord2f(1, 1);
        glVertex2f(kSide, kSide);
        glTexCoord2f(0, 1);
        glVertex2f(0, kSide);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        ++draws;
    }

    // Draws the layer in the mode over the destination pixels.
    std::vector<uint8_t> drawInMode(int mode) {
        // The previous draw has changed the target, so each mode starts from fresh destination
        // pixels.
        upload(target(), pixels(false));
        layer.setDrawMode(mode);
        layer.passes.clear();
        layer.draw(nullptr, 0);
        return readPixels(0, 0, kSide, kSide);
    }

    App app;
    Layer layer;
    GLuint textures[2] = {};
    GLuint fbo = 0;
    int draws = 0;
};

TEST_F(DrawModeTest, EveryModeGivesItsFormulaWithinOneStep) {
    const std::vector<uint8_t> src = pixels(true), dst = pixels(false);
    for (int mode = 0; mode < EFX::kDrawModeCount; ++mode) {
        const std::vector<uint8_t> got = drawInMode(mode);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << EFX::kDrawModeNames[mode];
        EXPECT_EQ(currentBlending(), kReset) << EFX::kDrawModeNames[mode];
        int wrong = 0;
        // Stops at the first pixel that brings the count to four, to keep a broken mode's output
        // short.
        for (int i = 0; i < kPixels && wrong < 4; ++i) {
            const float sa = src[i * 4 + 3] / 255.0f, da = dst[i * 4 + 3] / 255.0f;
            for (int c = 0; c < 4; ++c) {
                const float s = src[i * 4 + c] / 255.0f, d = dst[i * 4 + c] / 255.0f;
                // Adding 0.5 keeps the cast from truncating a product just below a whole number.
                const int want = int(stored(expected(mode, s, d, sa, da)) * 255.0f + 0.5f);
                const int have = got[i * 4 + c];
                // ++wrong is never zero, so it only counts, and only for differences above one
                // step.
                if (std::abs(have - want) > 1 && ++wrong)
                    ADD_FAILURE() << EFX::kDrawModeNames[mode] << ": channel " << c << " of source "
                                  << int(src[i * 4 + c]) << " alpha " << int(src[i * 4 + 3])
                                  << " over destination " << int(dst[i * 4 + c]) << " alpha "
                                  << int(dst[i * 4 + 3]) << " gave " << have << ", not " << want;
            }
        }
    }
}

TEST_F(DrawModeTest, PassesAndTheirBlending) {
    // Differs from kReset, so both untouched blending and the reset afterwards can be told apart.
    const Blending found = {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE};
    struct Case {
        int mode;
        std::vector<Blending> passes;
    };
    const Case cases[] = {
        {1, {{true, GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}}},
        {6, {{true, GL_FUNC_REVERSE_SUBTRACT, GL_DST_COLOR, GL_ONE}, {true, GL_FUNC_ADD, GL_ONE, GL_ONE}}},
        // color dodge keeps its blending for the second pass; soft light has one.
        {21, {{true, GL_FUNC_ADD, GL_DST_COLOR, GL_ONE}, {true, GL_FUNC_ADD, GL_DST_COLOR, GL_ONE}}},
        {24, {{true, GL_FUNC_ADD, GL_DST_COLOR, GL_DST_COLOR}}},
        // Outside the table: one pass with the blending as found, then reset.
        {27, {found}},
        {-1, {found}},
    };
    for (const Case& c : cases) {
        glEnable(GL_BLEND);
        glBlendEquation(found.equation);
        glBlendFunc(found.src, found.dst);
        draws = 0;
        drawInMode(c.mode);
        EXPECT_EQ(layer.passes, c.passes) << "mode " << c.mode;
        // Counted in drawSource(), apart from the layer's own notes.
        EXPECT_EQ(draws, int(c.passes.size())) << "mode " << c.mode;
        EXPECT_EQ(currentBlending(), kReset) << "mode " << c.mode;
    }
}

TEST_F(DrawModeTest, WithoutBlendSubtractOnlyOverlaysSecondPassChangesBlending) {
    std::unordered_set<std::string> names = {"GL_EXT_blend_minmax"};
    // The set lacks GL_EXT_blend_subtract, which the fixture's set was required to have.
    useExtensions(Rend::GLExtensions(names, 2, 1));
    const Blending found = {true, GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE};
    struct Case {
        int mode;
        std::vector<Blending> passes;
    };
    const Case cases[] = {
        {5, {found}},
        {6, {found, found}},
        {20, {found, {true, GL_FUNC_REVERSE_SUBTRACT, GL_ONE_MINUS_DST_COLOR, GL_ONE}}},
        {22, {found, found}},
    };
    for (const Case& c : cases) {
        // Set again for every case, as the draw before may have left other blending behind.
        glEnable(GL_BLEND);
        glBlendEquation(found.equation);
        glBlendFunc(found.src, found.dst);
        drawInMode(c.mode);
        EXPECT_EQ(layer.passes, c.passes) << "mode " << c.mode;
        // No reset is expected here: the last pass's blending stays, which for mode 20 is the
        // reverse subtraction.
        EXPECT_EQ(currentBlending(), c.passes.back()) << "mode " << c.mode << ": end leaves blending alone";
    }
}

} // namespace
