// Off-screen render targets and their selection by the renderer, and the
// renderer resource read with and without a current context, on the shared
// context.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/HeapBlock.h"
#include "image/ImageManager.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/GLExtensions.h"
#include "render/InternalTexture.h"
#include "render/PBuffer.h"
#include "render/PBufferTexture.h"
#include "render/RendResource.h"
#include "render/ShaderLibrary.h"
#include "render/State.h"
#include "render/TextureEnv.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/render/DriverHeld.h"
#include "tests/render/GLQueries.h"
#include "tests/render/TextureRecordTable.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"
#include "tests/support/GLTest.h"

namespace {

using namespace Rend;
using Core::Ref;
using TestSupport::Bytes;
using TestSupport::errorOf;
using TestSupport::getInt;
using TestSupport::GLTest;
using TestSupport::NoContext;

class App : public ApplicationAdapter {
public:
    void update(float) override {}
};

std::array<GLint, 4> getInts4(GLenum name) {
    std::array<GLint, 4> v{};
    glGetIntegerv(name, v.data());
    return v;
}

std::array<float, 16> matrix(GLenum name) {
    std::array<float, 16> m{};
    glGetFloatv(name, m.data());
    return m;
}

// RGBA of the first texel of a level of the colour texture.
std::array<uint8_t, 4> texel(GLuint texture, int level, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The window's drawing set-up that a target's pass must leave as it found it.
struct DrawingSetup {
    std::array<float, 16> projection, modelView;
    std::array<GLint, 4> viewport, scissor;
    GLboolean scissorTest;
    GLint matrixMode, framebuffer, attribDepth;
    bool operator==(const DrawingSetup&) const = default;

    static DrawingSetup now() {
        return {matrix(GL_PROJECTION_MATRIX),   matrix(GL_MODELVIEW_MATRIX),  getInts4(GL_VIEWPORT),
                getInts4(GL_SCISSOR_BOX),       glIsEnabled(GL_SCISSOR_TEST), getInt(GL_MATRIX_MODE),
                getInt(GL_FRAMEBUFFER_BINDING), getInt(GL_ATTRIB_STACK_DEPTH)};
    }
};

class TargetGL : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        registerClasses();
        // A drawing set-up of the window that is not the default one.
        glViewport(3, 4, 50, 40);
        glScissor(1, 2, 30, 20);
        glEnable(GL_SCISSOR_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1, 2, 3);
    }
    void TearDown() override {
        app.releaseResources();
        glDisable(GL_SCISSOR_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLTest::TearDown();
    }

    static Ref<Framebuffer> framebuffer(const Ref<PBuffer>& target) {
        return Core::refCast<Framebuffer>(target);
    }

    App app;
};

TEST_F(TargetGL, ATargetClearedRedInsideItsPassReadsRedAndPutsTheWindowBack) {
    const DrawingSetup before = DrawingSetup::now();
    const auto target = framebuffer(app.createRenderTarget("glow", 16, 8, false));
    EXPECT_EQ(DrawingSetup::now(), before);
    EXPECT_EQ(target->getWidth(), 16);
    EXPECT_EQ(target->getHeight(), 8);

    target->begin();
    EXPECT_TRUE(target->isActive());
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), GLint(target->getFramebufferObject()));
    EXPECT_EQ(getInts4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 16, 8}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), matrix(GL_TEXTURE_MATRIX)); // identity
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), matrix(GL_TEXTURE_MATRIX));
    clearTo(1, 0, 0);
    target->begin(); // already active: nothing
    target->end();
    target->end(); // idle: nothing

    EXPECT_EQ(DrawingSetup::now(), before);
    EXPECT_EQ(texel(target->getColorTexture(), 0, 16, 8), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(TargetGL, ADepthTextureIsRegisteredFromCreateToDestroy) {
    const auto target = framebuffer(app.createRenderTarget("shadow", 32, 32, false));
    Ref<Texture> depth = TextureLibrary::instance().find("shadowDepth");
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth, target->getDepthTexture());
    glBindTexture(GL_TEXTURE_2D, depth->getId());
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT24);

    const GLuint fbo = target->getFramebufferObject(), color = target->getColorTexture(),
                 depthId = depth->getId();
    target->destroy();
    EXPECT_FALSE(TextureLibrary::instance().find("shadowDepth"));
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_FALSE(glIsTexture(color));
    EXPECT_TRUE(glIsTexture(depthId)); // still held here
    depth = nullptr;
    EXPECT_FALSE(glIsTexture(depthId));
}

