// The GLSL post effects on the shared context, with small programs that echo what
// they are handed: uniforms and samplers as pixels or program values, the quad's
// coverage and orientation, the state left behind, and the missing references.
#include "effects/DepthEffects.h"
#include "effects/FilterEffects.h"
#include "render/GLExtensions.h"
#include "tests/effects/PostEffectTest.h"

namespace {

TEST_F(PostEffects, TonemappingTintsTheTextureOverTheWholeViewportWhateverItsSize) {
    addProgram("tonemapping.glsl", tinting("Texture0"));
    addTexture("tex", 200, 100, 50);
    auto effect = make<EFX::TonemappingEffect>({{"Texture", "tex"}});
    static_cast<Core::Vector4Variable*>(effect->findVariable("Color"))
        ->setValue(Math::Vector4(0.5f, 1, 0.0f, 1));
    struct Case {
        int x, y, w, h;
    };
    // The first rectangle is the whole window; the second is offset and smaller, so a quad sized
    // by the window instead of the viewport would show up.
    for (const Case c : {Case{0, 0, kWidth, kHeight}, Case{8, 4, 40, 20}}) {
        // glClear is not limited by the viewport, so each round starts from an empty window
        // whatever rectangle was set before.
        glClear(GL_COLOR_BUFFER_BIT);
        app->setViewport(c.x, c.y, c.w, c.h);
        effect->onDraw(app.get(), 0.0f);
        expectAll(0x646400ff, c.x, c.y, c.w, c.h, "inside the viewport");
        // Only the offset case has a strip to its left, columns 0 to 7, which must still hold the
        // cleared value.
        if (c.x > 0)
            expectAll(0x00000000, 0, 0, c.x, kHeight, "left of the viewport");
    }
    app->resetViewport();
}

TEST_F(PostEffects, TheQuadPutsTextureOriginLowerLeftAndLeavesDepthWritesOn) {
    addProgram("tonemapping.glsl", kCoordinates);
    addTexture("tex", 0, 0, 0);
    auto effect = make<EFX::TonemappingEffect>({{"Texture", "tex"}});
    // Depth writes are switched off first, so the GL_TRUE read after the draw must come from the
    // effect and not from the default state.
    glDepthMask(GL_FALSE);
    effect->onDraw(app.get(), 0.0f);
    EXPECT_EQ(getInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    // Red is the top byte of the packed pixel and needs only a shift, while green needs the mask
    // to drop the red above it: 0x646400ff >> 16 is 0x6464, and & 255 leaves 0x64.
    const auto red = [](int x, int y) { return pixelRGBA(x, y) >> 24; };
    const auto green = [](int x, int y) { return (pixelRGBA(x, y) >> 16) & 255; };
    // Pixels are sampled at their centres, half a pixel inside the edge, so corner coordinates
    // come close to 0 and 1 without reaching them. The bounds 8 and 247 leave room for that.
    EXPECT_LT(red(0, 0), 8u);
    EXPECT_LT(green(0, 0), 8u);
    // Right must raise red alone and up must raise green alone. Checking both corners tells a
    // flipped axis from a swapped pair.
    EXPECT_GT(red(kWidth - 1, 0), 247u);
    EXPECT_LT(green(kWidth - 1, 0), 8u);
    EXPECT_LT(red(0, kHeight - 1), 8u);
    EXPECT_GT(green(0, kHeight - 1), 247u);
}

TEST_F(PostEffects, AMissingTextureOrProgramDrawsNothingAndChangesNoState) {
    struct Case {
        const char* what;
        bool program;
        const char* texture;
    };
    for (const Case c : {Case{"no texture of that name", true, "none"}, Case{"empty name", true, ""},
                         Case{"no program", false, "tex"}}) {
        // A new App each round drops the program added in earlier rounds. Without it the last case
        // would still find tonemapping.glsl and draw.
        app = std::make_unique<App>();
        if (c.program)
            addProgram("tonemapping.glsl", tinting("Texture0"));
        // The textures belong to the fixture and outlast the App, so only the first round creates
        // one.
        if (textures.empty())
            addTexture("tex", 255, 255, 255);
        auto effect = make<EFX::TonemappingEffect>({{"Texture", c.texture}});
        glClear(GL_COLOR_BUFFER_BIT);
        // These settings differ from the GL defaults on purpose: an effect that set state and then
        // put back defaults, instead of leaving it alone, would otherwise go unnoticed.
        glDepthMask(GL_FALSE);
        glEnable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glMatrixMode(GL_TEXTURE);
        glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
        // Taken after the setup and right before the draw, so a difference can only come from
        // onDraw.
        const Snapshot before = snapshot();
        effect->onDraw(app.get(), 0.0f);
        EXPECT_TRUE(snapshot() == before) << c.what;
        // The texture is white, so a quad drawn by mistake would stand out against the cleared
        // window.
        expectAll(0x00000000, 0, 0, kWidth, kHeight, c.what);
        // The snapshot only compares and restores nothing. The context is shared, so the switches
        // are put back by hand for the next round and the next test.
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glMatrixMode(GL_MODELVIEW);
        glDepthMask(GL_TRUE);
    }
}

TEST_F(PostEffects, TheEnablesComeBackAndANewTextureNameTakesEffectAtOnce) {
    addProgram("tonemapping.glsl", tinting("Texture0"));
    addTexture("red", 255, 0, 0);
    addTexture("blue", 0, 0, 255);
    auto effect = make<EFX::TonemappingEffect>({{"Texture", "red"}});
    // Both switches are off again at the end of this part; they are on here only to see that
    // onDraw hands them back enabled, whatever it does with them while drawing.
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    effect->onDraw(app.get(), 0.0f);
    expectAll(0xff0000ff, 0, 0, kWidth, kHeight, "red");
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE) && glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(app->isProgramBound());
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    // The setter re-runs initialize, which also re-reads the draw mode.
    static_cast<Core::EnumVariable*>(effect->findVariable("DrawMode"))->setValue("screen");
    const int32_t screen = effect->getDrawMode();
    // Zero is ruled out so that the comparison after the texture change means something: a mode
    // reset to zero by initialize would then fail it.
    EXPECT_NE(screen, 0);
    static_cast<Core::StringVariable*>(effect->findVariable("Texture"))->setValue("blue");
    EXPECT_EQ(effect->getDrawMode(), screen);
    glClear(GL_COLOR_BUFFER_BIT);
    effect->onDraw(app.get(), 0.0f);
    // Screen blending over a cleared background leaves the source colour, so blue arrives unmixed.
    // Full coverage was checked with red, and a 4 by 4 corner is enough here.
    expectAll(0x0000ffff, 0, 0, 4, 4, "blue");
}

TEST_F(PostEffects, PixelateAndPosterizeHandTheirNumberOnUnchanged) {
    const auto pixelate = addProgram("pixelate.glsl", kPixelate);
    const auto posterize = addProgram("posterize.glsl", kPosterize);
    addTexture("tex", 0, 255, 0);
    auto pix = make<EFX::PixelateEffect>({{"Texture", "tex"}});
    auto post = make<EFX::PosterizeEffect>({{"Texture", "tex"}});
    // Nothing has been set yet, so this first pair of draws shows the defaults, 32 and 16,
    // reaching the programs.
    pix->onDraw(app.get(), 0.0f);
    post->onDraw(app.get(), 0.0f);
    EXPECT_EQ(uniform(*pixelate, "PixelateSize", 1), std::vector<float>{32.0f});
    EXPECT_EQ(uniform(*posterize, "PosterizeLevel", 1), std::vector<float>{16.0f});
    // Zero, a negative and a large fractional value would each reveal clamping or rounding on the
    // way. All three are exact as floats, so they can be compared with ==.
    for (float value : {0.0f, -8.0f, 300.5f}) {
        glClear(GL_COLOR_BUFFER_BIT);
        static_cast<Core::FloatVariable*>(pix->findVariable("PixelateSize"))->setValue(value);
        static_cast<Core::FloatVariable*>(post->findVariable("PosterizeLevel"))->setValue(value);
        pix->onDraw(app.get(), 0.0f);
        // Checked before posterize draws, because its quad would cover the same pixels and hide
        // what pixelate did.
        expectAll(0x00ff00ff, 0, 0, kWidth, kHeight, "pixelate draws as usual");
        post->onDraw(app.get(), 0.0f);
        EXPECT_EQ(uniform(*pixelate, "PixelateSize", 1), std::vector<float>{value});
        EXPECT_EQ(uniform(*posterize, "PosterizeLevel", 1), std::vector<float>{value});
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Pixelate's first check, right after its first call, reports an error left
// pending before it under pixelate's own name.
TEST_F(PostEffects, PixelateChecksForOpenGLErrorsUnderItsName) {
    addProgram("pixelate.glsl", kPixelate);
    addTexture("tex", 0, 255, 0);
    auto pix = make<EFX::PixelateEffect>({{"Texture", "tex"}});
    // The value is not a capability, so glEnable changes nothing and records GL_INVALID_ENUM,
    // which stays pending until somebody calls glGetError.
    glEnable(0x7fff);
    pix->onDraw(app.get(), 0.0f);
    EXPECT_NE(TestSupport::readFile("log.txt").find("EFX::PixelateEffect::onDraw"), std::string::npos);
    // glGetError clears the error it returns, so a clean result here shows that the check inside
    // onDraw consumed the pending one.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PostEffects, DisplacementHandsItsTexelSizeAndCoversTheViewportForAnySize) {
    const auto program = addProgram("displacement.glsl", kDisplacement);
    addTexture("map", 0, 0, 0, 255);
    const auto texture = addTexture("tex", 0, 0, 255);
    auto effect = make<EFX::DisplacementEffect>({{"Displacement Map", "map"}, {"Texture", "tex"}});
    struct Case {
        float w, h;
    };
    // The negative width must reach the program with its sign, as 1 / -320 = -0.003125, and must
    // not turn the quad away from the viewer or shrink it.
    for (const Case c : {Case{640, 480}, Case{320, 240}, Case{-320, 240}}) {
        texture->bind();
        texture->unbind();
        // GL_REPEAT is also what a new texture starts with. Clamping before each draw makes the
        // GL_REPEAT found afterwards proof that the effect set it.
        setWrap(texture->getId(), GL_CLAMP_TO_EDGE);
        static_cast<Core::FloatVariable*>(effect->findVariable("Width"))->setValue(c.w);
        static_cast<Core::FloatVariable*>(effect->findVariable("Height"))->setValue(c.h);
        glClear(GL_COLOR_BUFFER_BIT);
        effect->onDraw(app.get(), 0.0f);
        expectAll(0x0000ffff, 0, 0, kWidth, kHeight, "covered");
        // The expected values use the same float division, for example 1 / 640 = 0.0015625, so
        // exact equality is justified.
        EXPECT_EQ(uniform(*program, "TexelSize", 2), (std::vector<float>{1.0f / c.w, 1.0f / c.h}));
        // Texture parameters are read from whatever is bound, so the texture has to be bound for
        // the query and is released after it.
        glBindTexture(GL_TEXTURE_2D, texture->getId());
        EXPECT_EQ(getTexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(getTexParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

TEST_F(PostEffects, DisplacementOfZeroSizeDrawsNothingAndRaisesNoError) {
    addProgram("displacement.glsl", kDisplacement);
    addTexture("map", 0, 0, 0, 255);
    addTexture("tex", 0, 0, 255);
    auto effect = make<EFX::DisplacementEffect>({{"Displacement Map", "map"}, {"Texture", "tex"}});
    // Each size is zeroed on its own, since either one alone would make its half of the texel size
    // a division by zero.
    for (const char* key : {"Width", "Height"}) {
        auto* size = static_cast<Core::FloatVariable*>(effect->findVariable(key));
        size->setValue(0.0f);
        const Snapshot before = snapshot();
        effect->onDraw(app.get(), 0.0f);
        EXPECT_TRUE(snapshot() == before) << key;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << key;
        expectAll(0x00000000, 0, 0, kWidth, kHeight, key);
        // Back to a usable size, so that the Height round tests a zero height alone and not two
        // zeros.
        size->setValue(100.0f);
    }
}

// Wrap modes are set on a texture only when it was bound: a program without the
// sampler, or a missing displacement map, leaves every texture's wrapping alone.
TEST_F(PostEffects, DisplacementSetsWrapModesOnlyOnATextureItBound) {
    // Only the map's sampler is declared, and it is really sampled, because a linker may drop an
    // unused uniform and then both samplers would be missing.
    const std::string noTexture = std::string(kVertex) +
                                  "uniform sampler2D DisplacementMap;\n"
                                  "void main() { gl_FragColor = texture2D(DisplacementMap, "
                                  "gl_TexCoord[0].xy); }\n";
    struct Case {
        const char* what;
        std::string program;
        const char* map;
    };
    for (const Case& c :
         {Case{"sampler missing", noTexture, "map"}, Case{"map missing", kDisplacement, "none"}}) {
        app = std::make_unique<App>();
        addProgram("displacement.glsl", c.program);
        if (textures.empty()) {
            addTexture("map", 0, 0, 0, 255);
            addTexture("tex", 0, 0, 255);
        }
        // An unrelated texture left bound on the active unit.
        GLuint other = 0;
        // Setting a wrap mode acts on the texture bound to the active unit. If the effect did so
        // without binding its own, this bystander would take the change and give it away.
        glGenTextures(1, &other);
        glBindTexture(GL_TEXTURE_2D, other);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        for (const auto& t : textures) {
            t->bind();
            t->unbind();
            setWrap(t->getId(), GL_CLAMP_TO_EDGE);
        }
        setWrap(other, GL_CLAMP_TO_EDGE);
        // Bound again as the last step before the draw, since the loop and setWrap may have
        // changed the binding.
        glBindTexture(GL_TEXTURE_2D, other);
        auto effect = make<EFX::DisplacementEffect>({{"Displacement Map", c.map}, {"Texture", "tex"}});
        effect->onDraw(app.get(), 0.0f);
        // All three must still be clamped, including the map in the first case, where its own
        // sampler exists and only the other one is missing.
        for (GLuint id : {other, textures[0]->getId(), textures[1]->getId()}) {
            glBindTexture(GL_TEXTURE_2D, id);
            EXPECT_EQ(getTexParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << c.what << " texture " << id;
            EXPECT_EQ(getTexParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE) << c.what << " texture " << id;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // This texture is not in the fixture's list, so the test has to delete it itself.
        glDeleteTextures(1, &other);
    }
}

// The example production's programs build, and a few draw what they promise on
// flat textures.
TEST_F(PostEffects, TheExampleProgramsBuild) {
    // The real programs are built with the functions of the current context, so the extensions are
    // set before the first addProgram.
    app->setExtensions(Rend::GLExtensions::fromCurrentContext());
    app->resetViewport();
    addTexture("map", 128, 128, 0, 255);
    addTexture("tex", 255, 255, 255);
    addTexture("dark", 40, 40, 40);
    for (const char* name :
         {"tonemapping.glsl", "pixelate.glsl", "posterize.glsl", "displacement.glsl", "edges.glsl",
          "overlay.glsl", "dither_average.glsl", "dither_ordered.glsl", "dither_random.glsl",
          "dither_awp.glsl", "pencil_sketch.glsl", "dof.glsl", "ssao.glsl", "ssao2.glsl"}) {
        const std::string text = TestSupport::readFile(std::string(QM_SOURCE_DIR) + "/examples/glsl/" + name);
        // An unreadable file would show up as empty text. ASSERT ends the test there, because the
        // draws below depend on these programs.
        ASSERT_FALSE(text.empty()) << name;
        addProgram(name, text);
    }
    auto effect = make<EFX::PosterizeEffect>({{"Texture", "tex"}});
    static_cast<Core::Vector4Variable*>(effect->findVariable("Color"))->setValue(Math::Vector4(0, 1, 0, 1));
    effect->onDraw(app.get(), 0.0f);
    expectAll(0x00ff00ff, 0, 0, kWidth, kHeight, "white posterized, tinted green");

    // The temporary effect lives until the end of the full expression, so it can be drawn without
    // being kept.
    make<EFX::FilterEffect>({{"Texture", "tex"}, {"Filter", "edges.glsl"}})->onDraw(app.get(), 0.0f);
    expectAll(0x000000ff, 0, 0, kWidth, kHeight, "no edges in a flat texture");
    make<EFX::BlendEffect>({{"Base", "tex"}, {"Decal", "dark"}, {"Blender", "overlay.glsl"}})
        ->onDraw(app.get(), 0.0f);
    // For a bright base, overlay is 1 - 2 * (1 - base) * (1 - decal). A base of 1 makes the
    // product zero, so the dark decal has no influence.
    expectAll(0xffffffff, 0, 0, kWidth, kHeight, "overlay keeps a white base");
    // A flat depth is one distance; a closed aperture keeps it sharp.
    auto dof = make<EFX::DepthOfFieldEffect>({{"Base", "dark"}, {"Depth", "map"}, {"Blurred", "tex"}});
    // The blurred input is white and the base is 40 = 0x28, so the slightest share of blur would
    // lift the result above 0x282828ff.
    static_cast<Core::FloatVariable*>(dof->findVariable("Aperture"))->setValue(0.0f);
    dof->onDraw(app.get(), 0.0f);
    expectAll(0x282828ff, 0, 0, kWidth, kHeight, "sharp");
    // A flat depth occludes nothing.
    for (const Core::Ref<EFX::Node>& ssao :
         {Core::Ref<EFX::Node>(new EFX::SSAOEffect), Core::Ref<EFX::Node>(new EFX::SSAO2Effect)}) {
        // Both classes are held through the common node type, so their references are set by
        // variable name.
        static_cast<Core::StringVariable*>(ssao->findVariable("Base"))->setValue("dark");
        static_cast<Core::StringVariable*>(ssao->findVariable("Depth"))->setValue("map");
        ssao->onDraw(app.get(), 0.0f);
        expectAll(0x282828ff, 0, 0, kWidth, kHeight, "no occlusion");
    }
}

} // namespace
