/*
 * Compiles, links and drives GLSL programs, from resource text to uniform and attribute calls.
 * Loading parses the text into three stages, each holding its own source or a donor program to
 * borrow a compiled shader from, and uploads at once if a context is current, otherwise at the
 * first bind. Uploading wraps the real build, which borrows, compiles, links, validates and
 * records the names the setters later look up. The handle and the failed flag together decide
 * whether a bind builds, uses or skips the program.
 */
#include "render/GLSLProgram.h"

#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/HeapBlock.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "platform/GLContext.h"
#include "render/GLError.h"
#include "render/GLSLText.h"
#include "render/Renderer.h"

namespace Rend {

namespace {

// Link settings of a geometry text that brings no "#version" line of its own.
constexpr std::string_view kGeometryPreamble = "#version 150 compatibility\n"
                                               "layout(triangles) in;\n"
                                               "layout(triangle_strip, max_vertices = 48) out;\n";

// Sampler types that get a texture unit, and the float-based types that get a
// uniform record; both ranges are OpenGL's numbering.
constexpr GLenum kFirstSamplerType = 0x8B5D; // GL_SAMPLER_1D_ARB
constexpr GLenum kLastSamplerType = 0x8B64;  // GL_SAMPLER_2D_RECT_SHADOW_ARB
// The numeric range is wider than floats: the integer vector and boolean types, 0x8B53 to 0x8B59,
// lie inside it and get records as well. GL_INT, 0x1404, lies below it, so a plain int uniform has
// no record and its location reads as -1.
constexpr GLenum kFirstUniformType = 0x1406; // GL_FLOAT
constexpr GLenum kLastUniformType = 0x8B5C;  // GL_FLOAT_MAT4_ARB

constexpr GLsizei kInfoLogSize = 2048;

// Scans line by line for a "#version" directive, allowing blanks before and after the hash: in "
// # version 150" the hash is at 2, the word at 4, and the seven characters there match. A last
// line without a line feed ends at the text's size.
bool hasVersionLine(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        const size_t hash = line.find_first_not_of(" \t\r");
        if (hash != std::string_view::npos && line[hash] == '#') {
            const size_t word = line.find_first_not_of(" \t", hash + 1);
            if (word != std::string_view::npos && line.substr(word, 7) == "version")
                return true;
        }
        pos = end + 1;
    }
    return false;
}

// The value starts at 0, so a query OpenGL rejects reads as "failed" or "none" instead of an
// undefined number.
GLint objectParameter(uint32_t object, GLenum name) {
    GLint value = 0;
    glGetObjectParameterivARB(object, name, &value);
    return value;
}

std::string infoLog(uint32_t object) {
    char buffer[kInfoLogSize];
    GLsizei length = 0;
    glGetInfoLogARB(object, kInfoLogSize, &length, buffer);
    // The length excludes the terminator, so at most 2047 characters are real; the clamp also
    // guards the cast against a negative length.
    return std::string(buffer, static_cast<size_t>(std::clamp<GLsizei>(length, 0, kInfoLogSize - 1)));
}

// Mesa lists the first element of an array uniform as "name[0]"; programs set it
// by its plain name.
std::string plainName(const char* name, GLsizei length) {
    // "lights[0]" becomes "lights". A name of just "[0]" is kept, since removing the suffix would
    // leave nothing.
    std::string_view view(name, static_cast<size_t>(std::max<GLsizei>(length, 0)));
    if (view.size() > 3 && view.ends_with("[0]"))
        view.remove_suffix(3);
    return std::string(view);
}

// Returns the first record with the exact name, or -1, the value OpenGL itself uses for a name
// without a location.
template <class Record> int32_t findLocation(const std::vector<Record>& records, const std::string& name) {
    for (const Record& r : records)
        if (r.name == name)
            return r.location;
    return -1;
}

// Runs a setter's GL call when the name has a location, then the error check.
template <class Call> void callAt(int32_t location, const char* function, Call call) {
    // Names that are unknown, or that the linker dropped as unused, end here without an OpenGL
    // error. Attribute calls need this, because their index is unsigned and -1 would become a huge
    // number.
    if (location < 0)
        return;
    call(static_cast<GLint>(location));
    REND_CHECK_GL(function);
}

} // namespace