TEST_F(TargetGL, EveryEndRebuildsTheMipmapsOfAMipmappedTarget) {
    const auto target = framebuffer(app.createRenderTarget("mip", 8, 8, true));
    const std::array<float, 3> colours[] = {{1, 0, 0}, {0, 1, 0}};
    for (const auto& c : colours) {
        target->begin();
        clearTo(c[0], c[1], c[2]);
        target->end();
        EXPECT_EQ(texel(target->getColorTexture(), 3, 1, 1),
                  (std::array<uint8_t, 4>{uint8_t(c[0] * 255), uint8_t(c[1] * 255), 0, 255}));
    }
}

TEST_F(TargetGL, ItsTextureBindsOnlyWhileTheTargetIsIdle) {
    const auto target = app.createRenderTarget("view", 4, 4, false);
    PBufferTexture texture;
    texture.bind(); // no target: nothing
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
    texture.setPBuffer(target);
    EXPECT_TRUE(texture.hasName("view"));
    EXPECT_FALSE(texture.hasName("viewDepth"));

    texture.bind();
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(framebuffer(target)->getColorTexture()));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    const std::array<float, 16> flip = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    EXPECT_EQ(matrix(GL_TEXTURE_MATRIX), flip);
    texture.unbind();
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    target->begin();
    texture.bind();
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    target->end();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(TargetGL, TheRendererSelectsTargetsByNameAndScreenSelectsTheBackBuffer) {
    const auto a = app.createRenderTarget("a", 4, 4, false);
    const auto b = app.createRenderTarget("b", 4, 4, false);
    const auto a2 = app.createRenderTarget("a", 8, 8, false);
    EXPECT_EQ(app.getRenderTargets().size(), 3u);
    EXPECT_EQ(app.findRenderTarget("a"), a);
    EXPECT_FALSE(app.findRenderTarget("c"));
    const DrawingSetup before = DrawingSetup::now();

    app.setRenderTarget("a");
    EXPECT_EQ(app.getCurrentRenderTarget(), a);
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), GLint(framebuffer(a)->getFramebufferObject()));
    app.setRenderTarget("b");
    EXPECT_FALSE(framebuffer(a)->isActive());
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), GLint(framebuffer(b)->getFramebufferObject()));
    app.setRenderTarget("b"); // ends and begins the same pass again
    EXPECT_TRUE(framebuffer(b)->isActive());
    EXPECT_EQ(getInt(GL_ATTRIB_STACK_DEPTH), before.attribDepth + 1);
    app.setRenderTarget("screen");
    EXPECT_FALSE(app.getCurrentRenderTarget());
    EXPECT_EQ(DrawingSetup::now(), before);

    app.setRenderTarget("a");
    app.setRenderTarget("missing");
    EXPECT_FALSE(app.getCurrentRenderTarget());
    EXPECT_FALSE(framebuffer(a)->isActive());
    EXPECT_EQ(DrawingSetup::now(), before);
}

TEST_F(TargetGL, ReleaseDestroysTheTargetsOnceAndRevivesNoRegistry) {
    const auto target = framebuffer(app.createRenderTarget("t", 4, 4, false));
    const GLuint fbo = target->getFramebufferObject();
    app.setRenderTarget("t");
    const DrawingSetup pass = DrawingSetup::now();
    TextureLibrary::destroy(); // as the exit hook does before the renderer releases
    app.releaseResources();
    EXPECT_NE(DrawingSetup::now(), pass); // the pass was ended
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_FALSE(glIsFramebuffer(fbo));
    EXPECT_TRUE(app.getRenderTargets().empty());
    EXPECT_FALSE(app.getCurrentRenderTarget());
    EXPECT_EQ(TextureLibrary::existingInstance(), nullptr);
    app.releaseResources();
}

