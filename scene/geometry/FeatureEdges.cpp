/*
 * Picks out the edges where a mesh's surface ends or creases, and carries what the nodes drawn
 * from them have in common. A new mesh, or a large enough change of angle, goes to the virtual
 * buildGeometry, where a derived node such as LightShaft selects the edges and makes its own
 * vertices. Rebuilds asked for by the controller draw on a frame budget shared by all nodes; those
 * from setMesh and setEdgeAngle do not.
 */
#include "scene/geometry/FeatureEdges.h"

#include <algorithm>
#include <cmath>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"
#include "render/ShaderLibrary.h"
#include "scene/MeshLibrary.h"

namespace SG {

namespace {

bool isTriangle(const Mesh& mesh, int32_t index) {
    return index >= 0 && static_cast<uint32_t>(index) < mesh.getTriangleCount();
}

// The static is made on the first call, so every node's m_work is constructed on the same budget.
Core::TurnedBudget& frameEdges() {
    static Core::TurnedBudget budget("feature edges placed", "feature edge turn", FeatureEdgeNode::kFrameEdges);
    return budget;
}

} // namespace

void selectFeatureEdges(const Mesh& mesh, float angle, std::vector<uint32_t>& pairs) {
    const float limit = Math::toRadians(angle);
    const uint32_t vertices = mesh.getVertexCount();
    for (const Mesh::Edge& edge : mesh.getEdges()) {
        if (edge.a >= vertices || edge.b >= vertices)
            continue;
        // An open edge has no second face to compare with, so neither the angle nor its first
        // triangle is looked at.
        bool selected = edge.second == -1;
        if (!selected) {
            if (!isTriangle(mesh, edge.first) || !isTriangle(mesh, edge.second))
                continue;
            // The absolute product keeps the measured angle within 0 to 90 degrees. With a limit
            // of 60, normals at right angles (product 0, 90 degrees) select the edge, while
            // normals 150 degrees apart (product -0.87, taken as 30 degrees) do not.
            const Math::Vector3 na = mesh.getTriangle(static_cast<uint32_t>(edge.first)).plane.normal();
            const Math::Vector3 nb = mesh.getTriangle(static_cast<uint32_t>(edge.second)).plane.normal();
            // Rounding may put the product of unit normals a hair above 1.
            selected = limit < std::acos(std::min(std::fabs(na.dot(nb)), 1.0f));
        }
        if (selected) {
            pairs.push_back(edge.a);
            pairs.push_back(edge.b);
        }
    }
}

// The geometry hooks are pure virtual, so this constructor must not call setMesh or setEdgeAngle:
// the derived part does not exist yet.
FeatureEdgeNode::FeatureEdgeNode() : m_work(frameEdges()) {
    setDrawable(true);
}

void FeatureEdgeNode::setMesh(const Core::Ref<Mesh>& mesh) {
    // Stored before buildGeometry runs, because a derived node reads the mesh back through
    // getMesh().
    m_mesh = mesh;
    m_meshName = mesh ? mesh->getName() : std::string();
    if (!mesh) {
        clearGeometry();
        setLocalBounds(Vis::BoundingSphere(Math::Vector3(), 1.0f));
        return;
    }
    setLocalBounds(mesh->getBounds());
    buildGeometry();
}

void FeatureEdgeNode::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material = material;
    m_materialName = material ? material->getName() : std::string();
    if (material && material->isStateEnabled(Rend::StateType::Blend))
        setTransparent();
    else
        setOpaque();
}

void FeatureEdgeNode::setEdgeAngle(float angle) {
    const float clamped = std::clamp(angle, 0.0f, 90.0f);
    // The comparison is with the angle last taken, so small steps add up: from 60, requests for
    // 60.5 and 61 do nothing, and 61.5 rebuilds. The negated test also turns away a NaN.
    if (!(std::fabs(clamped - m_edgeAngle) > 1.0f))
        return;
    m_edgeAngle = clamped;
    buildGeometry();
}

void FeatureEdgeNode::setEdgeAngleAt(float angle, float t) {
    const float clamped = std::clamp(angle, 0.0f, 90.0f);
    // The threshold is tested first, so a node with nothing to rebuild asks nothing of the frame
    // budget.
    if (!(std::fabs(clamped - m_edgeAngle) > 1.0f) ||
        !m_work.take(m_mesh ? int64_t(m_mesh->getEdges().size()) : 0, t))
        return;
    m_edgeAngle = clamped;
    buildGeometry();
}

void FeatureEdgeNode::read(std::istream& in) {
    Node::read(in);
    std::string meshName = readText(in);
    std::string materialName = readText(in);
    const MeshLibrary* meshes = MeshLibrary::existingInstance();
    // This already builds the geometry, before the origin and the derived kind's own field are
    // read, so buildGeometry must not depend on the record's values for them.
    setMesh(meshes && !meshName.empty() ? meshes->find(meshName) : Core::Ref<Mesh>());
    setMaterial(materialName.empty() ? Core::Ref<Rend::Shader>()
                                     : Rend::ShaderLibrary::instance().find(materialName));
    // The setters have replaced both names; putting back the ones read lets an unresolved name be
    // written out unchanged.
    m_meshName = std::move(meshName);
    m_materialName = std::move(materialName);
    for (int i = 0; i < 3; ++i)
        Core::readFloat(in, m_origin[i]);
}

void FeatureEdgeNode::write(std::ostream& out) const {
    Node::write(out);
    Core::writeString(out, getMeshName());
    Core::writeString(out, getMaterialName());
    for (int i = 0; i < 3; ++i)
        Core::writeFloat(out, m_origin[i]);
}

FeatureEdgeController::FeatureEdgeController(const std::string& name) {
    setName(name);
    add("Origin", Core::Ref<Core::Variable>(new Core::Vector3Variable), "position");
    Core::Ref<Core::FloatVariable> morph(new Core::FloatVariable);
    add("MorphFactor", morph, "factor");
    morph->setValue(0.5f);
    Core::Ref<Core::FloatVariable> angle(new Core::FloatVariable);
    add("EdgeAngle", angle, "angle");
    angle->setValue(60.0f);
}

void FeatureEdgeController::apply(float t) {
    FeatureEdgeNode* node = getEdgeNode();
    if (!node)
        return;
    // Each record starts from the node's own value, so a missing variable
    // hands over nothing new (not the value of the one evaluated before it).
    Core::FloatValue value;
    value.set(node->getFactor());
    evaluate("MorphFactor", t, &value);
    node->setFactor(value.get());
    value.set(node->getEdgeAngle());
    evaluate("EdgeAngle", t, &value);
    node->setEdgeAngleAt(value.get(), t);
    Core::Vector3Value origin;
    origin.set(node->getOrigin());
    evaluate("Origin", t, &origin);
    // Only stored here: it takes effect when the node next places its geometry.
    node->setOrigin(origin.get());
}

} // namespace SG