void Program::load(const Core::Resource&) {}

GLSLProgram::GLSLProgram() = default;

GLSLProgram::~GLSLProgram() { unload(); }

// Replaces one stage's text and drops its donor. With no handle the failed flag is cleared, so the
// next bind tries again; an already built program keeps its objects, and the new text is compiled
// only after an unload.
void GLSLProgram::setSource(StageIndex index, const std::string& text) {
    Stage& stage = m_stages[index];
    stage.source = text;
    stage.donor = nullptr;
    if (!m_handle)
        m_failed = false;
}

// Common end of a load that cannot go on: empties the stages, logs the message under the program's
// name and throws it. It never returns, which the callers in load rely on.
void GLSLProgram::refuse(const std::string& message) {
    m_failed = true;
    for (Stage& stage : m_stages)
        stage = Stage{};
    Core::Log::instance().write("error in shader: GLSL LOG:\nName: " + getName() + "\n" + message);
    throw std::runtime_error(message);
}

void GLSLProgram::load(const Core::Resource& resource) {
    // Must run before the stages are reset, because it finds the shader objects to delete in them.
    unload();
    for (Stage& stage : m_stages)
        stage = Stage{};
    // Gives back the charge for the previous texts; with the count at zero, the new texts are
    // later charged in full.
    m_storedCharge.add(-m_sourceBytes, "GLSL program");
    m_sourceBytes = 0;
    m_failed = false;
    m_buildOnBind = false;

    Core::Log& log = Core::Log::instance();
    log.write("find VP tag");
    log.write("find GP tag");
    log.write("find FP tag");
    GLSLText text;
    try {
        text = parseGLSLText(resource.getBytes());
    } catch (const std::runtime_error& e) {
        refuse(e.what());
    }
    if (text.vertex.empty() || text.fragment.empty()) {
        log.write("strange! empty shader");
        // An empty vertex or fragment text does not throw. The flag keeps later binds from
        // building a program without stages.
        m_failed = true;
        return;
    }

    // Stages taken over name programs added to the renderer's list before this one.
    static constexpr const char* kStageNames[kStageCount] = {"Vertex", "Fragment", "Geometry"};
    const GLSLStageText* parsed[kStageCount] = {&text.vertex, &text.fragment, &text.geometry};
    // Collected aside, so that the members are filled only after every donor is found and the
    // charge is accepted.
    Stage stages[kStageCount];
    for (int i = 0; i < kStageCount; ++i) {
        if (!parsed[i]->reused) {
            stages[i].source = parsed[i]->text;
            continue;
        }
        Renderer* renderer = Renderer::instance();
        Core::Ref<Program> found = renderer ? renderer->findProgram(parsed[i]->reuseName) : nullptr;
        auto* donor = dynamic_cast<GLSLProgram*>(found.get());
        // A program cannot be its own donor, as its stages are still empty here. The cast also
        // rejects programs of other kinds.
        if (!donor || donor == this)
            refuse(std::string("Malformed GLSL shader.\n") + kStageNames[i] +
                   " Shader names no known program: " + parsed[i]->reuseName);
        stages[i].donor = donor;
        // May still be 0 if the donor is not built yet; the build fetches it again.
        stages[i].shader = donor->m_stages[i].shader;
    }

    if (m_stored) {
        // The texts kept are charged before they are taken: past the total
        // they are refused as a bad text is.
        int64_t sourceBytes = 0;
        for (const Stage& stage : stages)
            sourceBytes += Core::heapBlockBytes(stage.source);
        try {
            m_storedCharge.add(sourceBytes - m_sourceBytes, "GLSL program");
        } catch (const std::runtime_error& e) {
            refuse(e.what());
        }
        m_sourceBytes = sourceBytes;
    }
    log.write("set VS shader source");
    m_stages[kVertex] = std::move(stages[kVertex]);
    log.write("set FS shader source");
    m_stages[kFragment] = std::move(stages[kFragment]);
    if (!text.geometry.empty()) {
        log.write("set GS shader source");
        m_stages[kGeometry] = std::move(stages[kGeometry]);
    }
    log.write("compile and link");
    // With a context a build failure leaves this method as an exception; without one it can only
    // surface at the first bind.
    if (isGLContextCurrent())
        upload();
    else
        m_buildOnBind = true;
}

