// Renderer operations on the shared test context: a renderer that never opens its
// own window still drives whatever context is current.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "core/Log.h"
#include "math/Matrix4.h"
#include "render/ApplicationAdapter.h"
#include "render/GLError.h"
#include "tests/support/GLTest.h"
#include "tests/support/TestFiles.h"

namespace {

using TestSupport::GLTest;
using TestSupport::readFile;

// Overrides update alone and is never run; the tests call the renderer's methods directly on the
// fixture's context.
class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// What a clear can change at one pixel. The colour has red in the highest byte and alpha in the
// lowest, so opaque green is 0x00ff00ff. The defaulted comparison is exact, which is why
// readBuffers rounds the depth first.
struct Buffers {
    uint32_t color;
    float depth;
    GLint stencil;
    bool operator==(const Buffers&) const = default;
};

class RendererGL : public GLTest {
protected:
    // Colour, depth and stencil of one pixel.
    static Buffers readBuffers()
    {
        Buffers b{pixelRGBA(5, 5), 0, 0};
        glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &b.depth);
        glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_INT, &b.stencil);
        // A 24-bit depth buffer can't hold 0.5 exactly; three decimals bring the value read back
        // to the literal it is compared with.
        b.depth = std::round(b.depth * 1000.0f) / 1000.0f; // 24-bit depth
        return b;
    }

    App app;
};

// Names with a single value, such as GL_MATRIX_MODE, fill the first element and leave the others
// 0, so callers read [0] for those.
std::array<GLint, 4> integers4(GLenum name)
{
    std::array<GLint, 4> v{};
    glGetIntegerv(name, v.data());
    return v;
}

std::array<GLfloat, 16> matrix(GLenum name)
{
    std::array<GLfloat, 16> v{};
    glGetFloatv(name, v.data());
    return v;
}

// Matrix4 keeps its values by rows while GL reports them by columns. Transposing the expected
// matrix lets it be compared element by element with what matrix() returns.
std::array<GLfloat, 16> columns(const Math::Matrix4& m)
{
    const Math::Matrix4 t = m.transposed();
    std::array<GLfloat, 16> v{};
    std::copy(t.data(), t.data() + 16, v.begin());
    return v;
}

// The text ends with its own newline. The log entry adds another after it, so the expected log has
// an empty line between entries.
const std::string kInvalidEnum = "GL_INVALID_ENUM\tAn unacceptable value is specified for an enumerated argument. "
                                 "The offending command is ignored, and has no other side effect than to set the "
                                 "error flag.\n";
const std::string kInvalidValue = "GL_INVALID_VALUE\tA numeric argument is out of range. The offending command is "
                                  "ignored, and has no other side effect than to set the error flag.\n";

TEST_F(RendererGL, ErrorCheckLogsLocationAndTextOncePerError)
{
    Core::Log::instance().open();
    Rend::checkGLError("/home/build/quillmere/render/Renderer.cpp", "Rend::Renderer::run", 42);
    EXPECT_EQ(readFile("log.txt"), "") << "no pending error writes nothing";

    glEnable(0x1234);
    // The first check takes the error out of GL, so the second finds nothing and writes nothing.
    // That is why the expected log holds no entry for +43.
    Rend::checkGLError("/home/build/quillmere/render/Renderer.cpp", "Rend::Renderer::run", 42);
    Rend::checkGLError("/home/build/quillmere/render/Renderer.cpp", "Rend::Renderer::run", 43);
    // Negative sizes raise GL_INVALID_VALUE. The path uses backslashes this time, and the log must
    // still show just the file name.
    glViewport(0, 0, -1, -1);
    Rend::checkGLError("C:\\src\\render\\Renderer.cpp", "SG::Scene::draw", 7);
    glEnable(0x1234);
    // The macro supplies its own file and line. The statement that computes macroLine has to stay
    // directly below it, because it takes its own line number minus one.
    REND_CHECK_GL("EFX::FilterEffect::onDraw");
    const int macroLine = __LINE__ - 1;

    EXPECT_EQ(readFile("log.txt"), "Renderer.cpp : Rend::Renderer::run +42\n\t" + kInvalidEnum + "\n" +
                                       "Renderer.cpp : SG::Scene::draw +7\n\t" + kInvalidValue + "\n" +
                                       "renderer_gltest.cpp : EFX::FilterEffect::onDraw +" +
                                       std::to_string(macroLine) + "\n\t" + kInvalidEnum + "\n");
    EXPECT_EQ(Rend::glErrorText(0x506), "Unknown OpenGL error code");
    // GL_OUT_OF_MEMORY has 16 characters, so the first 17 include the tab that separates the name
    // from its explanation.
    EXPECT_EQ(Rend::glErrorText(GL_OUT_OF_MEMORY).substr(0, 17), "GL_OUT_OF_MEMORY\t");
}

