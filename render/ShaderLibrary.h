#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/Registry.h"
#include "render/Shader.h"

namespace Rend {

// The process-wide registry of materials, found by name (the first of equal
// names). Stored as the material list of the renderer resource.
class ShaderLibrary : public Registry<ShaderLibrary, Shader> {
public:
    // Start-up hook; nothing to do.
    void init() {}

    // The first material of exactly that name; empty when none.
    Core::Ref<Shader> find(const std::string& name) const;
    const std::vector<Core::Ref<Shader>>& getShaders() const { return m_items; }

    // Replaces the content by a stored list: a count, then typed materials. When an
    // OpenGL context is current and a renderer exists, each material is applied and
    // restored once, so that what its states name is built while loading; internal
    // textures and render targets, filled by drawing, wait for their first use.
    void read(std::istream& in);
    void write(std::ostream& out) const;

private:
    friend class Registry<ShaderLibrary, Shader>;
    ShaderLibrary() = default;
};

} // namespace Rend
