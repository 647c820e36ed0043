// The fixture of the GLSL post-effect tests: programs added by name from their
// texts, one-colour textures in the library, effects made and initialised with
// their texture names, and read-backs of pixels, uniforms and OpenGL state.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/Resource.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "effects/PostEffects.h"
#include "image/Image.h"
#include "render/ApplicationAdapter.h"
#include "render/GLSLResource.h"
#include "render/Renderer.h"
#include "render/TextureImage.h"
#include "render/TextureLibrary.h"
#include "tests/render/GLQueries.h"
#include "tests/support/GLTest.h"
#include "tests/support/TestFiles.h"

namespace {

using TestSupport::getFloats;
using TestSupport::getInt;
using TestSupport::getTexParameter;
using TestSupport::GLTest;

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// Ends with the fragment marker, so whatever text is appended becomes the fragment program. The
// texture coordinate is passed on as given, without applying the unit's texture matrix.
constexpr const char* kVertex =
    "#vertexprogram\n"
    "void main() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0; }\n"
    "#fragmentprogram\n";

// The sampled texture tinted by "Color".
std::string tinting(const std::string& sampler) {
    // The sampler's name goes in twice, in the declaration and in the lookup, so one text serves
    // effects that look for differently named samplers.
    return std::string(kVertex) + "uniform sampler2D " + sampler + ";\nuniform vec4 Color;\n" +
           "void main() { gl_FragColor = texture2D(" + sampler + ", gl_TexCoord[0].xy) * Color; }\n";
}

// The texture coordinate as red and green, so the quad's orientation shows.
const std::string kCoordinates = std::string(kVertex) +
                                 "uniform sampler2D Texture0;\n"
                                 "void main() { gl_FragColor = vec4(gl_TexCoord[0].xy, "
                                 "texture2D(Texture0, vec2(0.5)).b * 0.0, 1.0); }\n";

// Nothing is pixelated here. PixelateSize only adds a millionth of itself to alpha, which keeps
// the uniform active and so its location valid, while a size of 100 adds 0.0001, far below one
// 8-bit step of about 0.0039.
const std::string kPixelate = std::string(kVertex) +
                              "uniform sampler2D Texture;\nuniform vec4 Color;\n"
                              "uniform float PixelateSize;\n"
                              "void main() { gl_FragColor = texture2D(Texture, "
                              "gl_TexCoord[0].xy) * Color + vec4(0.0, 0.0, 0.0, PixelateSize * 1e-6); }\n";
// As with kPixelate, the level is used only to stay an active uniform; the picture is the texture
// times Color.
const std::string kPosterize = std::string(kVertex) +
                               "uniform sampler2D Texture;\nuniform vec4 Color;\n"
                               "uniform float PosterizeLevel;\n"
                               "void main() { gl_FragColor = texture2D(Texture, "
                               "gl_TexCoord[0].xy) * Color + vec4(0.0, 0.0, 0.0, PosterizeLevel * 1e-6); }\n";

// Both samplers mixed and every uniform used, so none is optimised away.
const std::string kDisplacement =
    std::string(kVertex) +
    "uniform sampler2D DisplacementMap;\nuniform sampler2D Texture;\nuniform vec2 TexelSize;\n"
    "uniform vec2 Offset;\nuniform vec2 DisplacementScale;\nuniform vec4 Color;\n"
    "void main() { vec2 c = gl_TexCoord[0].xy; vec4 d = texture2D(DisplacementMap, c);\n"
    "gl_FragColor = texture2D(Texture, c) * Color * d.a + vec4(0.0, 0.0, 0.0, dot(TexelSize + Offset, "
    "DisplacementScale) * 1e-6);\n"
    "}\n";

// The OpenGL state that a test can take before and after a draw and compare. Equality is exact,
// for the floats of the matrices and the colour as well.
struct Snapshot {
    bool lighting, depthTest, cull, blend, genS;
    GLint depthMask, activeUnit, matrixMode, program;
    std::vector<float> projection, modelView, color;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
    // The values are matched to the fields by position, and swapping two of the same type would
    // still compile. Texture generation is read for the active unit only, and each matrix is the
    // top of its stack.
    return {bool(glIsEnabled(GL_LIGHTING)),      bool(glIsEnabled(GL_DEPTH_TEST)),
            bool(glIsEnabled(GL_CULL_FACE)),     bool(glIsEnabled(GL_BLEND)),
            bool(glIsEnabled(GL_TEXTURE_GEN_S)), getInt(GL_DEPTH_WRITEMASK),
            getInt(GL_ACTIVE_TEXTURE),           getInt(GL_MATRIX_MODE),
            getInt(GL_CURRENT_PROGRAM),          getFloats(GL_PROJECTION_MATRIX),
            getFloats(GL_MODELVIEW_MATRIX),      getFloats(GL_CURRENT_COLOR)};
}

// The wrap modes belong to the texture object, so they last after it is unbound. The active unit
// is left with no texture bound, whatever it held before.
void setWrap(GLuint texture, GLint mode) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    glBindTexture(GL_TEXTURE_2D, 0);
}

