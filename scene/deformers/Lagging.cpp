/*
 * Rebuilds each vertex from a remembered rest position and the node's rotation at a time shifted
 * by the vertex's distance from the origin. The two controllers differ in whether position and
 * pivot are delayed as well. Later updates start from the stored rest shape, not from the mesh as
 * last bent, so the bending does not build up.
 */
#include "scene/deformers/Lagging.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "math/Matrix3.h"
#include "scene/Node.h"

namespace SG {

LaggingDeformer::LaggingDeformer() {
    addInteger("Invert", "invert", 0);
    addFloat("LagRate", "lag rate", 0.25f);
}

void LaggingDeformer::applyLagged(float t, bool followPosition) {
    Mesh* mesh = deformedMesh();
    if (!mesh)
        return;
    Node* node = getNode();
    std::vector<Mesh::Vertex>& vertices = mesh->getVertices();
    if (m_rest.empty() || m_rest.size() != vertices.size()) {
        m_rest.clear();
        m_restDistances.clear();
        const int64_t bytes = int64_t(vertices.size()) * int64_t(sizeof(Math::Vector3) + sizeof(float));
        if (!m_charge.take(bytes, "lagging deformer rest shape")) {
            // Both lists are left empty by a refusal, so the next update asks for the charge
            // again.
            m_rest.shrink_to_fit();
            m_restDistances.shrink_to_fit();
            return;
        }
        m_rest.reserve(vertices.size());
        m_restDistances.reserve(vertices.size());
        for (const Mesh::Vertex& v : vertices) {
            m_rest.push_back(v.position);
            m_restDistances.push_back(v.position.length());
        }
    }
    const bool invert = evaluateInteger("Invert", t) > 0;
    const float rate = evaluateFloat("LagRate", t);
    // A rate that is not a number or infinite gives no time to read the
    // channels at: it leaves the mesh as a rate of 0 does.
    if (rate == 0.0f || !std::isfinite(rate))
        return;

    const Math::Vector3 position = node->getPosition();
    for (size_t i = 0; i < vertices.size(); ++i) {
        // A delay beyond the float range reads the channels at its end.
        const float s = std::clamp(t - rate * m_restDistances[i], -FLT_MAX, FLT_MAX);
        // With a rate of 0.25, a vertex 4 units out at time 10 reads the rotation of time 9.
        const Math::Vector3 h = node->getRotationAt(s);
        Math::Matrix3 m;
        Math::Matrix3::makeRotationHPB(m, h.x, h.y, h.z);
        // The transpose of a rotation matrix is its inverse.
        if (invert)
            m = m.transposed();
        if (followPosition) {
            const Math::Vector3 pivot = node->getPivotAt(s);
            // Just the difference from the current position goes into the vertex: for a node that
            // has not moved it is zero, and the vertex turns about the pivot.
            const Math::Vector3 moved = (node->getPositionAt(s) - position) + pivot;
            vertices[i].position = moved + m * (m_rest[i] - pivot);
        } else {
            vertices[i].position = m * m_rest[i];
        }
    }
    node->setRotation(Math::Vector3());
}

VectorSlimeController::VectorSlimeController() {
    setName("VectorSlime");
}

LazyPointsController::LazyPointsController() {
    setName("LazyPointsController");
}

} // namespace SG
