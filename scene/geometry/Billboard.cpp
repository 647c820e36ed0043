#include "scene/geometry/Billboard.h"

#include <algorithm>

#include "core/Streamable.h"
#include "render/Renderer.h"
#include "render/ShaderLibrary.h"

namespace SG {

Core::Ref<Rend::Shader> findMaterial(const std::string& name) {
    return name.empty() ? Core::Ref<Rend::Shader>() : Rend::ShaderLibrary::instance().find(name);
}

void sortByMaterial(Node& node, const Rend::Shader* material, int32_t order) {
    if (material && material->isStateEnabled(Rend::StateType::Blend)) {
        node.setSortOrder(order);
        node.setTransparent();
    } else {
        node.setSortOrder(0);
        node.setOpaque();
    }
}

Billboard::Billboard() {
    setDrawable(true);
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 1.0f));
}

Billboard::~Billboard() = default;

void Billboard::setSize(const Math::Vector2& size) {
    m_size = size;
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 2.0f * std::max(size.x, size.y)));
}

void Billboard::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material = material;
    m_materialName = material ? material->getName() : std::string();
    sortByMaterial(*this, material.get(), 3);
}

const std::string& Billboard::getMaterialName() const {
    return m_material ? m_material->getName() : m_materialName;
}

void Billboard::onDraw(Rend::Renderer* renderer) {
    if (renderer)
        renderer->draw(*this);
}

void Billboard::read(std::istream& in) {
    Node::read(in);
    Core::readInt32(in, m_alignment);
    Math::Vector2 size = m_size;
    Core::readFloat(in, size.x);
    Core::readFloat(in, size.y);
    setSize(size);
    const std::string name = Core::readString(in);
    setMaterial(findMaterial(name));
    m_materialName = name;
}

void Billboard::write(std::ostream& out) const {
    Node::write(out);
    Core::writeInt32(out, m_alignment);
    Core::writeFloat(out, m_size.x);
    Core::writeFloat(out, m_size.y);
    Core::writeString(out, getMaterialName());
}

} // namespace SG
