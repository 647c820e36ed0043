#pragma once

#include <cstdint>

#include "math/Matrix4.h"

#include "render/FillShape.h"

namespace SG {
class Mesh;
}

namespace Rend {

// What copies fill, in drawn-work units (core/DrawWork.h): the pixels their
// bounds cover in the current viewport (a render target's while one is drawn
// into) for a copy drawn with a model matrix after the current modelview and
// projection, times how often the triangles cover those bounds (at least 1),
// a unit for kFillPixelsPerUnit pixels. Reads the matrices and the viewport
// once, when made: needs the context current.
class FillMeter {
public:
    // Copies of the mesh: its drawn triangles' bounds and overlap.
    explicit FillMeter(const SG::Mesh& mesh);
    // Copies of any other triangles.
    explicit FillMeter(const FillShape& shape);
    // Quads and other flat shapes, drawn once over their bounds.
    FillMeter();
    // A copy drawn with model (row by row, as Math::Matrix4): 0 when its bounds
    // lie behind the camera or off the viewport, the whole viewport when they
    // reach behind the eye.
    int64_t units(const Math::Matrix4& model) const;
    // A flat shape of count corners (a quad), in the current modelview's space,
    // filling once the rectangle that their places on screen span.
    int64_t shapeUnits(const Math::Vector3* corners, int count) const;
    // The mean over an even spread of at most kSamples of count copies.
    template <class ModelOf> int64_t meanUnits(int64_t count, ModelOf modelOf) const {
        return mean(count, [&](int64_t i) { return units(modelOf(i)); });
    }
    // The mean of unitsOf(i) over an even spread of at most kSamples of the
    // indices 0 to count - 1 (0 for none).
    template <class UnitsOf> static int64_t mean(int64_t count, UnitsOf unitsOf) {
        if (count <= 0)
            return 0;
        const int64_t samples = count < kSamples ? count : kSamples;
        int64_t sum = 0;
        for (int64_t j = 0; j < samples; ++j)
            sum += unitsOf(j * count / samples);
        return sum / samples;
    }

    static constexpr int64_t kSamples = 64;

private:
    // The rectangle on screen over the points, times the overlap.
    int64_t fill(const double clip[16], const Math::Vector3* points, int count) const;

    double m_overlap = 1.0;
    // Projection times modelview, row by row.
    double m_clip[16] = {};
    double m_width = 0.0, m_height = 0.0;
    Math::Vector3 m_low, m_high;
};

} // namespace Rend
