// GLSL programs built from package texts, on the shared test context: building,
// uniforms and samplers, failures, the program list of the renderer and the
// resource.
#include <gtest/gtest.h>
#include <malloc.h>

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Budget.h"
#include "core/HeapBlock.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "render/ApplicationAdapter.h"
#include "render/GLSLProgram.h"
#include "render/GLSLResource.h"
#include "render/Shader.h"
#include "render/State.h"
#include "scene/Camera.h"
#include "scene/Group.h"
#include "tests/render/Doubles.h"
#include "tests/support/ErrorText.h"
#include "tests/support/GLTest.h"
#include "tests/support/HeldBytes.h"
#include "tests/support/TestFiles.h"

namespace {

using Rend::GLSLProgram;
using TestSupport::GLTest;
using TestSupport::readFile;

// Supplies the update the adapter asks for and leaves it empty: the tests bind programs by hand
// and run no frames.
class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// Draws with a full-screen quad; "time" and "camera" are read by the renderer.
constexpr std::string_view kTwoStage = R"(// two stages
#vertexprogram
uniform float scale;
attribute vec2 offset;
void main() { gl_Position = vec4(gl_Vertex.xy * scale + offset, 0.0, 1.0); }
#fragmentprogram
uniform vec4 color;
uniform vec3 tint;
uniform float time;
uniform float weights[3];
uniform mat2 turn;
uniform int mode;
void main() {
    gl_FragColor = color * weights[1] + vec4(tint * (turn * vec2(1.0)).x, time) * float(mode);
}
)";

class GLSL : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // The tests compare whole reports in log.txt, so the log has to be open before the first
        // program is read.
        Core::Log::instance().open();
    }
    void TearDown() override
    {
        app.reset(); // its programs go while the context is current
        GLTest::TearDown();
    }

    // Reads a GLSL resource of that name and text; returns the program it added.
    Core::Ref<GLSLProgram> read(const std::string& name, std::string_view text)
    {
        // A plain resource writes the record and a GLSLResource reads it back, so the tests go
        // through the stored form instead of setting sources directly. The resource is gone when
        // this returns; the program lives on in the adapter's list.
        Core::Resource record;
        record.setName(name);
        record.setData(text);
        std::stringstream bytes;
        record.write(bytes);
        Core::Ref<Rend::GLSLResource> resource = new Rend::GLSLResource;
        resource->read(bytes);
        EXPECT_FALSE(app->getPrograms().empty());
        // New programs go to the end of the list, so the last one is the one just read.
        return Core::refCast<GLSLProgram>(app->getPrograms().back());
    }

    // Asks OpenGL, not the adapter. The two differ for a program that failed to build: the adapter
    // counts it as current while OpenGL has none.
    static GLint currentProgram()
    {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return program;
    }

    // It is made with the fixture, before SetUp runs, and each test gets its own. read() never
    // hands it to the resource, yet looks for the program in its list, so it has to exist before
    // any record is read.
    std::unique_ptr<App> app = std::make_unique<App>();
};

// OpenGL writes as many floats as the uniform has, whatever count says, so the buffer has room for
// the largest, a 4 x 4 matrix, and is cut down afterwards. Values of -1 in the result mean that
// nothing was written, as when the name has no location.
std::vector<float> uniformValues(const GLSLProgram& p, const std::string& name, int count)
{
    std::vector<float> values(16, -1.0f);
    glGetUniformfvARB(p.getHandle(), p.getUniformLocation(name), values.data());
    values.resize(count);
    return values;
}

