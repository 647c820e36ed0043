// What the draw sites that build geometry of their own fill: FillShapes made
// where their triangles are built (a site caches one beside its buffers and
// pays it at every draw under the draw's matrices), and a figure of their own
// for lines, whose fill is their width by their length on screen.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "math/Vector.h"
#include "render/FillMeter.h"
#include "render/FillShape.h"

namespace Rend {

// The vertices (or indices) of count that a share of a draw (as
// Renderer::payShare grants it) sends: whole primitives of `each`, after
// `lead` that come before the first (a strip's first pair); all of them for a
// share of 1, none for 0, and at least one primitive for any share between.
inline int32_t sharedCount(int32_t count, double share, int32_t each, int32_t lead = 0) {
    if (!(share < 1.0))
        return count;
    if (!(share > 0.0) || count < lead + each)
        return 0;
    const int64_t primitives = (int64_t(count) - lead) / each;
    const int64_t n = int64_t(double(primitives) * share);
    return int32_t(lead + std::max<int64_t>(n, 1) * each);
}

// Triangles listed by index, three a triangle; one naming a vertex at or past
// vertexCount is not drawn and fills nothing.
template <class PositionOf>
void addIndexed(FillShape::Builder& builder, const uint32_t* indices, size_t count, size_t vertexCount,
                PositionOf position) {
    for (size_t i = 0; i + 2 < count; i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a < vertexCount && b < vertexCount && c < vertexCount)
            builder.add(position(a), position(b), position(c));
    }
}

template <class PositionOf>
FillShape indexedShape(const uint32_t* indices, size_t count, size_t vertexCount, PositionOf position) {
    FillShape::Builder builder;
    addIndexed(builder, indices, count, vertexCount, position);
    return builder.shape();
}

// A quad strip of count vertices, two across the strip at each step: each
// quad as the two triangles OpenGL splits it into.
template <class PositionOf> FillShape quadStripShape(size_t count, PositionOf position) {
    FillShape::Builder builder;
    for (size_t i = 0; i + 3 < count; i += 2) {
        builder.add(position(i), position(i + 1), position(i + 3));
        builder.add(position(i), position(i + 3), position(i + 2));
    }
    return builder.shape();
}

// Separate quads, four corners each in order around the quad.
template <class PositionOf> void addQuads(FillShape::Builder& builder, size_t count, PositionOf position) {
    for (size_t i = 0; i + 3 < count; i += 4) {
        builder.add(position(i), position(i + 1), position(i + 2));
        builder.add(position(i), position(i + 2), position(i + 3));
    }
}

// What a strip or list of triangles fills, for sites whose triangles may
// reach far across their own bounds: a strip as wide as the window swept about
// a path has bounds many windows wide, yet every one of its triangles crosses
// the window, so the bounds' figure (their cover spread evenly over them, cut
// to the viewport) falls far short of what is drawn. Some of the triangles
// (at most kMeasured, at scattered places) are measured one by one on screen
// (each clipped at the near plane and cut to the viewport, with the band along
// its edges) under the matrices of a few copies of each frame (the first, the
// second, the fourth, ... so that copies turned all about are seen); where
// they fill more than the bounds tell, every copy of that frame and the next
// pays the bounds' figure raised by the most they showed. Never less than
// FillMeter's figure.
class MeasuredFill {
public:
    static constexpr int64_t kMeasured = 256;

    // Drawn-work units for a copy drawn under the current matrices in the
    // frame of time t, of shape made from count triangles; corners(i, out)
    // writes the i-th triangle's three corners. Needs the context current.
    template <class Corners> int64_t units(const FillShape& shape, int64_t count, double t, Corners corners) {
        const FillMeter box(shape);
        const double boxed = box.pixels();
        if (!(t == m_time)) {
            m_last = m_seen;
            m_seen = 1.0;
            m_copy = 0;
            m_time = t;
        }
        // The first copy of a frame, and those at powers of two after it.
        if (count > 0 && boxed > 0.0 && (m_copy & (m_copy - 1)) == 0) {
            const FillMeter meter;
            const int64_t n = std::min(count, kMeasured);
            double sum = 0.0;
            Math::Vector3 corner[3];
            for (int64_t j = 0; j < n; ++j) {
                corners(n == count ? j : Core::scatteredCopy(j, n, count), corner);
                sum += meter.shapePixels(corner, 3);
            }
            const double measured = sum * double(count) / double(n);
            if (measured > boxed && std::isfinite(measured))
                m_seen = std::max(m_seen, measured / boxed);
        }
        ++m_copy;
        return box.unitsOf(boxed * std::max(m_seen, m_last));
    }

private:
    double m_time = -1e300;
    // The most the triangles measured filled over the bounds' figure, in this
    // frame and the last.
    double m_seen = 1.0, m_last = 1.0;
    int64_t m_copy = 0;
};

// What lines fill, from what was added when they were placed: wherever they
// are drawn, each of width pixels fills about its width (and the rim a
// smoothed line adds) by its length on screen. The length is read at the draw
// in constant time, from how long the box around the lines' ends is on screen
// along each axis and how far the lines reach along each axis in all; no
// line is longer on screen than the viewport's diagonal.
class LineFill {
public:
    void clear() { *this = LineFill(); }
    void add(const Math::Vector3& a, const Math::Vector3& b);

    // Drawn-work units (core/DrawWork.h) for the lines at width pixels under
    // the current modelview and projection in the current viewport: 0 when
    // their box lies behind the eye or beside the view; as if every line
    // crossed the viewport when the box reaches behind the eye or an end is
    // not finite. Needs the context current.
    int64_t units(float width) const;

private:
    Math::Vector3 m_low, m_high;
    // The lines' lengths along each axis, summed.
    double m_reach[3] = {0.0, 0.0, 0.0};
    int64_t m_count = 0;
    // Whether a line with finite ends was added, and a line without.
    bool m_any = false;
    bool m_nonFinite = false;
};

} // namespace Rend
