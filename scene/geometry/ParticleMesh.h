#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Factory.h"
#include "core/Ref.h"
#include "core/TurnedWork.h"
#include "math/Matrix4.h"
#include "math/Plane.h"
#include "math/Vector.h"
#include "render/Shader.h"
#include "scene/Mesh.h"
#include "scene/Node.h"
#include "scene/geometry/NamedLink.h"

namespace SG {

// The vertices of a library mesh shown as camera-facing textured squares, one per
// vertex, drawn back to front so that blended sprites overlap correctly. The node
// keeps its own copy of the positions; only a dynamic mesh (Mesh::kDynamic) has
// them refreshed at each draw. Many nodes may name one large mesh: the copy is
// charged to the content total (refused, the node has no points), and the
// sorts of all nodes share one frame budget in points; a node held back draws
// its points as its last sort left them.
class ParticleMesh : public Node {
public:
    ParticleMesh();
    ~ParticleMesh() override;

    // Copies the mesh's positions (order 0, 1, ..., depths 0) and its bounds.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh.get(); }
    const std::string& getMeshName() const { return m_mesh.name(); }
    // A blending material sorts the node as transparent (order 4).
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material.get(); }
    const std::string& getMaterialName() const { return m_material.name(); }
    // The square's half side is the size + 0.1; nothing is drawn for 0 or less.
    void setSpriteSize(float size) { m_size = size; }
    float getSpriteSize() const { return m_size; }

    const std::vector<Math::Vector3>& getPoints() const { return m_positions; }
    const std::vector<float>& getDepths() const { return m_depths; }
    // Indices into the points in drawing order.
    const std::vector<uint32_t>& getDrawOrder() const { return m_order; }

    // The draw's ordering: a dynamic mesh's current positions are taken first (the
    // arrays follow its vertex count, which deformers may have grown); then each
    // point's signed distance to the plane once the world matrix has moved it, and
    // a stable sort putting larger distances first.
    void sortPoints(const Math::Matrix4& world, const Math::Plane& nearPlane);
    // The same when the frame budget grants it at time t; otherwise the points
    // stay as the last sort left them.
    void sortForDraw(const Math::Matrix4& world, const Math::Plane& nearPlane, float t);

    // A dynamic mesh's bounds as its writers last left them, since its points
    // follow it.
    void onPostUpdate(float t) override;
    // Sorts for the renderer's near plane and animation time and hands the
    // node to it; nothing without a mesh or with a size of 0 or less.
    void onDraw(Rend::Renderer* renderer) override;

    int64_t getChargedBytes() const { return m_charge.bytes(); }
    // The points all nodes' sorts may take in a frame.
    static constexpr int64_t kFramePoints = int64_t(1) << 19;

    // The node record, size, mesh name, material name.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

private:
    // Arrays for count points, charged; false (and none) past the total.
    bool holdPoints(uint32_t count);

    NamedLink<Mesh> m_mesh;
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
    NamedLink<Rend::Shader> m_material;
    std::vector<Math::Vector3> m_positions;
    std::vector<float> m_depths;
    std::vector<uint32_t> m_order;
    float m_size = 1.0f;
};

CORE_CREATOR(ParticleMesh);

} // namespace SG
