#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/Budget.h"
#include "core/Ref.h"
#include "core/TurnedWork.h"
#include "math/Vector.h"
#include "render/Shader.h"
#include "scene/Controller.h"
#include "scene/Mesh.h"
#include "scene/Node.h"

namespace SG {

// Appends the vertex pairs (a, b) of the mesh's feature edges, in the mesh's
// edge order: its open edges, and those whose two faces meet at more than
// angle degrees (face normals compared by the absolute value of their dot
// product, so faces folded back onto each other count as flat). Edges that
// name a vertex or a triangle the mesh does not have are skipped. Only meshes
// with an edge list have feature edges.
void selectFeatureEdges(const Mesh& mesh, float angle, std::vector<uint32_t>& pairs);

// Base of the nodes drawn from a mesh's feature edges (outlines and light
// shafts): the mesh and the material, both found by name when read, the
// origin the geometry is placed from, and the crease angle that selects the
// edges. Many nodes may name one large mesh: what a node builds per edge is
// charged to the content total (refused, it builds nothing), and the edges
// every node places in its updates share one frame budget; a node held back
// keeps the geometry its last update placed.
class FeatureEdgeNode : public Node {
public:
    // With a mesh: its bounds become the node's and the geometry is built
    // anew; without: no geometry and bounds of radius 1 at the origin.
    void setMesh(const Core::Ref<Mesh>& mesh);
    const Core::Ref<Mesh>& getMesh() const { return m_mesh; }
    // The draw order follows the material's blending: transparent or opaque,
    // the sort order stays.
    void setMaterial(const Core::Ref<Rend::Shader>& material);
    Core::Ref<Rend::Shader> getMaterial() const { return m_material; }
    // Names as set, or as read when the library had nothing of that name.
    const std::string& getMeshName() const { return m_mesh ? m_mesh->getName() : m_meshName; }
    const std::string& getMaterialName() const { return m_material ? m_material->getName() : m_materialName; }

    void setOrigin(const Math::Vector3& origin) { m_origin = origin; }
    const Math::Vector3& getOrigin() const { return m_origin; }
    // Degrees, clamped to 0 .. 90; taken, and the geometry built anew, only
    // when it moves by more than 1 degree.
    void setEdgeAngle(float angle);
    float getEdgeAngle() const { return m_edgeAngle; }
    // The same from an update at time t, where a rebuild is frame work: it
    // visits the mesh's edges at the frame budget, and held back the node keeps
    // its angle and geometry (the next update asks again).
    void setEdgeAngleAt(float angle, float t);

    // What the node's controller hands over as its "MorphFactor".
    virtual void setFactor(float factor) = 0;
    virtual float getFactor() const = 0;

    // After the node record: mesh name, material name, origin; the node kinds
    // append their own field.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

    int64_t getChargedBytes() const { return m_charge.bytes(); }
    // The edges all nodes may place in a frame.
    static constexpr int64_t kFrameEdges = int64_t(1) << 18;

protected:
    FeatureEdgeNode();
    // Holds bytes of the content total for the geometry in place of what it
    // held; false past the total.
    bool chargeGeometry(int64_t bytes) { return m_charge.take(bytes, "feature edge geometry"); }
    // Whether an update placing edges at time t may do so in this frame.
    bool placeGranted(int64_t edges, float t) { return m_work.take(edges, t); }
    // Builds the geometry from the current mesh's feature edges.
    virtual void buildGeometry() = 0;
    // Drops the geometry.
    virtual void clearGeometry() = 0;

private:
    Core::ContentCharge m_charge;
    Core::TurnedWork m_work;
    Core::Ref<Mesh> m_mesh;
    Core::Ref<Rend::Shader> m_material;
    std::string m_meshName;
    std::string m_materialName;
    Math::Vector3 m_origin;
    float m_edgeAngle = 60.0f;
};

// Animates a feature-edge node of its own kind: "MorphFactor" to the node's
// factor, "EdgeAngle", "Origin", in that order. A variable that is missing
// leaves the node's value as it is.
class FeatureEdgeController : public Controller {
public:
    void apply(float t) override;

protected:
    explicit FeatureEdgeController(const std::string& name);
    // The owner when it is of the controller's node kind.
    virtual FeatureEdgeNode* getEdgeNode() const = 0;
};

} // namespace SG