TEST_F(GLSL, TwoStageProgramBuildsAndSetsItsUniformsByName)
{
    const Core::Ref<GLSLProgram> p = read("two.glsl", kTwoStage);
    ASSERT_NE(p->getHandle(), 0u);
    EXPECT_FALSE(p->hasFailed());
    EXPECT_EQ(p->getGeometryShader(), 0u);
    EXPECT_TRUE(p->getGeometrySource().empty());
    EXPECT_EQ(p->getVertexSource().rfind("uniform float scale;", 0), 0u) << "the tag's line break is not text";
    EXPECT_EQ(currentProgram(), 0) << "the build leaves no program current";

    std::vector<std::string> names;
    for (const GLSLProgram::Uniform& u : p->getUniforms())
        names.push_back(u.name);
    // The driver is free to list active uniforms in any order, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"color", "scale", "time", "tint", "turn", "weights"}))
        << "the int uniform has no record; the array is listed by its plain name";
    EXPECT_GE(p->getAttribLocation("offset"), 0);
    // A uniform's name is no attribute, and an unknown attribute gives -1.
    EXPECT_EQ(p->getAttribLocation("scale"), -1);

    // The time has to be set before the bind, because it is the bind that sends it to the program.
    app->setAnimationTime(7.5f);
    app->bindProgram(p);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(p->getHandle()));
    EXPECT_TRUE(app->isProgramBound());
    EXPECT_EQ(uniformValues(*p, "time", 1), std::vector<float>{7.5f});

    const float tint[3] = {0.25f, 0.5f, 0.75f};
    // A single float, passed by address to an array uniform: the setter may read no more than one
    // value from it, and it lands in the first element.
    const float weight = 3.0f;
    // Given row by row as 1 2 / 3 4. With the transpose flag set, OpenGL stores it by columns, so
    // it reads back as 1, 3, 2, 4.
    const float turn[4] = {1, 2, 3, 4};
    p->setUniform1f("scale", 2.0f);
    p->setUniform4f("color", 1, 2, 3, 4);
    p->setUniform3fv("tint", tint);
    p->setUniform1fv("weights", &weight);
    p->setUniformMatrix2fv("turn", true, turn);
    p->setUniform1f("mode", 9.0f); // no record: nothing is sent
    p->setUniform1f("missing", 9.0f);
    EXPECT_EQ(uniformValues(*p, "scale", 1), std::vector<float>{2.0f});
    EXPECT_EQ(uniformValues(*p, "color", 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(uniformValues(*p, "tint", 3), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(uniformValues(*p, "weights", 1), std::vector<float>{3.0f});
    EXPECT_EQ(uniformValues(*p, "turn", 4), (std::vector<float>{1, 3, 2, 4})) << "transposed";
    // The program keeps no record of the int uniform, so its location is asked of OpenGL directly.
    // It still has the 0 that linking gave it; a float sent to it would have raised an error,
    // which the check below would catch.
    GLint mode = -1;
    glGetUniformivARB(p->getHandle(), glGetUniformLocationARB(p->getHandle(), "mode"), &mode);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // If binding the current program were skipped as already done, "time" would stay at 7.5.
    app->setAnimationTime(9.0f);
    app->bindProgram(p); // the current program again: unbound, bound, "time" anew
    EXPECT_EQ(uniformValues(*p, "time", 1), std::vector<float>{9.0f});
    EXPECT_EQ(app->getCurrentProgram(), p);
    EXPECT_EQ(readFile("log.txt").find("GL_"), std::string::npos) << "no GL error was logged";
}

constexpr std::string_view kCameraProgram = R"(// reads the camera
#vertexprogram
void main() { gl_Position = gl_Vertex; }
#fragmentprogram
uniform vec3 camera;
void main() { gl_FragColor = vec4(camera, 1.0); }
)";

TEST_F(GLSL, BindingHandsTheCurrentCamerasWorldPositionAsCamera)
{
    const Core::Ref<GLSLProgram> p = read("camera.glsl", kCameraProgram);
    ASSERT_NE(p->getHandle(), 0u);
    app->bindProgram(p); // no camera: "camera" keeps its value
    EXPECT_EQ(uniformValues(*p, "camera", 3), (std::vector<float>{0, 0, 0}));
    // Released first, so that the bind with a camera starts from no program, as the one without
    // did.
    app->unbindProgram(p);

    Core::Ref<SG::Group> parent(new SG::Group);
    Core::Ref<SG::PerspectiveCamera> camera(new SG::PerspectiveCamera);
    parent->addChild(camera);
    parent->setPosition({10, 0, 0});
    camera->setPosition({1, 2, 3});
    // The update carries the parent's position down to the camera. Its world position is then (10
    // + 1, 2, 3), while its own position stays (1, 2, 3).
    parent->update(0);
    app->setCamera(camera.get());
    app->bindProgram(p);
    EXPECT_EQ(uniformValues(*p, "camera", 3), (std::vector<float>{11, 2, 3})) << "the world position";
    app->unbindProgram(p);
    // The adapter lives until TearDown, longer than the camera held by this test, so the pointer
    // is taken back while the camera still exists.
    app->setCamera(nullptr);
}

// Without units given before validation, Mesa refuses the 2D and cube samplers
// that would both use unit 0.
TEST_F(GLSL, SamplersTakeUnitsInListedOrderBeforeTheProgramIsValidated)
{
    const Core::Ref<GLSLProgram> p = read("samplers.glsl", R"(#vertexprogram
void main() { gl_Position = gl_Vertex; }
#fragmentprogram
uniform sampler2D flat;
uniform samplerCube sky;
uniform sampler1D ramp;
uniform float level;
void main() { gl_FragColor = texture2D(flat, vec2(level)) + textureCube(sky, vec3(1.0)) + texture1D(ramp, 0.5); }
)");
    ASSERT_FALSE(p->hasFailed()) << readFile("log.txt");
    const std::vector<GLSLProgram::Sampler>& samplers = p->getSamplers();
    ASSERT_EQ(samplers.size(), 3u);
    // The order is the driver's, so no name is tied to a unit here. Three things have to agree:
    // the record, the lookup by name and the value OpenGL holds for the sampler.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(samplers[i].name);
        EXPECT_EQ(samplers[i].unit, i);
        EXPECT_EQ(p->getSamplerUnit(samplers[i].name), i);
        GLint unit = -1;
        // Samplers are kept apart from the uniform records, so getUniformLocation cannot find them
        // and OpenGL is asked instead.
        glGetUniformivARB(p->getHandle(), glGetUniformLocationARB(p->getHandle(), samplers[i].name.c_str()), &unit);
        EXPECT_EQ(unit, i);
    }
    // A uniform that is no sampler and a name that does not exist both give -1.
    EXPECT_EQ(p->getSamplerUnit("level"), -1);
    EXPECT_EQ(p->getSamplerUnit("nothing"), -1);
    EXPECT_EQ(p->getUniformLocation("flat"), -1) << "samplers are no uniform records";
}

