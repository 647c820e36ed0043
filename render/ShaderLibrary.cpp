#include "render/ShaderLibrary.h"

#include "platform/GLContext.h"
#include "render/Renderer.h"
#include "render/Texture.h"

namespace Rend {

Core::Ref<Shader> ShaderLibrary::find(const std::string& name) const {
    return findFirst(name);
}

void ShaderLibrary::read(std::istream& in) {
    Renderer* renderer = isGLContextCurrent() ? Renderer::instance() : nullptr;
    const UnmadeUntilDrawn unmade;
    // A typed material is at least a one-letter class name, its zero byte, an
    // empty name and the state count.
    readList(in, "material list", 7, [&](const Core::Ref<Shader>& shader) {
        add(shader);
        if (renderer) {
            shader->apply(*renderer);
            shader->restore(*renderer);
        }
    });
}

void ShaderLibrary::write(std::ostream& out) const {
    writeList(out);
}

} // namespace Rend
