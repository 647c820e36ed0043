/*
 * Holds the size, alignment and material link of a camera-facing rectangle, and passes the node
 * itself to the renderer at draw time.
 */
#include "scene/geometry/Billboard.h"

#include <algorithm>

#include "core/Streamable.h"
#include "render/Renderer.h"

namespace SG {

Billboard::Billboard() {
    setDrawable(true);
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 1.0f));
}

Billboard::~Billboard() = default;

void Billboard::setSize(const Math::Vector2& size) {
    m_size = size;
    // The rectangle may be turned any way, so the sphere must reach its corners: half sizes 3 and
    // 4 put them 5 from the origin, well inside the radius of 8.
    setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 2.0f * std::max(size.x, size.y)));
}

void Billboard::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material.set(material);
    sortByMaterial(*this, material.get(), 3);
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
    std::string name = readText(in);
    setMaterial(findMaterial(name));
    // setMaterial has just replaced the stored name, so the name read is put back for write.
    m_material.resolve(std::move(name), m_material.get());
}

void Billboard::write(std::ostream& out) const {
    Node::write(out);
    Core::writeInt32(out, m_alignment);
    Core::writeFloat(out, m_size.x);
    Core::writeFloat(out, m_size.y);
    Core::writeString(out, getMaterialName());
}

} // namespace SG