// Mended: an incomplete framebuffer frees what was made for it and leaves
// nothing bound.
TEST_F(TargetGL, AnIncompleteFramebufferIsAnErrorThatLeavesNothingBehind) {
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    GLuint probeFbo = 0;
    glGenFramebuffers(1, &probeFbo);
    glDeleteFramebuffers(1, &probeFbo);
    const DrawingSetup before = DrawingSetup::now();

    // The framebuffer lives on after its failed create.
    Ref<Framebuffer> empty(new Framebuffer);
    empty->setName("empty");
    const std::string error = errorOf([&] { empty->create(0, 0, false); });
    EXPECT_EQ(error.rfind("GL_FRAMEBUFFER_INCOMPLETE", 0), 0u) << error;
    EXPECT_EQ(DrawingSetup::now(), before);
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(empty->getFramebufferObject(), 0u);
    EXPECT_FALSE(empty->getDepthTexture());
    EXPECT_FALSE(TextureLibrary::instance().find("emptyDepth"));
    for (GLuint name = probe; name < probe + 8; ++name)
        EXPECT_FALSE(glIsTexture(name)) << name;
    for (GLuint name = probeFbo; name < probeFbo + 4; ++name)
        EXPECT_FALSE(glIsFramebuffer(name)) << name;
    EXPECT_NE(errorOf([&] { app.createRenderTarget("empty", 0, 0, false); }), "no error");
    EXPECT_TRUE(app.getRenderTargets().empty());

    // A target whose colour texture lost its storage fails its next begin: the
    // window stays as it was and the target does not become current.
    const auto target = framebuffer(app.createRenderTarget("broken", 4, 4, false));
    glBindTexture(GL_TEXTURE_2D, target->getColorTexture());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(errorOf([&] { app.setRenderTarget("broken"); }).rfind("GL_FRAMEBUFFER_INCOMPLETE", 0), 0u);
    EXPECT_FALSE(target->isActive());
    EXPECT_FALSE(app.getCurrentRenderTarget());
    EXPECT_EQ(DrawingSetup::now(), before);
}