// Reporting an error must not create a log: the check looks for an existing one, and with none it
// still has to read the error so that it doesn't surface at a later check.
TEST_F(RendererGL, ErrorCheckNeverBringsADestroyedLogBack)
{
    glEnable(0x1234);
    Rend::checkGLError("Renderer.cpp", "Rend::Renderer::releaseResources", 1);
    EXPECT_EQ(Core::Log::existingInstance(), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the error was still read";
}

TEST_F(RendererGL, ViewportScissorsAndResizeLeavesTheRectangle)
{
    // Gives the pixel outside the scissor rectangle a known value before the red clear.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Records the window size, which resetViewport uses further down.
    app.resizeWindow(kWidth, kHeight);
    app.setViewport(8, 4, 32, 16);
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{8, 4, 32, 16}));
    EXPECT_EQ(integers4(GL_SCISSOR_BOX), (std::array<GLint, 4>{8, 4, 32, 16}));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

    // The scissor limits clears to the viewport.
    app.setClearColor(1, 0, 0, 1);
    app.clearColorBuffer();
    // The rectangle covers x from 8 to 39 and y from 4 to 19, so (10, 6) lies inside it and (50,
    // 50) outside.
    EXPECT_EQ(pixelRGBA(10, 6), 0xff0000ffu);
    EXPECT_EQ(pixelRGBA(50, 50), 0x00000000u);

    app.resetViewport();
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kWidth, kHeight}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    int x = -1, y = -1, w = -1, h = -1;
    app.getViewport(x, y, w, h);
    EXPECT_EQ((std::array<int, 4>{x, y, w, h}), (std::array<int, 4>{0, 0, kWidth, kHeight}));

    // A resize changes GL's viewport and the window size but not the stored viewport, so the
    // viewport getters keep the size set by resetViewport until a viewport call replaces it.
    app.resizeWindow(40, 30);
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 40, 30}));
    EXPECT_EQ(app.getWindowWidth(), 40);
    EXPECT_EQ(app.getWindowHeight(), 30);
    EXPECT_EQ(app.getViewportWidth(), kWidth);
    EXPECT_EQ(app.getViewportHeight(), kHeight);
}

TEST_F(RendererGL, ClearValuesAndClears)
{
    app.resizeWindow(kWidth, kHeight);
    app.resetViewport();
    app.setClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    app.setClearDepthValue(0.5f);
    app.setClearStencilValue(3);
    app.setClearAccumulationColor(0.25f, 0.5f, 0.75f, 1.0f);
    // Starting from -1 shows that GL really answered the query; a 0 left over from initialisation
    // would look like a pass.
    GLfloat accum[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_ACCUM_CLEAR_VALUE, accum);
    EXPECT_EQ(accum[0], 0.0f) << "the accumulation colour is only recorded";
    EXPECT_EQ(app.getClearAccumulationColor()[2], 0.75f);

    app.clearBuffers(Rend::kClearColor | Rend::kClearDepth | Rend::kClearStencil);
    const Buffers a{0x00ff00ffu, 0.5f, 3};
    EXPECT_EQ(readBuffers(), a);

    // The new values differ from what the buffers hold, so a clear that should not happen would
    // show in the next comparison.
    app.setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    app.setClearDepthValue(1.0f);
    app.setClearStencilValue(5);
    app.clearBuffers(Rend::kClearAccumulation);
    app.clearBuffers(0);
    EXPECT_EQ(readBuffers(), a) << "neither clears colour, depth nor stencil";

    // From here each call may change one field: the colour turns blue, then the depth goes from
    // 0.5 to 1, then the stencil from 3 to 5.
    app.clearColorBuffer();
    EXPECT_EQ(readBuffers(), (Buffers{0x0000ffffu, 0.5f, 3}));
    app.clearDepthBuffer();
    EXPECT_EQ(readBuffers(), (Buffers{0x0000ffffu, 1.0f, 3}));
    app.clearStencilBuffer();
    EXPECT_EQ(readBuffers(), (Buffers{0x0000ffffu, 1.0f, 5}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGL, MatrixStackCarriesTheModelTransformOnTextureUnit0)
{
    Math::Matrix4 identity, t, s;
    Math::Matrix4::makeIdentity(identity);
    Math::Matrix4::makeTranslation(t, Math::Vector3(1, 2, 3));
    Math::Matrix4::makeScale(s, Math::Vector3(2, 3, 4));
    // Both stacks start at identity, and then unit 1 and the projection mode are made current.
    // pushMatrix therefore has to select unit 0 and the right matrix mode by itself.
    glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glActiveTexture(GL_TEXTURE1);
    glMatrixMode(GL_PROJECTION);

    app.pushMatrix(t);
    EXPECT_EQ(integers4(GL_ACTIVE_TEXTURE)[0], GL_TEXTURE0);
    EXPECT_EQ(integers4(GL_MATRIX_MODE)[0], GL_MODELVIEW);
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), columns(t));
    EXPECT_EQ(matrix(GL_TEXTURE_MATRIX), columns(t));
    app.pushMatrix(s);
    // A push multiplies on the right, so the newest matrix acts on a point first: (1, 0, 0) is
    // scaled to (2, 0, 0) and then moved to (3, 2, 3). The other order would give (4, 6, 12).
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), columns(t * s));
    EXPECT_EQ(matrix(GL_TEXTURE_MATRIX), columns(t * s));
    // The model matrix is the last one pushed, not the product on the stack.
    EXPECT_EQ(app.getCurrentModelMatrix(), s);

    app.popMatrix();
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), columns(t));
    app.popMatrix();
    EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), columns(identity));
    EXPECT_EQ(matrix(GL_TEXTURE_MATRIX), columns(identity));
    EXPECT_EQ(app.getCurrentModelMatrix(), s) << "a pop does not restore the model matrix";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The renderer's modes 0, 1 and 2 stand for these GL modes in this order.
    const GLenum modes[] = {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE};
    for (int mode = 0; mode < 3; ++mode) {
        app.setMatrixMode(mode);
        EXPECT_EQ(integers4(GL_MATRIX_MODE)[0], GLint(modes[mode]));
    }
    app.setMatrixMode(3);
    EXPECT_EQ(integers4(GL_MATRIX_MODE)[0], GL_TEXTURE) << "an unknown mode changes nothing";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Transposes both matrices into GL's column order and leaves the modelview mode current.