TEST_F(GLSL, ABadShaderLogsTheReportAndBindsHarmlessly)
{
    const Core::Ref<GLSLProgram> p = read("bad.glsl", R"(#vertexprogram
void main() { gl_Position = undefinedThing; }
#fragmentprogram
uniform float time;
void main() { gl_FragColor = vec4(time); }
)");
    EXPECT_TRUE(p->hasFailed());
    // Kept to compare after the binds: a second build would show as another handle.
    const uint32_t handle = p->getHandle();
    EXPECT_NE(handle, 0u) << "the failed program object stays";
    EXPECT_TRUE(p->getUniforms().empty());
    EXPECT_EQ(app->findProgram("bad.glsl"), p) << "added all the same";

    // This copy also marks where the log stood before the binds; its length is used below to
    // search only what they added.
    const std::string log = readFile("log.txt");
    // The vertex stage does not compile, yet the steps run on through linking and validating. The
    // status is looked at once, at the end, and one report covers all of it.
    const std::string expected = "\tcompile and link\n"
                                 "\t[ GLSL upload ]\n"
                                 "\t\tload VS\n"
                                 "\t\tcompile VS\n"
                                 "\t\tload FS\n"
                                 "\t\tcompile FS\n"
                                 "\t\tlink VS, FS and optionaly GS\n"
                                 "\t\tvalidate shader\n"
                                 "\t\tcheck shader status\n"
                                 "\t\terror in shader: GLSL LOG:\nName: bad.glsl\nShader linking failed\n";
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_NE(log.find("\nVertex Shader:\n\t"), std::string::npos) << log;
    EXPECT_NE(log.find("undefinedThing"), std::string::npos) << "the compiler's report is in the log";
    EXPECT_EQ(log.find("\nFragment Shader:\n\t"), std::string::npos) << "an empty info log is left out";
    EXPECT_NE(log.find("\t\tattach to renderer\n"), std::string::npos) << "the upload section stays open";

    EXPECT_NO_THROW(app->bindProgram(p));
    // The second bind meets a program that is already current for the adapter, which is a path of
    // its own and must be just as harmless.
    EXPECT_NO_THROW(app->bindProgram(p));
    EXPECT_EQ(p->getHandle(), handle) << "not built again";
    EXPECT_EQ(app->getCurrentProgram(), p);
    EXPECT_TRUE(app->isProgramBound());
    // OpenGL refuses to use a program that did not link, so none is current there, although the
    // adapter has just reported this one as bound.
    EXPECT_EQ(currentProgram(), 0);
    const std::string after = readFile("log.txt");
    EXPECT_NE(after.find("Rend::GLSLProgram::bind"), std::string::npos) << "OpenGL's refusal is logged";
    // Searching from the old length finds a repeated build only if it happened during the binds.
    EXPECT_EQ(after.find("load VS", log.size()), std::string::npos);
}

