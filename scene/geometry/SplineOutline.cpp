#include "scene/geometry/SplineOutline.h"

#include <algorithm>
#include <limits>

#include "core/Convert.h"
#include "core/Streamable.h"
#include "math/Matrix3.h"
#include "render/Renderer.h"

namespace SG {

void SplineOutline::setMorphFactor(float factor) {
    m_morphFactor = std::clamp(factor, 0.0f, 2.0f);
}

void SplineOutline::clearGeometry() {
    m_edges = {};
    m_vertices = {};
    m_drawnEdgeCount = 0;
    m_lineFill.clear();
    chargeGeometry(0);
}

void SplineOutline::buildGeometry() {
    // A mesh without edges leaves none: pairs of another mesh would index
    // past this one's vertices.
    clearGeometry();
    const Mesh* mesh = getMesh().get();
    if (!mesh)
        return;
    selectFeatureEdges(*mesh, getEdgeAngle(), m_edges);
    if (!chargeGeometry(int64_t(m_edges.size()) * int64_t(sizeof(uint32_t) + sizeof(Math::Vector3)))) {
        clearGeometry();
        return;
    }
    m_vertices.reserve(m_edges.size());
    for (const uint32_t index : m_edges)
        m_vertices.push_back(mesh->getVertex(index).position);
}

void SplineOutline::onPreUpdate(float t) {
    const Mesh* mesh = getMesh().get();
    if (!mesh)
        return;
    // The edges stand at a dynamic mesh's current positions: so do the bounds.
    if (mesh->hasFlags(Mesh::kDynamic))
        setLocalBounds(mesh->getBounds());
    if (m_edges.empty() || m_vertices.empty())
        return;
    const uint32_t edges = static_cast<uint32_t>(m_edges.size() / 2);
    // A stored factor is not clamped: the count saturates and stays within
    // the edges.
    const int64_t drawn =
        std::clamp<int64_t>(Core::saturateToInt<int64_t>(static_cast<double>(edges) * m_morphFactor), 0, edges);
    if (!placeGranted(drawn, t))
        return;
    m_drawnEdgeCount = static_cast<uint32_t>(drawn);
    m_lineFill.clear();
    if (m_drawnEdgeCount == 0)
        return;
    float f = m_morphFactor;
    // Infinite for a single edge: it takes x = f and f falls to 0 after it.
    const float df = m_drawnEdgeCount > 1 ? 1.0f / static_cast<float>(m_drawnEdgeCount - 1)
                                          : std::numeric_limits<float>::infinity();
    const Math::Vector3& origin = getOrigin();
    const uint32_t vertices = mesh->getVertexCount();
    for (uint32_t i = 0; i < m_drawnEdgeCount; ++i) {
        const uint32_t a = m_edges[2 * i], b = m_edges[2 * i + 1];
        // The mesh may have lost vertices since the edges were selected.
        if (a < vertices && b < vertices) {
            const float x = std::clamp(f, 0.0f, 1.0f);
            Math::Matrix3 turn;
            Math::Matrix3::makeRotationHPB(turn, (1 - x) * 6.2831855f, (1 - x) * 3.1415927f, 0);
            const Math::Vector3 q = mesh->getVertex(a).position - origin;
            const Math::Vector3 r = turn * ((mesh->getVertex(b).position - origin) - q) + q;
            m_vertices[2 * i] = origin + q * x;
            m_vertices[2 * i + 1] = origin + r * x;
        }
        m_lineFill.add(m_vertices[2 * i], m_vertices[2 * i + 1]);
        f = std::max(f - df, 0.0f);
    }
}

void SplineOutline::onDraw(Rend::Renderer* renderer) {
    if (renderer)
        renderer->draw(*this);
}

void SplineOutline::read(std::istream& in) {
    FeatureEdgeNode::read(in);
    Core::readFloat(in, m_morphFactor);
}

void SplineOutline::write(std::ostream& out) const {
    FeatureEdgeNode::write(out);
    Core::writeFloat(out, m_morphFactor);
}

} // namespace SG