// Refreshes the borrowed shader objects at the start of each build, since a donor may have been
// built or reloaded after its shader was first noted. A donor neither built nor failed is uploaded
// now, which in turn resolves its own donors.
void GLSLProgram::takeDonorStages() {
    for (int i = 0; i < kStageCount; ++i) {
        Stage& stage = m_stages[i];
        if (!stage.donor)
            continue;
        GLSLProgram& donor = *stage.donor;
        if (!donor.m_handle && !donor.m_failed) {
            try {
                donor.upload();
            } catch (const std::exception&) {
                // Logged by the donor; its failed stage makes this build fail too.
            }
        }
        stage.shader = donor.m_stages[i].shader;
        // The donor deletes this shader; unload here must leave it alone.
        stage.owned = false;
    }
}

void GLSLProgram::compileStage(StageIndex index, uint32_t type, const char* label) {
    Core::Log& log = Core::Log::instance();
    Stage& stage = m_stages[index];
    log.write(std::string("load ") + label);
    stage.shader = glCreateShaderObjectARB(type);
    stage.owned = true;
    const std::string text = index == kGeometry && !hasVersionLine(stage.source)
                                 ? std::string(kGeometryPreamble) + stage.source
                                 : stage.source;
    const GLcharARB* source = text.c_str();
    glShaderSourceARB(stage.shader, 1, &source, nullptr);
    log.write(std::string("compile ") + label);
    glCompileShaderARB(stage.shader);
    REND_CHECK_GL("Rend::GLSLProgram::upload");
}

// Joins the info logs of the program and of each existing shader, leaving out empty ones. Of the
// status bits only 2, the link failure, changes the text.
std::string GLSLProgram::buildReport(int status) const {
    std::string report = "GLSL LOG:\nName: " + getName() + "\n";
    if (status & 2)
        report += "Shader linking failed\n";
    const std::pair<const char*, uint32_t> objects[] = {
        {"Program:\n\t", m_handle},
        {"\nVertex Shader:\n\t", m_stages[kVertex].shader},
        {"\nFragment Shader:\n\t", m_stages[kFragment].shader},
        {"\nGeometry Shader:\n\t", m_stages[kGeometry].shader},
    };
    for (const auto& [title, object] : objects) {
        if (!object)
            continue;
        const std::string text = infoLog(object);
        if (!text.empty())
            report += title + text;
    }
    return report;
}

// Marks the program as counted against the content total and charges its object, name and place.
// It has to run before load, which charges the texts only when the mark is set.
void GLSLProgram::chargeAsStored(int64_t placeBytes) {
    m_stored = true;
    m_storedCharge.add(Core::heapBlockBytes(sizeof(GLSLProgram)) + Core::heapBlockBytes(getName()) + placeBytes,
                       "GLSL program");
}