TEST_F(TargetGL, ATargetCreatedWithoutAContextIsMadeAtItsFirstUse) {
    Ref<Framebuffer> other = framebuffer(app.createRenderTarget("other", 4, 4, false));
    Ref<Framebuffer> later;
    {
        NoContext none;
        later = framebuffer(app.createRenderTarget("later", 8, 8, false));
    }
    EXPECT_EQ(later->getFramebufferObject(), 0u);
    EXPECT_TRUE(TextureLibrary::instance().find("laterDepth"));

    // Made while another target draws: that target keeps drawing.
    other->begin();
    PBufferTexture texture;
    texture.setPBuffer(later);
    texture.bind();
    EXPECT_NE(later->getFramebufferObject(), 0u);
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), GLint(other->getFramebufferObject()));
    texture.unbind();
    other->end();

    app.setRenderTarget("later");
    clearTo(0, 0, 1);
    app.setRenderTarget("screen");
    EXPECT_EQ(texel(later->getColorTexture(), 0, 8, 8), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST_F(TargetGL, RecordsAtTheEdgesReadBackOrAreRefusedBeforeAnythingIsMade) {
    for (const auto& c : TestSupport::textureRecordCases()) {
        SCOPED_TRACE(c.what);
        GLuint probe = 0;
        glGenTextures(1, &probe);
        glDeleteTextures(1, &probe);
        EXPECT_EQ(TestSupport::readBackTextureRecord(c, true), c.error.empty() ? "no error" : c.error);
        if (!c.error.empty()) {
            for (GLuint name = probe; name < probe + 4; ++name)
                EXPECT_FALSE(glIsTexture(name)) << name;
            EXPECT_TRUE(app.getRenderTargets().empty());
        }
        app.releaseResources();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(TargetGL, ARendererResourceWithTargetsWritesBackWhatItRead) {
    std::ostringstream record;
    RendResource().Core::Resource::write(record);
    const std::string stored =
        record.str() +
        std::string(
            Bytes()
                .raw("REND", 4)
                .u8(16)
                .u8(0)
                .bytes(TestSupport::textureList({
                    TestSupport::typed("PBufferTexture", Bytes().i32(1).text("blur").i32(32).i32(16).u8(1)),
                    TestSupport::typed("TextureImage", Bytes().i32(1).text("missing.tga")),
                    TestSupport::typed("PBufferTexture", Bytes().i32(1).text("shadow").i32(64).i32(64).u8(0)),
                }))
                .u32(0));
    std::string bytes = stored;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        app.releaseResources();
        std::istringstream in(bytes);
        RendResource().read(in);
        EXPECT_EQ(app.getRenderTargets().size(), 2u);
        EXPECT_TRUE(TextureLibrary::instance().find("shadowDepth"));
        std::ostringstream out;
        RendResource().write(out);
        bytes = out.str();
        EXPECT_EQ(bytes, stored);
    }
}

// The renderer resource with a context: the texture images kept are uploaded
// while it is read, and the targets wait for their first use; without one, all
// of that waits for first use.
std::string rendererResource() {
    Bytes bytes;
    {
        RendResource resource;
        std::ostringstream out;
        resource.Core::Resource::write(out);
        bytes.bytes(out.str());
    }
    return bytes.raw("REND", 4)
        .u8(16)
        .u8(0)
        .u32(3)
        .text("TextureImage")
        .i32(1)
        .text("rock.png")
        .text("PBufferTexture")
        .i32(1)
        .text("blur")
        .i32(16)
        .i32(16)
        .u8(0)
        .text("DepthTexture")
        .i32(1)
        .text("stored")
        .i32(4)
        .i32(4)
        .u32(0);
}

TEST_F(TargetGL, TheRendererResourceUploadsImagesWhileReadWithAContextAndTheRestAtFirstUse) {
    Ref<Img::Image2D> rock(new Img::Image2D);
    rock->create(2, 2, Img::PF_RGB);
    rock->setName("rock.png");
    Img::ImageManager::instance().add(rock);

    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "with a context" : "without a context");
        app.releaseResources();
        {
            std::istringstream in(rendererResource());
            if (current) {
                RendResource().read(in);
            } else {
                NoContext none;
                RendResource().read(in);
            }
        }
        TextureLibrary& library = TextureLibrary::instance();
        ASSERT_EQ(library.getTextures().size(), 3u); // the depth texture of "blur", rock.png, blur
        EXPECT_FALSE(library.find("stored"));
        const Ref<Texture> image = library.find("rock.png");
        const auto target = framebuffer(app.findRenderTarget("blur"));
        ASSERT_TRUE(image && target);
        EXPECT_EQ(image->getId() != 0, current);
        EXPECT_EQ(target->getFramebufferObject(), 0u);
        EXPECT_EQ(target->getDepthTexture()->getId(), 0u);

        image->bind();
        image->unbind();
        library.find("blur")->bind();
        library.find("blur")->unbind();
        EXPECT_NE(image->getId(), 0u);
        EXPECT_NE(target->getFramebufferObject(), 0u);
        EXPECT_NE(target->getDepthTexture()->getId(), 0u);
    }
}

