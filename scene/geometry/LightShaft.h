#pragma once

#include <istream>
#include <ostream>
#include <vector>

#include "core/Factory.h"
#include "math/Vector.h"
#include "render/FillShape.h"
#include "scene/geometry/FeatureEdges.h"

namespace SG {

// Draws a textured quad from each feature edge of a mesh, reaching away from
// the origin (the light) by a length: v = 0 along the edge, 1 at the far end.
class LightShaft : public FeatureEdgeNode {
public:
    LightShaft() = default;

    // At least 0.
    void setLength(float length);
    float getLength() const { return m_length; }
    void setFactor(float factor) override { setLength(factor); }
    float getFactor() const override { return m_length; }

    // Four per quad: the edge's ends A and B as they were when the quads were
    // built, then the far ends B' and A'.
    const std::vector<Math::Vector3>& getVertices() const { return m_vertices; }
    const std::vector<Math::Vector2>& getTexCoords() const { return m_texCoords; }
    // What the quads fill, made where they are placed and paid at each draw.
    const Rend::FillShape& getFillShape() const { return m_fill; }

    // Places the far ends from the origin and length of the previous update.
    void onPreUpdate(float t) override;
    void onDraw(Rend::Renderer* renderer) override;

    // The common record, then the length as stored.
    void read(std::istream& in) override;
    void write(std::ostream& out) const override;

protected:
    void buildGeometry() override;
    void clearGeometry() override;

private:
    void measure();

    std::vector<Math::Vector3> m_vertices;
    std::vector<Math::Vector2> m_texCoords;
    Rend::FillShape m_fill;
    float m_length = 1;
};

class LightShaftController : public FeatureEdgeController {
public:
    LightShaftController() : FeatureEdgeController("LightShaft") {}

protected:
    FeatureEdgeNode* getEdgeNode() const override { return dynamic_cast<LightShaft*>(getNode()); }
};

CORE_CREATOR(LightShaft);
CORE_CREATOR(LightShaftController);

} // namespace SG
