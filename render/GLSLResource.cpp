#include "render/GLSLResource.h"

#include <stdexcept>

#include "core/Log.h"
#include "render/GLSLProgram.h"
#include "render/Renderer.h"

namespace Rend {

void GLSLResource::read(std::istream& in) {
    Core::Log& log = Core::Log::instance();
    log.beginSection("GLSL Resource");
    log.write("read res.");
    Core::Resource::read(in);
    log.write("create program object");
    Core::Ref<GLSLProgram> program = new GLSLProgram;
    log.write("GLSL res name = " + getName());
    program->setName(getName());
    // The program is content the record makes: charged with its place in the
    // renderer's list (which may hold twice its length) before it loads.
    program->chargeAsStored(2 * int64_t(sizeof(Core::Ref<Program>)));
    log.write("compile and link");
    try {
        program->load(*this);
    } catch (const std::exception&) {
        // Logged by the program, which stays in the list and binds harmlessly.
    }
    log.write("attach to renderer");
    if (Renderer* renderer = Renderer::instance())
        renderer->addProgram(program);
    log.endSection("GLSL Resource");
}

} // namespace Rend
