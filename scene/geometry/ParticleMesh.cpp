/*
 * Draws a mesh's vertices as points, sorted by distance from the near plane with the greatest
 * first. setMesh copies the positions and charges their memory; a draw then asks a frame budget
 * shared by all these nodes and, if granted, sorts m_order, a list of indices into the positions,
 * which keep their mesh order. A dynamic mesh is copied anew at each sort. A draw refused by the
 * budget uses the result of the last sort.
 */
#include "scene/geometry/ParticleMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Streamable.h"
#include "render/Renderer.h"

namespace SG {

namespace {

Core::TurnedBudget& framePoints() {
    static Core::TurnedBudget budget("particle mesh points sorted", "particle mesh turn", ParticleMesh::kFramePoints);
    return budget;
}

} // namespace

ParticleMesh::ParticleMesh() : m_work(framePoints()) {
    setDrawable(true);
}

ParticleMesh::~ParticleMesh() = default;

bool ParticleMesh::holdPoints(uint32_t count) {
    // The charge covers all three arrays: a position, a depth and an index per point. The count is
    // widened first, as the product could pass 32 bits.
    if (m_charge.take(int64_t(count) * int64_t(sizeof(Math::Vector3) + sizeof(float) + sizeof(uint32_t)),
                      "particle mesh points"))
        return true;
    m_positions.clear();
    m_depths.clear();
    m_order.clear();
    // clear() alone keeps the storage; this asks for it to be given back, since the charge was
    // refused.
    m_positions.shrink_to_fit();
    m_depths.shrink_to_fit();
    m_order.shrink_to_fit();
    return false;
}

void ParticleMesh::setMesh(const Core::Ref<Mesh>& mesh) {
    m_positions.clear();
    m_depths.clear();
    m_order.clear();
    m_mesh.set(mesh);
    if (!mesh) {
        m_charge.release();
        return;
    }
    setLocalBounds(mesh->getBounds());
    const uint32_t count = mesh->getVertexCount();
    if (!holdPoints(count))
        return;
    m_positions.reserve(count);
    m_depths.assign(count, 0.0f);
    m_order.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        m_positions.push_back(mesh->getVertex(i).position);
        // The order starts as 0, 1, 2 and so on, so it is a valid index list even if the first
        // draw is refused its sort.
        m_order.push_back(i);
    }
}

void ParticleMesh::setMaterial(const Core::Ref<Rend::Shader>& material) {
    m_material.set(material);
    sortByMaterial(*this, material.get(), 4);
}

// The plane must be in world space, since each position is taken there by the world matrix before
// it is measured.
void ParticleMesh::sortPoints(const Math::Matrix4& world, const Math::Plane& nearPlane) {
    const Mesh* mesh = m_mesh.get().get();
    if (mesh && mesh->hasFlags(Mesh::kDynamic)) {
        // A shared mesh may have gained (or lost) vertices since setMesh.
        const uint32_t count = mesh->getVertexCount();
        // Charged again only when the count has changed. A refusal empties the arrays, so the next
        // sort sees a different count and tries again.
        if (count != m_positions.size() && !holdPoints(count))
            return;
        m_positions.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            m_positions[i] = mesh->getVertex(i).position;
    }
    const size_t count = m_positions.size();
    m_depths.resize(count);
    m_order.resize(count);
    for (size_t i = 0; i < count; ++i) {
        m_order[i] = static_cast<uint32_t>(i);
        const float depth = Math::Plane::distance(nearPlane, world * m_positions[i]);
        // A NaN would break the sort's ordering: such a point goes last.
        m_depths[i] = std::isnan(depth) ? -std::numeric_limits<float>::infinity() : depth;
    }
    // Depths 2, 5, 5 give the order 1, 2, 0. Points of equal depth keep their mesh order, because
    // m_order was reset above and the sort is stable, so they do not swap places between draws.
    std::stable_sort(m_order.begin(), m_order.end(),
                     [this](uint32_t a, uint32_t b) { return m_depths[a] > m_depths[b]; });
}

void ParticleMesh::sortForDraw(const Math::Matrix4& world, const Math::Plane& nearPlane, float t) {
    // Each sort visits the mesh's points when they follow it, else the copy.
    const Mesh* mesh = m_mesh.get().get();
    const int64_t points = mesh && mesh->hasFlags(Mesh::kDynamic) ? int64_t(mesh->getVertexCount())
                                                                  : int64_t(m_positions.size());
    if (m_work.take(points, t))
        sortPoints(world, nearPlane);
}

void ParticleMesh::onPostUpdate(float) {
    const Mesh* mesh = m_mesh.get().get();
    // A dynamic mesh may have moved its points, so its bounds are taken again; for other meshes
    // those from setMesh stay.
    if (mesh && mesh->hasFlags(Mesh::kDynamic))
        setLocalBounds(mesh->getBounds());
}

void ParticleMesh::onDraw(Rend::Renderer* renderer) {
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones.
    if (!m_mesh.get() || !(m_size > 0.0f) || !renderer)
        return;
    // Sorting waits until the draw because the order depends on the frustum of the renderer in
    // use.
    sortForDraw(getWorldMatrix(), renderer->getFrustum().plane(Vis::Frustum::Near), renderer->getAnimationTime());
    renderer->draw(*this);
}

void ParticleMesh::read(std::istream& in) {
    Node::read(in);
    Core::readFloat(in, m_size);
    std::string meshName = readText(in);
    setMesh(findMesh(meshName));
    // The link gets its own object back, so only the name changes, to the one read.
    m_mesh.resolve(std::move(meshName), m_mesh.get());
    std::string materialName = readText(in);
    setMaterial(findMaterial(materialName));
    m_material.resolve(std::move(materialName), m_material.get());
}

void ParticleMesh::write(std::ostream& out) const {
    Node::write(out);
    Core::writeFloat(out, m_size);
    Core::writeString(out, getMeshName());
    Core::writeString(out, getMaterialName());
}

} // namespace SG