// Does nothing when a handle exists, even that of a failed build; unload must come first to build
// again. Only stored programs are measured.
void GLSLProgram::upload() {
    if (m_handle)
        return;
    if (!m_stored) {
        build();
        return;
    }
    // Mesa's software renderer keeps what it compiles (its IR, the machine
    // code and the variants validation makes) on the heap: from about 0.5 MiB
    // for a trivial program to a few MiB for a long one, which no figure made
    // from the text's bytes follows (comments cost nothing, a loop unrolled a
    // lot), so a build is measured.
    const int64_t before = Core::heapInUse();
    // Charges the heap growth across the build: 100 MiB before and 103 MiB after costs 3 MiB, and
    // a heap that shrank costs 0.
    const auto charge = [&] {
        // What the build left held; past the total the program goes as a
        // failed one does, binding nothing.
        if (m_builtCharge.take(std::max<int64_t>(Core::heapInUse() - before, 0), "GLSL program"))
            return;
        unload();
        // Set after unload, which clears the flag; the other order would let the next bind build
        // again.
        m_failed = true;
        Core::Log::instance().write("error in shader: GLSL LOG:\nName: " + getName() +
                                    "\nnot built: past the content total");
    };
    try {
        build();
    } catch (...) {
        // A failed build keeps its objects too, so it is charged before the error goes on.
        charge();
        throw;
    }
    charge();
}

// Does the actual work in a fixed order: borrow, compile what has no shader yet, link, assign
// sampler units, validate, then judge. All failures are gathered into one report and thrown. On
// success no program is left in use, so a caller that wants this one must bind it afterwards.
void GLSLProgram::build() {
    takeDonorStages();
    Core::Log& log = Core::Log::instance();
    log.beginSection("GLSL upload");
    if (!m_stages[kVertex].shader)
        compileStage(kVertex, GL_VERTEX_SHADER_ARB, "VS");
    if (!m_stages[kFragment].shader)
        compileStage(kFragment, GL_FRAGMENT_SHADER_ARB, "FS");
    if (!m_stages[kGeometry].shader && !m_stages[kGeometry].source.empty())
        compileStage(kGeometry, GL_GEOMETRY_SHADER_ARB, "GS");

    log.write("link VS, FS and optionaly GS");
    m_handle = glCreateProgramObjectARB();
    for (const Stage& stage : m_stages)
        if (stage.shader)
            glAttachObjectARB(m_handle, stage.shader);
    glLinkProgramARB(m_handle);
    REND_CHECK_GL("Rend::GLSLProgram::upload");
    const bool linked = objectParameter(m_handle, GL_OBJECT_LINK_STATUS_ARB) != 0;

    // Samplers get their units before validation: OpenGL refuses to validate a
    // program whose samplers of different types share a unit.
    std::vector<Sampler> samplers;
    std::vector<Uniform> uniforms;
    if (linked) {
        log.write("find uniforms");
        // Sampler units are written to the program in use, so it has to be this one while the
        // uniforms are read.
        glUseProgramObjectARB(m_handle);
        readUniforms(samplers, uniforms);
    }
    log.write("validate shader");
    glValidateProgramARB(m_handle);
    REND_CHECK_GL("Rend::GLSLProgram::upload");

    log.write("check shader status");
    // One bit per failure: 1 validation, 2 linking, 4 vertex, 8 fragment, 16 geometry. A fragment
    // text that does not compile typically gives 1 + 2 + 8 = 11. Any nonzero value fails the
    // build.
    int status = 0;
    if (!objectParameter(m_handle, GL_OBJECT_VALIDATE_STATUS_ARB))
        status |= 1;
    if (!linked)
        status |= 2;
    if (!objectParameter(m_stages[kVertex].shader, GL_OBJECT_COMPILE_STATUS_ARB))
        status |= 4;
    if (!objectParameter(m_stages[kFragment].shader, GL_OBJECT_COMPILE_STATUS_ARB))
        status |= 8;
    // Geometry is optional; asking about object 0 would read as a compile failure.
    if (m_stages[kGeometry].shader && !objectParameter(m_stages[kGeometry].shader, GL_OBJECT_COMPILE_STATUS_ARB))
        status |= 16;
    const std::string report = buildReport(status);
    if (status) {
        // Only a linked program was put in use above.
        if (linked)
            glUseProgramObjectARB(0);
        REND_CHECK_GL("Rend::GLSLProgram::upload");
        // The failed program object stays as the handle, so binds do not build again.
        m_failed = true;
        log.write("error in shader: " + report);
        throw std::runtime_error(report);
    }
    log.beginSection("GLSL compiler output");
    log.write(report);
    log.endSection("GLSL compiler output");
    // Stored only after every check passed, so a failed program has no names and its setters do
    // nothing.
    m_samplers = std::move(samplers);
    m_uniforms = std::move(uniforms);

    log.write("find attribs");
    readAttributes();
    log.write("done...");
    glUseProgramObjectARB(0);
    REND_CHECK_GL("Rend::GLSLProgram::upload");
    log.endSection("GLSL upload");
}