void loadMatrices(const Math::Matrix4& projection, const Math::Matrix4& modelview)
{
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.transposed().data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelview.transposed().data());
}

// The array reference fixes the size at six planes of four values, so a table of another shape
// doesn't compile.
void expectPlanes(const Vis::Frustum& frustum, const float (&expected)[6][4])
{
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(frustum.plane(i)[k], expected[i][k], 1e-5f) << "plane " << i << " value " << k;
}

TEST_F(RendererGL, FrustumFromTheMatrices)
{
    Math::Matrix4 identity, perspective, back;
    Math::Matrix4::makeIdentity(identity);
    Math::Matrix4::makePerspective(perspective, 45.0f, 4.0f / 3.0f, 1.0f, 256.0f);
    Math::Matrix4::makeTranslation(back, Math::Vector3(0, 0, -10));

    // The unit cube: left, right, top, bottom, near, far, facing inward.
    loadMatrices(identity, identity);
    // A point is inside when a*x + b*y + c*z + d is not negative for each plane. The left plane
    // {1, 0, 0, 1} gives x >= -1 and the right one {-1, 0, 0, 1} gives x <= 1.
    app.createFrustumFromMVP(app.getFrustum());
    const float cube[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1},
                              {0, 1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    expectPlanes(app.getFrustum(), cube);

    // Near and far at z = -1 and z = -256 in front of the eye.
    Vis::Frustum frustum;
    loadMatrices(perspective, identity);
    app.createFrustumFromMVP(frustum);
    // The near plane reads -z - 1 >= 0, so z <= -1, and the far plane z + 256 >= 0, so z >= -256.
    // The far distance gets a wider tolerance because rounding grows with its size.
    EXPECT_NEAR(frustum.plane(Vis::Frustum::Near).c, -1.0f, 1e-5f);
    EXPECT_NEAR(frustum.plane(Vis::Frustum::Near).d, -1.0f, 1e-4f);
    EXPECT_NEAR(frustum.plane(Vis::Frustum::Far).c, 1.0f, 1e-5f);
    EXPECT_NEAR(frustum.plane(Vis::Frustum::Far).d, 256.0f, 1e-2f);

    // The modelview applies first: moving the world 10 back moves the planes to
    // z = 9 and z = -246.
    loadMatrices(perspective, back);
    app.createFrustumFromMVP(frustum);
    // World z becomes z - 10 in eye space: -(z - 10) - 1 gives a distance of 9, and (z - 10) + 256
    // gives 246.
    EXPECT_NEAR(frustum.plane(Vis::Frustum::Near).d, 9.0f, 1e-4f);
    EXPECT_NEAR(frustum.plane(Vis::Frustum::Far).d, 246.0f, 1e-2f);
    EXPECT_TRUE(frustum.containsPoint(Math::Vector3(0, 0, 0)));
    // The eye is now at z = 10. The value 9.5 falls between it and the near plane, -247 falls
    // beyond the far plane, and at z = 0 the half width is 10 * tan(22.5 degrees) * 4/3, about
    // 5.5, which leaves x = 9 outside.
    EXPECT_FALSE(frustum.containsPoint(Math::Vector3(0, 0, 9.5f)));
    EXPECT_FALSE(frustum.containsPoint(Math::Vector3(0, 0, -247)));
    EXPECT_FALSE(frustum.containsPoint(Math::Vector3(9, 0, 0))) << "outside the 45-degree cone";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