// A text that fails to parse is logged, added, and harmless to bind: it is never
// built, so no bind throws in the middle of a frame.
TEST_F(GLSL, ATextThatFailsToParseIsAddedAndBindsHarmlessly)
{
    // Gives the "open" case a program that exists, so that its missing bracket is the only fault.
    // The "unknown" case names one that was never read.
    read("two.glsl", kTwoStage);
    const struct {
        const char* name;
        const char* text;
        const char* logged;
    } cases[] = {
        {"order", "#fragmentprogram\nvoid main() {}\n#vertexprogram\nvoid main() {}\n",
         "error in shader: GLSL LOG:\nName: order\nMalformed GLSL shader.\nSections out of order.\n"},
        {"open", "#vertexprogram( two.glsl\n#fragmentprogram\nvoid main() {}\n",
         "error in shader: GLSL LOG:\nName: open\nMalformed GLSL shader.\nVertex Shader not terminated.\n"},
        {"unknown", "#vertexprogram( blur.glsl)\n#fragmentprogram\nvoid main() {}\n",
         "error in shader: GLSL LOG:\nName: unknown\nMalformed GLSL shader.\nVertex Shader names no known "
         "program: blur.glsl\n"},
        {"empty", "#vertexprogram\nvoid main() { gl_Position = gl_Vertex; }\n", "strange! empty shader\n"},
    };
    // The log keeps growing over the cases. The first three messages carry the case's name and the
    // last has a wording of its own, so no case can pass on the text of an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::Ref<GLSLProgram> p = read(c.name, c.text);
        EXPECT_EQ(p->getName(), c.name);
        EXPECT_TRUE(p->hasFailed());
        EXPECT_NE(readFile("log.txt").find(c.logged), std::string::npos) << readFile("log.txt");
        EXPECT_NO_THROW(app->bindProgram(p));
        // Unlike a shader that fails to compile, which leaves a program object behind, a text that
        // fails to parse never gets one. Binding it therefore leaves OpenGL with no program and no
        // error to log.
        EXPECT_EQ(p->getHandle(), 0u);
        EXPECT_EQ(currentProgram(), 0);
        EXPECT_EQ(app->getCurrentProgram(), p);
        EXPECT_NO_THROW(app->unbindProgram(p));
    }
    const std::string log = readFile("log.txt");
    EXPECT_EQ(log.find("GL_"), std::string::npos) << "nothing reached OpenGL";
}