TEST_F(TargetGL, TheMaterialsOfARendererResourceAreAppliedOnceWhileRead) {
    app.setExtensions(GLExtensions::fromCurrentContext());
    Ref<Img::Image2D> rock(new Img::Image2D);
    rock->create(2, 2, Img::PF_RGB);
    rock->setName("rock.png");
    Img::ImageManager::instance().add(rock);
    Ref<TextureImage> texture(new TextureImage);
    texture->setImage(rock);
    TextureLibrary::instance().add(texture);
    // An environment that clamps to the edge: wrap modes stay with the texture
    // object after the material is restored.
    Ref<TextureState> state(new TextureState);
    state->setEnabled(true);
    state->setTexture(texture);
    Ref<TextureEnv> env(new TextureEnv);
    env->setWrapFlags(0x0600);
    state->setTextureEnv(env);
    Ref<Shader> material(new Shader("rock"));
    material->addState(state);
    ShaderLibrary::instance().add(material);
    std::ostringstream out;
    RendResource().write(out);

    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "with a context" : "without a context");
        TextureLibrary::destroy();
        ShaderLibrary::destroy();
        std::istringstream in(out.str());
        if (current) {
            RendResource().read(in);
        } else {
            NoContext none;
            RendResource().read(in);
        }
        const Ref<Texture> read = TextureLibrary::instance().find("rock.png");
        read->bind(); // made now when it was not while reading
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), GLint(read->getId()));
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(wrap, current ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        read->unbind();
        EXPECT_EQ(app.getUnitTexture(0), nullptr); // restored
    }
}