class PostEffects : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        Core::Log::instance().open();
        app->resizeWindow(kWidth, kHeight);
        // Clears to transparent black, so a pixel that no effect touches reads back as 0x00000000.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        // The library is shared and outlives the fixture, so each texture added here is taken out
        // again; otherwise a later test could find it by name.
        for (const Core::Ref<Rend::TextureImage>& t : textures)
            Rend::TextureLibrary::instance().remove(t);
        textures.clear();
        app.reset(); // its programs go while the context is current
        GLTest::TearDown();
    }

    // Sends the text through the stored form: a Resource record is written to a stream and a
    // GLSLResource reads it back. Pass false for builds when the text is meant to fail; a mismatch
    // is reported but does not stop the test, and the program is returned either way.
    Core::Ref<Rend::GLSLProgram> addProgram(const std::string& name, const std::string& text, bool builds = true) {
        Core::Resource record;
        record.setName(name);
        record.setData(text);
        std::stringstream bytes;
        record.write(bytes);
        Core::Ref<Rend::GLSLResource> resource = new Rend::GLSLResource;
        resource->read(bytes);
        // Relies on read() having just appended its program to the list of app.
        auto program = Core::refCast<Rend::GLSLProgram>(app->getPrograms().back());
        EXPECT_EQ(program->hasFailed(), !builds) << name;
        return program;
    }

    // A 2 x 2 texture of one colour, nearest filtered, in the texture library.
    Core::Ref<Rend::TextureImage> addTexture(const std::string& name, uint8_t r, uint8_t g, uint8_t b,
                                             uint8_t a = 255) {
        Core::Ref<Img::Image2D> image(new Img::Image2D);
        // The name is given to the image only; the texture that shows it gets none of its own
        // here.
        image->setName(name);
        image->create(2, 2, Img::PF_RGBA);
        // Steps by one RGBA pixel of four bytes: the 16 bytes of a 2 x 2 image give i = 0, 4, 8
        // and 12.
        for (size_t i = 0; i < image->getDataSize(); i += 4) {
            image->getData()[i] = r, image->getData()[i + 1] = g;
            image->getData()[i + 2] = b, image->getData()[i + 3] = a;
        }
        Core::Ref<Rend::TextureImage> texture(new Rend::TextureImage);
        texture->setFilter(0);
        texture->setImage(image);
        Rend::TextureLibrary::instance().add(texture);
        // Remembered so that TearDown can remove it from the library.
        textures.push_back(texture);
        return texture;
    }

    // Each pair is a variable's key and its text. The key must name a string variable of the
    // effect, as the cast is not checked. The texts are set before initialize(), so it already
    // sees them.
    template <class E> Core::Ref<E> make(const std::vector<std::pair<std::string, std::string>>& names) {
        Core::Ref<E> effect(new E);
        for (const auto& [key, value] : names)
            static_cast<Core::StringVariable*>(effect->findVariable(key))->setValue(value);
        effect->initialize();
        return effect;
    }

    // Checks that the whole rectangle has one colour, given as 0xRRGGBBAA, with each channel
    // allowed to be off by 2. It makes a single report with the number of wrong pixels and the
    // first of them, instead of one failure a pixel.
    static void expectAll(uint32_t rgba, int x0, int y0, int w, int h, const char* what) {
        const std::vector<uint8_t> p = readPixels(x0, y0, w, h);
        int wrong = 0;
        uint32_t first = 0;
        for (size_t i = 0; i < p.size(); i += 4) {
            // Red goes to the top byte to match the layout of rgba. The bytes are widened to
            // unsigned before shifting, since 200 << 24 does not fit a signed int.
            const uint32_t got =
                uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3];
            // Runs from alpha (c = 0) up to red (c = 3). With 200 wanted, 198 passes and 197
            // fails.
            for (int c = 0; c < 4; ++c)
                if (std::abs(int((got >> (8 * c)) & 255) - int((rgba >> (8 * c)) & 255)) > 2) {
                    // wrong++ yields the count before this pixel: 0 for the first wrong one, which
                    // is stored, and more for later ones, which leave it alone. The break counts a
                    // pixel once however many channels are off.
                    first = wrong++ ? first : got;
                    break;
                }
        }
        EXPECT_EQ(wrong, 0) << what << ": pixels off 0x" << std::hex << rgba << ", the first 0x" << first;
    }

    static std::vector<float> uniform(const Rend::GLSLProgram& p, const std::string& name, int count) {
        // Four floats hold the largest uniform read here, a vec4. The -1 shows through wherever
        // OpenGL writes nothing, as for a location that does not exist.
        std::vector<float> v(4, -1.0f);
        glGetUniformfvARB(p.getHandle(), p.getUniformLocation(name), v.data());
        v.resize(count);
        return v;
    }

    // Held by pointer so that TearDown can destroy it before the base class tears down; a plain
    // member would live until the fixture's destructor.
    std::unique_ptr<App> app = std::make_unique<App>();
    std::vector<Core::Ref<Rend::TextureImage>> textures;
};

} // namespace
