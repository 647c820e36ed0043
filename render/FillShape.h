#pragma once

#include "math/Vector.h"

namespace Rend {

// What a set of triangles fills wherever it is drawn (Rend::FillMeter measures
// it under a model matrix): the bounds of its corners and how often its
// triangles cover those bounds. Meshes keep one (SG::Mesh::getCoverage), and
// every other site that draws triangles of its own makes one of what it draws.
struct FillShape {
    Math::Vector3 low, high;
    // The triangles' areas summed over the bounds' largest section (0 when
    // the bounds have no section).
    double overlap = 0.0;
    // Whether any triangle was added, and whether a corner was not finite.
    bool any = false;
    bool nonFinite = false;

    class Builder;
};

// Makes a FillShape from triangles one at a time.
class FillShape::Builder {
public:
    void add(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c);
    FillShape shape() const;

private:
    FillShape m_shape;
    double m_area = 0.0;
};

} // namespace Rend