// Sorts the active uniforms into samplers and plain values by type and fills the caller's lists
// rather than the members. The program must be linked and in use. Types outside both ranges are
// dropped.
void GLSLProgram::readUniforms(std::vector<Sampler>& samplers, std::vector<Uniform>& uniforms) const {
    const GLint count = objectParameter(m_handle, GL_OBJECT_ACTIVE_UNIFORMS_ARB);
    const GLint longest = objectParameter(m_handle, GL_OBJECT_ACTIVE_UNIFORM_MAX_LENGTH_ARB);
    samplers.reserve(static_cast<size_t>(std::max(count, 0)));
    uniforms.reserve(static_cast<size_t>(std::max(count, 0)));
    Core::Log::instance().write("setup uniform hashmap");
    // The longest length includes the terminator; at least one element keeps the buffer usable
    // when there are no uniforms.
    std::vector<GLcharARB> name(static_cast<size_t>(std::max(longest, 1)));
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniformARB(m_handle, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size,
                              &type, name.data());
        std::string plain = plainName(name.data(), length);
        const GLint location = glGetUniformLocationARB(m_handle, plain.c_str());
        if (type >= kFirstSamplerType && type <= kLastSamplerType) {
            // The unit is the number of samplers found so far: with a float, a 2D sampler, a
            // vector and a cube sampler in that order, the samplers get units 0 and 1.
            const auto unit = static_cast<int32_t>(samplers.size());
            glUniform1iARB(location, unit);
            samplers.push_back({std::move(plain), unit, static_cast<int32_t>(type)});
        } else if (type >= kFirstUniformType && type <= kLastUniformType) {
            uniforms.push_back({std::move(plain), location, static_cast<int32_t>(type), size});
        }
    }
    REND_CHECK_GL("Rend::GLSLProgram::upload");
}

// Appends one record per active attribute. Locations are fixed by linking, so this must follow it;
// the list is empty beforehand because unload clears it.
void GLSLProgram::readAttributes() {
    const GLint count = objectParameter(m_handle, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB);
    const GLint longest = objectParameter(m_handle, GL_OBJECT_ACTIVE_ATTRIBUTE_MAX_LENGTH_ARB);
    Core::Log::instance().write("setup attrib hashmap");
    m_attributes.reserve(static_cast<size_t>(std::max(count, 0)));
    std::vector<GLcharARB> name(static_cast<size_t>(std::max(longest, 1)));
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttribARB(m_handle, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size,
                             &type, name.data());
        std::string plain = plainName(name.data(), length);
        const GLint location = glGetAttribLocationARB(m_handle, plain.c_str());
        m_attributes.push_back({std::move(plain), location, static_cast<int32_t>(type), size});
    }
    REND_CHECK_GL("Rend::GLSLProgram::upload");
}

// Returns the program to its unbuilt state. Texts and donors stay, and the failed flag is cleared,
// so a later bind can build it again. The measured build charge is released, while the charge for
// the texts remains until the next load.
void GLSLProgram::unload() {
    if (!m_handle)
        return;
    // Without a current context the objects went with it (or cannot be reached).
    if (isGLContextCurrent()) {
        // Deleting the program detaches its shaders, after which the owned ones can go. OpenGL
        // keeps a deleted shader alive while another program still has it attached, so programs
        // that borrowed one are not cut off.
        glDeleteObjectARB(m_handle);
        for (const Stage& stage : m_stages)
            if (stage.owned && stage.shader)
                glDeleteObjectARB(stage.shader);
        REND_CHECK_GL("Rend::GLSLProgram::unload");
    }
    m_handle = 0;
    for (Stage& stage : m_stages) {
        stage.shader = 0;
        stage.owned = false;
    }
    m_samplers.clear();
    m_uniforms.clear();
    m_attributes.clear();
    m_failed = false;
    m_builtCharge.release();
}