// The second copy of the triangles the geometry stage emits lands in the right
// half, which the drawn quad does not cover.
TEST_F(GLSL, AGeometryStageBuildsAndRuns)
{
    // Two copies of three vertices make the 6 that the second text declares as its maximum. The
    // literal begins with a line break, which ends the comment line placed before it in the first
    // text.
    const std::string stages = R"(
void main() {
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < 3; ++i) {
            gl_Position = gl_in[i].gl_Position + vec4(float(copy), 0.0, 0.0, 0.0);
            EmitVertex();
        }
        EndPrimitive();
    }
}
#fragmentprogram
void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }
)";
    const std::string vertex = "#vertexprogram\nvoid main() { gl_Position = gl_Vertex; }\n#geometryprogram\n";
    // The first text has no version or layout lines, although the stage's use of gl_in depends on
    // them, so it builds only if they are supplied from outside the text. The second brings its
    // own, which must be accepted too.
    const std::string texts[] = {
        vertex + "// stored without a version line" + stages,
        vertex + "#version 150 compatibility\nlayout(triangles) in;\n"
                 "layout(triangle_strip, max_vertices = 6) out;\n" + stages,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Core::Ref<GLSLProgram> p = read("copies.glsl", text);
        ASSERT_FALSE(p->hasFailed()) << readFile("log.txt");
        EXPECT_NE(p->getGeometryShader(), 0u);
        EXPECT_NE(readFile("log.txt").find("\tset GS shader source\n"), std::string::npos);

        // Clearing for each text keeps the red drawn by the first from passing for the second.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        app->bindProgram(p);
        glBegin(GL_TRIANGLES);
        // Two triangles covering x from -1 to 0. With w at 1, the copy moved by 1 covers 0 to 1,
        // so the pixel at 48 can turn red only through the geometry stage.
        const float leftHalf[6][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, -1}, {0, 1}, {-1, 1}};
        for (const auto& v : leftHalf)
            glVertex2f(v[0], v[1]);
        glEnd();
        app->unbindProgram(p);
        EXPECT_EQ(pixelRGBA(16, 32), 0xff0000ffu);
        EXPECT_EQ(pixelRGBA(48, 32), 0xff0000ffu) << "the geometry stage ran";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A stage taken over keeps its program, so it is built again after an unload
// (its own text is empty).
TEST_F(GLSL, AStageTakenOverSharesTheShaderAndIsBuiltAgainAfterAnUnload)
{
    const Core::Ref<GLSLProgram> base = read("base.glsl", kTwoStage);
    // Its vertex section only names base.glsl, so base has to be read first. The fragment text is
    // its own.
    const Core::Ref<GLSLProgram> plain = read("plain.glsl", "#vertexprogram( base.glsl)\n#fragmentprogram\n"
                                                            "uniform vec4 color;\n"
                                                            "void main() { gl_FragColor = color; }\n");
    ASSERT_FALSE(plain->hasFailed()) << readFile("log.txt");
    EXPECT_EQ(plain->getVertexShader(), base->getVertexShader());
    EXPECT_TRUE(plain->getVertexSource().empty());
    EXPECT_GE(plain->getAttribLocation("offset"), 0) << "the attribute of the taken-over stage";

    // Takes the vertex stage of the first argument and the fragment stage of the second; null as
    // the third leaves out the geometry stage. The first one's vertex stage is itself taken from
    // base, so both stages end up being base's shaders.
    const Core::Ref<GLSLProgram> combined = GLSLProgram::combine(plain, base, nullptr);
    ASSERT_TRUE(combined);
    EXPECT_NE(combined->getHandle(), 0u);
    EXPECT_EQ(combined->getVertexShader(), base->getVertexShader());
    EXPECT_EQ(combined->getFragmentShader(), base->getFragmentShader());
    // Without a program for the vertex stage there is nothing to combine, and the result is null.
    EXPECT_FALSE(GLSLProgram::combine(nullptr, base, nullptr));

    // Both are unloaded, so the shader that plain needs is gone as well. Binding plain alone has
    // to bring base's shader back first.
    base->unload();
    plain->unload();
    app->bindProgram(plain);
    EXPECT_FALSE(plain->hasFailed()) << readFile("log.txt");
    EXPECT_NE(plain->getHandle(), 0u);
    EXPECT_EQ(plain->getVertexShader(), base->getVertexShader()) << "the other program was built for it";
    EXPECT_EQ(currentProgram(), static_cast<GLint>(plain->getHandle()));
}

