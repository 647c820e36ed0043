// GLSL program texts, the GLSL resource and the renderer's program list, without
// an OpenGL context: nothing here is built.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/Factory.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/GLSLProgram.h"
#include "render/GLSLResource.h"
#include "render/GLSLText.h"
#include "tests/support/ErrorText.h"
#include "tests/support/TestFiles.h"

namespace {

using Rend::GLSLStageText;
using Rend::parseGLSLText;
using TestSupport::errorOf;

// Builds a stage whose source stands in the text itself. The tables write {} both for a stage
// without a section and for one whose section is empty, so the parser does not tell the two apart.
GLSLStageText own(const std::string& text) { return {text, "", false}; }
GLSLStageText reused(const std::string& name) { return {"", name, true}; }

// The rows fix where a section starts and ends. The line break after a tag is dropped, so
// "#vertexprogram\nV\n" gives "V\n", and the text runs up to the next tag even in the middle of a
// line. In the reuse form one character after the opening parenthesis is skipped, whatever it is:
// "(xtwo words)" gives "two words" and "( )" an empty name. The rest of the line after the closing
// parenthesis is dropped.
TEST(GLSLText, SectionsAndTheReuseForm)
{
    const struct {
        const char* text;
        GLSLStageText vertex, geometry, fragment;
    } cases[] = {
        {"#vertexprogram\nV\n#geometryprogram\nG\n#fragmentprogram\nF\n", own("V\n"), own("G\n"), own("F\n")},
        {"// before the first section\n#vertexprogram\nV#fragmentprogram\nF", own("V"), {}, own("F")},
        {"#vertexprogram\nV\n", own("V\n"), {}, {}},
        {"#fragmentprogram\nF", {}, {}, own("F")},
        {"#vertexprogram( blur.glsl) ignored\n#fragmentprogram\nF", reused("blur.glsl"), {}, own("F")},
        {"#vertexprogram\nV#fragmentprogram(xtwo words)", own("V"), {}, reused("two words")},
        {"#vertexprogram\nV#geometryprogram( )#fragmentprogram\nF", own("V"), reused(""), own("F")},
        {"#vertexprogram#fragmentprogram\nF", {}, {}, own("F")},
        {"#vertexprogram\nV#fragmentprogram", own("V"), {}, {}},
        {"", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Rend::GLSLText parsed = parseGLSLText(c.text);
        EXPECT_EQ(parsed.vertex, c.vertex);
        EXPECT_EQ(parsed.geometry, c.geometry);
        EXPECT_EQ(parsed.fragment, c.fragment);
    }
}

TEST(GLSLText, MalformedTextsAreRefused)
{
    // The closing parenthesis must come before the next tag, so the one after b does not end the
    // form opened before a. In "#vertexprogram()" the only closing parenthesis is the skipped
    // character, which leaves the form open. Sections may be left out but must keep the order
    // vertex, geometry, fragment.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"#vertexprogram( blur.glsl\n#fragmentprogram\nF", "Vertex Shader not terminated."},
        {"#vertexprogram( a #fragmentprogram( b)", "Vertex Shader not terminated."},
        {"#vertexprogram()\n#fragmentprogram\nF", "Vertex Shader not terminated."},
        {"#vertexprogram\nV#geometryprogram( g", "Geometry Shader not terminated."},
        {"#vertexprogram\nV#fragmentprogram( blur.glsl", "Fragment Shader not terminated."},
        {"#vertexprogram\nV#fragmentprogram(", "Fragment Shader not terminated."},
        {"#fragmentprogram\nF#vertexprogram\nV", "Sections out of order."},
        {"#geometryprogram\nG#vertexprogram\nV", "Sections out of order."},
        {"#vertexprogram\nV#fragmentprogram\nF#geometryprogram\nG", "Sections out of order."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf([&] { parseGLSLText(c.text); }), std::string("Malformed GLSL shader.\n") + c.error);
    }
}

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

// Builds the bytes of a typed object by hand: the class name, then the body as Core::Resource
// writes it. The tests can then compare a GLSLResource's output with bytes it did not make.
std::string resourceRecord(const std::string& name, const std::string& text)
{
    Core::Resource resource;
    resource.setName(name);
    resource.setData(text);
    std::ostringstream body;
    resource.write(body);
    // sizeof counts the terminating zero, so 13 bytes are copied: 12 letters and the zero that
    // parts the name from the body.
    return std::string("GLSLResource", sizeof "GLSLResource") + body.str(); // a typed object
}

// Read as a typed object and written back, a GLSL resource gives the bytes it was
// read from: the text before the first section and the taken-over stages included.
TEST(GLSLResource, ReadWithoutAContextAddsTheUnbuiltProgramAndWritesBackWhatItRead)
{
    Rend::registerClasses();
    Core::Log::instance().open();
    // Has to exist before the first read. It is not passed to the resources, yet each of them adds
    // its program to this list.
    App app;
    const std::string first = resourceRecord("base.glsl", "#vertexprogram\nV\n#fragmentprogram\nF\n");
    const std::string second =
        resourceRecord("tinted.glsl", "// tinted\n#vertexprogram( base.glsl)\n#fragmentprogram\nT\n");
    // Both records share one stream, so the first read must stop exactly at the end of base.glsl
    // for the second to find its class name.
    std::istringstream in(first + second);
    const auto base = Core::readObject<Rend::GLSLResource>(in);
    const auto tinted = Core::readObject<Rend::GLSLResource>(in);

    ASSERT_EQ(app.getPrograms().size(), 2u);
    const auto program = Core::refCast<Rend::GLSLProgram>(app.findProgram("tinted.glsl"));
    ASSERT_TRUE(program);
    EXPECT_EQ(program->getHandle(), 0u);
    EXPECT_FALSE(program->hasFailed());
    EXPECT_TRUE(program->getVertexSource().empty()) << "the stage is taken from base.glsl";
    EXPECT_EQ(program->getFragmentSource(), "T\n");

    std::ostringstream out;
    Core::writeObject(out, base);
    Core::writeObject(out, tinted);
    EXPECT_EQ(out.str(), first + second);

    const std::string log = TestSupport::readFile("log.txt");
    // The lines are searched as one run, so their order counts, and the name picks the second
    // resource's block. The line for the vertex source is logged even though that stage is taken
    // over and its source empty.
    EXPECT_NE(log.find("[ GLSL Resource ]\n"
                       "\tread res.\n"
                       "\tcreate program object\n"
                       "\tGLSL res name = tinted.glsl\n"
                       "\tcompile and link\n"
                       "\tfind VP tag\n"
                       "\tfind GP tag\n"
                       "\tfind FP tag\n"
                       "\tset VS shader source\n"
                       "\tset FS shader source\n"
                       "\tcompile and link\n"
                       "\tattach to renderer\n"
                       "[ GLSL Resource ]\n"),
              std::string::npos)
        << log;
}

TEST(GLSLResource, WithoutARendererAReuseFormIsReadAndWrittenBack)
{
    // No App exists here, so there is no list to add a program to or to look up "other" in;
    // reading must work all the same.
    Rend::registerClasses();
    const std::string record = resourceRecord("lone.glsl", "#vertexprogram( other)\n#fragmentprogram\nF");
    std::istringstream in(record);
    const auto resource = Core::readObject<Rend::GLSLResource>(in);
    std::ostringstream out;
    Core::writeObject(out, resource);
    EXPECT_EQ(out.str(), record);
}

// Names are compared at each lookup and not stored when a program is added, so a rename takes
// effect without adding the program again.
TEST(ProgramList, FindFollowsRenamesAfterAdding)
{
    App app;
    const Core::Ref<Rend::GLSLProgram> blur = new Rend::GLSLProgram, glow = new Rend::GLSLProgram;
    blur->setName("blur.glsl");
    glow->setName("glow.glsl");
    app.addProgram(blur);
    app.addProgram(glow);
    ASSERT_EQ(app.findProgram("glow.glsl"), glow);
    blur->setName("glow.glsl"); // the first of the name wins
    EXPECT_EQ(app.findProgram("glow.glsl"), blur);
    EXPECT_EQ(app.findProgram("blur.glsl"), nullptr);
    glow->setName("bloom.glsl");
    EXPECT_EQ(app.findProgram("bloom.glsl"), glow);
}

TEST(ProgramList, RemovingTakesOutTheFirstEntryOfThatProgram)
{
    App app;
    const Core::Ref<Rend::GLSLProgram> first = new Rend::GLSLProgram, second = new Rend::GLSLProgram;
    first->setName("blur.glsl");
    second->setName("blur.glsl");
    app.addProgram(first);
    app.addProgram(second);
    app.addProgram(first);
    // The list holds first, second, first, as a program may stand in it twice. Taking out one
    // entry leaves second, first, so the lookup by name now finds second.
    app.removeProgram(first);
    ASSERT_EQ(app.getPrograms().size(), 2u);
    EXPECT_EQ(app.findProgram("blur.glsl"), second);
    EXPECT_EQ(app.getPrograms()[1], first);
    app.removeProgram(new Rend::GLSLProgram); // not in the list
    EXPECT_EQ(app.getPrograms().size(), 2u);

    app.releaseResources();
    app.releaseResources();
    EXPECT_TRUE(app.getPrograms().empty());
    // The one reference left is the test's own; an entry still holding the program would make it 2
    // or more.
    EXPECT_EQ(first->getRefCount(), 1) << "the list let go";
}

} // namespace