// An internal texture is asked for in a few bytes: a renderer resource read
// again and again (each read replacing the last) makes none of them, the one
// kept is made at its first use and charged to the content total at the size
// it has, the replaced one gives its charge back, and past the total none is
// made.
TEST_F(TargetGL, InternalTexturesOfARendererResourceAreMadeAtFirstUseWithinTheContentTotal) {
    constexpr int32_t kRGBA = 8;
    constexpr int64_t kDriver = kDriverObjectBytes + kDriverImageBytes;
    const struct {
        const char* what;
        int32_t filter, width, height;
        int32_t copyWidth, copyHeight; // 0: made by a bind
        int64_t bytes;
    } cases[] = {
        // The driver's object and image, and its texels with rows of 64 bytes
        // at least (the levels down to 1 x 1 with mipmaps, each past the first
        // with its own bytes).
        {"bound", 1, 64, 32, 0, 0, kDriver + 64 * 32 * 4},
        {"bound, with mipmaps", 2, 64, 32, 0, 0,
         kDriver + 64 * 32 * 4 + 32 * 16 * 4 + 16 * 8 * 4 + 4 * 64 * 4 + 6 * kDriverLevelBytes},
        {"sized by its first copy", 1, 0, 0, 16, 8, kDriver + 16 * 8 * 4},
        {"copied at another size", 1, 64, 64, 32, 16, kDriver + 32 * 16 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream record;
        RendResource().Core::Resource::write(record);
        const std::string stored =
            record.str() + std::string(Bytes()
                                           .raw("REND", 4)
                                           .u8(16)
                                           .u8(0)
                                           .bytes(TestSupport::textureList({TestSupport::typed(
                                               "InternalTexture",
                                               Bytes().i32(c.filter).text("glow").i32(c.width).i32(c.height).i32(
                                                   kRGBA))}))
                                           .u32(0));
        const auto read = [&stored] {
            std::istringstream in(stored);
            RendResource().read(in);
            return Core::refCast<InternalTexture>(TextureLibrary::instance().find("glow"));
        };
        const auto use = [&c](InternalTexture& texture) {
            if (c.copyWidth) {
                texture.copyFromFramebuffer(0, 0, c.copyWidth, c.copyHeight);
            } else {
                texture.bind();
                texture.unbind();
            }
        };
        // The library's list holds what its objects hold from the first read on.
        read();
        const int64_t before = Core::contentBytesHeld();
        for (int round = 0; round < 3; ++round)
            read();
        Ref<InternalTexture> texture = read();
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getId(), 0u);
        EXPECT_EQ(Core::contentBytesHeld(), before);

        use(*texture);
        EXPECT_NE(texture->getId(), 0u);
        EXPECT_EQ(texture->getChargedBytes(), c.bytes);
        EXPECT_EQ(Core::contentBytesHeld(), before + c.bytes);
        texture = nullptr;
        EXPECT_EQ(Core::contentBytesHeld(), before + c.bytes); // the library holds it
        texture = read();
        EXPECT_EQ(Core::contentBytesHeld(), before);

        // Past the total: nothing made, bound or copied into.
        Core::ContentCharge others;
        ASSERT_TRUE(others.take(Core::kContentBytes - before - c.bytes + 1, "other content"));
        use(*texture);
        EXPECT_EQ(texture->getId(), 0u);
        EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(Core::contentBytesHeld(), Core::kContentBytes - c.bytes + 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        texture = nullptr;
        TextureLibrary::destroy();
    }
}

// A render target is asked for in a few bytes too: the renderer registers the
// target of every read at once (effects select targets by name), but makes
// only the one first drawn into or shown, charged to the content total, and
// past the total none.
TEST_F(TargetGL, RenderTargetsOfARendererResourceAreMadeAtFirstUseWithinTheContentTotal) {
    std::ostringstream record;
    RendResource().Core::Resource::write(record);
    const std::string stored =
        record.str() +
        std::string(Bytes()
                        .raw("REND", 4)
                        .u8(16)
                        .u8(0)
                        .bytes(TestSupport::textureList({TestSupport::typed(
                            "PBufferTexture", Bytes().i32(1).text("glow").i32(32).i32(16).u8(0))}))
                        .u32(0));
    const auto read = [&stored] {
        std::istringstream in(stored);
        RendResource().read(in);
        return TextureLibrary::instance().find("glow");
    };
    // What the driver holds: colour and depth, four bytes a texel each in rows
    // of 128 bytes, each texture with its object and image, and the
    // framebuffer object.
    constexpr int64_t kBytes =
        32 * 16 * (4 + 4) + 2 * (kDriverObjectBytes + kDriverImageBytes) + Framebuffer::kDriverFramebufferBytes;
    // The library's list holds what its objects hold from the first read on.
    read();
    const int64_t before = Core::contentBytesHeld();
    for (int round = 0; round < 2; ++round)
        read();
    const Ref<Texture> texture = read();
    ASSERT_EQ(app.getRenderTargets().size(), 4u);
    for (const auto& target : app.getRenderTargets())
        EXPECT_EQ(framebuffer(target)->getFramebufferObject(), 0u);
    EXPECT_EQ(Core::contentBytesHeld(), before);

    texture->bind();
    texture->unbind();
    const auto made = framebuffer(app.getRenderTargets().back());
    EXPECT_NE(made->getFramebufferObject(), 0u);
    EXPECT_EQ(made->getChargedBytes(), kBytes);
    EXPECT_EQ(Core::contentBytesHeld(), before + kBytes);
    app.releaseResources();
    EXPECT_EQ(Core::contentBytesHeld(), before);

    // Past the total: neither shown nor drawn into.
    Core::ContentCharge others;
    ASSERT_TRUE(others.take(Core::kContentBytes - before - kBytes + 1, "other content"));
    const Ref<Texture> past = read();
    past->bind();
    EXPECT_EQ(getInt(GL_TEXTURE_BINDING_2D), 0);
    past->unbind();
    app.setRenderTarget("glow");
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), 0);
    app.setRenderTarget("screen");
    EXPECT_EQ(framebuffer(app.getRenderTargets().back())->getFramebufferObject(), 0u);
    EXPECT_EQ(Core::contentBytesHeld(), Core::kContentBytes - kBytes + 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A target holds what the driver keeps: its colour texture (with its levels)
// and depth texture, rows padded and sides rounded up, each with its object,
// and the framebuffer object. A narrow one holds many times its texels.
TEST_F(TargetGL, RenderTargetsAreChargedWhatTheDriverHolds) {
    const struct {
        int32_t width, height;
        bool mipmap;
        int count;
    } cases[] = {
        {1, 1, false, 500},    {64, 64, false, 100},  {1, 1000, false, 40}, {1000, 1, false, 100},
        {50, 3, false, 300},   {2, 1536, false, 40},  {33, 17, true, 200},  {1, 1024, true, 40},
        {256, 256, true, 20},
    };
    {
        // What the driver sets up once for the process (the code that builds
        // levels) is no target's.
        Framebuffer first;
        first.create(4, 4, true);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.mipmap ? ", mipmapped" : ""));
        std::vector<Framebuffer> targets(size_t(c.count));
        const int64_t before = Core::heapInUse();
        const int64_t chargedBefore = Core::contentBytesHeld();
        for (Framebuffer& target : targets)
            target.create(c.width, c.height, c.mipmap);
        ASSERT_NE(targets.back().getFramebufferObject(), 0u);
        // Beside the driver's, each target's depth texture object.
        const int64_t objects = c.count * Core::heapBlockBytes(sizeof(DepthTexture));
        TestSupport::expectChargedWhatDriverHolds(Core::heapInUse() - before - objects,
                                                  Core::contentBytesHeld() - chargedBefore, c.count);
        targets.clear();
        EXPECT_EQ(Core::contentBytesHeld(), chargedBefore);
    }
    TextureLibrary::destroy();
}