// Builds on first use if needed, then puts the program in use. When no handle results, as after an
// empty text or a build past the total, the program bound before stays in use.
void GLSLProgram::bind() {
    if (!m_handle && !m_failed) {
        if (m_buildOnBind) {
            // A program read without a context builds now; like a failed build
            // during reading, a failure here is only logged.
            m_buildOnBind = false;
            try {
                upload();
            } catch (const std::exception&) {
            }
        } else {
            // Here the build was not postponed by load, so its failure reaches the caller.
            upload();
        }
    }
    if (m_handle) {
        glUseProgramObjectARB(m_handle);
        REND_CHECK_GL("Rend::GLSLProgram::bind");
    }
}

// Without a handle, bind changed nothing, so there is nothing to undo.
void GLSLProgram::unbind() {
    if (!m_handle)
        return;
    glUseProgramObjectARB(0);
    REND_CHECK_GL("Rend::GLSLProgram::unbind");
}

// Builds a program from the vertex stage of the first, the fragment stage of the second and the
// geometry stage of the third, which may be empty. An empty first or second argument gives an
// empty result; a failed build throws, and the new program is dropped.
Core::Ref<GLSLProgram> GLSLProgram::combine(const Core::Ref<GLSLProgram>& a, const Core::Ref<GLSLProgram>& b,
                                            const Core::Ref<GLSLProgram>& c) {
    if (!a || !b)
        return nullptr;
    Core::Ref<GLSLProgram> program = new GLSLProgram;
    program->m_stages[kVertex].donor = a;
    program->m_stages[kFragment].donor = b;
    program->m_stages[kGeometry].donor = c;
    program->upload();
    return program;
}

// Gives the texture unit assigned during the build, where the caller binds the texture, or -1 for
// an unknown sampler.
int32_t GLSLProgram::getSamplerUnit(const std::string& name) const {
    for (const Sampler& s : m_samplers)
        if (s.name == name)
            return s.unit;
    return -1;
}

int32_t GLSLProgram::getUniformLocation(const std::string& name) const { return findLocation(m_uniforms, name); }

int32_t GLSLProgram::getAttribLocation(const std::string& name) const { return findLocation(m_attributes, name); }

// The uniform setters write to the program in use, not to this object's handle, so bind must come
// first.
void GLSLProgram::setUniform1f(const std::string& name, float x) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniform1f", [&](GLint l) { glUniform1fARB(l, x); });
}

void GLSLProgram::setUniform2f(const std::string& name, float x, float y) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniform2f", [&](GLint l) { glUniform2fARB(l, x, y); });
}

void GLSLProgram::setUniform3f(const std::string& name, float x, float y, float z) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniform3f",
           [&](GLint l) { glUniform3fARB(l, x, y, z); });
}

void GLSLProgram::setUniform4f(const std::string& name, float x, float y, float z, float w) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniform4f",
           [&](GLint l) { glUniform4fARB(l, x, y, z, w); });
}

// The pointer forms pass a count of 1: they read one value, here a single float, and for an array
// uniform set only its first element.
void GLSLProgram::setUniform1fv(const std::string& name, const float* v) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniform1fv", [&](GLint l) { glUniform1fvARB(l, 1, v); });
}

void GLSLProgram::setUniform2fv(const std::string& name, const float* v) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniform2fv", [&](GLint l) { glUniform2fvARB(l, 1, v); });
}