TEST_F(GLSL, UnloadDeletesTheProgramAndTheShadersItCompiled)
{
    Core::Ref<GLSLProgram> p = read("two.glsl", kTwoStage);
    // Saved before the unload, which sets the program's own handle to 0; OpenGL can then be asked
    // about the old names.
    const GLuint handle = p->getHandle(), vertex = p->getVertexShader(), fragment = p->getFragmentShader();
    p->unload();
    EXPECT_EQ(p->getHandle(), 0u);
    EXPECT_TRUE(p->getUniforms().empty());
    EXPECT_FALSE(glIsProgram(handle));
    EXPECT_FALSE(glIsShader(vertex));
    EXPECT_FALSE(glIsShader(fragment));

    app->bindProgram(p); // built again from its texts
    const GLuint rebuilt = p->getHandle(), rebuiltVertex = p->getVertexShader();
    EXPECT_NE(rebuilt, 0u);
    EXPECT_GE(p->getUniformLocation("scale"), 0);
    // OpenGL puts off deleting a program that is in use, and its attached shaders with it. If it
    // were still bound, the checks below would find it alive.
    app->unbindProgram(p);
    // The adapter's list holds a reference too, so the program goes only once both that one and p
    // are dropped.
    app->removeProgram(p);
    p = nullptr;
    EXPECT_FALSE(glIsProgram(rebuilt)) << "the last holder let go";
    EXPECT_FALSE(glIsShader(rebuiltVertex));
}

// Read without a current context, a program is built at its first bind; a failure
// there is logged like one during reading. A program built by code throws.
TEST_F(GLSL, ATextReadWithoutAContextIsBuiltAtItsFirstBind)
{
    const char* bad = "#vertexprogram\nvoid main() { nothing(); }\n#fragmentprogram\nvoid main() {}\n";
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    // Passing no context releases the current one. Window and context were saved above because
    // they can no longer be asked for after this.
    ASSERT_EQ(SDL_GL_MakeCurrent(window, nullptr), 0);
    const Core::Ref<GLSLProgram> good = read("good.glsl", kTwoStage);
    const Core::Ref<GLSLProgram> failing = read("failing.glsl", bad);
    ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0);
    EXPECT_EQ(good->getHandle(), 0u);
    EXPECT_EQ(failing->getHandle(), 0u);
    // Nothing has been compiled yet, so the fault in the text is not known before the first bind.
    EXPECT_FALSE(failing->hasFailed());

    app->bindProgram(good);
    EXPECT_NE(good->getHandle(), 0u);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(good->getHandle()));
    EXPECT_NO_THROW(app->bindProgram(failing));
    EXPECT_TRUE(failing->hasFailed());
    EXPECT_NE(readFile("log.txt").find("error in shader: GLSL LOG:\nName: failing.glsl\n"), std::string::npos);

    // Leaves no program bound, so that the last check shows what the failed bind of byCode did and
    // not a leftover.
    app->unbindProgram(failing);
    const Core::Ref<GLSLProgram> byCode = new GLSLProgram;
    byCode->setName("code");
    byCode->setVertexSource("void main() { nothing(); }");
    byCode->setFragmentSource("void main() {}");
    // rfind from position 0 compares only the start of the message, since the compiler's report
    // after it differs between drivers.
    EXPECT_EQ(TestSupport::errorOf([&] { app->bindProgram(byCode); }).rfind("GLSL LOG:\nName: code\n", 0), 0u);
    EXPECT_FALSE(app->isProgramBound());
}

