// The user filter and blend, dither, depth of field and ambient occlusion on the
// shared context, with programs that echo their samplers as colour channels and
// keep their uniforms alive; and what the shared pass does for every effect: the
// second quad of the two-pass draw modes, parameters evaluated at the draw time.
#include "effects/DepthEffects.h"
#include "effects/DitherEffect.h"
#include "effects/FilterEffects.h"
#include "math/Envelope.h"
#include "render/GLExtensions.h"
#include "tests/effects/PostEffectTest.h"

namespace {

// Keeps uniforms from being optimised away without changing the colour.
std::string keep(const std::vector<std::string>& uniforms) {
    // Starting from "0.0" keeps the expression valid for an empty list. The result goes into alpha
    // only, scaled so far down that even a sum of 1024 adds about 0.0001, well under one 8-bit
    // step of 1 / 255. Without such a use the compiler may drop a uniform, and its value could not
    // be read back.
    std::string sum = "0.0";
    for (const std::string& u : uniforms)
        sum += " + " + u;
    return " + vec4(0.0, 0.0, 0.0, (" + sum + ") * 1e-7)";
}

// Red and green the texture coordinate, blue the sampler's blue.
std::string coordinates(const std::string& sampler, const std::string& uniforms = "",
                        const std::vector<std::string>& used = {}) {
    // A pixel's red and green tell which part of the texture landed there, which reveals
    // mirroring, while blue marks the pixels the quad covered when the texture is blue.
    return std::string(kVertex) + "uniform sampler2D " + sampler + ";\n" + uniforms +
           "void main() { vec2 c = gl_TexCoord[0].xy; gl_FragColor = vec4(c, texture2D(" + sampler +
           ", c).b, 1.0)" + keep(used) + "; }\n";
}

// The sum is a scalar, so a vector uniform takes part through one of its components; that is
// enough to keep the whole uniform alive.
const std::string kFilter =
    coordinates("Texture0", "uniform vec4 Color;\nuniform vec2 TexelSize;\n", {"Color.r", "TexelSize.x"});

// Red from the base, green from the decal.
const std::string kBlend =
    std::string(kVertex) +
    "uniform sampler2D Texture0;\nuniform sampler2D Texture1;\nuniform vec4 Color;\n"
    "void main() { vec2 c = gl_TexCoord[0].xy; gl_FragColor = vec4(texture2D(Texture0, "
    "c).r, texture2D(Texture1, c).g, 0.0, 1.0) * Color; }\n";

// Red from the source, green from the first pattern, blue from the second.
const std::string kDither =
    std::string(kVertex) +
    "uniform sampler2D Texture;\nuniform sampler2D Pattern1;\nuniform sampler2D Pattern2;\n"
    "uniform vec4 Color;\nuniform float Treshold;\nuniform vec2 Size;\n"
    "void main() { vec2 c = gl_TexCoord[0].xy; gl_FragColor = vec4(texture2D(Texture, c).r, "
    "texture2D(Pattern1, c).g, texture2D(Pattern2, c).b, 1.0)" +
    keep({"Color.r", "Treshold", "Size.x"}) + "; }\n";

// The order counts: the dither test indexes this array with the effect's method number, 0 for
// "Average" up to 4 for "Pencil".
const char* const kDitherPrograms[] = {"dither_average.glsl", "dither_ordered.glsl", "dither_random.glsl",
                                       "dither_awp.glsl", "pencil_sketch.glsl"};

// Red, green and blue from the three samplers, at half alpha.
std::string threeSamplers(const std::string& a, const std::string& b, const std::string& c,
                          const std::string& uniforms, const std::vector<std::string>& used) {
    // The half alpha makes the blending visible: a quad weighted by its alpha comes out at half
    // strength, where one written unblended would keep the full colour.
    return std::string(kVertex) + "uniform sampler2D " + a + ";\nuniform sampler2D " + b +
           ";\nuniform sampler2D " + c + ";\n" + uniforms +
           "void main() { vec2 t = gl_TexCoord[0].xy; gl_FragColor = vec4(texture2D(" + a +
           ", t).r, texture2D(" + b + ", t).g, texture2D(" + c + ", t).b, 0.5)" + keep(used) + "; }\n";
}

// A white texel in every sampler gives half-transparent white, and a sampler left without its
// texture would show as a missing channel.
const std::string kDof =
    threeSamplers("Base", "Depth", "Blurred",
                  "uniform float Aperture;\nuniform float FocalLength;\nuniform float PlaneInFocus;\n"
                  "uniform vec2 CameraRange;\n",
                  {"Aperture", "FocalLength", "PlaneInFocus", "CameraRange.x"});

std::string occlusion(const std::string& last) {
    return threeSamplers(
        "Base", "Depth", "Rotate",
        "uniform float radius;\nuniform float attBias;\nuniform float attScale;\nuniform float " + last +
            ";\nuniform vec2 CameraRange;\nuniform vec2 ScreenSize;\n",
        {"radius", "attBias", "attScale", last, "CameraRange.x", "ScreenSize.x"});
}

// The cast is unchecked, so V must be the variable's real type and the key must exist:
// findVariable returns null for a name the effect lacks.
template <class V, class T> void set(EFX::Node& effect, const char* key, const T& value) {
    static_cast<V*>(effect.findVariable(key))->setValue(value);
}

// Fragments that reached the frame while f ran: a quad over the window gives
// kWidth x kHeight for each time it is drawn.
template <class F> GLuint samplesOf(F f) {
    // Reading the result waits until the GPU has finished, so the count is final. Only one such
    // query can be active at a time, so f must not start its own. Fragments rejected by the depth
    // or alpha test are not counted.
    GLuint query = 0, samples = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
    f();
    glEndQuery(GL_SAMPLES_PASSED);
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    glDeleteQueries(1, &query);
    return samples;
}

// Works on whichever unit is active and leaves no 2D texture bound there, so a binding that a case
// depends on has to be made after this call.
GLint parameterOf(GLuint texture, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint value = getTexParameter(name);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// Like parameterOf, this ends with the active unit's 2D binding empty.
void setParameter(GLuint texture, GLenum name, GLint value) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, name, value);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Colours are packed with red in the highest byte, so channel 0 is shifted down by 24 and alpha,
// channel 3, by 0: channel 1 of 0xff8000ff is 0x80.
uint8_t channel(uint32_t rgba, int c) {
    return uint8_t(rgba >> (24 - 8 * c));
}

// The base fixture supplies the renderer, textures and programs. This one makes sure the renderer
// has shader extensions and a viewport before each test, and lets a case start over with a new
// renderer in the same OpenGL context.
class PassEffects : public PostEffects {
protected:
    void SetUp() override {
        PostEffects::SetUp();
        prepareApp();
    }
    // The dither leaves these on.
    void TearDown() override {
        // The context is shared, so flags left on here would still be on in the next test.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        PostEffects::TearDown();
    }
    // A renderer that knows its context's extensions, its viewport the window.
    void prepareApp() {
        // Also called in mid-test, to give back the extensions or viewport that a case took away.
        app->setExtensions(Rend::GLExtensions::fromCurrentContext());
        app->resizeWindow(kWidth, kHeight);
        app->resetViewport();
    }
    // The renderer's unbind leaves the OpenGL binding behind for programs to see;
    // a case that shows which samplers were bound starts from empty units.
    static void emptyUnits() {
        // Unit 0 is made active last, as the code that follows expects to bind there.
        for (GLenum unit = 0; unit < Rend::Renderer::kTextureUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    void renewApp() {
        // A new renderer knows no programs, so each case has to add its own again. Textures added
        // earlier are still found by name.
        app = std::make_unique<App>();
        prepareApp();
    }
    // The texture made by addTexture, uploaded so that its parameters can be set.
    GLuint uploaded(const Core::Ref<Rend::TextureImage>& texture) {
        // Binding creates the OpenGL texture, so the id is asked for only afterwards.
        texture->bind();
        texture->unbind();
        return texture->getId();
    }
    void addDitherPrograms() {
        // All five names get the same source, so the picture does not tell which program ran; the
        // tests find that out from the uniforms of the one they expect.
        for (const char* name : kDitherPrograms)
            addProgram(name, kDither);
    }
};

// The filter and the dither place their quad alike: "Rect. Width" x "Rect. Height"
// units of the 640 x 480 screen centred on "Position", y up.
TEST_F(PassEffects, FilterAndDitherStretchTheTextureOverTheirRectangle) {
    addProgram("filter", kFilter);
    // Only the default method's program is needed here, since the dither's method is never changed
    // in this test.
    addProgram("dither_average.glsl", coordinates("Texture"));
    addTexture("tex", 0, 0, 255);
    auto filter = make<EFX::FilterEffect>({{"Texture", "tex"}, {"Filter", "filter"}});
    auto dither = make<EFX::DitherEffect>({{"Texture", "tex"}});
    struct Case {
        const char* what;
        float x, y;
        int32_t w, h;
        int covered[4]; // pixel rectangle x0, y0, x1, y1 (exclusive)
        bool mirrored;
    };
    // The 640 x 480 units map onto 64 x 64 pixels, so a column is 10 units wide. The width of 1
    // spans 324.5 to 325.5, or 32.45 to 32.55 in pixels, around the centre 32.5; halving it as an
    // integer would give an empty quad. Centred on the origin, only the upper right quarter of the
    // rectangle is on screen, 32 x 32 pixels.
    const Case cases[] = {
        {"defaults cover the screen", 320, 240, 640, 480, {0, 0, 64, 64}, false},
        // Half a unit each side of 325: the centre of pixel column 32 only.
        {"odd width keeps its half", 325, 240, 1, 480, {32, 0, 33, 64}, false},
        {"centred on the corner", 0, 0, 640, 480, {0, 0, 32, 32}, false},
        {"negative width mirrors", 320, 240, -640, 480, {0, 0, 64, 64}, true},
    };
    // Both effects go through the same cases and stay alive between them, so each case must set
    // position, width and height anew.
    for (EFX::Node* effect : {static_cast<EFX::Node*>(filter.get()), static_cast<EFX::Node*>(dither.get())}) {
        for (const Case& c : cases) {
            const std::string what = std::string(effect == filter.get() ? "filter: " : "dither: ") + c.what;
            set<Core::Vector2Variable>(*effect, "Position", Math::Vector2(c.x, c.y));
            set<Core::IntegerVariable>(*effect, "Rect. Width", c.w);
            set<Core::IntegerVariable>(*effect, "Rect. Height", c.h);
            glClear(GL_COLOR_BUFFER_BIT);
            effect->onDraw(app.get(), 0.0f);
            const int w = c.covered[2] - c.covered[0], h = c.covered[3] - c.covered[1];
            int inside = 0;
            // The count covers the whole window, so a quad that spills outside the expected
            // rectangle is noticed as well as one that is too small.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    inside += channel(pixelRGBA(x, y), 2) > 250;
            EXPECT_EQ(inside, w * h) << what;
            const uint32_t left = pixelRGBA(c.covered[0], c.covered[1]);
            const uint32_t right = pixelRGBA(c.covered[2] - 1, c.covered[1]);
            EXPECT_GT(channel(left, 2), 250) << what;
            // Red holds the horizontal texture coordinate, which grows to the right unless the
            // quad is mirrored. With a single column both samples are the same pixel and there is
            // nothing to compare.
            if (w > 1) {
                EXPECT_EQ(channel(left, 0) > channel(right, 0), c.mirrored) << what;
            }
        }
    }
}

TEST_F(PassEffects, FilterHandsItsTexelSizeAndSkipsATextureOfNoSize) {
    const auto program = addProgram("filter", kFilter);
    addTexture("tex", 0, 0, 255);
    auto filter = make<EFX::FilterEffect>({{"Texture", "tex"}, {"Filter", "filter"}});
    filter->onDraw(app.get(), 0.0f);
    EXPECT_EQ(uniform(*program, "TexelSize", 2), (std::vector<float>{1.0f / 256, 1.0f / 256}));
    // "Width" and "Height" feed only the texel size, as their reciprocals: 512 x 128 gives 1/512
    // and 1/128. The quad is sized by "Rect. Width" and "Rect. Height", so it must still reach
    // both corners.
    set<Core::FloatVariable>(*filter, "Width", 512.0f);
    set<Core::FloatVariable>(*filter, "Height", 128.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    filter->onDraw(app.get(), 0.0f);
    EXPECT_EQ(uniform(*program, "TexelSize", 2), (std::vector<float>{1.0f / 512, 1.0f / 128}));
    EXPECT_GT(channel(pixelRGBA(0, 0), 2), 250) << "the rectangle is the same";
    EXPECT_GT(channel(pixelRGBA(kWidth - 1, kHeight - 1), 2), 250) << "the rectangle is the same";

    // A size of zero has no reciprocal, so the draw has to be skipped without touching any state,
    // whichever of the two is zero.
    for (const char* key : {"Width", "Height"}) {
        set<Core::FloatVariable>(*filter, key, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const Snapshot before = snapshot();
        filter->onDraw(app.get(), 0.0f);
        EXPECT_TRUE(snapshot() == before) << key;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << key;
        expectAll(0x00000000, 0, 0, kWidth, kHeight, key);
        // Back to a usable size, so that the next round is skipped for its own key and not for
        // this one.
        set<Core::FloatVariable>(*filter, key, 64.0f);
    }
}

// The program named by "Filter" or "Blender" is looked up only where the shader
// extensions exist, and a new name takes effect at once.
TEST_F(PassEffects, FilterAndBlendFindTheProgramTheirVariableNames) {
    addProgram("mine", kFilter);
    addTexture("tex", 255, 255, 255);
    struct Case {
        const char* what;
        const char* name;
        bool extensions;
        bool drawn;
    };
    // The program "mine" stays registered throughout, so the last case can fail to draw only
    // because of the absent extensions.
    for (const Case c : {Case{"found", "mine", true, true}, Case{"empty name", "", true, false},
                         Case{"no such program", "theirs", true, false},
                         Case{"no shader extensions", "mine", false, false}}) {
        // A default-constructed set stands for a context without shader support; prepareApp at the
        // end of the round puts the real one back.
        if (!c.extensions)
            app->setExtensions(Rend::GLExtensions());
        auto filter = make<EFX::FilterEffect>({{"Texture", "tex"}, {"Filter", c.name}});
        auto blend = make<EFX::BlendEffect>({{"Base", "tex"}, {"Decal", "tex"}, {"Blender", c.name}});
        for (EFX::Node* effect :
             {static_cast<EFX::Node*>(filter.get()), static_cast<EFX::Node*>(blend.get())}) {
            glClear(GL_COLOR_BUFFER_BIT);
            effect->onDraw(app.get(), 0.0f);
            // The far corner is read because the filter's program writes the texture coordinate,
            // which is close to 1 there, besides the white texture's blue and an opaque alpha. A
            // drawn pixel cannot be zero.
            EXPECT_EQ(pixelRGBA(kWidth - 1, kHeight - 1) != 0, c.drawn) << c.what;
        }
        prepareApp();
    }
    auto filter = make<EFX::FilterEffect>({{"Texture", "tex"}, {"Filter", "nothing yet"}});
    set<Core::StringVariable>(*filter, "Filter", std::string("mine"));
    // The last case above cleared the window and drew nothing, so a pixel that is not zero must
    // come from this draw. A case that draws, put last in that list, would need another clear
    // here.
    filter->onDraw(app.get(), 0.0f);
    EXPECT_NE(pixelRGBA(kWidth - 1, kHeight - 1), 0u);
}

// A named program that failed to build is bound all the same, without an
// exception, and the pass still undoes everything.
TEST_F(PassEffects, AProgramThatFailedToBuildDrawsWithoutThrowing) {
    // The semicolon missing after vec4(1.0) is deliberate, and the last argument tells addProgram
    // that the build is not meant to succeed.
    addProgram("broken", std::string(kVertex) + "void main() { gl_FragColor = vec4(1.0) }\n", false);
    addTexture("tex", 255, 255, 255);
    auto filter = make<EFX::FilterEffect>({{"Texture", "tex"}, {"Filter", "broken"}});
    const Snapshot before = snapshot();
    EXPECT_NO_THROW(filter->onDraw(app.get(), 0.0f));
    EXPECT_TRUE(snapshot() == before);
    // Even a failed program has to be unbound at the end, or it would affect whatever the renderer
    // draws next.
    EXPECT_FALSE(app->isProgramBound());
}

TEST_F(PassEffects, BlendNeedsBothTexturesAndBindsWhatItsProgramDeclares) {
    addTexture("red", 255, 0, 0);
    addTexture("green", 0, 255, 0);
    // This program declares only the base's sampler, so the decal has nowhere to be bound.
    const std::string baseOnly = tinting("Texture0");
    struct Case {
        const char* what;
        const std::string& program;
        const char* decal;
        uint32_t expected;
    };
    // With both textures, red comes from the base and green from the decal, giving ff ff 00 ff. A
    // missing decal means no draw at all, not a draw with the base alone. The program without a
    // decal sampler still draws, in the base's red.
    for (const Case& c : {Case{"both", kBlend, "green", 0xffff00ff}, Case{"decal missing", kBlend, "none", 0},
                          Case{"program without the decal", baseOnly, "green", 0xff0000ff}}) {
        renewApp();
        addProgram("blender", c.program);
        auto blend = make<EFX::BlendEffect>({{"Base", "red"}, {"Decal", c.decal}, {"Blender", "blender"}});
        glClear(GL_COLOR_BUFFER_BIT);
        blend->onDraw(app.get(), 0.0f);
        expectAll(c.expected, 0, 0, kWidth, kHeight, c.what);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}

// Filter and blend read depth textures as values: comparison goes off on every
// texture they bind, and only there.
TEST_F(PassEffects, FilterAndBlendSwitchComparisonOffOnTheTexturesTheyBind) {
    const auto red = addTexture("red", 255, 0, 0);
    const auto green = addTexture("green", 0, 255, 0);
    // Writes plain white and declares no sampler, so an effect using it has no unit to bind a
    // texture to.
    const std::string noSampler = std::string(kVertex) + "void main() { gl_FragColor = vec4(1.0); }\n";
    struct Case {
        const char* what;
        bool blend;
        const std::string& program;
        GLint expected;
    };
    // The expected mode applies to the textures the effect should bind: GL_NONE where the program
    // has a sampler for them, and the starting mode where it has none.
    for (const Case& c : {Case{"filter", false, kFilter, GL_NONE}, Case{"blend", true, kBlend, GL_NONE},
                          Case{"filter without the sampler", false, noSampler, GL_COMPARE_R_TO_TEXTURE},
                          Case{"blend without the samplers", true, noSampler, GL_COMPARE_R_TO_TEXTURE}}) {
        renewApp();
        addProgram("program", c.program);
        // An unrelated texture bound on the active unit.
        GLuint other = 0;
        // This texture belongs to no effect. Left bound on the active unit, it would catch a pass
        // that sets the parameter without having bound a texture of its own first.
        glGenTextures(1, &other);
        glBindTexture(GL_TEXTURE_2D, other);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        for (GLuint id : {uploaded(red), uploaded(green), other})
            setParameter(id, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        // Bound again because setParameter has just emptied the unit.
        glBindTexture(GL_TEXTURE_2D, other);
        if (c.blend)
            make<EFX::BlendEffect>({{"Base", "red"}, {"Decal", "green"}, {"Blender", "program"}})
                ->onDraw(app.get(), 0.0f);
        else
            make<EFX::FilterEffect>({{"Texture", "red"}, {"Filter", "program"}})->onDraw(app.get(), 0.0f);
        EXPECT_EQ(parameterOf(red->getId(), GL_TEXTURE_COMPARE_MODE), c.expected) << c.what;
        // The filter uses the red texture alone, so the green one must keep its comparison in both
        // filter cases.
        EXPECT_EQ(parameterOf(green->getId(), GL_TEXTURE_COMPARE_MODE),
                  c.blend ? c.expected : GL_COMPARE_R_TO_TEXTURE)
            << c.what;
        EXPECT_EQ(parameterOf(other, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_R_TO_TEXTURE) << c.what;
        glDeleteTextures(1, &other);
    }
}

TEST_F(PassEffects, BlendAndDitherCheckForOpenGLErrorsUnderTheirNames) {
    addProgram("blender", kBlend);
    addDitherPrograms();
    addTexture("tex", 255, 0, 0);
    auto blend = make<EFX::BlendEffect>({{"Base", "tex"}, {"Decal", "tex"}, {"Blender", "blender"}});
    auto dither = make<EFX::DitherEffect>({{"Texture", "tex"}});
    // 0x7fff is no valid capability, so this leaves GL_INVALID_ENUM pending for the effect's own
    // check to find. The check uses the error up, which is why it is raised again before the
    // second effect.
    glEnable(0x7fff);
    blend->onDraw(app.get(), 0.0f);
    glEnable(0x7fff);
    dither->onDraw(app.get(), 0.0f);
    const std::string log = TestSupport::readFile("log.txt");
    EXPECT_NE(log.find("FilterEffects.cpp : EFX::BlendEffect::onDraw"), std::string::npos) << log;
    EXPECT_NE(log.find("DitherEffect : EFX::DitherEffect::onDraw"), std::string::npos) << log;
    // Neither error may be left over: each was consumed by the check that logged it.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Which patterns each method binds, the "Size" it hands over for a 64 x 32
// viewport, and the repeating wrap left on the patterns it bound.
TEST_F(PassEffects, DitherMethodsBindTheirPatternsAndSize) {
    addDitherPrograms();
    addTexture("tex", 255, 0, 0);
    const auto p1 = addTexture("p1", 0, 255, 0);
    const auto p2 = addTexture("p2", 0, 0, 255);
    app->setViewport(0, 0, 64, 32);
    struct Case {
        const char* method;
        const char* pattern1;
        uint32_t expected;
        float size[2];
        int32_t programIndex;
    };
    // Green shows that pattern 1 was bound and blue that pattern 2 was: "Average" binds neither,
    // "Random" only the first. The sizes for 64 x 32 are the reciprocals for "Average", a quarter
    // (16, 8) for "Ordered", 1/64 (1, 0.5) for "Random", 1/32 (2, 1) for "AWP" and the viewport
    // itself for "Pencil". An empty first pattern does not keep the second from being bound.
    const Case cases[] = {
        {"Average", "p1", 0xff0000ff, {1.0f / 64, 1.0f / 32}, 0},
        {"Ordered", "p1", 0xffffffff, {16, 8}, 1},
        {"Random", "p1", 0xffff00ff, {1, 0.5f}, 2},
        {"AWP", "p1", 0xffffffff, {2, 1}, 3},
        {"Pencil", "p1", 0xffffffff, {64, 32}, 4},
        {"Ordered", "", 0xff00ffff, {16, 8}, 1},
        // A stored entry past the five selects the last method.
        {"Beyond", "p1", 0xffffffff, {64, 32}, 4},
    };
    for (const Case& c : cases) {
        // Both patterns start each round clamped, so a repeating wrap found later was set by this
        // draw and not by an earlier one.
        for (GLuint id : {uploaded(p1), uploaded(p2)})
            setWrap(id, GL_CLAMP_TO_EDGE);
        auto dither =
            make<EFX::DitherEffect>({{"Texture", "tex"}, {"Pattern 1", c.pattern1}, {"Pattern 2", "p2"}});
        auto* method = static_cast<Core::EnumVariable*>(dither->findVariable("Dither"));
        // The entry's value is 9 while the methods end at 4, so getMethod has to bring it back
        // into range.
        method->addEntry("Beyond", 9);
        method->setValue(std::string(c.method));
        // An ASSERT, because the method number picks the program further down and the remaining
        // checks mean nothing if it is wrong.
        ASSERT_EQ(dither->getMethod(), c.programIndex) << c.method;
        // A pattern still bound from the previous round would otherwise show its colour and pass
        // for one bound by this draw.
        emptyUnits();
        glClear(GL_COLOR_BUFFER_BIT);
        dither->onDraw(app.get(), 0.0f);
        expectAll(c.expected, 0, 0, 64, 32, c.method);
        const auto program =
            Core::refCast<Rend::GLSLProgram>(app->findProgram(kDitherPrograms[c.programIndex]));
        EXPECT_EQ(uniform(*program, "Size", 2), (std::vector<float>{c.size[0], c.size[1]})) << c.method;
        // The expected colour doubles as the list of bound patterns. One wrap direction is checked
        // on each texture, S on the first and T on the second.
        const bool bound1 = channel(c.expected, 1) != 0, bound2 = channel(c.expected, 2) != 0;
        EXPECT_EQ(parameterOf(p1->getId(), GL_TEXTURE_WRAP_S), bound1 ? GL_REPEAT : GL_CLAMP_TO_EDGE)
            << c.method;
        EXPECT_EQ(parameterOf(p2->getId(), GL_TEXTURE_WRAP_T), bound2 ? GL_REPEAT : GL_CLAMP_TO_EDGE)
            << c.method;
    }
}

TEST_F(PassEffects, DitherLeavesDepthTestAndCullingOnAndLightingOff) {
    addDitherPrograms();
    addTexture("tex", 255, 0, 0);
    auto dither = make<EFX::DitherEffect>({{"Texture", "tex"}});
    glEnable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    // Starting on unit 3 shows that the draw itself returns to unit 0.
    glActiveTexture(GL_TEXTURE3);
    // Everything not changed below must come out as it was, so the snapshot is taken before the
    // draw and then edited to the five differences the effect is known to leave.
    Snapshot expected = snapshot();
    dither->onDraw(app.get(), 0.0f);
    expected.lighting = false;
    expected.depthTest = expected.cull = true;
    expected.depthMask = GL_TRUE;
    expected.activeUnit = GL_TEXTURE0;
    EXPECT_TRUE(snapshot() == expected);
    expectAll(0xff0000ff, 0, 0, kWidth, kHeight, "drawn");
}

TEST_F(PassEffects, DitherWithoutItsTextureProgramOrViewportMakesNoCall) {
    addTexture("tex", 255, 0, 0);
    struct Case {
        const char* what;
        const char* texture;
        const char* method;
        bool viewport;
    };
    // Each case removes one requirement and keeps the other two, so the skipped draw has a single
    // cause.
    for (const Case c : {Case{"unknown texture", "none", "Average", true},
                         Case{"pencil without its program", "tex", "Pencil", true},
                         Case{"empty viewport", "tex", "Average", false}}) {
        renewApp();
        // The other four programs are present, so "Pencil" must not fall back on one of them.
        for (const char* name : kDitherPrograms)
            if (std::string(name) != "pencil_sketch.glsl")
                addProgram(name, kDither);
        // "Average" hands over the viewport's reciprocals, which do not exist for a 0 x 0
        // viewport.
        if (!c.viewport)
            app->setViewport(0, 0, 0, 0);
        auto dither = make<EFX::DitherEffect>({{"Texture", c.texture}});
        set<Core::EnumVariable>(*dither, "Dither", std::string(c.method));
        glClear(GL_COLOR_BUFFER_BIT);
        const Snapshot before = snapshot();
        dither->onDraw(app.get(), 0.0f);
        EXPECT_TRUE(snapshot() == before) << c.what;
        // Only after the comparison, as the snapshot must see nothing but the effect's own calls.
        app->resetViewport();
        expectAll(0x00000000, 0, 0, kWidth, kHeight, c.what);
    }
}

TEST_F(PassEffects, DepthOfFieldAndOcclusionMakeNoCallWithoutTheirRequiredReferences) {
    addTexture("tex", 255, 255, 255);
    struct Case {
        const char* what;
        bool ssao;
        const char* base;
        const char* depth;
        const char* third; // "Blurred", or "Rotate"
        bool program;
        bool drawn;
    };
    // An unknown name and an empty one both count as missing. The depth of field needs all three
    // textures, while the occlusion draws without its rotation.
    for (const Case c : {Case{"dof: base missing", false, "none", "tex", "tex", true, false},
                         Case{"dof: depth missing", false, "tex", "none", "tex", true, false},
                         Case{"dof: blurred missing", false, "tex", "tex", "", true, false},
                         Case{"dof: no program", false, "tex", "tex", "tex", false, false},
                         Case{"ssao: base missing", true, "", "tex", "tex", true, false},
                         Case{"ssao: depth missing", true, "tex", "none", "tex", true, false},
                         Case{"ssao: no program", true, "tex", "tex", "tex", false, false},
                         Case{"ssao: rotation is optional", true, "tex", "tex", "none", true, true}}) {
        // Without a new renderer, the programs of the cases before would still be found by the two
        // that expect none.
        renewApp();
        if (c.program)
            addProgram(c.ssao ? "ssao.glsl" : "dof.glsl", c.ssao ? occlusion("attPower") : kDof);
        Core::Ref<EFX::Node> effect;
        if (c.ssao)
            effect = make<EFX::SSAOEffect>({{"Base", c.base}, {"Depth", c.depth}, {"Rotate", c.third}});
        else
            effect =
                make<EFX::DepthOfFieldEffect>({{"Base", c.base}, {"Depth", c.depth}, {"Blurred", c.third}});
        glClear(GL_COLOR_BUFFER_BIT);
        // This makes a drawn pass differ from the snapshot for certain, so that comparing
        // snapshots tells a draw from a skipped one.
        glColor4f(0.25f, 0.5f, 0.75f, 1.0f); // a pass leaves white
        const Snapshot before = snapshot();
        effect->onDraw(app.get(), 0.0f);
        EXPECT_EQ(snapshot() == before, !c.drawn) << c.what;
        EXPECT_EQ(pixelRGBA(0, 0) != 0, c.drawn) << c.what;
    }
}

// Whatever "DrawMode" says, the quad replaces the frame weighted by its alpha,
// and the program is the renderer's of that name at each draw.
TEST_F(PassEffects, DepthOfFieldAndOcclusionAlwaysDrawOpaque) {
    addProgram("dof.glsl", kDof);
    addProgram("ssao.glsl", occlusion("attPower"));
    addTexture("tex", 255, 255, 255);
    auto dof = make<EFX::DepthOfFieldEffect>({{"Base", "tex"}, {"Depth", "tex"}, {"Blurred", "tex"}});
    auto ssao = make<EFX::SSAOEffect>({{"Base", "tex"}, {"Depth", "tex"}, {"Rotate", "tex"}});
    for (EFX::Node* effect : {static_cast<EFX::Node*>(dof.get()), static_cast<EFX::Node*>(ssao.get())}) {
        // None of the modes may matter. With "src over", for instance, half of the blue below
        // would be added to the quad's half, and blue would come out at 255 and not at 128.
        for (const char* mode : {"src over", "additive", "screen"}) {
            set<Core::EnumVariable>(*effect, "DrawMode", std::string(mode));
            glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            effect->onDraw(app.get(), 0.0f);
            // Half of white, nothing of the blue below, alpha 0.5 x 0.5.
            expectAll(0x80808040, 0, 0, kWidth, kHeight, mode);
            EXPECT_FALSE(glIsEnabled(GL_BLEND)) << mode;
            EXPECT_EQ(getInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0) << mode;
            EXPECT_FALSE(app->isProgramBound()) << mode;
        }
    }
    // Back to the clear colour the checks below rely on; it is context state and would also reach
    // later tests.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // A program added later is found at the next draw.
    renewApp();
    glClear(GL_COLOR_BUFFER_BIT);
    // The effect object is the same as before, so a program remembered from the earlier renderer
    // would show up here as a drawn quad.
    dof->onDraw(app.get(), 0.0f);
    expectAll(0x00000000, 0, 0, kWidth, kHeight, "no program yet");
    addProgram("dof.glsl", kDof);
    dof->onDraw(app.get(), 0.0f);
    expectAll(0x80808040, 0, 0, kWidth, kHeight, "program added later");
}

// Depth textures are read as plain, unfiltered values and keep comparison off
// and clamping afterwards; occlusion gives the depth texture its own filters
// back and leaves the rotation texture's filters alone.
TEST_F(PassEffects, DepthTexturesReadAsValuesAndKeepTheirFilters) {
    addProgram("dof.glsl", kDof);
    addProgram("ssao.glsl", occlusion("attPower"));
    const auto base = addTexture("base", 255, 0, 0);
    const auto depth = addTexture("depth", 0, 255, 0);
    const auto third = addTexture("third", 0, 0, 255);
    for (bool ssao : {false, true}) {
        // Every parameter starts at a value other than the one the pass reads with, so a setting
        // that is missed, and one that is not put back, can both be told from the result.
        for (GLuint id : {uploaded(base), uploaded(depth), uploaded(third)}) {
            setWrap(id, GL_REPEAT);
            setParameter(id, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
            setParameter(id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            setParameter(id, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        }
        // The third texture gets filters of its own, so that receiving the depth texture's by
        // mistake would be noticed.
        setParameter(third->getId(), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        setParameter(third->getId(), GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        Core::Ref<EFX::Node> effect;
        if (ssao)
            effect = make<EFX::SSAOEffect>({{"Base", "base"}, {"Depth", "depth"}, {"Rotate", "third"}});
        else
            effect =
                make<EFX::DepthOfFieldEffect>({{"Base", "base"}, {"Depth", "depth"}, {"Blurred", "third"}});
        effect->onDraw(app.get(), 0.0f);
        const char* what = ssao ? "ssao" : "dof";
        EXPECT_EQ(parameterOf(depth->getId(), GL_TEXTURE_COMPARE_MODE), GL_NONE) << what;
        // Comparison is switched off on the depth texture alone; the base keeps the mode it had.
        EXPECT_EQ(parameterOf(base->getId(), GL_TEXTURE_COMPARE_MODE), GL_COMPARE_R_TO_TEXTURE) << what;
        for (GLuint id : {base->getId(), depth->getId()}) {
            EXPECT_EQ(parameterOf(id, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << what;
            EXPECT_EQ(parameterOf(id, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE) << what;
        }
        // The third texture is treated differently by the two effects: the depth of field clamps
        // the blurred picture, while the occlusion leaves the rotation texture repeating.
        EXPECT_EQ(parameterOf(third->getId(), GL_TEXTURE_WRAP_S), ssao ? GL_REPEAT : GL_CLAMP_TO_EDGE)
            << what;
        // These are the filters set before the draw. Any unfiltered reading of the depth must have
        // been undone by now.
        EXPECT_EQ(parameterOf(depth->getId(), GL_TEXTURE_MAG_FILTER), GL_LINEAR) << what;
        EXPECT_EQ(parameterOf(depth->getId(), GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST) << what;
        EXPECT_EQ(parameterOf(third->getId(), GL_TEXTURE_MIN_FILTER), GL_NEAREST) << what;
        EXPECT_EQ(parameterOf(third->getId(), GL_TEXTURE_MAG_FILTER), GL_NEAREST) << what;
    }
}

// An empty rotation texture empties its unit, also of a texture the renderer had
// bound there before.
TEST_F(PassEffects, OcclusionWithoutARotationTextureEmptiesItsUnit) {
    const auto program = addProgram("ssao.glsl", occlusion("attPower"));
    // This texture has no blue, so the blue one bound below cannot be confused with it.
    addTexture("tex", 255, 255, 0);
    const auto blue = addTexture("blue", 0, 0, 255);
    auto ssao = make<EFX::SSAOEffect>({{"Base", "tex"}, {"Depth", "tex"}});
    // The unit is asked of the program, as the number given to a sampler is the program's own
    // affair.
    const int32_t unit = program->getSamplerUnit("Rotate");
    app->bindTexture(unit, blue);
    ssao->onDraw(app.get(), 0.0f);
    // Red is 1 weighted by the alpha of 0.5, about 128, so the limit of 120 leaves room for
    // rounding.
    EXPECT_GT(channel(pixelRGBA(0, 0), 0), 120) << "drawn";
    EXPECT_FALSE(app->getUnitTexture(unit));
}

TEST_F(PassEffects, OcclusionVariantsHandTheirParameters) {
    const auto first = addProgram("ssao.glsl", occlusion("attPower"));
    const auto second = addProgram("ssao2.glsl", occlusion("depthScale"));
    addTexture("tex", 255, 255, 255);
    auto ssao = make<EFX::SSAOEffect>({{"Base", "tex"}, {"Depth", "tex"}});
    auto ssao2 = make<EFX::SSAO2Effect>({{"Base", "tex"}, {"Depth", "tex"}});
    // The second variant has no such parameter; its program takes "depthScale" in place of
    // "attPower".
    EXPECT_EQ(ssao2->findVariable("Power"), nullptr);
    // Only the first effect gets a range of its own, so the second must still hand over its
    // default of 1 to 256.
    set<Core::Vector2Variable>(*ssao, "CameraRange", Math::Vector2(2, 300));
    ssao->onDraw(app.get(), 0.0f);
    ssao2->onDraw(app.get(), 0.0f);
    struct Case {
        const Rend::GLSLProgram& program;
        const char* name;
        std::vector<float> value;
    };
    // Apart from the camera range of the first, these are the defaults. "ScreenSize" is a
    // parameter too: it is 1024 x 1024 although the window is much smaller. The length of each
    // value list says how many components are read.
    for (const Case& c :
         {Case{*first, "radius", {32}}, Case{*first, "attBias", {0.3f}}, Case{*first, "attScale", {1}},
          Case{*first, "attPower", {8}}, Case{*first, "CameraRange", {2, 300}},
          Case{*first, "ScreenSize", {1024, 1024}}, Case{*second, "radius", {0.2f}},
          Case{*second, "depthScale", {1}}, Case{*second, "CameraRange", {1, 256}}})
        EXPECT_EQ(uniform(c.program, c.name, int(c.value.size())), c.value) << c.name;
}

// The two-pass draw modes draw the quad a second time; the opaque effects never do.
TEST_F(PassEffects, TheScreenDrawModeDrawsTheQuadTwice) {
    addProgram("tonemapping.glsl", tinting("Texture0"));
    addDitherPrograms();
    addProgram("dof.glsl", kDof);
    addTexture("tex", 255, 255, 255);
    auto tonemapping = make<EFX::TonemappingEffect>({{"Texture", "tex"}});
    auto dither = make<EFX::DitherEffect>({{"Texture", "tex"}});
    auto dof = make<EFX::DepthOfFieldEffect>({{"Base", "tex"}, {"Depth", "tex"}, {"Blurred", "tex"}});
    struct Case {
        const char* what;
        EFX::Node* effect;
        const char* mode;
        // Counted in full-window quads, so a two-pass mode should give 2 * kWidth * kHeight
        // samples.
        GLuint quads;
    };
    // The depth of field is asked for "screen" too, but must stay at one quad because it ignores
    // its draw mode.
    for (const Case c : {Case{"tone mapping, screen", tonemapping.get(), "screen", 2},
                         Case{"tone mapping, src over", tonemapping.get(), "src over", 1},
                         Case{"dither, screen", dither.get(), "screen", 2},
                         Case{"dither, opaque", dither.get(), "opaque", 1},
                         Case{"depth of field, screen", dof.get(), "screen", 1}}) {
        set<Core::EnumVariable>(*c.effect, "DrawMode", std::string(c.mode));
        EXPECT_EQ(samplesOf([&] { c.effect->onDraw(app.get(), 0.0f); }), c.quads * kWidth * kHeight)
            << c.what;
    }
}

// Every parameter but the names is evaluated at the draw time.
TEST_F(PassEffects, AnimatedParametersAreEvaluatedAtTheDrawTime) {
    const auto pixelate = addProgram("pixelate.glsl", kPixelate);
    const auto dof = addProgram("dof.glsl", kDof);
    const auto ssao = addProgram("ssao.glsl", occlusion("attPower"));
    addDitherPrograms();
    // The dither's default method uses this program, so this is where its uniforms are read.
    const auto average = Core::refCast<Rend::GLSLProgram>(app->findProgram("dither_average.glsl"));
    addTexture("tex", 255, 255, 255);
    struct Case {
        Core::Ref<EFX::Node> effect;
        const char* key;
        const Rend::GLSLProgram& program;
        const char* uniform;
    };
    // The variable's name and the uniform's need not agree: the occlusion's "Scale" arrives as
    // "attScale".
    const Case cases[] = {
        {make<EFX::PixelateEffect>({{"Texture", "tex"}}), "PixelateSize", *pixelate, "PixelateSize"},
        {make<EFX::DitherEffect>({{"Texture", "tex"}}), "Treshold", *average, "Treshold"},
        {make<EFX::DepthOfFieldEffect>({{"Base", "tex"}, {"Depth", "tex"}, {"Blurred", "tex"}}), "Aperture",
         *dof, "Aperture"},
        {make<EFX::SSAOEffect>({{"Base", "tex"}, {"Depth", "tex"}}), "Scale", *ssao, "attScale"},
    };
    for (const Case& c : cases) {
        // The keys give a value and a time: 10 at 0 and 20 at 4, a slope of 2.5 per unit of time.
        // That makes 12.5 at time 1 and 17.5 at time 3.
        Core::Ref<Math::Envelope> envelope(new Math::Envelope);
        envelope->addKey(Math::makeLinearKey(10, 0));
        envelope->addKey(Math::makeLinearKey(20, 4));
        static_cast<Core::FloatVariable*>(c.effect->findVariable(c.key))->setEnvelope(envelope);
        // Two times with the same effect show that the envelope is evaluated at every draw and not
        // kept from the first.
        for (float t : {1.0f, 3.0f}) {
            c.effect->onDraw(app.get(), t);
            EXPECT_NEAR(uniform(c.program, c.uniform, 1)[0], 10 + 2.5f * t, 1e-4) << c.key << " at " << t;
        }
    }
}

} // namespace