void GLSLProgram::setUniform3fv(const std::string& name, const float* v) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniform3fv", [&](GLint l) { glUniform3fvARB(l, 1, v); });
}

void GLSLProgram::setUniform4fv(const std::string& name, const float* v) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniform4fv", [&](GLint l) { glUniform4fvARB(l, 1, v); });
}

// Reads 4 floats, and the 3 and 4 forms read 9 and 16. They are taken column by column, or row by
// row when transpose is true.
void GLSLProgram::setUniformMatrix2fv(const std::string& name, bool transpose, const float* m) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniformMatrix2fv",
           [&](GLint l) { glUniformMatrix2fvARB(l, 1, transpose, m); });
}

void GLSLProgram::setUniformMatrix3fv(const std::string& name, bool transpose, const float* m) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniformMatrix3fv",
           [&](GLint l) { glUniformMatrix3fvARB(l, 1, transpose, m); });
}

void GLSLProgram::setUniformMatrix4fv(const std::string& name, bool transpose, const float* m) {
    callAt(getUniformLocation(name), "Rend::GLSLProgram::setUniformMatrix4fv",
           [&](GLint l) { glUniformMatrix4fvARB(l, 1, transpose, m); });
}

// Sets the constant value that vertices get while the attribute's array is disabled. It belongs to
// the context, not to the program, so it outlasts an unbind.
void GLSLProgram::setVertexAttrib1f(const std::string& name, float x) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttrib1f",
           [&](GLint l) { glVertexAttrib1fARB(l, x); });
}

void GLSLProgram::setVertexAttrib2f(const std::string& name, float x, float y) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttrib2f",
           [&](GLint l) { glVertexAttrib2fARB(l, x, y); });
}

void GLSLProgram::setVertexAttrib3f(const std::string& name, float x, float y, float z) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttrib3f",
           [&](GLint l) { glVertexAttrib3fARB(l, x, y, z); });
}

void GLSLProgram::setVertexAttrib4f(const std::string& name, float x, float y, float z, float w) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttrib4f",
           [&](GLint l) { glVertexAttrib4fARB(l, x, y, z, w); });
}

void GLSLProgram::setVertexAttrib1fv(const std::string& name, const float* v) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttrib1fv",
           [&](GLint l) { glVertexAttrib1fvARB(l, v); });
}

void GLSLProgram::setVertexAttrib2fv(const std::string& name, const float* v) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttrib2fv",
           [&](GLint l) { glVertexAttrib2fvARB(l, v); });
}

void GLSLProgram::setVertexAttrib3fv(const std::string& name, const float* v) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttrib3fv",
           [&](GLint l) { glVertexAttrib3fvARB(l, v); });
}

void GLSLProgram::setVertexAttrib4fv(const std::string& name, const float* v) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttrib4fv",
           [&](GLint l) { glVertexAttrib4fvARB(l, v); });
}

// While a buffer is bound to GL_ARRAY_BUFFER, the pointer is a byte offset into it, so the buffer
// must be bound before this call. Any nonzero normalize counts as true.
void GLSLProgram::setVertexAttribPointer(const std::string& name, int32_t size, uint32_t type, uint8_t normalize,
                                         int32_t stride, const void* pointer) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::setVertexAttribPointer", [&](GLint l) {
        glVertexAttribPointerARB(l, size, type, normalize != 0 ? GL_TRUE : GL_FALSE, stride, pointer);
    });
}

// The array is read by later draws only once enabled, and stays enabled for that location under
// other programs until disabled.
void GLSLProgram::enableVertexAttribArray(const std::string& name) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::enableVertexAttribArray",
           [&](GLint l) { glEnableVertexAttribArrayARB(l); });
}

void GLSLProgram::disableVertexAttribArray(const std::string& name) {
    callAt(getAttribLocation(name), "Rend::GLSLProgram::disableVertexAttribArray",
           [&](GLint l) { glDisableVertexAttribArrayARB(l); });
}

} // namespace Rend
