#pragma once

#include <cstdint>

#include "math/Vector.h"

namespace Rend {

// What a set of triangles fills wherever it is drawn (Rend::FillMeter measures
// it under a model matrix): the bounds of its corners and how often its
// triangles cover those bounds seen from each side. Meshes keep one
// (SG::Mesh::getCoverage), and every other site that draws triangles of its
// own makes one of what it draws.
struct FillShape {
    // The directions the cover is kept along: the three axes, the six
    // diagonals of the faces and the four of the box (unit length).
    static constexpr int kDirections = 13;
    static const Math::Vector3& direction(int k);

    // The bounds of the finite corners.
    Math::Vector3 low, high;
    // How often the triangles cover the bounds seen along each direction: the
    // triangles' areas projected along it over the bounds' own projected area
    // (their silhouette), 0 where the bounds have no silhouette along it. A
    // closed body covers its bounds about twice from every side, a surface
    // once, a stack of slices seen end on once for each slice.
    double cover[kDirections] = {};
    // The largest of them: the most the triangles cover their bounds from any
    // side of those kept.
    double overlap = 0.0;
    // How long the triangles' own edges are seen along each direction, over
    // the bounds' silhouette's rim: the rasterizer walks every triangle's
    // edges, so a stack of needles costs its edges once a triangle, not once
    // a layer (one seen edge on covers nothing and is dropped unwalked). 0
    // where the bounds have no silhouette along it.
    double edges[kDirections] = {};
    // Whether any triangle was added, and whether a corner was not finite
    // (its triangles are left out of the bounds and the cover).
    bool any = false;
    bool nonFinite = false;

    // How often the triangles cover the bounds seen along (x, y, z), a
    // direction in the bounds' space of any length: the cover of the
    // directions kept nearest to it, weighted by nearness; overlap when it is
    // 0 or not finite.
    double coverAlong(double x, double y, double z) const;
    // The same for the edges: how many times the silhouette's rim the
    // triangles' edges are seen along (x, y, z); the cover when none is kept.
    double edgesAlong(double x, double y, double z) const;

    class Builder;
};

// Makes a FillShape from triangles one at a time.
class FillShape::Builder {
public:
    void add(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c);
    FillShape shape() const;

    // The directions padded to a whole number of pairs.
    static constexpr int kLanes = (kDirections + 1) / 2 * 2;

private:
    FillShape m_shape;
    // The triangles' areas projected along each direction.
    double m_projected[kLanes] = {};
    // The edges of the triangles not seen edge on, projected along each
    // direction.
    double m_edges[kLanes] = {};
    bool m_bounded = false;
};

} // namespace Rend
