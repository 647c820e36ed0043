#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/Ref.h"
#include "render/Shader.h"
#include "scene/Mesh.h"

namespace SG {

class Node;

// A reference to a named object (material, mesh) that a record stores by name:
// the name goes back out as it came in when nothing had it, and the object's
// own name once it resolved.
template <class T> class NamedLink {
public:
    void set(const Core::Ref<T>& object) {
        m_object = object;
        m_name = object ? object->getName() : std::string();
    }
    // What a read found under name (perhaps nothing); the name is kept either way.
    void resolve(std::string name, const Core::Ref<T>& found) {
        m_object = found;
        m_name = std::move(name);
    }
    const Core::Ref<T>& get() const { return m_object; }
    const std::string& name() const { return m_object ? m_object->getName() : m_name; }

private:
    Core::Ref<T> m_object;
    std::string m_name;
};

// By name from the material or mesh library; none for an empty name or one the
// library does not know (or no mesh library).
Core::Ref<Rend::Shader> findMaterial(const std::string& name);
Core::Ref<Mesh> findMesh(const std::string& name);

// Sort order and transparency from a material: order when its first blend state
// is enabled, else 0 and opaque.
void sortByMaterial(Node& node, const Rend::Shader* material, int32_t order);

} // namespace SG
