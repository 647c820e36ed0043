// The blurs on the shared context: the passes each draws and what each reads,
// the pixels they leave, the cases that draw nothing, and the states they end
// with.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/Budget.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/BlurEffect.h"
#include "effects/BoxBlurEffect.h"
#include "effects/RadialBlurEffect.h"
#include "effects/TextureEffect.h"
#include "image/Image.h"
#include "render/ApplicationAdapter.h"
#include "render/GLSLResource.h"
#include "render/InternalTexture.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/render/Doubles.h"
#include "tests/render/GLQueries.h"
#include "tests/support/GLTest.h"
#include "tests/support/TestFiles.h"

namespace {

using Core::Ref;
using TestSupport::getInt;
using TestSupport::getTexParameter;
using TestSupport::readFile;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// Each bind as "name@unit".
std::vector<std::string>& binds() {
    static std::vector<std::string> b;
    return b;
}

struct Watched : Rend::InternalTexture {
    void bind() override {
        binds().push_back(getName() + "@" + std::to_string(getInt(GL_ACTIVE_TEXTURE) - GL_TEXTURE0));
        InternalTexture::bind();
    }
};

constexpr int kSide = 16;
// The viewport current when the effects draw: the result lands at its corner.
constexpr std::array<GLint, 4> kViewport = {4, 6, 40, 30};

using Pixels = std::vector<uint8_t>; // RGBA, bottom row first

std::array<GLint, 4> getInts4(GLenum name) {
    std::array<GLint, 4> v{};
    glGetIntegerv(name, v.data());
    return v;
}

Pixels texturePixels(const Rend::Texture& t) {
    Pixels p(kSide * kSide * 4);
    glBindTexture(GL_TEXTURE_2D, t.getId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return p;
}

// An image of kSide x kSide whose pixel (x, y), y counted up, is f(x, y) in grey.
Pixels image(const std::function<uint8_t(int, int)>& f) {
    Pixels p(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 4; ++c)
                p[(y * kSide + x) * 4 + c] = c == 3 ? 255 : f(x, y);
    return p;
}

uint8_t grey(const Pixels& p, int x, int y) {
    return p[(y * kSide + x) * 4];
}

class BlurGL : public TestSupport::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        Core::Log::instance().open();
        binds().clear();
        source = texture("src", image([](int, int) { return 200; }));
        destination = texture("dst", image([](int, int) { return 30; }));
        addProgram("blur.glsl", readFile(std::string(QM_SOURCE_DIR) + "/examples/glsl/blur.glsl"));
        addProgram("glow.glsl", readFile(std::string(QM_SOURCE_DIR) + "/examples/glsl/glow.glsl"));
        glViewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
        glScissor(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
        glDepthMask(GL_FALSE);
    }
    void TearDown() override {
        app.releaseResources();
        Rend::TextureLibrary::destroy();
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glViewport(0, 0, kWidth, kHeight);
        EXPECT_EQ(readFile("log.txt").find("GL_"), std::string::npos) << "no GL error was logged";
        GLTest::TearDown();
    }

    // A watched internal texture holding the pixels, registered by name in
    // place of an earlier one.
    static Ref<Watched> texture(const std::string& name, const Pixels& pixels) {
        Rend::TextureLibrary& library = Rend::TextureLibrary::instance();
        library.remove(library.find(name));
        Ref<Watched> t(new Watched);
        t->setName(name);
        t->setSize(kSide, kSide, 8);
        // Neither the viewport nor the depth buffer may stop the pixels.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glWindowPos2i(0, 0);
        glDrawPixels(kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        t->copyFromFramebuffer(0, 0, kSide, kSide);
        library.add(t);
        return t;
    }

    void addProgram(const std::string& name, const std::string& text) {
        Core::Resource record;
        record.setName(name);
        record.setData(text);
        std::stringstream bytes;
        record.write(bytes);
        Ref<Rend::GLSLResource> resource(new Rend::GLSLResource);
        resource->read(bytes);
    }

    // A new effect of the class reading "src" into "dst", one variable set.
    template <class E> static Ref<E> effect() {
        Ref<E> e(new E);
        text(*e, "Source", "src");
        text(*e, "Destination", "dst");
        return e;
    }
    static void text(EFX::Effect& e, const char* key, const char* value) {
        Core::refCast<Core::StringVariable>(e.get(key))->setValue(value);
    }
    static void integer(EFX::Effect& e, const char* key, int32_t value) {
        Core::refCast<Core::IntegerVariable>(e.get(key))->setValue(value);
    }
    static void number(EFX::Effect& e, const char* key, float value) {
        Core::refCast<Core::FloatVariable>(e.get(key))->setValue(value);
    }

    // The destination's rectangle at the viewport's corner.
    static Pixels frame() {
        Pixels p(kSide * kSide * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(kViewport[0], kViewport[1], kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }

    void draw(EFX::Effect& e, float t = 0.0f) {
        binds().clear();
        e.onDraw(&app, t);
    }

    App app;
    Ref<Watched> source, destination;
};

std::vector<std::string> repeat(std::vector<std::string> first, const std::vector<std::string>& each,
                                int times) {
    for (int i = 0; i < times; ++i)
        first.insert(first.end(), each.begin(), each.end());
    return first;
}

TEST_F(BlurGL, EachDrawsItsPassCountAndOnlyTheFirstPassReadsTheSource) {
    const std::vector<std::string> boxSourcePass = {"src@0", "src@1", "dst@0", "dst@1"};
    const std::vector<std::string> boxPair = {"dst@0", "dst@1", "dst@0", "dst@1"};
    const auto box = [&](int pairs) {
        return pairs ? repeat(boxSourcePass, boxPair, pairs - 1) : std::vector<std::string>{};
    };
    const auto layers = [](int n) {
        return n ? repeat({"src@0"}, {"dst@0"}, n - 1) : std::vector<std::string>{};
    };
    const auto passes = [](int pairs) {
        return pairs ? repeat({"src@0", "dst@0"}, {"dst@0", "dst@0"}, pairs - 1) : std::vector<std::string>{};
    };
    const int32_t huge = std::numeric_limits<int32_t>::max();
    const struct {
        const char* what;
        std::function<Ref<EFX::Effect>()> make;
        const char* count;
        int32_t value;
        std::vector<std::string> expected;
    } cases[] = {
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", -3, {}},
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", 0, {}},
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", 1, box(1)},
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", 8, box(4)},
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", 31, box(5)},
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", 32, box(5)},
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", 33, box(6)},
        {"box capped", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", huge, box(17)},
        {"radial", [] { return effect<EFX::RadialBlurEffect>(); }, "Radius", 0, {}},
        {"radial", [] { return effect<EFX::RadialBlurEffect>(); }, "Radius", 1, layers(1)},
        {"radial", [] { return effect<EFX::RadialBlurEffect>(); }, "Radius", 8, layers(4)},
        {"radial", [] { return effect<EFX::RadialBlurEffect>(); }, "Radius", 32, layers(5)},
        {"radial capped", [] { return effect<EFX::RadialBlurEffect>(); }, "Radius", huge, layers(17)},
        {"spiral", [] { return effect<EFX::SpiralBlurEffect>(); }, "Radius", -1, {}},
        {"spiral", [] { return effect<EFX::SpiralBlurEffect>(); }, "Radius", 8, layers(4)},
        {"blur", [] { return effect<EFX::BlurEffect>(); }, "Iterations", 0, {}},
        {"blur", [] { return effect<EFX::BlurEffect>(); }, "Iterations", -2, {}},
        {"blur", [] { return effect<EFX::BlurEffect>(); }, "Iterations", 1, passes(1)},
        {"blur", [] { return effect<EFX::BlurEffect>(); }, "Iterations", 3, passes(3)},
        {"blur capped", [] { return effect<EFX::BlurEffect>(); }, "Iterations", huge,
         passes(EFX::kMaxBlurIterations)},
        {"glow", [] { return effect<EFX::GlowEffect>(); }, "Iterations", 0, {}},
        {"glow", [] { return effect<EFX::GlowEffect>(); }, "Iterations", 2, passes(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.count + " " + std::to_string(c.value));
        const Ref<EFX::Effect> e = c.make();
        integer(*e, c.count, c.value);
        // Each alone in its frame: together they pass the frame's passes.
        Core::beginFrame();
        draw(*e);
        EXPECT_EQ(binds(), c.expected);
    }
}

// The pass effects of a frame draw from one budget, each pass paying for the
// pixels it fills and for itself: each effect draws all its passes while they
// fit and otherwise its first ones, asked again in the frame it gets the same
// answer, and the next frame has the budget whole again.
TEST_F(BlurGL, PassEffectsShareAFrameBudgetPaidByWhatEachPassFills) {
    const int32_t cap = EFX::kMaxBlurIterations;
    app.resizeWindow(kWidth, kHeight);
    glViewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
    const int64_t pass = EFX::passUnits(kSide * kSide, kWidth * kHeight);
    const Ref<EFX::Effect> blur = effect<EFX::BlurEffect>(), glow = effect<EFX::GlowEffect>(),
                           box = effect<EFX::BoxBlurEffect>(), radial = effect<EFX::RadialBlurEffect>(),
                           late = effect<EFX::BlurEffect>();
    // Binds: one a blur or glow pass, one a radial layer, four a box pair.
    const struct {
        const char* what;
        EFX::Effect* e;
        const char* count;
        int32_t value;
        bool newFrame;
        size_t binds;
    } draws[] = {
        {"a blur at its cap", blur.get(), "Iterations", cap, true, size_t(2 * cap)},
        {"a radial blur at its cap in the 19 passes left", radial.get(), "Radius", 1 << 16, false, 17},
        {"a box blur in the 2 left: its first pair", box.get(), "Radius", 8, false, 4},
        {"the same box blur again", box.get(), "Radius", 8, false, 4},
        {"a blur past the budget", late.get(), "Iterations", 1, false, 0},
        {"a glow short of its cap in the next frame", glow.get(), "Iterations", cap - 8, true,
         size_t(2 * cap - 16)},
        {"the box blur beside it", box.get(), "Radius", 8, false, 16},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(d.what);
        if (d.newFrame) {
            Core::beginFrame();
            // All but what the first three draws are to share.
            const int64_t room = (2 * cap + 19) * pass;
            ASSERT_EQ(EFX::framePasses().takeUpTo(EFX::kFramePassUnits - room, 0.0),
                      EFX::kFramePassUnits - room);
        }
        integer(*d.e, d.count, d.value);
        draw(*d.e);
        EXPECT_EQ(binds().size(), d.binds);
    }
}

// A pass pays only for what it fills of what it draws on: here a window of 12
// x 10 cuts the 16 x 16 destination at the viewport's corner (4, 6) to 8 x 4.
TEST_F(BlurGL, APassPaysForThePixelsItFillsOfTheWindow) {
    app.resizeWindow(12, 10);
    glViewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
    ASSERT_LT(EFX::passUnits(8 * 4, 120), EFX::passUnits(kSide * kSide, 120));
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "room for two passes cut to the window" : "less room than that");
        Core::beginFrame();
        const int64_t room = 2 * EFX::passUnits(8 * 4, 120) - (cut ? 0 : 1);
        EFX::framePasses().takeUpTo(EFX::kFramePassUnits - room, 0.0);
        const Ref<EFX::Effect> e = effect<EFX::BlurEffect>();
        integer(*e, "Iterations", 1);
        draw(*e);
        // A pair of passes, or none and the source copied in its place.
        const std::vector<std::string> expected =
            cut ? std::vector<std::string>{"src@0", "dst@0"} : std::vector<std::string>{"src@0"};
        EXPECT_EQ(binds(), expected);
    }
}

// An effect granted none of the passes it asks never leaves a target it never
// wrote on show: until it has written one it copies its source in, the way up
// its passes show it; afterwards it leaves its last picture; and a destination
// another pass effect wrote in the frame stays as that one left it.
TEST_F(BlurGL, AnEffectGrantedNoPassShowsItsLastPictureOrItsSource) {
    const Pixels upperHalf = image([](int, int y) { return y >= kSide / 2 ? 255 : 0; });
    const Pixels grey100 = image([](int, int) { return 100; });
    const auto spent = [] {
        Core::beginFrame();
        EFX::framePasses().takeUpTo(EFX::kFramePassUnits, 0.0);
    };
    // 1 with the source's top at the top, -1 upside down, 0 neither.
    const auto wayUp = [](const Pixels& p) {
        const int top = grey(p, 8, kSide - 3), bottom = grey(p, 8, 2);
        return top > 200 && bottom < 55 ? 1 : bottom > 200 && top < 55 ? -1 : 0;
    };
    const struct {
        const char* what;
        std::function<Ref<EFX::Effect>()> make;
        const char* count;
    } cases[] = {
        {"blur", [] { return effect<EFX::BlurEffect>(); }, "Iterations"},
        {"glow", [] { return effect<EFX::GlowEffect>(); }, "Iterations"},
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius"},
        {"radial", [] { return effect<EFX::RadialBlurEffect>(); }, "Radius"},
        {"spiral", [] { return effect<EFX::SpiralBlurEffect>(); }, "Radius"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        source = texture("src", upperHalf);
        destination = texture("dst", image([](int, int) { return 30; }));
        // Its own passes, for the way up.
        const Ref<EFX::Effect> drawn = c.make();
        integer(*drawn, c.count, 1);
        Core::beginFrame();
        draw(*drawn);
        const int way = wayUp(texturePixels(*destination));
        ASSERT_NE(way, 0);

        destination = texture("dst", image([](int, int) { return 30; }));
        const Ref<EFX::Effect> e = c.make();
        integer(*e, c.count, 2);
        spent();
        draw(*e);
        EXPECT_EQ(binds(), std::vector<std::string>{"src@0"}) << "one copy of the source";
        EXPECT_EQ(wayUp(texturePixels(*destination)), way) << "the source, the way up its passes show it";

        // Written by its passes, then granted none again: its last picture.
        source = texture("src", grey100);
        text(*e, "Source", "src");
        Core::beginFrame();
        draw(*e);
        const Pixels last = texturePixels(*destination);
        ASSERT_NEAR(grey(last, 8, 8), 100, 8);
        source = texture("src", upperHalf);
        text(*e, "Source", "src");
        spent();
        draw(*e);
        EXPECT_TRUE(binds().empty());
        EXPECT_EQ(texturePixels(*destination), last);

        // Another that never wrote, after one that wrote the same destination
        // in the frame: left as that one left it.
        const Ref<EFX::Effect> other = c.make();
        integer(*other, c.count, 2);
        Core::beginFrame();
        integer(*e, c.count, 1);
        draw(*e);
        const Pixels written = texturePixels(*destination);
        EFX::framePasses().takeUpTo(EFX::kFramePassUnits, 0.0);
        draw(*other);
        EXPECT_TRUE(binds().empty());
        EXPECT_EQ(texturePixels(*destination), written);
    }
}

// Source pixels 200 everywhere, or split by an edge; the result read back. The
// box blur's two samples are level in the middle of the image, so its edge sits
// off the middle and its radius reaches a few texels.
TEST_F(BlurGL, AUniformImageStaysUniformAndAnEdgeSpreadsTheRightWayUp) {
    const Pixels uniform = image([](int, int) { return 200; });
    const Pixels upperHalf = image([](int, int y) { return y >= kSide / 2 ? 255 : 0; });
    const struct {
        const char* what;
        std::function<Ref<EFX::Effect>()> make;
        const char* count;
        int32_t value;
        int edge;
    } cases[] = {
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", 8, 4},
        {"blur", [] { return effect<EFX::BlurEffect>(); }, "Iterations", 1, 8},
        {"glow", [] { return effect<EFX::GlowEffect>(); }, "Iterations", 1, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ref<EFX::Effect> e = c.make();
        integer(*e, c.count, c.value);

        source = texture("src", uniform);
        text(*e, "Source", "src");
        draw(*e);
        const Pixels flat = texturePixels(*destination);
        EXPECT_EQ(frame(), flat) << "the frame buffer holds what was copied";
        for (int i = 0; i < kSide * kSide; ++i)
            ASSERT_NEAR(flat[i * 4], 200, 2) << "pixel " << i;

        source = texture("src", upperHalf);
        text(*e, "Source", "src");
        draw(*e);
        const Pixels rows = texturePixels(*destination);
        EXPECT_GT(grey(rows, 5, kSide - 1), 200) << "the top stays bright";
        EXPECT_LT(grey(rows, 5, 0), 55) << "the bottom stays dark";

        source = texture("src", image([&](int x, int) { return x < c.edge ? 255 : 0; }));
        text(*e, "Source", "src");
        draw(*e);
        const Pixels columns = texturePixels(*destination);
        int between = 0;
        for (int x = 0; x < kSide; ++x)
            between += grey(columns, x, 5) > 20 && grey(columns, x, 5) < 235;
        EXPECT_GE(between, 2) << "the edge spreads";
        EXPECT_LT(grey(columns, 12, 5), 55) << "far from the edge it stays dark";
    }
}

// An image texture is not mirrored when bound, an internal one is: the passes
// after the first read the destination through the mirror, so a program that
// ignored its unit's texture matrix would turn an image source upside down.
TEST_F(BlurGL, AnImageSourceEndsTheRightWayUp) {
    Ref<Img::Image2D> picture(new Img::Image2D);
    picture->setName("picture");
    picture->create(kSide, kSide, 8);
    for (int y = 0; y < kSide; ++y) // rows from the top of the picture
        for (int x = 0; x < kSide; ++x)
            picture->setPixel(x, y, y < kSide / 2 ? 0xffffffffu : 0x000000ffu);
    Ref<Rend::TextureImage> image(new Rend::TextureImage);
    image->setImage(picture);
    Rend::TextureLibrary::instance().add(image);
    const struct {
        const char* what;
        std::function<Ref<EFX::Effect>()> make;
    } cases[] = {
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }},
        {"blur", [] { return effect<EFX::BlurEffect>(); }},
        {"glow", [] { return effect<EFX::GlowEffect>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ref<EFX::Effect> e = c.make();
        text(*e, "Source", "picture");
        draw(*e);
        const Pixels p = texturePixels(*destination);
        EXPECT_GT(grey(p, 8, kSide - 1), 200) << "the top of the picture at the top";
        EXPECT_LT(grey(p, 8, 0), 55);
    }
}

// The five taps with scale one texel: an edge after one horizontal pass is two
// texels wide on each side, and the weights keep a uniform image.
TEST_F(BlurGL, TheBlurProgramStepsOneTexelAndWeighsWithFactor) {
    source = texture("src", image([](int x, int) { return x < kSide / 2 ? 255 : 0; }));
    const Ref<EFX::BlurEffect> e = effect<EFX::BlurEffect>();
    draw(*e);
    const Pixels p = texturePixels(*destination);
    for (int x = 0; x < kSide; ++x) {
        SCOPED_TRACE(x);
        if (x < kSide / 2 - 2)
            EXPECT_EQ(grey(p, x, 7), 255);
        else if (x >= kSide / 2 + 2)
            EXPECT_EQ(grey(p, x, 7), 0);
        else
            EXPECT_TRUE(grey(p, x, 7) > 0 && grey(p, x, 7) < 255) << int(grey(p, x, 7));
    }

    source = texture("src", image([](int, int) { return 200; }));
    text(*e, "Source", "src");
    number(*e, "Factor", 0.5f);
    draw(*e);
    EXPECT_NEAR(grey(texturePixels(*destination), 8, 8), 50, 2) << "halved by each of the two passes";
}

// Multiply and Color go to the first pass only: grey 64 (0.25) times 2 plus red
// 0.25, then times Factor 0.5 with black.
TEST_F(BlurGL, TheGlowWeighsItsFirstPassWithMultiplyAndColorAndLaterOnesWithFactor) {
    source = texture("src", image([](int, int) { return 64; }));
    const Ref<EFX::GlowEffect> e = effect<EFX::GlowEffect>();
    number(*e, "Multiply", 2.0f);
    number(*e, "Factor", 0.5f);
    Core::refCast<Core::Vector4Variable>(e->get("Color"))->setValue(Math::Vector4(0.25f, 0.0f, 0.0f, 1.0f));
    draw(*e);
    const Pixels p = texturePixels(*destination);
    EXPECT_NEAR(p[0], 0.375 * 255, 2);
    EXPECT_NEAR(p[1], 0.25 * 255, 2);
    EXPECT_NEAR(p[2], 0.25 * 255, 2);
}

// The fixed-function blurs: one layer of radius 1 with alpha 1 covers the
// destination with the uniform source; later layers blend half over it.
TEST_F(BlurGL, TheRadialAndSpiralBlursKeepAUniformImageAndSpreadAnEdge) {
    const struct {
        const char* what;
        std::function<Ref<EFX::Effect>()> make;
    } cases[] = {
        {"radial", [] { return effect<EFX::RadialBlurEffect>(); }},
        {"spiral", [] { return effect<EFX::SpiralBlurEffect>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ref<EFX::Effect> e = c.make();
        if (c.what == std::string("spiral"))
            number(*e, "Twist", 30.0f);
        source = texture("src", image([](int, int) { return 200; }));
        text(*e, "Source", "src");
        draw(*e);
        const Pixels flat = texturePixels(*destination);
        for (int y = 2; y < kSide - 2; ++y)
            for (int x = 2; x < kSide - 2; ++x)
                ASSERT_NEAR(grey(flat, x, y), 200, 2) << x << "," << y;

        source = texture("src", image([](int x, int) { return x < kSide / 2 ? 255 : 0; }));
        text(*e, "Source", "src");
        draw(*e);
        const Pixels columns = texturePixels(*destination);
        int between = 0;
        for (int x = 0; x < kSide; ++x)
            between += grey(columns, x, 8) > 20 && grey(columns, x, 8) < 235;
        EXPECT_GE(between, 2) << "the edge spreads";
    }
}

// What the effects leave: a frame with lighting, depth test and culling on,
// the scissor test off and depth writes off beforehand.
struct EndState {
    bool lighting, depthTest, cull, scissorTest;
    GLint depthWrites;
    std::array<GLint, 4> viewport, scissor;
    GLint attribDepth, projectionDepth, modelviewDepth;
    bool operator==(const EndState&) const = default;
    static EndState now() {
        return {bool(glIsEnabled(GL_LIGHTING)),    bool(glIsEnabled(GL_DEPTH_TEST)),
                bool(glIsEnabled(GL_CULL_FACE)),   bool(glIsEnabled(GL_SCISSOR_TEST)),
                getInt(GL_DEPTH_WRITEMASK),        getInts4(GL_VIEWPORT),
                getInts4(GL_SCISSOR_BOX),          getInt(GL_ATTRIB_STACK_DEPTH),
                getInt(GL_PROJECTION_STACK_DEPTH), getInt(GL_MODELVIEW_STACK_DEPTH)};
    }
};

std::ostream& operator<<(std::ostream& out, const EndState& s) {
    return out << "lighting " << s.lighting << " depth " << s.depthTest << " cull " << s.cull << " scissor "
               << s.scissorTest << " writes " << s.depthWrites << " viewport " << s.viewport[2] << "x"
               << s.viewport[3] << " box " << s.scissor[0] << "," << s.scissor[1] << " " << s.scissor[2]
               << "x" << s.scissor[3] << " stacks " << s.attribDepth << s.projectionDepth << s.modelviewDepth;
}

TEST_F(BlurGL, TheEndStatesFollowEachEffectWhetherOrNotAPassIsDrawn) {
    const auto before = [] {
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glScissor(1, 2, 3, 4);
        glDepthMask(GL_FALSE);
        return EndState::now();
    };
    const auto restored = [](EndState s) {
        s.depthWrites = GL_TRUE;
        s.scissor = kViewport;
        return s;
    };
    const auto glowEnd = [&](EndState s) {
        s = restored(s);
        s.lighting = false;
        s.scissorTest = true;
        return s;
    };
    const struct {
        const char* what;
        std::function<Ref<EFX::Effect>()> make;
        const char* count;
        std::function<EndState(EndState)> end;
    } cases[] = {
        {"box", [] { return effect<EFX::BoxBlurEffect>(); }, "Radius", restored},
        {"radial", [] { return effect<EFX::RadialBlurEffect>(); }, "Radius", restored},
        {"spiral", [] { return effect<EFX::SpiralBlurEffect>(); }, "Radius", restored},
        {"blur", [] { return effect<EFX::BlurEffect>(); }, "Iterations", restored},
        {"glow", [] { return effect<EFX::GlowEffect>(); }, "Iterations", glowEnd},
    };
    for (const auto& c : cases)
        for (int32_t count : {0, 2}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(count));
            const Ref<EFX::Effect> e = c.make();
            integer(*e, c.count, count);
            destination = texture("dst", image([](int, int) { return 30; }));
            text(*e, "Destination", "dst");
            const Pixels unchanged = texturePixels(*destination);
            const EndState start = before();
            draw(*e);
            EXPECT_EQ(EndState::now(), c.end(start));
            EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), 0);
            if (count == 0) {
                EXPECT_EQ(texturePixels(*destination), unchanged) << "no pass, no change";
            }
        }
}

// A missing source, destination, program or sampler, or a destination that is
// no internal texture or has no pixels (a stored size of 0 wide or high): the
// destination keeps its pixels; only a missing sampler still runs the frame
// around the passes.
TEST_F(BlurGL, WhatIsMissingDrawsNothing) {
    const Pixels unchanged = texturePixels(*destination);
    // An image of the library that is no internal texture.
    struct Other : Rend::Texture {
        bool hasName(const std::string& name) const override { return name == "other"; }
        std::string getName() const override { return "other"; }
        void bind() override {}
        void unbind() override {}
        void upload() override {}
    };
    Rend::TextureLibrary::instance().add(Ref<Rend::Texture>(new Other));
    for (const auto& [name, width, height] : {std::tuple{"thin", 0, kSide}, {"flat", kSide, 0}}) {
        Ref<Watched> empty(new Watched);
        empty->setName(name);
        empty->setSize(width, height, 8);
        Rend::TextureLibrary::instance().add(empty);
    }

    const std::vector<std::function<Ref<EFX::Effect>()>> makers = {
        [] { return effect<EFX::BoxBlurEffect>(); }, [] { return effect<EFX::RadialBlurEffect>(); },
        [] { return effect<EFX::SpiralBlurEffect>(); }, [] { return effect<EFX::BlurEffect>(); },
        [] { return effect<EFX::GlowEffect>(); }};
    for (size_t i = 0; i < makers.size(); ++i)
        for (const auto& [key, name] :
             {std::pair{"Source", "missing"}, {"Destination", ""}, {"Destination", "other"},
              {"Destination", "thin"}, {"Destination", "flat"}}) {
            SCOPED_TRACE(std::to_string(i) + " " + key + " " + name);
            const Ref<EFX::Effect> e = makers[i]();
            text(*e, key, name);
            const EndState start = EndState::now();
            draw(*e);
            EXPECT_TRUE(binds().empty());
            EXPECT_EQ(EndState::now(), start) << "no state changes";
            EXPECT_EQ(texturePixels(*destination), unchanged);
        }

    // No program of the name: the GLSL effects draw nothing.
    app.removeProgram(app.findProgram("blur.glsl"));
    app.removeProgram(app.findProgram("glow.glsl"));
    for (const Ref<EFX::BlurEffect>& e :
         {effect<EFX::BlurEffect>(), Ref<EFX::BlurEffect>(effect<EFX::GlowEffect>())}) {
        EXPECT_FALSE(e->getProgram());
        const EndState start = EndState::now();
        draw(*e);
        EXPECT_TRUE(binds().empty());
        EXPECT_EQ(EndState::now(), start);
        EXPECT_EQ(texturePixels(*destination), unchanged);
    }

    // Programs without the sampler "Texture0", or with it on a unit past those
    // the renderer binds: the frame, but no pass, and the texture bound on the
    // active unit keeps its wrap modes.
    const std::string noSampler = "#vertexprogram\nvoid main() { gl_Position = ftransform(); }\n"
                                  "#fragmentprogram\nuniform sampler2D other;\nuniform float factor;\n"
                                  "void main() { gl_FragColor = texture2D(other, vec2(0.5)) * factor; }\n";
    const Rend::GLSLProgram::Sampler pastTheUnits = {"Texture0", Rend::Renderer::kTextureUnits,
                                                     GL_SAMPLER_2D};
    const std::function<void(const std::string&)> programs[] = {
        [&](const std::string& name) { addProgram(name, noSampler); },
        [&](const std::string& name) {
            app.addProgram(Ref<Rend::Program>(new TestDoubles::FakeProgram(name, nullptr, {pastTheUnits})));
        }};
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    for (size_t k = 0; k < std::size(programs); ++k) {
        for (const char* name : {"blur.glsl", "glow.glsl"}) {
            app.removeProgram(app.findProgram(name));
            programs[k](name);
        }
        for (const Ref<EFX::BlurEffect>& e :
             {effect<EFX::BlurEffect>(), Ref<EFX::BlurEffect>(effect<EFX::GlowEffect>())}) {
            ASSERT_TRUE(e->getProgram());
            SCOPED_TRACE(testing::Message() << "program " << k << " " << e->getProgram()->getName());
            glScissor(0, 0, 1, 1);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, other);
            draw(*e);
            EXPECT_TRUE(binds().empty());
            EXPECT_EQ(getInts4(GL_SCISSOR_BOX), kViewport) << "the frame ran";
            EXPECT_EQ(texturePixels(*destination), unchanged);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, other);
            for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
                EXPECT_EQ(getTexParameter(wrap), GL_REPEAT);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &other);
}

} // namespace
