#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "core/Factory.h"
#include "core/Ref.h"
#include "math/Vector.h"
#include "render/Shader.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"

namespace SG {

// One textured rectangle at the node's origin turned towards the camera (a
// sprite, a glow, a flare), built anew at every draw by the renderer from the
// modelview matrix.
class Billboard : public Node {
public:
    Billboard();
    ~Billboard() override;

    // 0 to 2 face the camera fully, 3 to 5 turn about the node's y axis only; any
    // other value draws a point.
    int32_t getAlignment() const { return m_alignment; }
    void setAlignment(int32_t alignment) { m_alignment = alignment; }
    // Half width and half height; the local bounds become a sphere at the origin of
    // twice the larger one.
    const Math::Vector2& getSize() const { return m_size; }
    void setSize(const Math::Vector2& size);
    // A blending material sorts the node as transparent (order 3).
    Core::Ref<Rend::Shader> getMaterial() const { return m_material.get(); }
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    // The material's name, or the name read when no material had it.
    const std::string& getMaterialName() const { return m_material.name(); }

    void onDraw(Rend::Renderer* renderer) override;

    // The node record, alignment, size, material name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    int32_t m_alignment = 2;
    Math::Vector2 m_size{1, 1};
    NamedLink<Rend::Shader> m_material;
};

CORE_CREATOR(Billboard);

} // namespace SG
