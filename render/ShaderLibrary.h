#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Shader.h"

namespace Rend {

// The process-wide registry of materials, in order of addition, found by name
// (the first of equal names). Stored as the material list of the renderer
// resource.
class ShaderLibrary {
public:
    // Created empty on the first call, also after destroy.
    static ShaderLibrary& instance();
    // The registry if it exists; never creates one.
    static ShaderLibrary* existingInstance();
    static void destroy();

    // Start-up hook; nothing to do.
    void init() {}

    // Appends, also a material already held.
    void add(const Core::Ref<Shader>& shader);
    // Removes the first entry holding this very material.
    void remove(const Core::Ref<Shader>& shader);
    bool contains(const Core::Ref<Shader>& shader) const;
    // The first material of exactly that name; empty when none.
    Core::Ref<Shader> find(const std::string& name) const;
    const std::vector<Core::Ref<Shader>>& getShaders() const { return m_shaders; }

    // Replaces the content by a stored list: a count, then typed materials. When an
    // OpenGL context is current and a renderer exists, each material is applied and
    // restored once, so that what its states name is built while loading.
    void read(std::istream& in);
    void write(std::ostream& out) const;

private:
    ShaderLibrary() = default;

    std::vector<Core::Ref<Shader>> m_shaders;
};

} // namespace Rend