// A material's program state names a program read before it; its texture state
// then binds to the unit the program gave the named sampler.
TEST_F(GLSL, AMaterialBindsItsTextureToTheUnitOfTheProgramsSampler)
{
    const Core::Ref<GLSLProgram> p = read("detail.glsl", R"(#vertexprogram
void main() { gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }
#fragmentprogram
uniform sampler2D base;
uniform sampler2D detail;
void main() { gl_FragColor = texture2D(base, gl_TexCoord[0].xy) * texture2D(detail, gl_TexCoord[0].xy); }
)");
    ASSERT_FALSE(p->hasFailed()) << readFile("log.txt");
    // The unit follows the order in which the driver lists the two samplers, so it is asked for
    // and not assumed.
    const int unit = p->getSamplerUnit("detail");
    ASSERT_GE(unit, 0);

    // The length is given because the record ends in a zero byte that a plain string conversion
    // would drop: 1 byte, 11 for the name and 1 for the zero make 13.
    std::istringstream record(std::string("\1detail.glsl\0", 13));
    Core::Ref<Rend::ProgramState> programState = new Rend::ProgramState;
    programState->read(record);
    ASSERT_EQ(programState->getProgram(), p) << "found by name in the program list";
    TestDoubles::Journal journal;
    Core::Ref<Rend::TextureState> textureState = new Rend::TextureState;
    textureState->setEnabled(true);
    textureState->setTexture(new TestDoubles::FakeTexture("rock", &journal));
    // Differs from the unit the program gave "detail", so the journal shows whether the sampler's
    // name took precedence over the number.
    textureState->setUnit(7);
    textureState->setSamplerName("detail");
    Rend::Shader material;
    // The texture state is added before the program state, although its unit is known only through
    // the program. Applying the material has to give the right unit in spite of that order.
    material.addState(textureState);
    material.addState(programState);

    app->setExtensions(Rend::GLExtensions::fromCurrentContext());
    material.apply(*app);
    EXPECT_EQ(currentProgram(), static_cast<GLint>(p->getHandle()));
    material.restore(*app);
    EXPECT_EQ(currentProgram(), 0);
    // The whole journal is compared, so a second bind, or an unbind on another unit, would fail as
    // well.
    EXPECT_EQ(journal, (TestDoubles::Journal{"bind rock@" + std::to_string(unit),
                                             "unbind rock@" + std::to_string(unit)}));
}

} // namespace

namespace {

// The heap in use, the driver's included (it allocates from the same heap).
int64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

// A program a record makes holds its object, its texts and what its build
// leaves the driver holding in the content total: empty and built ones stay
// within their charge, a build past the total is dropped as a failed one, and
// all of it goes back with the programs.
TEST_F(GLSL, ProgramsRecordsMakeAreChargedWhatTheyHold) {
    const int64_t chargedBefore = Core::contentBytesHeld();
    // 2000 empty programs make the cost of the bare object visible, too small to judge on one; 20
    // built ones bring in the texts and the driver's share.
    for (const auto& [text, count] : {std::pair<std::string_view, int>{"", 2000}, {kTwoStage, 20}}) {
        SCOPED_TRACE(count);
        std::vector<Core::Ref<Rend::GLSLResource>> records;
        // Room is made before the first measurement, so the growth of this vector is not taken for
        // memory the programs hold.
        records.reserve(size_t(count));
        const int64_t before = heapInUse();
        const int64_t charged = Core::contentBytesHeld();
        for (int i = 0; i < count; ++i) {
            records.push_back(new Rend::GLSLResource);
            const Core::Ref<GLSLProgram> p = read("p" + std::to_string(i), text);
            // An empty text adds a program but builds nothing, so its handle stays 0.
            EXPECT_EQ(p->getHandle() != 0, !text.empty());
        }
        // The records themselves are charged by the list that reads them.
        const int64_t added = heapInUse() - before - count * Core::heapBlockBytes(sizeof(Rend::GLSLResource));
        // Both figures are differences from the start of this round, because the programs of an
        // earlier round are still held by the adapter.
        EXPECT_TRUE(TestSupport::heldWithinCharge(added, Core::contentBytesHeld() - charged))
            << added << " added, " << Core::contentBytesHeld() - charged << " charged";
    }
    {
        Core::ContentCharge filler;
        // Takes all but 64 << 10 = 65,536 bytes of what is left, so the record can still be read
        // but the build does not fit. The charge is given back when the block ends.
        ASSERT_TRUE(filler.take(Core::contentTotal().limit() - Core::contentBytesHeld() - (64 << 10), "filler"));
        const Core::Ref<GLSLProgram> p = read("refused", kTwoStage);
        EXPECT_EQ(p->getHandle(), 0u);
        EXPECT_TRUE(p->hasFailed());
        // Bound directly, without the adapter, to show that the program itself makes nothing
        // current after a refused build.
        p->bind();
        EXPECT_EQ(currentProgram(), 0);
    }
    // The adapter's list holds the last references to the programs, the refused one included, so
    // it has to go before the total can return to its starting value. TearDown then resets an
    // empty pointer, which does nothing.
    app.reset();
    EXPECT_EQ(Core::contentBytesHeld(), chargedBefore);
}

} // namespace
