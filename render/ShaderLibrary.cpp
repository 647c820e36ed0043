#include "render/ShaderLibrary.h"

#include <algorithm>
#include <stdexcept>

#include "core/Factory.h"
#include "platform/GLContext.h"
#include "render/Renderer.h"

namespace Rend {

namespace {
ShaderLibrary* g_shaderLibrary = nullptr;
}

ShaderLibrary& ShaderLibrary::instance() {
    if (!g_shaderLibrary)
        g_shaderLibrary = new ShaderLibrary();
    return *g_shaderLibrary;
}

ShaderLibrary* ShaderLibrary::existingInstance() {
    return g_shaderLibrary;
}

void ShaderLibrary::destroy() {
    delete g_shaderLibrary;
    g_shaderLibrary = nullptr;
}

void ShaderLibrary::add(const Core::Ref<Shader>& shader) {
    m_shaders.push_back(shader);
}

void ShaderLibrary::remove(const Core::Ref<Shader>& shader) {
    const auto it = std::find(m_shaders.begin(), m_shaders.end(), shader);
    if (it != m_shaders.end())
        m_shaders.erase(it);
}

bool ShaderLibrary::contains(const Core::Ref<Shader>& shader) const {
    return std::find(m_shaders.begin(), m_shaders.end(), shader) != m_shaders.end();
}

Core::Ref<Shader> ShaderLibrary::find(const std::string& name) const {
    for (const auto& s : m_shaders)
        if (s && s->getName() == name)
            return s;
    return {};
}

void ShaderLibrary::read(std::istream& in) {
    m_shaders.clear();
    uint32_t count = 0;
    if (!Core::readUInt32(in, count))
        throw std::runtime_error("unable to read material list");
    // A typed material is at least a one-letter class name, its zero byte, an
    // empty name and the state count.
    Core::checkCount(in, count, 7, "material list");
    Renderer* renderer = isGLContextCurrent() ? Renderer::instance() : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        Core::Ref<Shader> shader = Core::readObject<Shader>(in);
        add(shader);
        if (renderer) {
            shader->apply(*renderer);
            shader->restore(*renderer);
        }
    }
}

void ShaderLibrary::write(std::ostream& out) const {
    Core::writeUInt32(out, uint32_t(m_shaders.size()));
    for (const auto& shader : m_shaders)
        Core::writeObject(out, shader);
}

} // namespace Rend
