// Reads arbitrary bytes as the text of a GLSL resource, with a renderer whose
// program list it joins and no OpenGL context: the text parses or is refused, the
// program is added either way, and the resource writes back the record it read.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Factory.h"
#include "core/Resource.h"
#include "fuzz/support/HeldCheck.h"
#include "render/ApplicationAdapter.h"
#include "render/Classes.h"
#include "render/GLSLResource.h"
#include "render/GLSLText.h"

namespace {

class App : public Rend::ApplicationAdapter {
public:
    void update(float) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (Rend::registerClasses(), true);
    (void)registered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Rend::parseGLSLText(text);
    } catch (const std::runtime_error&) {
    }

    App app;
    // A program of a name that texts may take stages from.
    Core::Resource base;
    base.setName("base");
    base.setData("#vertexprogram\nV\n#fragmentprogram\nF\n");
    Core::Resource resource;
    resource.setName("fuzzed");
    resource.setData(text);
    std::ostringstream record;
    for (const Core::Resource* r : {&base, &resource}) {
        record << "GLSLResource" << '\0';
        r->write(record);
    }
    std::istringstream in(record.str());
    Core::Ref<Rend::GLSLResource> read[2];
    FuzzSupport::checkHeld("program texts", [&] {
        for (Core::Ref<Rend::GLSLResource>& program : read)
            program = Core::readObject<Rend::GLSLResource>(in);
    });
    std::ostringstream out;
    for (const Core::Ref<Rend::GLSLResource>& program : read)
        Core::writeObject(out, program);
    if (out.str() != record.str() || app.getPrograms().size() != 2)
        __builtin_trap();
    return 0;
}
