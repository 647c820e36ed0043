/*
 * Stretches a quad from each feature edge away from the light. buildGeometry lays out the corners
 * when the mesh or angle changes, and onPreUpdate then moves only the far ones; both finish with
 * measure(), so the fill shape matches the vertices.
 */
#include "scene/geometry/LightShaft.h"

#include <algorithm>

#include "core/Streamable.h"
#include "render/Renderer.h"
#include "render/SiteFill.h"

namespace SG {

void LightShaft::setLength(float length) {
    m_length = std::max(length, 0.0f);
}

void LightShaft::clearGeometry() {
    m_vertices = {};
    m_texCoords = {};
    m_fill = Rend::FillShape();
    chargeGeometry(0);
}

void LightShaft::buildGeometry() {
    clearGeometry();
    const Mesh* mesh = getMesh().get();
    if (!mesh)
        return;
    std::vector<uint32_t> pairs;
    selectFeatureEdges(*mesh, getEdgeAngle(), pairs);
    // Each index becomes two corners: 10 edges give 20 indices and 40 corners. If the charge is
    // refused, the shaft stays empty.
    if (!chargeGeometry(int64_t(pairs.size()) * 2 * int64_t(sizeof(Math::Vector3) + sizeof(Math::Vector2))))
        return;
    m_vertices.reserve(2 * pairs.size());
    m_texCoords.reserve(2 * pairs.size());
    for (size_t i = 0; i < pairs.size(); i += 2) {
        const Math::Vector3& a = mesh->getVertex(pairs[i]).position;
        const Math::Vector3& b = mesh->getVertex(pairs[i + 1]).position;
        // The far corners start on the edge, so a new quad has no area until onPreUpdate moves
        // them.
        m_vertices.insert(m_vertices.end(), {a, b, b, a});
        m_texCoords.insert(m_texCoords.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    }
    measure();
}

void LightShaft::measure() {
    Rend::FillShape::Builder builder;
    Rend::addQuads(builder, m_vertices.size(), [&](size_t i) { return m_vertices[i]; });
    m_fill = builder.shape();
}

void LightShaft::onPreUpdate(float t) {
    if (!placeGranted(int64_t(m_vertices.size() / 4), t))
        return;
    const Math::Vector3& origin = getOrigin();
    for (size_t k = 0; k + 3 < m_vertices.size(); k += 4) {
        // The near corners never move, so the far ends cannot drift: with the origin at zero, b at
        // (0, 3, 0) and length 2, the far end is (0, 5, 0) each time.
        const Math::Vector3 a = m_vertices[k], b = m_vertices[k + 1];
        // A zero direction stays zero: that corner stays on the edge.
        m_vertices[k + 2] = b + (b - origin).normalize() * m_length;
        m_vertices[k + 3] = a + (a - origin).normalize() * m_length;
    }
    measure();
}

void LightShaft::onDraw(Rend::Renderer* renderer) {
    if (renderer)
        renderer->draw(*this);
}

void LightShaft::read(std::istream& in) {
    FeatureEdgeNode::read(in);
    Core::readFloat(in, m_length);
}

void LightShaft::write(std::ostream& out) const {
    FeatureEdgeNode::write(out);
    Core::writeFloat(out, m_length);
}

} // namespace SG
