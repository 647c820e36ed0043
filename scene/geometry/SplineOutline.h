#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "core/Factory.h"
#include "math/Vector.h"
#include "render/SiteFill.h"
#include "scene/geometry/FeatureEdges.h"

namespace SG {

// Draws a mesh's feature edges as smooth lines that build up with a morph
// factor: from 0 to 1 the edges arrive one after another from the origin,
// growing and turning into place; from 1 to 2 the rest follow, and at 2 the
// whole outline stands at the mesh's positions.
class SplineOutline : public FeatureEdgeNode {
public:
    SplineOutline() = default;

    // Clamped to 0 .. 2.
    void setMorphFactor(float factor);
    float getMorphFactor() const { return m_morphFactor; }
    void setFactor(float factor) override { setMorphFactor(factor); }
    float getFactor() const override { return m_morphFactor; }

    // Vertex index pairs of the selected edges.
    const std::vector<uint32_t>& getEdges() const { return m_edges; }
    // Two line vertices per selected edge; only the first getLineVertexCount
    // are drawn.
    const std::vector<Math::Vector3>& getVertices() const { return m_vertices; }
    uint32_t getLineVertexCount() const { return 2 * m_drawnEdgeCount; }
    uint32_t getDrawnEdgeCount() const { return m_drawnEdgeCount; }
    // What the shown lines fill, made where they are placed and paid at each
    // draw.
    const Rend::LineFill& getLineFill() const { return m_lineFill; }

    // Places the shown edges from the mesh's current positions and the values
    // the controller wrote in the previous update.
    void onPreUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The common record, then the morph factor as stored (not clamped).
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    void buildGeometry() override;
    void clearGeometry() override;

private:
    std::vector<uint32_t> m_edges;
    std::vector<Math::Vector3> m_vertices;
    float m_morphFactor = 0;
    uint32_t m_drawnEdgeCount = 0;
    Rend::LineFill m_lineFill;
};

class SplineOutlineController : public FeatureEdgeController {
public:
    SplineOutlineController() : FeatureEdgeController("SplineOutline") {}

protected:
    FeatureEdgeNode* getEdgeNode() const override { return dynamic_cast<SplineOutline*>(getNode()); }
};

CORE_CREATOR(SplineOutline);
CORE_CREATOR(SplineOutlineController);

} // namespace SG
