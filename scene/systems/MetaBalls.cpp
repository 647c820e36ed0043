/*
 * Feeds strength and radius contributions into a CubeGrid, either one at a node's own position or
 * one at each of a run of mesh vertices. Reading a node stores only the grid's name; linking
 * against a root turns it into a pointer, and while there is none the post-update hooks add
 * nothing. The controller changes the run, strength and radius held by the mesh node, which its
 * next post-update hook then uses.
 */
#include "scene/systems/MetaBalls.h"

#include <algorithm>

#include "core/Streamable.h"
#include "core/Value.h"
#include "core/Variable.h"

namespace SG {

void GridLink::link(const Core::Ref<Node>& root) {
    if (root)
        m_link.resolve(dynamic_cast<CubeGrid*>(m_link.find(root)));
}

void MetaBallNode::setStrengthRadius(float strength, float radius) {
    m_strength = std::max(strength, 0.0f);
    m_radius = std::max(radius, 0.0f);
}

void MetaBall::onPostUpdate(float) {
    if (CubeGrid* grid = m_grid.get())
        grid->addField(getWorldPosition(), m_strength, m_radius);
}

void MetaBall::read(std::istream& in) {
    Node::read(in);
    m_grid.setStoredName(readText(in));
    Core::readFloat(in, m_strength);
    Core::readFloat(in, m_radius);
}

void MetaBall::write(std::ostream& out) const {
    Node::write(out);
    m_grid.write(out);
    Core::writeFloat(out, m_strength);
    Core::writeFloat(out, m_radius);
}

void MetaBallMesh::onPostUpdate(float) {
    const Mesh* mesh = m_mesh.get().get();
    CubeGrid* grid = m_grid.get();
    // The vertex count is the divisor below, so an empty mesh has to leave here.
    if (!mesh || !grid || !grid->isDrawable() || mesh->getVertexCount() == 0)
        return;
    // Must come before the loop, which reads the world matrix for each vertex.
    updateTransform();
    const int64_t vertices = static_cast<int64_t>(mesh->getVertexCount());
    // In 64 bits, so a first vertex near the integer's end does not overflow.
    const int64_t first = static_cast<int64_t>(m_firstVertex) % vertices;
    for (int32_t i = 0; i < m_count; ++i) {
        // The remainder keeps the sign of a negative first vertex, hence the correction below:
        // with 10 vertices and a first vertex of -3, v runs 7, 8, 9, 0. A count above the vertex
        // count visits vertices again, and each visit adds another contribution.
        int64_t v = (first + i) % vertices;
        if (v < 0)
            v += vertices;
        const Math::Vector3 p = getWorldMatrix() * mesh->getVertex(static_cast<uint32_t>(v)).position;
        grid->addField(p, m_strength, m_radius);
    }
}

void MetaBallMesh::read(std::istream& in) {
    Node::read(in);
    m_grid.setStoredName(readText(in));
    std::string meshName = readText(in);
    // Looked up before the name is moved into the link.
    const auto mesh = findMesh(meshName);
    m_mesh.resolve(std::move(meshName), mesh);
    Core::readFloat(in, m_strength);
    Core::readFloat(in, m_radius);
    Core::readInt32(in, m_firstVertex);
}

void MetaBallMesh::write(std::ostream& out) const {
    Node::write(out);
    m_grid.write(out);
    Core::writeString(out, m_mesh.name());
    Core::writeFloat(out, m_strength);
    Core::writeFloat(out, m_radius);
    Core::writeInt32(out, m_firstVertex);
}

MetaBallMeshController::MetaBallMeshController() {
    setName("MetaBallMeshCtrl");
    // These names must match the ones apply evaluates.
    add("Vertex", Core::Ref<Core::Variable>(new Core::IntegerVariable), "vertex");
    add("Range", Core::Ref<Core::Variable>(new Core::IntegerVariable), "range");
    add("A", Core::Ref<Core::Variable>(new Core::FloatVariable), "float");
    add("B", Core::Ref<Core::Variable>(new Core::FloatVariable), "float");
}

void MetaBallMeshController::apply(float t) {
    MetaBallMesh* node = dynamic_cast<MetaBallMesh*>(getNode());
    if (!node)
        return;
    // One record for both integers: a missing "Range" repeats "Vertex".
    Core::IntegerValue index;
    // Starts from the node's own value, so a missing "Vertex" leaves the first vertex as it was.
    index.set(node->getFirstVertex());
    evaluate("Vertex", t, &index);
    node->setFirstVertex(index.get());
    evaluate("Range", t, &index);
    node->setCount(index.get());
    Core::FloatValue a, b;
    // Seeded likewise, so a missing "A" or "B" keeps the current strength or radius.
    a.set(node->getStrength());
    b.set(node->getRadius());
    evaluate("A", t, &a);
    evaluate("B", t, &b);
    node->setStrengthRadius(a.get(), b.get());
}

} // namespace SG