// Materials applied while their library is read make neither the internal
// textures nor the targets they name, and the states they set land on no
// other texture.
TEST_F(TargetGL, MaterialsReadLeaveTheirInternalTexturesAndTargetsForTheirFirstUse) {
    app.setExtensions(GLExtensions::fromCurrentContext());
    Ref<InternalTexture> glow(new InternalTexture);
    glow->setName("glow");
    glow->setSize(64, 32, 8);
    TextureLibrary::instance().add(glow);
    Ref<PBufferTexture> blur(new PBufferTexture);
    blur->setPBuffer(app.createRenderTarget("blur", 32, 16, false, true));
    TextureLibrary::instance().add(blur);
    Ref<TextureEnv> env(new TextureEnv);
    env->setWrapFlags(0x0600); // clamp to the edge
    Ref<Shader> material(new Shader("glowing"));
    for (const Ref<Texture>& texture : {Ref<Texture>(glow.get()), Ref<Texture>(blur.get())}) {
        Ref<TextureState> state(new TextureState);
        state->setEnabled(true);
        state->setTexture(texture);
        state->setTextureEnv(env);
        material->addState(state);
    }
    ShaderLibrary::instance().add(material);
    std::ostringstream out;
    RendResource().write(out);
    glow = nullptr;
    blur = nullptr;
    app.releaseResources();

    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    const auto readAll = [&out] {
        std::istringstream in(out.str());
        RendResource().read(in);
    };
    // The states a material read holds stay charged while the library holds
    // it: the figure is taken once the records are in.
    readAll();
    const int64_t before = Core::contentBytesHeld();
    for (int round = 1; round < 3; ++round)
        readAll();
    const auto read = Core::refCast<InternalTexture>(TextureLibrary::instance().find("glow"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getId(), 0u);
    ASSERT_EQ(app.getRenderTargets().size(), 3u);
    for (const auto& target : app.getRenderTargets())
        EXPECT_EQ(framebuffer(target)->getFramebufferObject(), 0u);
    EXPECT_EQ(Core::contentBytesHeld(), before);
    glBindTexture(GL_TEXTURE_2D, other);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &other);

    // Drawn with, the material makes both.
    const Ref<Shader> glowing = ShaderLibrary::instance().find("glowing");
    glowing->apply(app);
    glowing->restore(app);
    EXPECT_NE(read->getId(), 0u);
    EXPECT_NE(framebuffer(app.getRenderTargets().back())->getFramebufferObject(), 0u);
}

} // namespace
